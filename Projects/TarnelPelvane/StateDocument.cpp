#include "StateDocument.h"

#include <array>
#include <cstring>
#include <nlohmann/json.hpp>

#include "StateLimits.h"

namespace StateDocument {

using json = nlohmann::json;

// Built as text rather than as a JSON tree: destroying a tree allocates (the library frees it through a
// heap-allocated stack), and that allocation failing inside a destructor ends the host's process. Only
// single values go through the library, for its number and string forms; freeing one never allocates.
std::string BuildText(const std::vector<NamedValue>& params, const LearnedValues& learned) {
  // Names come from the plug-in's own ASCII parameter names; replacing keeps a foreign byte from ever
  // turning a state save into an exception.
  auto scalar = [](const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); };
  std::string text = R"({"learningState":{"mIsLearning":)";
  text += learned.isLearning ? "true" : "false";
  text += R"(,"mT1176InputGain":)" + scalar(learned.inputGain);
  text += R"(,"mT4KBCLearnedThreshDB":)" + scalar(learned.learnedThreshDB);
  text += R"(,"mT4KBCPeak":)" + scalar(learned.peak);
  text += R"(,"mT4KBCRMS":)" + scalar(learned.rms);
  text += R"(},"params":[)";
  for (size_t i = 0; i < params.size(); ++i) {
    if (i > 0) text += ',';
    text += R"({"name":)" + scalar(params[i].name) + R"(,"value":)" + scalar(params[i].value) + "}";
  }
  text += R"(],"version":"1.1.1"})";
  return text;
}

void Append(std::vector<uint8_t>& bytes, const std::string& text) {
  const int32_t n = static_cast<int32_t>(text.size());
  const uint8_t len[4] = {static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>((n >> 8) & 0xFF),
                          static_cast<uint8_t>((n >> 16) & 0xFF), static_cast<uint8_t>((n >> 24) & 0xFF)};
  bytes.insert(bytes.end(), len, len + 4);
  bytes.insert(bytes.end(), text.begin(), text.end());
}

namespace {

// Collects a document's content while the parser reads it, so no JSON tree is built: destroying one
// allocates, and that allocation failing inside a destructor would end the host's process. Takes what
// reading a tree would: only the root object's "params" and "learningState", entries of the right type, and
// for a key that appears twice in one object its later value.
class ContentReader final : public nlohmann::json_sax<json> {
 public:
  explicit ContentReader(Content& out) : mOut(out) {}

  bool null() override { return true; }
  bool boolean(bool v) override {
    if (Here() == kLearning && mKey == "mIsLearning") mOut.isLearning = v;
    return true;
  }
  bool number_integer(number_integer_t v) override { return Number(static_cast<double>(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Number(static_cast<double>(v)); }
  bool number_float(number_float_t v, const string_t&) override { return Number(v); }
  bool string(string_t& v) override {
    if (Here() == kParamEntry && mKey == "name") {
      mName = std::move(v);
      mHasName = true;
    }
    return true;
  }
  bool binary(binary_t&) override { return true; }

  bool key(string_t& k) override {
    mKey = std::move(k);
    // The key's earlier value, if any, is replaced: a value of the wrong type leaves the entry missing.
    switch (Here()) {
      case kRoot:
        if (mKey == "params") mOut.params.clear();
        if (mKey == "learningState") {
          mOut.isLearning.reset();
          for (std::optional<double>* slot : {&mOut.inputGain, &mOut.learnedThreshDB, &mOut.peak, &mOut.rms})
            slot->reset();
        }
        break;
      case kLearning:
        if (mKey == "mIsLearning") mOut.isLearning.reset();
        if (std::optional<double>* slot = LearnedSlot()) slot->reset();
        break;
      case kParamEntry:
        if (mKey == "name") mHasName = false;
        if (mKey == "value") mValue.reset();
        break;
      default: break;
    }
    return true;
  }

  bool start_object(std::size_t) override { return Open(true); }
  bool start_array(std::size_t) override { return Open(false); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // The containers that carry content; everything else is read past.
  enum Place { kElsewhere, kRoot, kParams, kParamEntry, kLearning };

  Place Here() const { return mPlaces[size_t(mDepth)]; }

  std::optional<double>* LearnedSlot() {
    if (mKey == "mT1176InputGain") return &mOut.inputGain;
    if (mKey == "mT4KBCLearnedThreshDB") return &mOut.learnedThreshDB;
    if (mKey == "mT4KBCPeak") return &mOut.peak;
    if (mKey == "mT4KBCRMS") return &mOut.rms;
    return nullptr;
  }

  bool Number(double v) {
    if (Here() == kLearning) {
      if (std::optional<double>* slot = LearnedSlot()) *slot = v;
    } else if (Here() == kParamEntry && mKey == "value") {
      mValue = v;
    }
    return true;
  }

  bool Open(bool object) {
    // The one place the nesting is limited: the parser stops at the first level deeper than a state may be,
    // so a hostile document costs no more than that many levels however deep it goes.
    if (mDepth >= fx::kMaxStateNesting) return false;
    const Place outer = Here();
    Place inner = kElsewhere;
    if (mDepth == 0 && object) inner = kRoot;
    else if (outer == kRoot && !object && mKey == "params") inner = kParams;
    else if (outer == kRoot && object && mKey == "learningState") inner = kLearning;
    else if (outer == kParams && object) inner = kParamEntry;
    if (inner == kParamEntry) {
      mHasName = false;
      mValue.reset();
    }
    mPlaces[size_t(++mDepth)] = inner;
    return true;
  }

  bool Close() {
    if (Here() == kParamEntry && mHasName && mValue) mOut.params.push_back({mName, *mValue});
    --mDepth;
    return true;
  }

  Content& mOut;
  std::array<Place, fx::kMaxStateNesting + 1> mPlaces{};  // [0] is outside the root
  int mDepth = 0;
  std::string mKey;
  std::string mName;
  bool mHasName = false;
  std::optional<double> mValue;
};

// The signed little-endian length at pos; four bytes must be there.
int64_t LengthAt(const uint8_t* data, int64_t pos) {
  const uint32_t raw = static_cast<uint32_t>(data[pos]) | (static_cast<uint32_t>(data[pos + 1]) << 8) |
                       (static_cast<uint32_t>(data[pos + 2]) << 16) | (static_cast<uint32_t>(data[pos + 3]) << 24);
  return static_cast<int32_t>(raw);
}

bool LengthFits(int64_t length) { return length >= 1 && length <= fx::kMaxStateBytes; }

}  // namespace

int64_t NeededEnd(const uint8_t* data, int64_t size, int64_t startPos) {
  if (startPos < 0) return -1;
  if (!data || size < startPos + 5) return startPos + 5;
  const int64_t length = LengthAt(data, startPos);
  if (LengthFits(length)) return startPos + 4 + length;
  // Read's answer is settled: damaged when a "{" follows, else not a document at all.
  return data[startPos + 4] == '{' ? startPos + 5 : -1;
}

ReadStatus Read(const uint8_t* data, int64_t size, int64_t startPos, Content& out, int64_t* endPos) {
  out = Content{};
  if (!data || startPos < 0 || size < 0 || startPos + 4 > size) return ReadStatus::NotDocument;
  const int64_t length = LengthAt(data, startPos);
  // A "{" after the length is this plug-in's document, and no plain parameter value starts that way: a
  // length that does not fit it means the document was cut or its length damaged, and reading its bytes as
  // parameter values would apply other settings than were saved.
  const bool looksLikeDocument = startPos + 4 < size && data[startPos + 4] == '{';
  if (!LengthFits(length) || startPos + 4 + length > size)
    return looksLikeDocument ? ReadStatus::Corrupt : ReadStatus::NotDocument;

  const char* text = reinterpret_cast<const char*>(data + startPos + 4);
  const void* nul = std::memchr(text, 0, static_cast<size_t>(length));
  const size_t textLength = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : static_cast<size_t>(length);

  ContentReader reader(out);
  if (!json::sax_parse(text, text + textLength, &reader, json::input_format_t::json, true, false)) {
    out = Content{};
    return ReadStatus::Corrupt;
  }
  if (endPos) *endPos = startPos + 4 + length;
  return ReadStatus::Document;
}

}  // namespace StateDocument
