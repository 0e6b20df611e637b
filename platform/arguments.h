// The program's arguments as UTF-8 strings, the form in which the program keeps every text.
//
// Main thread, at start-up.
#pragma once

#include <string>
#include <vector>

namespace zek {

// argv[0] and the arguments. Linux: argv as given (file names are bytes, UTF-8 by custom).
// Windows: the process's UTF-16 command line split as the C runtime splits it, each argument
// converted, since argv holds them in the code page, which cannot name every file.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace zek
