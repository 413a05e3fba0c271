#pragma once

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

// Switches the process to a locale whose decimal separator is a comma for the lifetime of the object and
// restores the previous one afterwards. On Linux, when no such locale is installed, one is compiled into
// $TP_LOCALE_DIR (or the temporary folder) with localedef and found through LOCPATH.
class CommaLocale {
 public:
  CommaLocale() {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    mPrevious = previous ? previous : "C";
#ifdef _WIN32
    for (const char* name : {"German_Germany.1252", "de-DE", "German", "French_France.1252", "fr-FR"}) {
      if (TryLocale(name)) return;
    }
#else
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
      if (TryLocale(name)) return;
    }
    const char* base = std::getenv("TP_LOCALE_DIR");
    if (!base) base = std::getenv("TMPDIR");
    const std::string dir = std::string(base ? base : "/tmp") + "/tp-comma-locale";
    const std::string compile =
        "mkdir -p '" + dir + "' && (test -d '" + dir + "/de_DE.utf8' || localedef -i de_DE -f UTF-8 '" + dir +
        "/de_DE.utf8' >/dev/null 2>&1); true";
    if (std::system(compile.c_str()) == 0) {
      setenv("LOCPATH", dir.c_str(), 1);
      if (TryLocale("de_DE.UTF-8")) return;
    }
#endif
  }
  ~CommaLocale() { std::setlocale(LC_ALL, mPrevious.c_str()); }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  bool Active() const { return mActive; }

 private:
  bool TryLocale(const char* name) {
    if (!std::setlocale(LC_ALL, name)) return false;
    char text[16];
    std::snprintf(text, sizeof(text), "%.1f", 1.5);
    mActive = text[1] == ',';
    if (!mActive) std::setlocale(LC_ALL, mPrevious.c_str());
    return mActive;
  }

  std::string mPrevious;
  bool mActive = false;
};
