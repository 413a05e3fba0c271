/*
 * Defines the listener through which the host passes track information to a plug-in as an
 * attribute list, and the key strings that name entries in that list. The channel UID, the channel
 * name and the index namespace each have a companion key ending in "length", so a reader looks up
 * both keys of a pair.
 */
#pragma once
// The host's description of the track (channel) a plug-in sits on.
#include <vst3/Message.h>

namespace vst3::ChannelContext {

class IInfoListener : public FUnknown {
 public:
  static constexpr Uid iid = MakeUid(0x0F194781, 0x8D984ADA, 0xBBA0C1EF, 0xC011D8D0);
  virtual tresult setChannelContextInfos(IAttributeList* list) = 0;
};

inline constexpr const char* kChannelUIDKey = "channel uid";
inline constexpr const char* kChannelUIDLengthKey = "channel uid length";
inline constexpr const char* kChannelNameKey = "channel name";
inline constexpr const char* kChannelNameLengthKey = "channel name length";
inline constexpr const char* kChannelColorKey = "channel color";
inline constexpr const char* kChannelIndexKey = "channel index";
inline constexpr const char* kChannelIndexNamespaceOrderKey = "channel index namespace order";
inline constexpr const char* kChannelIndexNamespaceKey = "channel index namespace";
inline constexpr const char* kChannelIndexNamespaceLengthKey = "channel index namespace length";
inline constexpr const char* kChannelImageKey = "channel image";
inline constexpr const char* kChannelPluginLocationKey = "channel plugin location";

}  // namespace vst3::ChannelContext
