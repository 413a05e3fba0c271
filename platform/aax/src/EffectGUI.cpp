/*
 * Keeps a GUI object counted among the module's live objects and holds its controller, parameter
 * object and view container. Initialize stores the first two and builds view contents,
 * SetViewContainer attaches, swaps or detaches a container, and Uninitialize detaches any
 * container before dropping both pointers.
 */
#include "aax/AAX_EffectGUI.h"

#include "aax/AAX_EffectParameters.h"

// The shared count lets ACFCanUnloadNow refuse to unload while any GUI object still exists.
AAX_CEffectGUI::AAX_CEffectGUI() { AAX_CEffectParameters::CountObject(1); }

AAX_CEffectGUI::~AAX_CEffectGUI() { AAX_CEffectParameters::CountObject(-1); }

AAX_Result AAX_CEffectGUI::Initialize(AAX_IController* controller, AAX_IEffectParameters* effectParameters) {
  return AAX_GuardedCall([&] {
    mController = controller;
    mEffectParameters = effectParameters;
    CreateViewContents();
    return AAX_SUCCESS;
  });
}

AAX_Result AAX_CEffectGUI::Uninitialize() {
  // Detaching first, while the controller and parameter pointers are still set, lets
  // DeleteViewContainer use them.
  const AAX_Result r = mViewContainer ? SetViewContainer(nullptr) : AAX_SUCCESS;
  mController = nullptr;
  mEffectParameters = nullptr;
  return r;
}

AAX_Result AAX_CEffectGUI::SetViewContainer(AAX_IViewContainer* container) {
  return AAX_GuardedCall([&] {
    if (container) {
      // A second container replaces the first: the first is let go as a host detaching it would.
      if (mViewContainer && mViewContainer != container) DeleteViewContainer();
      mViewContainer = container;
      CreateViewContainer();
    } else if (mViewContainer) {
      DeleteViewContainer();
      mViewContainer = nullptr;
    }
    return AAX_SUCCESS;
  });
}
