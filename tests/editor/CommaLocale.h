#pragma once

#include <clocale>
#include <string>

namespace fx::testing {

// Switches the process to a locale with a decimal comma for the scope; Active() is false when the system
// has none.
class ScopedCommaLocale {
 public:
  ScopedCommaLocale() {
    const char* old = std::setlocale(LC_ALL, nullptr);
    mOld = old ? old : "C";
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252", "de-DE"}) {
      if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',') {
        mActive = true;
        return;
      }
    }
    std::setlocale(LC_ALL, mOld.c_str());
  }
  ~ScopedCommaLocale() { std::setlocale(LC_ALL, mOld.c_str()); }
  bool Active() const { return mActive; }

 private:
  std::string mOld;
  bool mActive = false;
};

}  // namespace fx::testing
