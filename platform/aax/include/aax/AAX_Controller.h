#pragma once
// What the host offers each instance: its sample rate and stem formats, the latency it should compensate,
// packets for the render record's data-in ports, and the automation road of parameter edits.
#include <cstdint>

#include "AAX_Errors.h"
#include "AAX_Types.h"

// Parameter edits made in the plug-in go to the host through this; the host answers with the normalized
// value update of the effect parameters (at once or later).
class AAX_IAutomationDelegate {
 public:
  virtual ~AAX_IAutomationDelegate() = default;
  virtual AAX_Result TouchParameter(const char* parameterId) = 0;
  virtual AAX_Result ReleaseParameter(const char* parameterId) = 0;
  virtual AAX_Result PostSetValueRequest(const char* parameterId, double normalizedValue) = 0;
};

class AAX_IController {
 public:
  virtual ~AAX_IController() = default;
  virtual AAX_Result GetSampleRate(AAX_CSampleRate* sampleRate) const = 0;
  virtual AAX_Result GetInputStemFormat(AAX_EStemFormat* format) const = 0;
  virtual AAX_Result GetOutputStemFormat(AAX_EStemFormat* format) const = 0;
  // May be called from any thread; the host applies it when it can.
  virtual AAX_Result SetSignalLatency(int32_t samples) = 0;
  // The packet is delivered to the field with the following render calls.
  virtual AAX_Result PostPacket(AAX_CFieldIndex field, const void* data, uint32_t size) = 0;
  // Null when the host takes no edits from the plug-in.
  virtual AAX_IAutomationDelegate* GetAutomationDelegate() = 0;
};
