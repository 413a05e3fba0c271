/*
 * Subclasses reach the view's state through protected fields or the accessors: mRect for the size,
 * mSystemWindow for the native parent and mFrame for the host frame. Every inline method below
 * answers kResultFalse, so a subclass overrides each one it supports.
 */
#pragma once
// Base of a plug-in's editor view: keeps the view rectangle, the host's frame and the parent window, and
// refuses what a view without a platform implementation cannot do.
#include <vst3/FObject.h>
#include <vst3/View.h>

namespace vst3 {

class PluginView : public FObject, public IPlugView {
 public:
  explicit PluginView(const ViewRect* rect = nullptr);
  ~PluginView() override;

  tresult queryInterface(const char* iid, void** obj) override;
  uint32 addRef() override { return AddRefImpl(); }
  uint32 release() override { return ReleaseImpl(); }

  // Answers kResultFalse for every type, including HWND, NSView and X11EmbedWindowID, so a host
  // offered this base view alone finds no platform it can attach to.
  tresult isPlatformTypeSupported(FIDString type) override { return kResultFalse; }
  tresult attached(void* parent, FIDString type) override;
  tresult removed() override;
  tresult onWheel(float distance) override { return kResultFalse; }
  tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) override { return kResultFalse; }
  tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) override { return kResultFalse; }
  tresult getSize(ViewRect* size) override;
  tresult onSize(ViewRect* newSize) override;
  tresult onFocus(TBool state) override { return kResultFalse; }
  tresult setFrame(IPlugFrame* frame) override;
  tresult canResize() override { return kResultFalse; }
  tresult checkSizeConstraint(ViewRect* rect) override { return kResultFalse; }

  const char* isA() const override { return "CPluginView"; }
  bool isTypeOf(const char* name, bool askBaseClass = true) const override {
    return Is(name, "CPluginView") || (askBaseClass && FObject::isTypeOf(name, true));
  }

  const ViewRect& getRect() const { return mRect; }
  void setRect(const ViewRect& r) { mRect = r; }
  void* getSystemWindow() const { return mSystemWindow; }
  IPlugFrame* getFrame() const { return mFrame.Get(); }
  // Attachment is judged only by a non-null parent window, so whatever sets or clears
  // mSystemWindow decides this answer.
  bool isAttached() const { return mSystemWindow != nullptr; }

 protected:
  // Starts at zero size; setRect replaces all four edges at once.
  ViewRect mRect{0, 0, 0, 0};
  void* mSystemWindow = nullptr;
  // Ptr holds one reference to the frame and releases it when the Ptr is replaced or destroyed.
  Ptr<IPlugFrame> mFrame;
};

}  // namespace vst3
