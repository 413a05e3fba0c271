// The dispatcher of the messages the page posts. The page is outside input: a message that does not parse,
// names no known kind, lacks a field, holds a field of another JSON type or a number no 32-bit field can take,
// or names a parameter that does not exist, is dropped whole and no hook is called.
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Base64.h"
#include "WebViewEditorDelegate.h"

namespace fx {
namespace {

using json = nlohmann::json;

// Any JSON number, a fraction cut toward zero; nothing when absent, not a number or outside 32 bits.
std::optional<int32_t> IntField(const json& msg, const char* key) {
  const auto it = msg.find(key);
  if (it == msg.end() || !it->is_number()) return std::nullopt;
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  if (it->is_number_unsigned()) {
    const uint64_t v = it->get<uint64_t>();
    return v <= uint64_t(kMax) ? std::optional<int32_t>(int32_t(v)) : std::nullopt;
  }
  if (it->is_number_integer()) {
    const int64_t v = it->get<int64_t>();
    return v >= kMin && v <= kMax ? std::optional<int32_t>(int32_t(v)) : std::nullopt;
  }
  const double v = std::trunc(it->get<double>());
  if (!(v >= double(kMin) && v <= double(kMax))) return std::nullopt;  // also NaN and infinities
  return int32_t(v);
}

std::optional<double> DoubleField(const json& msg, const char* key) {
  const auto it = msg.find(key);
  if (it == msg.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<bool> BoolField(const json& msg, const char* key) {
  const auto it = msg.find(key);
  if (it == msg.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

const std::string* TextField(const json& msg, const char* key) {
  const auto it = msg.find(key);
  if (it == msg.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

}  // namespace

void WebViewEditorDelegate::DispatchPageMessage(const char* jsonText) {
  // Parsing tens of megabytes would hold the user-interface thread for seconds; no message of the page
  // comes near this size.
  if (!jsonText || ::strnlen(jsonText, kMaxPageMessageBytes + 1) > kMaxPageMessageBytes) return;
  const json msg = json::parse(jsonText, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
  if (msg.is_discarded() || msg.is_null() || !msg.is_object()) return;  // null: an object without "msg"
  const std::string* kind = TextField(msg, "msg");
  if (!kind) return;

  const auto validIndex = [this](std::optional<int32_t> idx) { return idx && *idx >= 0 && *idx < NParams(); };

  if (*kind == "SPVFUI") {
    const auto value = DoubleField(msg, "value");
    const auto paramIdx = IntField(msg, "paramIdx");
    if (!value || !validIndex(paramIdx)) return;
    SetParamValueFromUI(*paramIdx, *value);
  } else if (*kind == "BPCFUI") {
    const auto paramIdx = IntField(msg, "paramIdx");
    if (!validIndex(paramIdx)) return;
    BeginParamGestureFromUI(*paramIdx);
  } else if (*kind == "EPCFUI") {
    const auto paramIdx = IntField(msg, "paramIdx");
    if (!validIndex(paramIdx)) return;
    EndParamGestureFromUI(*paramIdx);
  } else if (*kind == "SAMFUI") {
    const std::string* data = TextField(msg, "data");
    const auto ctrlTag = IntField(msg, "ctrlTag");
    const auto msgTag = IntField(msg, "msgTag");
    if (!data || !ctrlTag || !msgTag) return;
    // The payload is what the leading run of base64 characters decodes to, without padding bytes.
    const int32_t size = Base64DecodedSize(data->c_str());
    if (size <= 0) {
      PostArbitraryMessageFromUI(*msgTag, *ctrlTag, 0, nullptr);
      return;
    }
    std::vector<uint8_t> payload(size_t(size), 0);
    DecodeBase64(data->c_str(), payload.data(), size);
    PostArbitraryMessageFromUI(*msgTag, *ctrlTag, size, payload.data());
  } else if (*kind == "SMMFUI") {
    const auto status = IntField(msg, "statusByte");
    const auto data1 = IntField(msg, "dataByte1");
    const auto data2 = IntField(msg, "dataByte2");
    if (!status || !data1 || !data2) return;
    MidiMessage midi;
    midi.offset = 0;
    midi.status = uint8_t(*status);
    midi.data1 = uint8_t(*data1);
    midi.data2 = uint8_t(*data2);
    PostMidiFromUI(midi);
  } else if (*kind == "SKPFUI") {
    const auto alt = BoolField(msg, "A");
    const auto ctrl = BoolField(msg, "C");
    const auto shift = BoolField(msg, "S");
    const std::string* utf8 = TextField(msg, "utf8");
    const auto keyCode = IntField(msg, "keyCode");
    const auto isUp = BoolField(msg, "isUp");
    if (!alt || !ctrl || !shift || !utf8 || !keyCode || !isUp) return;
    const KeyStroke key = MakeKeyStroke(*keyCode, utf8->c_str(), *shift, *ctrl, *alt);
    if (*isUp) {
      OnKeyReleased(key);
    } else {
      OnKeyPressed(key);
    }
  } else if (*kind == "JSREADY") {
    OnWebContentLoaded();
  }
}

}  // namespace fx
