// The list of problems of the current load.
#include "songfile/loadreport.h"

#include <cstdarg>
#include <cstdio>

namespace zek {
namespace {

// Every problem costs the file at least a few bytes, so this is reached only by hostile files;
// past it one closing line says how many more there were.
constexpr std::size_t kMaxProblems = 1000;

std::vector<std::string> problems;
std::size_t dropped = 0;

}  // namespace

void ClearLoadProblems() {
  problems.clear();
  dropped = 0;
}

void AddLoadProblem(const char* format, ...) {
  if (problems.size() + 1 < kMaxProblems) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    problems.emplace_back(line);
    return;
  }
  ++dropped;
  char line[64];
  std::snprintf(line, sizeof line, "... and %zu more problems", dropped);
  if (problems.size() < kMaxProblems) {
    problems.emplace_back(line);
  } else {
    problems.back() = line;
  }
}

const std::vector<std::string>& LoadProblems() { return problems; }

}  // namespace zek
