#include "AAX_CEffectGUI_IFX.h"

#include <cerrno>
#include <cstdlib>

#include "IFxAAX.h"
#include "IFxAAXView_Interface.h"

namespace fx {

void AAX_CEffectGUI_IFX::BindPlugin() { mPlugin = dynamic_cast<IFxAAX*>(GetEffectParameters()); }

void AAX_CEffectGUI_IFX::OpenInContainer() {
  AAX_IViewContainer* container = GetViewContainer();
  void* parent = container ? container->GetPtr() : nullptr;
  if (!parent || !mPlugin || !mPlugin->HasUI()) return;
  // The container is known before the editor opens: the first opening asks for the display-scaled size,
  // and the host's window must hear of it.
  IFxAAXView_Interface* view = mPlugin->QueryAAXView();
  if (view) view->mViewContainer = container;
  // Null when the platform has no web view host or the web view could not be made: the container stays
  // empty, the plug-in keeps no hold on it, and processing is untouched.
  mEditorView = mPlugin->OpenEditor(parent);
  if (!mEditorView && view) view->mViewContainer = nullptr;
}

void AAX_CEffectGUI_IFX::CloseContainer() {
  if (!mPlugin) return;
  // The host deletes its container after this: a later resize must not reach it.
  if (IFxAAXView_Interface* view = mPlugin->QueryAAXView()) view->mViewContainer = nullptr;
  // An editor that never opened has nothing to close. One still being created is given up here; the web
  // view host drops whatever the runtime hands over afterwards.
  if (!mEditorView) return;
  mEditorView = nullptr;
  mPlugin->CloseEditor();
}

AAX_Result AAX_CEffectGUI_IFX::ReportViewSize(AAX_Point* size) const {
  if (size && mPlugin && mPlugin->HasUI()) {
    size->vert = float(mPlugin->mEditorHeight);
    size->horz = float(mPlugin->mEditorWidth);
  }
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI_IFX::ForwardHighlight(const char* parameterId, bool highlighted, int32_t colour) {
  IFxAAXView_Interface* view = mPlugin ? mPlugin->QueryAAXView() : nullptr;
  if (!view) return AAX_ERROR_INVALID_PARAMETER_ID;
  long i = 0;
  if (parameterId) {
    errno = 0;
    char* end = nullptr;
    i = std::strtol(parameterId, &end, 10);
    if (errno != 0 || end == parameterId || i < 0 || i > 0x7FFFFFFF) i = 0;
  }
  if (i != 0) view->HighlightControl(int(i - 1), highlighted, colour);
  return AAX_SUCCESS;
}

}  // namespace fx
