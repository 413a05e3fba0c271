#pragma once
// Windows: identifiers use the COM GUID memory order and result codes are HRESULT values.
namespace vst3::abi {
inline constexpr bool kComIdentifierOrder = true;
inline constexpr bool kComResultCodes = true;
}  // namespace vst3::abi

// Marks a module entry point as exported from the DLL; then nothing else is exported.
#define VST3_EXPORT __declspec(dllexport)
