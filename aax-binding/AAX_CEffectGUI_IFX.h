#pragma once

#include <aax/AAX_EffectGUI.h>

namespace fx {

class IFxAAX;

// The GUI object the host creates for an instance: finds its plug-in, opens the plug-in's editor (the web
// view) in the window of the host's view container, closes it, reports its size and passes the host's
// control-highlight requests on. Without a web view host (or without an editor) opening shows nothing and
// the instance renders on.
class AAX_CEffectGUI_IFX : public AAX_CEffectGUI {
 public:
  AAX_Result GetViewSize(AAX_Point* size) const override { return ReportViewSize(size); }
  AAX_Result ParameterUpdated(const char* parameterId) override { return AAX_SUCCESS; }
  AAX_Result SetControlHighlightInfo(const char* parameterId, bool highlighted, int32_t colour) override {
    return AAX_GuardedCall([&] { return ForwardHighlight(parameterId, highlighted, colour); });
  }
  void CreateViewContents() override { BindPlugin(); }
  void CreateViewContainer() override { OpenInContainer(); }
  void DeleteViewContainer() override { CloseContainer(); }

  AAX_Result ReportViewSize(AAX_Point* size) const;
  AAX_Result ForwardHighlight(const char* parameterId, bool highlighted, int32_t colour);
  void BindPlugin();
  void OpenInContainer();
  void CloseContainer();

  IFxAAX* Plugin() const { return mPlugin; }
  // Whether the editor's web view opened in the container.
  bool EditorIsOpen() const { return mEditorView != nullptr; }

 private:
  IFxAAX* mPlugin = nullptr;
  void* mEditorView = nullptr;
};

}  // namespace fx
