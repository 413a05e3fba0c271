#pragma once

#include <cstring>

#include <vst3/GuardedCall.h>
#include <vst3/PluginView.h>

#include "HostId.h"
#include "VST3KeyStroke.h"

// The editor view a VST 3 host embeds in its window: opens and closes the plug-in's editor through the
// editor delegate, reports and negotiates the editor size, passes host resizes and the content scale on,
// and turns host key events into key strokes. Holds one reference to its owner for its whole life. The
// calls that reach the editor are checked boundaries: an exception becomes an error result.
template <class Owner>
class IFxVST3View : public vst3::PluginView, public vst3::IPlugViewContentScaleSupport {
 public:
  explicit IFxVST3View(Owner& owner) : vst3::PluginView(nullptr), mOwner(owner) {}
  ~IFxVST3View() override {
    // The owner's pointer to its last view must not outlive the view.
    mOwner.ForgetView(this);
    mOwner.release();
  }

  vst3::tresult queryInterface(const char* iid, void** obj) override {
    if (!obj) return vst3::kInvalidArgument;
    if (vst3::AnswerInterface<vst3::IPlugViewContentScaleSupport>(iid, this, obj) ||
        vst3::AnswerInterface<vst3::IPlugView>(iid, this, obj))
      return vst3::kResultOk;
    return vst3::PluginView::queryInterface(iid, obj);
  }
  vst3::uint32 addRef() override { return vst3::PluginView::addRef(); }
  vst3::uint32 release() override { return vst3::PluginView::release(); }

  vst3::tresult isPlatformTypeSupported(vst3::FIDString type) override {
    return Supports(type) ? vst3::kResultTrue : vst3::kResultFalse;
  }

  vst3::tresult attached(void* parent, vst3::FIDString type) override {
    // No editor, no window to open it in, or a window of a kind this build cannot use: refuse, so the host
    // does not show an empty frame.
    if (!mOwner.HasUI() || !parent || !Supports(type)) return vst3::kResultFalse;
    vst3::PluginView::attached(parent, type);
    // No web view to be had (no runtime, it refused at once, or no memory for it): refuse too, so the host
    // shows no empty frame. Audio is untouched either way.
    const vst3::tresult opened =
        vst3::GuardedCall([&] { return mOwner.OpenEditor(parent) ? vst3::kResultTrue : vst3::kResultFalse; });
    if (opened != vst3::kResultTrue) {
      vst3::PluginView::removed();
      return opened;
    }
    return vst3::kResultTrue;
  }

  vst3::tresult removed() override {
    return vst3::GuardedCall([&] {
      if (mOwner.HasUI() && isAttached()) mOwner.CloseEditor();
      vst3::PluginView::removed();
      return vst3::kResultOk;
    });
  }

  vst3::tresult onKeyDown(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override {
    return vst3::GuardedCall([&] {
      fx::KeyStroke stroke;
      if (!Stroke(key, keyCode, modifiers, stroke)) return vst3::kResultFalse;
      return mOwner.OnKeyPressed(stroke) ? vst3::kResultTrue : vst3::kResultFalse;
    });
  }

  vst3::tresult onKeyUp(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override {
    return vst3::GuardedCall([&] {
      fx::KeyStroke stroke;
      if (!Stroke(key, keyCode, modifiers, stroke)) return vst3::kResultFalse;
      return mOwner.OnKeyReleased(stroke) ? vst3::kResultTrue : vst3::kResultFalse;
    });
  }

  vst3::tresult getSize(vst3::ViewRect* size) override {
    if (!mOwner.HasUI()) return vst3::kResultFalse;
    if (!size) return vst3::kInvalidArgument;
    *size = vst3::ViewRect{0, 0, mOwner.mEditorWidth, mOwner.mEditorHeight};
    return vst3::kResultOk;
  }

  vst3::tresult onSize(vst3::ViewRect* newSize) override {
    return vst3::GuardedCall([&] {
      if (newSize) {
        mRect = *newSize;
        mOwner.HostWindowResized(newSize->right - newSize->left, newSize->bottom - newSize->top);
      }
      return vst3::kResultOk;
    });
  }

  vst3::tresult canResize() override {
    return mOwner.HasUI() && mOwner.HostCanResize() ? vst3::kResultTrue : vst3::kResultFalse;
  }

  vst3::tresult checkSizeConstraint(vst3::ViewRect* rect) override {
    if (!rect) return vst3::kInvalidArgument;
    int w = rect->right - rect->left;
    int h = rect->bottom - rect->top;
    if (!mOwner.ClampEditorSize(w, h)) {
      rect->right = rect->left + w;
      rect->bottom = rect->top + h;
    }
    return vst3::kResultOk;
  }

  vst3::tresult setContentScaleFactor(ScaleFactor factor) override {
    return vst3::GuardedCall([&] {
      mOwner.OnContentScaleChanged(factor);
      return vst3::kResultOk;
    });
  }

  const char* isA() const override { return "IFxVST3View"; }
  bool isTypeOf(const char* name, bool askBaseClass = true) const override {
    return Is(name, "IFxVST3View") || (askBaseClass && vst3::PluginView::isTypeOf(name, true));
  }

 private:
  static bool Supports(vst3::FIDString type) {
    const char* mine = fx::EditorPlatformType();
    return type && mine && std::strcmp(type, mine) == 0;
  }

  // Under Reaper only the space bar reaches the editor; the host keeps every other key.
  bool Stroke(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers, fx::KeyStroke& stroke) const {
    if (mOwner.GetHost() == fx::kHostReaper) {
      if (keyCode != 7) return false;
      stroke = fx::KeyStroke{};
      stroke.virtualKey = 32;
      stroke.utf8[0] = ' ';
      stroke.shift = (modifiers & 1) != 0;
      stroke.ctrl = (modifiers & 4) != 0;
      stroke.alt = (modifiers & 2) != 0;
      return true;
    }
    stroke = fx::MakeVST3KeyStroke(key, keyCode, modifiers);
    return true;
  }

  Owner& mOwner;
};
