// The check that keeps an output (--render, --log) from overwriting an input or the other
// output, made before anything is opened for writing.
//
// Main thread, at start-up.
#pragma once

#include <string>
#include <vector>

namespace zek {

struct NamedOutput {
  std::string option;  // "--render", "--log"
  std::string path;    // empty: not asked for
};

// The usage message for the first output that names the same file as an input (same device
// and inode, symbolic links followed) or as another output; empty when none does.
std::string CheckOutputs(const std::vector<NamedOutput>& outputs, const std::vector<std::string>& inputs);

}  // namespace zek
