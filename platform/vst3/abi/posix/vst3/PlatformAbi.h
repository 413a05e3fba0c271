#pragma once
// Linux and macOS: identifiers are stored as four big-endian words and result codes are the small
// sequential set.
namespace vst3::abi {
inline constexpr bool kComIdentifierOrder = false;
inline constexpr bool kComResultCodes = false;
}  // namespace vst3::abi

// Marks a module entry point as visible to the host's loader.
#define VST3_EXPORT __attribute__((visibility("default")))
