/*
 * Reads a four-part dotted version from the last component of a folder path and orders two such
 * versions; the Windows runtime search uses both to reject installed runtimes below its minimum.
 */
#include <webview2/Runtime.h>

namespace wv2 {

bool ParseRuntimeVersion(const WChar* folder, int version[4]) {
  if (!folder) return false;
  const WChar* last = folder;
  for (const WChar* p = folder; *p; ++p)
    if ((*p == '\\' || *p == '/') && p[1]) last = p + 1;
  int part = 0;
  long value = -1;
  for (const WChar* p = last;; ++p) {
    if (*p >= '0' && *p <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (*p - '0');
      if (value > 1000000) return false;
    } else if (*p == '.' || *p == 0 || *p == '\\' || *p == '/') {
      if (value < 0 || part > 3) return false;
      version[part++] = int(value);
      value = -1;
      if (*p != '.') break;
    } else {
      return false;
    }
  }
  return part == 4;
}

bool VersionAtLeast(const int a[4], const int b[4]) {
  for (int i = 0; i < 4; ++i)
    if (a[i] != b[i]) return a[i] > b[i];
  return true;
}

}  // namespace wv2
