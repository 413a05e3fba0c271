#pragma once

#include <aax/AAX_EffectGUI.h>

namespace fx {

// The AAX side of the plug-in's editor: remembers the host's view container while the editor is open, so
// the binding can ask the host to resize it, and receives the host's control-highlight requests.
class IFxAAXView_Interface {
 public:
  virtual ~IFxAAXView_Interface() = default;
  // How a highlighted control should look is the editor's business; nothing is drawn here.
  virtual void HighlightControl(int paramIdx, bool highlighted, int colour) {}

  AAX_IViewContainer* mViewContainer = nullptr;
};

}  // namespace fx
