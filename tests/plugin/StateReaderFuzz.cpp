// Fuzz target for the state reader: the input is read as a whole chunk, from a position inside it, and as
// a document text behind a correct length, so mutations reach the JSON as well as the length prefix.
// Whatever it reads, every parameter stays in its range and the learned values stay finite and in range,
// and the measure taken before each read names the same end as the read and changes nothing itself. Plain
// values are taken exactly as they stand or not at all. A binding reading from a host's stream holds only
// the bytes the plug-in asks for before measuring; the measure of those names the same end as of all the data.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "StateChunk.h"
#include "StateDocument.h"
#include "TarnelPelvane.h"

namespace {

TarnelPelvane& Plugin() {
  static std::unique_ptr<TarnelPelvane> p = [] {
    const auto dir = std::filesystem::temp_directory_path() / "tp-state-fuzz";
    std::filesystem::create_directories(dir);
#ifdef _WIN32
    _putenv_s("XDG_CONFIG_HOME", dir.string().c_str());
#else
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
#endif
    return std::unique_ptr<TarnelPelvane>(NewPluginInstance(fx::InstanceInfo{}));
  }();
  return *p;
}

void Check(TarnelPelvane& p) {
  for (int i = 0; i < p.NParams(); ++i) {
    const fx::IParam* param = p.GetParam(i);
    const double v = param->Value();
    if (!(v >= param->Min() && v <= param->Max())) std::abort();
  }
  const double gain = p.LearnedInputGain(), thresh = p.LearnedThresholdDB();
  if (!(gain >= StateDocument::kMinInputGain && gain <= StateDocument::kMaxInputGain)) std::abort();
  if (!(thresh >= StateDocument::kMinThresholdDB && thresh <= StateDocument::kMaxThresholdDB)) std::abort();
  if (!std::isfinite(p.mT4KBCPeak.load()) || !std::isfinite(p.mT4KBCRMS.load())) std::abort();
}

std::vector<double> Snapshot(TarnelPelvane& p) {
  std::vector<double> v;
  for (int i = 0; i < p.NParams(); ++i) v.push_back(p.GetParam(i)->Value());
  v.push_back(p.LearnedInputGain());
  v.push_back(p.LearnedThresholdDB());
  v.push_back(p.mT4KBCPeak.load());
  v.push_back(p.mT4KBCRMS.load());
  v.push_back(p.IsLearning() ? 1.0 : 0.0);
  return v;
}

int Read(TarnelPelvane& p, const fx::StateChunk& chunk, int start) {
  const std::vector<double> before = Snapshot(p);
  const int measured = p.StateChunkEnd(chunk, start);
  if (Snapshot(p) != before) std::abort();
  const int end = p.ReadStateChunk(chunk, start);
  if (end != measured) std::abort();
  return end;
}

// What a binding reading from a stream holds when it measures: the bytes StateChunkNeeds asks for, asked
// again as they come in, or all there are.
int MeasureAsRead(TarnelPelvane& p, const uint8_t* data, int size) {
  fx::StateChunk read;
  for (int needs; (needs = p.StateChunkNeeds(read, 0)) > read.Size() && read.Size() < size;)
    read.PutBytes(data + read.Size(), std::min(needs, size) - read.Size());
  return p.StateChunkEnd(read, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  TarnelPelvane& p = Plugin();

  fx::StateChunk raw;
  raw.PutBytes(data, static_cast<int32_t>(size));
  const std::vector<double> before = Snapshot(p);
  const int end = Read(p, raw, 0);
  if (end > static_cast<int>(size)) std::abort();
  if (MeasureAsRead(p, data, static_cast<int>(size)) != end) std::abort();
  // A read that fails changes nothing.
  if (end < 1 && Snapshot(p) != before) std::abort();
  Check(p);
  // Plain values are taken only as a writer stores them: each parameter holds exactly the value read, none
  // was clamped into its range or rounded to its step.
  StateDocument::Content content;
  if (end > 0 && StateDocument::Read(data, static_cast<int64_t>(size), 0, content, nullptr) ==
                     StateDocument::ReadStatus::NotDocument) {
    for (int i = 0; i < p.NParams(); ++i) {
      double v = 0.0;
      std::memcpy(&v, data + 8 * i, 8);
      if (p.GetParam(i)->Value() != v) std::abort();
    }
  }
  if (size > 0) {
    const int start = data[0] % static_cast<int>(size + 1);
    if (Read(p, raw, start) > static_cast<int>(size)) std::abort();
    Check(p);
  }

  fx::StateChunk doc;
  const int32_t n = static_cast<int32_t>(size);
  doc.Put(n);
  doc.PutBytes(data, n);
  const int docEnd = Read(p, doc, 0);
  if (docEnd > 0 && docEnd != 4 + n) std::abort();
  Check(p);
  return 0;
}
