#pragma once
// The assertion service: a broken expectation in the plug-in is reported to the host with its source file,
// line and condition text, and processing goes on.
#include <cstdint>

#include "AAX_Errors.h"

// What a host offers the module at start-up; it receives the module's assertion reports.
class AAX_IHostServices {
 public:
  virtual ~AAX_IHostServices() = default;
  virtual AAX_Result HandleAssertFailure(const char* file, int32_t line, const char* condition) = 0;
};

namespace AAX_CHostServices {
// The host that receives reports from now on (null: reports go to the standard output).
void Set(AAX_IHostServices* host);
AAX_IHostServices* Get();
// Reports and returns; never throws and never stops the program.
void HandleAssertFailure(const char* file, int32_t line, const char* condition) noexcept;
}  // namespace AAX_CHostServices

// Reports condition when it is false (file is the reporting unit's name, not a path).
#define AAX_ASSERT_AT(file, line, condition)                                                     \
  do {                                                                                           \
    if (!(condition)) AAX_CHostServices::HandleAssertFailure((file), (line), #condition);        \
  } while (false)
