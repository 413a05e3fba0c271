/*
 * Provides a plain plug-in view that remembers its size, the native parent it is attached to and
 * the host frame it is given.
 */
#include <vst3/PluginView.h>

namespace vst3 {

PluginView::PluginView(const ViewRect* rect) {
  if (rect) mRect = *rect;
}

PluginView::~PluginView() = default;

tresult PluginView::queryInterface(const char* iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (AnswerInterface<IPlugView>(iid, this, obj) || AnswerInterface<FUnknown>(iid, static_cast<IPlugView*>(this), obj))
    return kResultOk;
  *obj = nullptr;
  return kNoInterface;
}

// The platform type string is not checked.
tresult PluginView::attached(void* parent, FIDString type) {
  mSystemWindow = parent;
  return kResultOk;
}

tresult PluginView::removed() {
  mSystemWindow = nullptr;
  return kResultOk;
}

tresult PluginView::getSize(ViewRect* size) {
  if (!size) return kInvalidArgument;
  *size = mRect;
  return kResultOk;
}

tresult PluginView::onSize(ViewRect* newSize) {
  // A null size leaves the rectangle as it was.
  if (newSize) mRect = *newSize;
  return kResultOk;
}

tresult PluginView::setFrame(IPlugFrame* frame) {
  mFrame = Ptr<IPlugFrame>::Share(frame);
  return kResultOk;
}

}  // namespace vst3
