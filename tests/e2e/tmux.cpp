// Driving a private tmux server from the end-to-end tests.
#include "tests/e2e/tmux.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace zek::e2e {

// The server socket lives in the test's directory, so this server is separate from any other tmux
// on the machine; every command and query passes it with -S.
Tmux::Tmux(const std::string& dir) : socket_(dir + "/tmux.sock") {}

// Killing the server ends every session in it, so a program started in a session does not outlive
// the test.
Tmux::~Tmux() { Command("kill-server"); }

int Tmux::Command(const std::string& args) const {
  // The socket path is quoted, but `args` is pasted in as it is, so callers quote their own
  // arguments; the result is std::system's raw status, 0 on success.
  return std::system(("tmux -S '" + socket_ + "' " + args + " >/dev/null 2>&1").c_str());
}

std::string Tmux::Output(const std::string& args) const {
  std::string text;
  // Only stdout is read; if popen fails, the result is empty.
  FILE* pipe = popen(("tmux -S '" + socket_ + "' " + args + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return text;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, got);
  pclose(pipe);
  return text;
}

std::string Tmux::Screen() const { return Output("capture-pane -p -t zek"); }

std::string Tmux::PaneTitle() const { return Output("display-message -p -t zek '#{pane_title}'"); }

// Captures the pane every 50 ms until `text` appears or the deadline passes; with `seconds` at 0
// it returns false without looking.
bool Tmux::WaitForScreen(const std::string& text, int seconds) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (Screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

}  // namespace zek::e2e
