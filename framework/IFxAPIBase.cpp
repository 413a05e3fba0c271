/*
 * Connects a plug-in's setup and host identity to IPluginBase and carries traffic between the
 * host, the audio side and the editor. The constructor copies the setup and puts each pair of size
 * limits in order. TimerTick, which the timer from StartQueueTimer calls every kTickPeriodMs,
 * drains the parameter, MIDI and SysEx queues toward the UI when there is one, then runs IdleTick.
 * Edits from the UI set the parameter, go to the host and are reported. MIDI and SysEx from the UI
 * are queued for the processor, with SysEx cut to a packet's capacity.
 */
#include "IFxAPIBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fx {
namespace {

// Text up to its first NUL, at most limit bytes; null counts as empty.
void CopyLimited(GrowString& out, const char* text, int32_t limit) { out.Set(text ? text : "", limit); }

}  // namespace

IFxAPIBase::IFxAPIBase(const PluginSetup& setup, PluginApi api) : IPluginBase(setup.nParams, setup.nPresets) {
  mUniqueId = setup.uniqueId;
  mMakerId = setup.makerId;
  mVersion = setup.version;
  // Each name is cut to 128 bytes, and a null name becomes empty.
  CopyLimited(mPluginName, setup.pluginName, 128);
  CopyLimited(mProductName, setup.productName, 128);
  CopyLimited(mMakerName, setup.makerName, 128);
  mHasUI = setup.hasUI;
  mHostResize = setup.hostResize;
  mEditorWidth = setup.editorWidth;
  mEditorHeight = setup.editorHeight;
  // Limits given in the wrong order still form a valid range.
  mMinWidth = std::min(setup.minWidth, setup.maxWidth);
  mMaxWidth = std::max(setup.minWidth, setup.maxWidth);
  mMinHeight = std::min(setup.minHeight, setup.maxHeight);
  mMaxHeight = std::max(setup.minHeight, setup.maxHeight);
  mStateChunks = setup.stateChunks;
  mApi = api;
  mBundleId.Set(setup.bundleId ? setup.bundleId : "");
  mAppGroup.Set(setup.appGroup ? setup.appGroup : "");
}

// The timer's callback captures this, so the timer is stopped before the members go.
IFxAPIBase::~IFxAPIBase() { StopQueueTimer(); }

void IFxAPIBase::StartQueueTimer() {
  std::unique_ptr<Timer> timer(Timer::Schedule([this](Timer& t) { TimerTick(t); }, kTickPeriodMs));
  mTimer.swap(timer);
  // The timer stored before, if any, leaves with `timer`; its destructor cancels it.
}

void IFxAPIBase::StopQueueTimer() {
  if (mTimer) mTimer->Cancel();
  mTimer.reset();
}

void IFxAPIBase::TimerTick(Timer&) { TimerTick(); }

void IFxAPIBase::TimerTick() {
  // Without a UI the queues are not drained, but IdleTick still runs.
  if (mHasUI) {
    ParamUpdate update;
    while (mParamToUIQueue.Pop(update)) PostParamValueToUI(update.paramIdx, update.value, false);
    MidiMessage midi;
    while (true) {
      midi = MidiMessage();
      if (!mMidiToUIQueue.Pop(midi)) break;
      PostMidiToUI(midi);
    }
    SysExPacket packet;
    while (mSysExToUIQueue.Pop(packet)) {
      SysExMessage msg;
      msg.offset = packet.offset;
      // The audio side filled the packet; its size is trusted no further than the packet reaches.
      msg.size = std::clamp<int32_t>(packet.size, 0, SysExPacket::kMaxSize);
      // msg.data points into the local packet, so PostSysExToUI must use the bytes before the next
      // Pop overwrites them.
      msg.data = packet.data;
      PostSysExToUI(msg);
      packet = SysExPacket();
    }
  }
  IdleTick();
}

void IFxAPIBase::IdentifyHost(const char* hostName, int hostVersion) {
  mHostName.Set(hostName ? hostName : "");
  const HostId id = LookUpHostId(hostName);
  mHostVersion.store(hostVersion, std::memory_order_relaxed);
  // The version is stored before the release store of the id, so a thread that reads the id with
  // acquire also sees the version. AdaptToHost then runs before HandleHostKnown.
  mHost.store(id, std::memory_order_release);
  AdaptToHost();
  HandleHostKnown();
}

void IFxAPIBase::ApplyUIParamValue(int paramIdx, double normalized) {
  IParam* p = GetParam(paramIdx);
  // A value that is no number can reach neither the parameter nor the host.
  if (!p || !std::isfinite(normalized)) return;
  p->SetNormalized(normalized);
  SendParamToHost(paramIdx, normalized);
  OnParamValueChanged(paramIdx, kOriginUI, -1);
}

// For example, 1.2 becomes 1.0 and -0.1 becomes 0.0. NaN or infinity returns false and leaves the
// value untouched.
bool IFxAPIBase::ClampForHost(double& normalized) {
  if (!std::isfinite(normalized)) return false;
  normalized = std::clamp(normalized, 0.0, 1.0);
  return true;
}

void IFxAPIBase::ReportAllParamsToHost() {
  for (int i = 0; i < NParams(); ++i) SendParamToHost(i, GetParam(i)->GetNormalized());
}

void IFxAPIBase::BeginParamGestureFromUI(int paramIdx) { BeginParamGesture(paramIdx); }

void IFxAPIBase::SetParamValueFromUI(int paramIdx, double normalized) {
  IParam* p = GetParam(paramIdx);
  if (!p || !std::isfinite(normalized)) return;
  ApplyUIParamValue(paramIdx, normalized);
  p->SetNormalized(normalized);
  ReflectParamChange(paramIdx, kOriginUI);
}

void IFxAPIBase::EndParamGestureFromUI(int paramIdx) { EndParamGesture(paramIdx); }

bool IFxAPIBase::SetEditorSizeFromUI(int width, int height, bool needsPlatformResize) {
  return needsPlatformResize ? RequestEditorResize(width, height) : true;
}

void IFxAPIBase::PostMidiFromUI(const MidiMessage& msg) { QueueMidiForProcessor(msg); }

void IFxAPIBase::PostSysExFromUI(const SysExMessage& msg) { QueueSysExForProcessor(msg); }

void IFxAPIBase::PostArbitraryMessageFromUI(int msgTag, int ctrlTag, int dataSize, const void* data) {
  OnEditorMessage(msgTag, ctrlTag, dataSize, data);
}

void IFxAPIBase::QueueMidiForProcessor(const MidiMessage& msg) { mMidiFromUIQueue.Push(msg); }

void IFxAPIBase::QueueSysExForProcessor(const SysExMessage& msg) {
  // A full queue drops the message before any packet is built.
  if (mSysExFromUIQueue.ElementsAvailable() >= mSysExFromUIQueue.Capacity()) return;
  SysExPacket packet;
  packet.offset = msg.offset;
  // A negative size would otherwise become a huge copy length.
  packet.size = std::clamp<int32_t>(msg.size, 0, SysExPacket::kMaxSize);
  if (msg.data && packet.size > 0) std::memcpy(packet.data, msg.data, size_t(packet.size));
  mSysExFromUIQueue.Push(packet);
}

bool IFxAPIBase::StateMatches(const double* values, int startIndex) {
  // With no array, the state matches only when there are no parameters. Otherwise values needs
  // startIndex + NParams() entries.
  if (!values) return NParams() == 0;
  bool all = true;
  for (int i = 0; i < NParams(); ++i) {
    const float current = float(GetParam(i)->Value());
    const float stored = float(values[startIndex + i]);
    const float diff = current - stored;
    // Negated so that NaN counts as a mismatch: 0.5 against 0.500004 matches, but 0.5 against
    // 0.5001 does not.
    if (!(std::fabs(diff) < 1e-5f)) all = false;
  }
  return all;
}

void IFxAPIBase::ForwardParamToUI(int paramIdx, double value, bool normalized) {
  const IParam* p = GetParam(paramIdx);
  if (!p) return;
  // The queue carries plain values, which matches the false that TimerTick passes to
  // PostParamValueToUI when it drains the queue.
  if (normalized) value = p->Constrain(p->GetShape().Denormalize(value, *p));
  ParamUpdate update;
  update.paramIdx = paramIdx;
  update.value = value;
  mParamToUIQueue.Push(update);
}

}  // namespace fx
