#pragma once

#include <cstdint>

#include "IParam.h"
#include "KeyStroke.h"
#include "MidiMessage.h"
#include "OwnedPtrList.h"
#include "ParamChangeOrigin.h"
#include "StateChunk.h"
#include "SysExMessage.h"

namespace fx {

// Stands between a plug-in and its editor: owns the parameters, keeps the editor's size and limits, and
// declares the hooks through which plug-in, host bindings and editor talk. Every hook has a default body
// except the two gesture hooks, which the API base supplies.
class IEditorDelegate {
 public:
  explicit IEditorDelegate(int nParams);
  virtual ~IEditorDelegate();
  IEditorDelegate(const IEditorDelegate&) = delete;
  IEditorDelegate& operator=(const IEditorDelegate&) = delete;

  // The parameter at paramIdx, or null when the index is not below NParams().
  IParam* GetParam(int paramIdx) const { return mParams.Get(paramIdx); }
  int NParams() const { return mParams.GetSize(); }

  // Editor lifetime and host window.
  virtual void* OpenEditor(void* parentWindow);
  virtual void CloseEditor();
  virtual void HostWindowResized(int width, int height) {}

  // Notifications for the plug-in.
  virtual void OnEditorOpened();
  virtual void OnEditorClosed() {}
  virtual void OnParamIndexChanged(int paramIdx) {}
  // Processing side; sampleOffset -1 means outside a block. May run on the audio thread.
  virtual void OnParamValueChanged(int paramIdx, ParamChangeOrigin source, int sampleOffset);
  // Editor side.
  virtual void ReflectParamChange(int paramIdx, ParamChangeOrigin source) {}
  virtual void OnAllParamsChanged(ParamChangeOrigin source);
  virtual void OnMidiForEditor(const MidiMessage& msg) {}
  virtual void OnSysExForEditor(const SysExMessage& msg) {}
  virtual bool OnEditorMessage(int msgTag, int ctrlTag, int dataSize, const void* data) { return false; }
  virtual void OnStateRestored();
  virtual bool OnKeyPressed(const KeyStroke& key) { return false; }
  virtual bool OnKeyReleased(const KeyStroke& key) { return false; }

  // Towards the editor.
  virtual void PostControlValueToUI(int ctrlTag, double value) {}
  virtual void PostControlMessageToUI(int ctrlTag, int msgTag, int dataSize, const void* data);
  virtual void PostArbitraryMessageToUI(int msgTag, int dataSize, const void* data);
  virtual void PostMidiToUI(const MidiMessage& msg);
  virtual void PostSysExToUI(const SysExMessage& msg);
  virtual void PostParamValueToUI(int paramIdx, double value, bool normalized);
  virtual void ReportAllParamsToHost() {}

  // From the editor.
  virtual void BeginParamGestureFromUI(int paramIdx) = 0;
  virtual void SetParamValueFromUI(int paramIdx, double normalizedValue);
  virtual void EndParamGestureFromUI(int paramIdx) = 0;
  virtual bool SetEditorSizeFromUI(int width, int height, bool needsPlatformResize) { return false; }
  virtual void PostMidiFromUI(const MidiMessage& msg) {}
  virtual void PostSysExFromUI(const SysExMessage& msg) {}
  virtual void PostArbitraryMessageFromUI(int msgTag, int ctrlTag, int dataSize, const void* data) {}
  virtual void QueueMidiForProcessor(const MidiMessage& msg) {}
  virtual void QueueSysExForProcessor(const SysExMessage& msg) {}

  // Clamps a requested size to the limits; true when it was already inside them.
  virtual bool ClampEditorSize(int& width, int& height);
  virtual bool WriteEditorData(StateChunk& chunk) { return true; }
  virtual int ReadEditorData(const StateChunk& chunk, int startPos) { return startPos; }
  virtual void OnContentScaleChanged(float scale) {}

  // The normalised value that the editor shows for a parameter value: rounded to the step (stepped
  // parameters), clamped to the range, normalised and clamped to [0, 1].
  static double NormalizedForEditor(const IParam& param, double value);

  // Size and limits are set by the API base from the plug-in's setup and stored by the host bindings, some
  // of which are not derived from this class.
  OwnedPtrList<IParam> mParams;
  int32_t mEditorWidth = 0;
  int32_t mEditorHeight = 0;
  int32_t mMinWidth = 10;
  int32_t mMaxWidth = 100000;
  int32_t mMinHeight = 10;
  int32_t mMaxHeight = 100000;

 protected:
  // Sends every parameter's current value to the editor, index 0 first.
  void SendAllValuesToEditor();
};

}  // namespace fx
