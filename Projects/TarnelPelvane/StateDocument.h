#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The plug-in's session state: a signed 32-bit little-endian byte count followed by a compact JSON text
// holding the learning results, the parameters by name and a version text. This unit only turns values into
// bytes and bytes into values; applying them to parameters and learning members is the plug-in's job.
namespace StateDocument {

struct LearnedValues {
  bool isLearning = false;
  double inputGain = 1.0;         // mT1176InputGain, linear
  double learnedThreshDB = 0.0;   // mT4KBCLearnedThreshDB
  double peak = 0.0;              // mT4KBCPeak
  double rms = 0.0;               // mT4KBCRMS
};

struct NamedValue {
  std::string name;
  double value = 0.0;
};

// What a document carries. Only entries of the right type are present.
struct Content {
  std::vector<NamedValue> params;  // elements with a string "name" and a numeric "value", in order
  std::optional<bool> isLearning;
  std::optional<double> inputGain;
  std::optional<double> learnedThreshDB;
  std::optional<double> peak;
  std::optional<double> rms;
};

// Ranges a restored learned value is clamped to: every value inside them gives finite compressor settings.
constexpr double kMinInputGain = 0.05;
constexpr double kMaxInputGain = 100.0;
constexpr double kMinThresholdDB = -150.0;
constexpr double kMaxThresholdDB = 50.0;
constexpr double kMinLevel = 0.0;
constexpr double kMaxLevel = 1.0e6;

// The JSON text (keys sorted, no blanks, doubles in round-trip form, non-finite values as null).
std::string BuildText(const std::vector<NamedValue>& params, const LearnedValues& learned);

// Appends the length and the text to bytes.
void Append(std::vector<uint8_t>& bytes, const std::string& text);

enum class ReadStatus {
  Document,     // a document was read; *endPos is startPos + 4 + length
  NotDocument,  // no intact length prefix and no "{" after it: the data is something else (plain values)
  Corrupt,      // a document that does not fit the data ("{" after the length), is longer than a state may
                // be, nests deeper than a state may, or whose text is not JSON: nothing may be applied
};

// Reads the document at startPos of data[0..size). Damaged or foreign data is a status, never an exception;
// nesting deeper than a state may be stops the parser at the first level too deep. The parser and the
// content it collects allocate, so memory running out throws std::bad_alloc, with out holding at most part
// of the content: the plug-in's state reading takes that as a damaged document, and the render tool
// reports it as an error.
ReadStatus Read(const uint8_t* data, int64_t size, int64_t startPos, Content& out, int64_t* endPos);

// How far data must reach from startPos for Read to give the answer it gives however much data follows:
// the length and the byte after it first, then the whole document when the length is one a document may
// have. -1 when the bytes there already say no document starts at startPos, so whatever the data is, it
// is measured without this framing. Reads only the bytes in data[0..size); never throws.
int64_t NeededEnd(const uint8_t* data, int64_t size, int64_t startPos);

}  // namespace StateDocument
