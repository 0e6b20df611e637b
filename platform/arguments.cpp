// The arguments as given.
#include "platform/arguments.h"

namespace zek {

std::vector<std::string> ProgramArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

}  // namespace zek
