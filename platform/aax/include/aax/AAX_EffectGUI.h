#pragma once
// The GUI object of an instance and the host's view container it draws into. The host initialises the
// GUI with the controller and the instance's effect-parameters object, attaches a container when the
// editor window opens and detaches it (a null container) when it closes.
#include <cstdint>

#include "AAX_Controller.h"
#include "AAX_Types.h"

class AAX_IEffectParameters;

class AAX_IViewContainer {
 public:
  enum Type : int32_t { eViewContainer_NULL = 0, eViewContainer_HWND = 1, eViewContainer_NSView = 2 };
  virtual ~AAX_IViewContainer() = default;
  virtual int32_t GetType() const = 0;
  // The native view (a window handle on Windows); null when there is none.
  virtual void* GetPtr() const = 0;
  virtual AAX_Result SetViewSize(const AAX_Point& size) = 0;
};

class AAX_IEffectGUI {
 public:
  virtual ~AAX_IEffectGUI() = default;
  virtual void Destroy() = 0;
  virtual AAX_Result Initialize(AAX_IController* controller, AAX_IEffectParameters* effectParameters) = 0;
  virtual AAX_Result Uninitialize() = 0;
  virtual AAX_Result SetViewContainer(AAX_IViewContainer* container) = 0;
  virtual AAX_Result GetViewSize(AAX_Point* size) const = 0;
  virtual AAX_Result ParameterUpdated(const char* parameterId) = 0;
  virtual AAX_Result SetControlHighlightInfo(const char* parameterId, bool highlighted, int32_t colour) = 0;
};

class AAX_CEffectGUI : public AAX_IEffectGUI {
 public:
  AAX_CEffectGUI();
  ~AAX_CEffectGUI() override;
  AAX_CEffectGUI(const AAX_CEffectGUI&) = delete;
  AAX_CEffectGUI& operator=(const AAX_CEffectGUI&) = delete;

  void Destroy() override { delete this; }
  // Keeps both, then CreateViewContents().
  AAX_Result Initialize(AAX_IController* controller, AAX_IEffectParameters* effectParameters) override;
  // Detaches a container still attached, then forgets the objects.
  AAX_Result Uninitialize() override;
  // A container: kept, then CreateViewContainer(); null: DeleteViewContainer(), then forgotten.
  AAX_Result SetViewContainer(AAX_IViewContainer* container) override;
  AAX_Result GetViewSize(AAX_Point* size) const override { return AAX_SUCCESS; }
  AAX_Result ParameterUpdated(const char* parameterId) override { return AAX_SUCCESS; }
  AAX_Result SetControlHighlightInfo(const char* parameterId, bool highlighted, int32_t colour) override {
    return AAX_SUCCESS;
  }

  // ---- Hooks ----
  virtual void CreateViewContents() {}
  virtual void CreateViewContainer() {}
  virtual void DeleteViewContainer() {}

  AAX_IController* GetController() const { return mController; }
  AAX_IEffectParameters* GetEffectParameters() const { return mEffectParameters; }
  AAX_IViewContainer* GetViewContainer() const { return mViewContainer; }

 private:
  AAX_IController* mController = nullptr;
  AAX_IEffectParameters* mEffectParameters = nullptr;
  AAX_IViewContainer* mViewContainer = nullptr;
};
