// The player's notification icon on Windows: the icon with its tooltip in the task bar's
// notification area (Shell_NotifyIconW, so a name in any language shows), its "Next"/"Quit"
// menu, the icon added again when the shell restarts, and a balloon for the failure that ends
// a player that has no console.
//
// The icon image is "icon.ico" from the current directory, read on every update; without one
// (a song opened from Explorer starts in the song's folder) it is the icon compiled into the
// program.
//
// Main thread only.
#pragma once

#include <windows.h>

#include <string>

#include "app/frontend.h"
#include "platform/windowsinstance.h"

namespace zek {

constexpr int kBuiltinIconResource = 1;  // the program's icon resource (platform/windowsicon.cmake)

class WindowsTray final : public Frontend {
 public:
  // `instance` is the player; `notifyFailures`: tell the failure that ends the player in a
  // balloon (a program without a console, whose stderr nobody reads).
  WindowsTray(WindowsInstance& instance, bool notifyFailures);
  ~WindowsTray() override;
  WindowsTray(const WindowsTray&) = delete;
  WindowsTray& operator=(const WindowsTray&) = delete;

  void Poll(MessageQueue& queue) override;
  // The hand-overs come through the instance, which the terminal front end polls and answers.
  bool SenderWaiting(const Message&) override { return false; }
  void Acknowledge(const Message&) override {}
  bool NotifyIcon(IconOp op, const std::string& tooltip) override;
  int TrackMenu() override;
  void ShowStatus(const PlayerStatus&) override {}
  void Report(const std::string&) override {}
  void ReportFailure(const std::string& line) override;

 private:
  bool Notify(DWORD op, const std::string& tooltip);

  WindowsInstance& instance_;
  bool notifyFailures_;
  bool added_ = false;
  std::string tooltip_;
  HICON icon_ = nullptr;
};

// The UTF-16 form of UTF-8 `text` for a field of `units` wide characters with its terminating
// zero; cut at a character boundary, never inside a surrogate pair. Bytes that are not UTF-8
// become U+FFFD.
std::wstring WideFieldText(const std::string& text, std::size_t units);

}  // namespace zek
