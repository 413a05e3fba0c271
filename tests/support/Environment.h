// What the build tells a test through its environment (tools, bundles), header-only.
#pragma once

#include <cstdlib>
#include <string>

// The variable's value; otherwise when it is not set.
inline std::string Env(const char* name, const char* otherwise = "") {
  const char* value = std::getenv(name);
  return value ? value : otherwise;
}
