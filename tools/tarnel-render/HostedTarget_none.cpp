// Builds without the VST 3 bundle (the Windows cross-build): tarnel-render renders in-process only.
#include <cli/Tool.h>

#include "RenderJob.h"

bool HostedModeAvailable() { return false; }
std::string DefaultBundlePath() { return {}; }

std::unique_ptr<RenderTarget> OpenHostedTarget(const RenderOptions&, int, int) {
  throw cli::UsageError{"this build cannot host the VST 3 bundle; use --direct"};
}
