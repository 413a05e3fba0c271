#pragma once
// The parameters of one instance, in the order they were added; owns them.
#include <memory>
#include <vector>

#include "AAX_Controller.h"
#include "AAX_Parameter.h"

class AAX_CParameterManager {
 public:
  void Initialize(AAX_IAutomationDelegate* delegate);
  // Takes ownership; a null parameter is ignored.
  void AddParameter(AAX_IParameter* parameter);
  void RemoveAllParameters() { mParameters.clear(); }
  int32_t NumParameters() const { return int32_t(mParameters.size()); }
  // Null outside the list.
  AAX_IParameter* GetParameter(int32_t index) const;
  // Null when no parameter has the identifier (or it is null).
  AAX_IParameter* GetParameterByID(const char* identifier) const;

 private:
  AAX_IAutomationDelegate* mDelegate = nullptr;
  std::vector<std::unique_ptr<AAX_IParameter>> mParameters;
};
