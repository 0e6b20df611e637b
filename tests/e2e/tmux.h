// A tmux session on its own server socket: the program in a real terminal, and the screen
// as a user would see it.
#pragma once

#include <string>

namespace zek::e2e {

class Tmux {
 public:
  explicit Tmux(const std::string& dir);
  ~Tmux();  // ends the server and every session in it
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Runs `tmux <args>` on this server; its exit status.
  int Command(const std::string& args) const;
  // The visible text of the session "zek".
  std::string Screen() const;
  // The title that programs in the session "zek" have set with escape sequences.
  std::string PaneTitle() const;
  // True once the screen shows `text` (polled up to `seconds`).
  bool WaitForScreen(const std::string& text, int seconds = 30) const;

 private:
  std::string Output(const std::string& args) const;

  std::string socket_;
};

// Whether tmux can be run here.
bool HaveTmux();

}  // namespace zek::e2e
