#include "StateDocument.h"

#include <cstring>
#include <nlohmann/json.hpp>

#include "StateLimits.h"

namespace StateDocument {

using json = nlohmann::json;

std::string BuildText(const std::vector<NamedValue>& params, const LearnedValues& learned) {
  json list = json::array();
  for (const NamedValue& p : params) list.push_back(json{{"name", p.name}, {"value", p.value}});
  json root;
  root["version"] = "1.1.1";
  root["params"] = std::move(list);
  root["learningState"] = json{{"mIsLearning", learned.isLearning},
                               {"mT1176InputGain", learned.inputGain},
                               {"mT4KBCPeak", learned.peak},
                               {"mT4KBCRMS", learned.rms},
                               {"mT4KBCLearnedThreshDB", learned.learnedThreshDB}};
  // Names come from the plug-in's own ASCII parameter names; replacing keeps a foreign byte from ever
  // turning a state save into an exception.
  return root.dump(-1, ' ', false, json::error_handler_t::replace);
}

void Append(std::vector<uint8_t>& bytes, const std::string& text) {
  const int32_t n = static_cast<int32_t>(text.size());
  const uint8_t len[4] = {static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>((n >> 8) & 0xFF),
                          static_cast<uint8_t>((n >> 16) & 0xFF), static_cast<uint8_t>((n >> 24) & 0xFF)};
  bytes.insert(bytes.end(), len, len + 4);
  bytes.insert(bytes.end(), text.begin(), text.end());
}

namespace {

// Whether no array or object in the JSON text lies deeper than maxDepth, counting brackets outside strings.
// Runs before the parser, which would otherwise build every level of a hostile document first.
bool NestingWithin(const char* text, size_t length, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

std::optional<double> Number(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

}  // namespace

ReadStatus Read(const uint8_t* data, int64_t size, int64_t startPos, Content& out, int64_t* endPos) {
  out = Content{};
  if (!data || startPos < 0 || size < 0 || startPos + 4 > size) return ReadStatus::NotDocument;
  const uint32_t raw = static_cast<uint32_t>(data[startPos]) | (static_cast<uint32_t>(data[startPos + 1]) << 8) |
                       (static_cast<uint32_t>(data[startPos + 2]) << 16) |
                       (static_cast<uint32_t>(data[startPos + 3]) << 24);
  const int64_t length = static_cast<int32_t>(raw);
  // A "{" after the length is this plug-in's document, and no plain parameter value starts that way: a
  // length that does not fit it means the document was cut or its length damaged, and reading its bytes as
  // parameter values would apply other settings than were saved.
  const bool looksLikeDocument = startPos + 4 < size && data[startPos + 4] == '{';
  if (length < 1 || length > fx::kMaxStateBytes || startPos + 4 + length > size)
    return looksLikeDocument ? ReadStatus::Corrupt : ReadStatus::NotDocument;

  const char* text = reinterpret_cast<const char*>(data + startPos + 4);
  const void* nul = std::memchr(text, 0, static_cast<size_t>(length));
  const size_t textLength = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : static_cast<size_t>(length);

  if (!NestingWithin(text, textLength, fx::kMaxStateNesting)) return ReadStatus::Corrupt;
  json root = json::parse(text, text + textLength, nullptr, false, false);
  if (root.is_discarded()) return ReadStatus::Corrupt;
  if (endPos) *endPos = startPos + 4 + length;

  if (!root.is_object()) return ReadStatus::Document;
  auto params = root.find("params");
  if (params != root.end() && params->is_array()) {
    for (const json& el : *params) {
      if (!el.is_object()) continue;
      auto name = el.find("name");
      auto value = el.find("value");
      if (name == el.end() || !name->is_string()) continue;
      if (value == el.end() || !value->is_number()) continue;
      out.params.push_back({name->get<std::string>(), value->get<double>()});
    }
  }
  auto learning = root.find("learningState");
  if (learning != root.end() && learning->is_object()) {
    auto flag = learning->find("mIsLearning");
    if (flag != learning->end() && flag->is_boolean()) out.isLearning = flag->get<bool>();
    out.inputGain = Number(*learning, "mT1176InputGain");
    out.peak = Number(*learning, "mT4KBCPeak");
    out.rms = Number(*learning, "mT4KBCRMS");
    out.learnedThreshDB = Number(*learning, "mT4KBCLearnedThreshDB");
  }
  return ReadStatus::Document;
}

}  // namespace StateDocument
