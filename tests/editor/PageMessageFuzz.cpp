// Feeds arbitrary text to the page-message dispatcher: no input may crash it, throw out of it or corrupt a
// parameter.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "TestDelegate.h"
#include "testing/RecordingWebView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The delegate is built once and reused for every input, so each run clears the hook log and the
  // recorded web view output to keep memory flat over a long run.
  static fx::testing::TestDelegate* delegate = [] {
    auto* d = new fx::testing::TestDelegate(5);
    fx::testing::RecordingWebView::Attach(*d);
    d->GetParam(0)->ConfigureEnum("Compression Type", 0, 2, "", 0, "", "FAT", "GLUE");
    d->GetParam(1)->ConfigurePercentage("Compression", 50.0, 0.0, 100.0);
    d->GetParam(4)->ConfigureGain("Output Gain", 0.0, -60.0, 12.0, 0.1);
    return d;
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  delegate->OnPageMessage(text.c_str());
  delegate->calls.clear();
  for (int i = 0; i < delegate->NParams(); ++i) {
    const fx::IParam* p = delegate->GetParam(i);
    const double v = p->Value();
    // A parameter left NaN or outside its own Min..Max range aborts, which the fuzzing engine
    // reports as a crash.
    if (std::isnan(v) || v < p->Min() || v > p->Max()) std::abort();
  }
  // The null check covers a delegate with no view attached.
  if (auto* web = static_cast<fx::testing::RecordingWebView*>(delegate->Impl())) web->ClearRecords();
  return 0;
}
