// Child processes for tests, their output caught in temporary files.
#include "support/command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "support/tempdir.h"

extern char** environ;

namespace zek::test {

CommandResult RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         int timeoutSeconds) {
  CommandResult result;
  // An empty argv has no program to run, so the result keeps status -1 and empty output.
  if (argv.empty()) return result;
  TempDir dir;
  const std::string outPath = dir.file("out");
  const std::string errPath = dir.file("err");

  // Everything the child needs is built before the fork: after it, only system calls.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> names;
  // Each name keeps its '=', so 'HOME=/x' gives the prefix 'HOME=', which does not match
  // 'HOMEDIR=...'. An entry without '=' makes find return npos, and npos + 1 wraps to 0, giving an
  // empty prefix that matches every inherited entry.
  for (const std::string& entry : env) names.push_back(entry.substr(0, entry.find('=') + 1));
  std::vector<char*> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool replaced = false;
    // An inherited entry is dropped when a caller's entry sets the same name, so each name appears
    // once, with the caller's value.
    for (const std::string& name : names) replaced = replaced || std::strncmp(*entry, name.c_str(), name.size()) == 0;
    if (!replaced) environment.push_back(*entry);
  }
  for (const std::string& entry : env) environment.push_back(const_cast<char*>(entry.c_str()));
  environment.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A failure to open or redirect ends the child with 127, the same status a failed exec gives.
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    // execvpe returns only on failure. The message then goes out through write rather than stdio,
    // and _exit skips atexit handlers and any buffers copied by the fork.
    execvpe(args[0], args.data(), environment.data());
    constexpr char kFailed[] = "cannot start the command (not installed?)\n";
    [[maybe_unused]] const ssize_t written = write(2, kFailed, sizeof kFailed - 1);
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  pid_t done = 0;
  // Polls every 10 ms with WNOHANG until the child is reaped or the deadline passes. done stays 0
  // while the child runs.
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (done == 0) {
    // The killed child is waited for so it leaves no zombie, and status stays -1.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  } else if (done == pid && WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  }
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

}  // namespace zek::test
