#pragma once

namespace fx {

// Who changed a parameter; handed to the parameter-change hooks so a plug-in can tell an automation move
// from a recall or an edit in its own page.
enum ParamChangeOrigin : int {
  kOriginInit = 0,          // every parameter announced after a host initialisation
  kOriginHost = 1,          // the host or its automation
  kOriginPresetRecall = 2,  // a preset or state recall
  kOriginUI = 3,            // the user interface
  kOriginDelegate = 4,      // the editor delegate's own report
};

}  // namespace fx
