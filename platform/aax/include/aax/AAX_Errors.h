#pragma once
// Result codes of the AAX layer and the checked result that turns a failure into an exception while a
// description is being built.
#include <cstdint>
#include <exception>

using AAX_Result = int32_t;

enum AAX_EError : AAX_Result {
  AAX_SUCCESS = 0,
  AAX_ERROR_INVALID_PARAMETER_ID = -20001,
  AAX_ERROR_INVALID_STRING_CONVERSION = -20002,
  AAX_ERROR_INVALID_METER_INDEX = -20003,
  AAX_ERROR_NULL_OBJECT = -20004,
  AAX_ERROR_OLDER_VERSION = -20005,
  AAX_ERROR_INVALID_CHUNK_INDEX = -20006,
  AAX_ERROR_INVALID_CHUNK_ID = -20007,
  // A chunk whose size field cannot be right for its data, or a chunk record too small for the state.
  AAX_ERROR_INCORRECT_CHUNK_SIZE = -20008,
  AAX_ERROR_UNIMPLEMENTED = -20009,
  AAX_ERROR_INVALID_ARGUMENT = -20010,
  AAX_ERROR_NULL_ARGUMENT = -20011,
  // Chunk data the plug-in cannot read; its state is left as it was.
  AAX_ERROR_INVALID_CHUNK_DATA = -20012,
  AAX_ERROR_UNKNOWN_EXCEPTION = -20013,
  // The answer "no" of the module's yes/no queries (ACFCanUnloadNow).
  AAX_RESULT_FALSE = 1,
};

// Thrown by AAX_CheckedResult when a failing result is stored in it.
class AAX_CheckedResultException : public std::exception {
 public:
  explicit AAX_CheckedResultException(AAX_Result result) : mResult(result) {}
  AAX_Result Result() const { return mResult; }
  const char* what() const noexcept override { return "AAX call failed"; }

 private:
  AAX_Result mResult;
};

// Collects the results of a run of host calls; storing a failure throws, which ends the run. Whatever
// catches it (the registration entry) turns it back into a result.
class AAX_CheckedResult {
 public:
  AAX_CheckedResult() = default;
  AAX_CheckedResult(AAX_Result result) { Check(result); }  // NOLINT: used like a result
  AAX_CheckedResult& operator=(AAX_Result result) {
    Check(result);
    return *this;
  }
  operator AAX_Result() const { return mLast; }  // NOLINT

 private:
  void Check(AAX_Result result) {
    mLast = result;
    if (result != AAX_SUCCESS) throw AAX_CheckedResultException(result);
  }
  AAX_Result mLast = AAX_SUCCESS;
};

// Runs body and returns its result; an exception becomes an error result, so nothing throws back into the
// host. For the hooks and entry points a host calls.
template <class Body>
AAX_Result AAX_GuardedCall(Body&& body) noexcept {
  try {
    return body();
  } catch (const AAX_CheckedResultException& e) {
    return e.Result();
  } catch (...) {
    return AAX_ERROR_UNKNOWN_EXCEPTION;
  }
}
