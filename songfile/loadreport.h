// The problems met in the current song load, in the order met, for reports (--info). The
// debug log stops after five; this list keeps them all (up to a cap a file cannot pass by much).
//
// Main thread, during and after a load.
#pragma once

#include <string>
#include <vector>

#include "base/printfformat.h"

namespace zek {

// Empties the list; LoadSong calls it first.
void ClearLoadProblems();
// Adds one problem, printf-style.
void AddLoadProblem(const char* format, ...) ZEK_PRINTF_FORMAT(1, 2);
// The problems of the last load.
const std::vector<std::string>& LoadProblems();

}  // namespace zek
