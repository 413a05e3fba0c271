#include "CommandLineText.h"

namespace cli::detail {

// argv is taken as it is: a POSIX name is bytes, UTF-8 or not, and the file layer takes it as it stands.
Utf8Arguments::Utf8Arguments(int argc, char** argv) : mCount(argc), mVector(argv) {}

Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;

void EndConsoleOnInterruption() {}

}  // namespace cli::detail
