#pragma once
// The host context handed to initialize: the host's name and its object factory.
#include <vst3/Unknown.h>

namespace vst3 {

class IHostApplication : public FUnknown {
 public:
  static constexpr Uid iid = MakeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
  virtual tresult getName(TChar* name) = 0;
  virtual tresult createInstance(char* cid, char* iid, void** obj) = 0;
};

class IPlugInterfaceSupport : public FUnknown {
 public:
  static constexpr Uid iid = MakeUid(0x4FB58B9E, 0x9EAA4E0F, 0xAB361C1C, 0xCCB56FEA);
  virtual tresult isPlugInterfaceSupported(const char* iid) = 0;
};

}  // namespace vst3
