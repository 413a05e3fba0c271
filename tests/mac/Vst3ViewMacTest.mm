#include "HostId.h"
#include "IFxVST3View.h"
#include "MacTestSupport.h"
#include "VST3KeyStroke.h"

namespace fx::testing {
namespace {

// What the VST 3 view asks of the plug-in; records the editor calls.
struct ViewOwner {
  int opened = 0;
  bool webViewFails = false;
  int mEditorWidth = 800;
  int mEditorHeight = 600;
  void ForgetView(void*) {}
  unsigned release() { return 1; }
  bool HasUI() const { return true; }
  void* OpenEditor(void* parent) {
    ++opened;
    return webViewFails ? nullptr : parent;
  }
  void CloseEditor() {}
  bool OnKeyPressed(const KeyStroke&) { return false; }
  bool OnKeyReleased(const KeyStroke&) { return false; }
  void HostWindowResized(int, int) {}
  bool HostCanResize() const { return false; }
  bool ClampEditorSize(int&, int&) const { return true; }
  void OnContentScaleChanged(float) {}
  int GetHost() const { return kHostUnknown; }
};

TEST(Vst3ViewMacTest, AttachesToNSViewsOnly) {
  ViewOwner owner;
  IFxVST3View<ViewOwner> view(owner);
  int parent = 0;
  EXPECT_EQ(view.isPlatformTypeSupported("NSView"), vst3::kResultTrue);
  EXPECT_EQ(view.isPlatformTypeSupported("HWND"), vst3::kResultFalse);
  EXPECT_EQ(view.attached(&parent, "HWND"), vst3::kResultFalse);
  EXPECT_EQ(owner.opened, 0);
  EXPECT_EQ(view.attached(&parent, "NSView"), vst3::kResultTrue);
  EXPECT_EQ(owner.opened, 1);
}

TEST(Vst3ViewMacTest, AttachFailsWhenNoWebViewCanBeMade) {
  ViewOwner owner;
  owner.webViewFails = true;
  IFxVST3View<ViewOwner> view(owner);
  int parent = 0;
  EXPECT_EQ(view.attached(&parent, "NSView"), vst3::kResultFalse);
  EXPECT_EQ(owner.opened, 1);
}

TEST(Vst3ViewMacTest, CharacterKeysMapWithoutALayout) {
  struct Case {
    char16_t key;
    int16_t keyCode;
    int virtualKey;
    const char* text;
  };
  const Case cases[] = {{u'q', 0, 81, "q"}, {u'Q', 0, 81, "Q"}, {u'7', 57, 55, "7"},
                        {u'?', 0, 0, "?"},  {0, 54, 16, ""},    {u'\u00e9', 0, 0, ""}};
  for (const Case& c : cases) {
    const KeyStroke stroke = MakeVST3KeyStroke(c.key, c.keyCode, 0);
    EXPECT_EQ(stroke.virtualKey, c.virtualKey) << int(c.key);
    EXPECT_STREQ(stroke.utf8, c.text);
  }
  EXPECT_EQ(MapVST3KeyToVirtualKey(0, char(0xE9)), 0);
  EXPECT_EQ(MapVST3KeyToVirtualKey(0, 'z'), 90);
}

}  // namespace
}  // namespace fx::testing
