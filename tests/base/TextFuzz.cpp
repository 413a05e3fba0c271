// Outside texts through the base64 decoder, the UTF conversions and the parameter JSON: nothing may read
// or write out of bounds, and the invariants below must hold for every input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Base64.h"
#include "GrowString.h"
#include "IParam.h"
#include "WideFromUtf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // NUL-terminated by c_str()

  // Base64: the size the bridge allocates from the alphabet run is always enough.
  const int32_t decodedSize = fx::Base64DecodedSize(text.c_str());
  std::vector<uint8_t> bytes(size_t(decodedSize) + 1, 0xAB);
  const int32_t written = fx::DecodeBase64(text.c_str(), bytes.data(), decodedSize);
  if (written != decodedSize || bytes[size_t(decodedSize)] != 0xAB) std::abort();
  std::vector<char> encoded(size_t(fx::Base64EncodedSize(written)));
  fx::EncodeBase64(bytes.data(), encoded.data(), written);
  std::vector<uint8_t> again(size_t(written) + 1, 0);
  if (fx::DecodeBase64(encoded.data(), again.data(), written) != written) std::abort();
  if (written > 0 && std::memcmp(again.data(), bytes.data(), size_t(written)) != 0) std::abort();

  // UTF-8 -> UTF-16 -> UTF-8 is stable after the first pass (ill-formed input has become U+FFFD).
  fx::WideFromUtf8 wide(text.c_str());
  fx::GrowString narrow;
  narrow.SetFromWide(wide.Get());
  fx::WideFromUtf8 wide2(narrow.Get());
  fx::GrowString narrow2;
  narrow2.SetFromWide(wide2.Get());
  if (std::strcmp(narrow.Get(), narrow2.Get()) != 0) std::abort();

  // The parameter description stays valid JSON whatever the name and label hold.
  fx::IParam param;
  const size_t split = text.find('\0') == std::string::npos ? size / 2 : text.find('\0');
  const std::string name = text.substr(0, split);
  const std::string label = split < size ? text.substr(split + 1) : std::string();
  param.ConfigureDouble(name.c_str(), 0.0, -1.0, 1.0, 0.01, label.c_str());
  fx::GrowString json;
  param.WriteJson(json, 1);
  if (nlohmann::json::parse(json.Get(), nullptr, false).is_discarded()) std::abort();
  return 0;
}
