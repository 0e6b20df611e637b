// Running another program from a test: its exit status and what it wrote.
#pragma once

#include <string>
#include <vector>

namespace zek::test {

struct CommandResult {
  int status = -1;  // the exit status; -1 when it could not start, was killed or timed out
  std::string out;  // what it wrote on stdout
  std::string err;  // and on stderr
};

// Runs argv[0] (looked up in PATH) with stdin from /dev/null and `env` ("NAME=value") added to
// this process's environment. A command still running after `timeoutSeconds` is killed.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                         int timeoutSeconds = 120);

}  // namespace zek::test
