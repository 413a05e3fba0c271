// Files that look like the temporaries a killed writer left of a target but are someone else's: temporaries
// of other names, and names with the pattern's look without being of it. A sweep of the target's stale
// temporaries keeps every one of them, whatever its age. Header-only, for the tests of each layer that sweeps
// (the file primitives, the tools' output set, a whole render).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FileUtf8.h"

namespace planted {

// The look-alikes of a target named targetName (a final name of at least two characters, e.g. "y.wav"),
// beside it in its folder.
inline std::vector<std::string> StaleLookAlikesOf(const std::string& targetName) {
  const std::string t = targetName, digits = "0123456789abcdef";
  std::vector<std::string> names = {
      "notes.txt.tmp-" + digits,  // other targets
      "report.tmp-a1b2c3d4e5f60718",
      "other.wav.tmp-" + digits,
      "x" + t + ".tmp-" + digits,  // the target's name with something before it
      "xx" + t + ".tmp-" + digits,
      t.substr(1) + ".tmp-" + digits,  // the end of the target's name only
      t.substr(2) + ".tmp-" + digits,
      t + "x.tmp-" + digits,  // with something after it
      t + ".bak.tmp-" + digits,
      t + ".tmp-" + digits + ".tmp-" + digits,
      t + ".tmp-FEDCBA9876543210",  // digits the generator never writes
      t + ".tmp-0123456789abcde",
      t + ".tmp-0123456789abcdef0",
      t + ".tmp-0123456789abcdeg",
      t + ".tmp-1",
      t + ".tmp1234-0",
      t + ".old-" + digits,  // the target's old content, kept by a run whose commit could not put it back
  };
#ifndef _WIN32
  // A backslash is a byte of a name here: this is a name of the folder's own, not the target in a folder "x".
  names.push_back("x\\" + t + ".tmp-" + digits);
#endif
  return names;
}

// Ages, in seconds, to plant them at: new, just short of stale, and well past it.
inline std::vector<int64_t> StaleLookAlikeAges() {
  const int64_t stale = fx::kStaleTemporarySeconds, hour = 60 * 60;
  return {0, stale - 60, 2 * hour, 3 * hour, 3 * 24 * hour};
}

}  // namespace planted
