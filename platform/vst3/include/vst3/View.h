/*
 * A view is attached to a native parent whose kind is named by one of the platform type strings.
 * Sizes move between host and view as ViewRect edges. IPlugFrame is the host's side, through which
 * the view asks to be resized, and content scaling is a separate interface reached by
 * queryInterface.
 */
#pragma once
// The editor view a plug-in hands to the host, the host's frame around it, and keyboard codes.
#include <vst3/Unknown.h>

namespace vst3 {

// A rectangle given by its edges, not by an origin and a size.
struct ViewRect {
  int32 left;
  int32 top;
  int32 right;
  int32 bottom;
  // The size comes from the edges: left 10 and right 410 give a width of 400. Nothing orders the
  // edges, so swapped edges give a negative value.
  int32 Width() const { return right - left; }
  int32 Height() const { return bottom - top; }
};

// Compared against the type string that a host passes to isPlatformTypeSupported and attached.
inline constexpr const char* kPlatformTypeHWND = "HWND";
inline constexpr const char* kPlatformTypeNSView = "NSView";
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
inline constexpr const char* kEditorViewType = "editor";

// Bit flags ORed into the modifiers argument: Shift plus Command is 1 | 4 = 5.
enum KeyModifier : int16 { kShiftKey = 1, kAlternateKey = 2, kCommandKey = 4, kControlKey = 8 };

// The codes count up from KEY_BACK = 1 in declaration order. The static_assert below pins several
// positions, so inserting or reordering an entry breaks it.
enum VirtualKeyCodes : int16 {
  KEY_BACK = 1, KEY_TAB, KEY_CLEAR, KEY_RETURN, KEY_PAUSE, KEY_ESCAPE, KEY_SPACE, KEY_NEXT, KEY_END, KEY_HOME,
  KEY_LEFT, KEY_UP, KEY_RIGHT, KEY_DOWN, KEY_PAGEUP, KEY_PAGEDOWN, KEY_SELECT, KEY_PRINT, KEY_ENTER, KEY_SNAPSHOT,
  KEY_INSERT, KEY_DELETE, KEY_HELP, KEY_NUMPAD0, KEY_NUMPAD1, KEY_NUMPAD2, KEY_NUMPAD3, KEY_NUMPAD4, KEY_NUMPAD5,
  KEY_NUMPAD6, KEY_NUMPAD7, KEY_NUMPAD8, KEY_NUMPAD9, KEY_MULTIPLY, KEY_ADD, KEY_SEPARATOR, KEY_SUBTRACT, KEY_DECIMAL,
  KEY_DIVIDE, KEY_F1, KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_F11, KEY_F12,
  KEY_NUMLOCK, KEY_SCROLL, KEY_SHIFT, KEY_CONTROL, KEY_ALT, KEY_EQUALS, KEY_CONTEXTMENU, KEY_MEDIA_PLAY,
  KEY_MEDIA_STOP, KEY_MEDIA_PREV, KEY_MEDIA_NEXT, KEY_VOLUME_UP, KEY_VOLUME_DOWN, KEY_F13, KEY_F14, KEY_F15,
  KEY_F16, KEY_F17, KEY_F18, KEY_F19, KEY_F20, KEY_F21, KEY_F22, KEY_F23, KEY_F24, KEY_SUPER,
  VKEY_FIRST_CODE = KEY_BACK,
  VKEY_LAST_CODE = KEY_SUPER,
  // VKEY_FIRST_ASCII sits at 128, above the last named code, KEY_SUPER at 77.
  VKEY_FIRST_ASCII = 128
};
static_assert(KEY_NUMPAD0 == 24 && KEY_F1 == 40 && KEY_EQUALS == 57 && KEY_SUPER == 77);

// Forward declaration, needed because IPlugView::setFrame names IPlugFrame before its definition
// below.
class IPlugFrame;

class IPlugView : public FUnknown {
 public:
  static constexpr Uid iid = MakeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
  virtual tresult isPlatformTypeSupported(FIDString type) = 0;
  virtual tresult attached(void* parent, FIDString type) = 0;
  virtual tresult removed() = 0;
  virtual tresult onWheel(float distance) = 0;
  virtual tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
  virtual tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
  virtual tresult getSize(ViewRect* size) = 0;
  virtual tresult onSize(ViewRect* newSize) = 0;
  virtual tresult onFocus(TBool state) = 0;
  virtual tresult setFrame(IPlugFrame* frame) = 0;
  virtual tresult canResize() = 0;
  virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
};

class IPlugFrame : public FUnknown {
 public:
  static constexpr Uid iid = MakeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
  // The view passes itself and the rectangle it wants; the host's answer comes back as the
  // tresult.
  virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

class IPlugViewContentScaleSupport : public FUnknown {
 public:
  static constexpr Uid iid = MakeUid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
  using ScaleFactor = float;
  virtual tresult setContentScaleFactor(ScaleFactor factor) = 0;
};

// The asserts fix the layout at four int32 edges in declaration order, 16 bytes with no padding.
static_assert(sizeof(ViewRect) == 16 && offsetof(ViewRect, right) == 8 && offsetof(ViewRect, bottom) == 12);

}  // namespace vst3
