// The player's front end on a terminal (a console on Windows): the status line on stderr that stands in for
// the notification icon's tooltip, keys on stdin that stand in for its clicks and menu,
// signals, and the hand-overs that arrive from a second instance.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/frontend.h"
#include "platform/handoversource.h"

namespace zek {

enum class FrontendMode {
  Play,    // status line, keys, hand-overs
  Render,  // a progress line only
};

class TerminalFrontend final : public Frontend {
 public:
  // `instance` (may be null) delivers hand-overs. `quiet`: no status or progress line.
  TerminalFrontend(FrontendMode mode, bool quiet, HandOverSource* instance);
  ~TerminalFrontend() override;  // clears the status line and puts the terminal back
  TerminalFrontend(const TerminalFrontend&) = delete;
  TerminalFrontend& operator=(const TerminalFrontend&) = delete;

  void Poll(MessageQueue& queue) override;
  bool SenderWaiting(const Message& message) override;
  void Acknowledge(const Message& message) override;
  bool NotifyIcon(IconOp op, const std::string& tooltip) override;
  int TrackMenu() override { return 0; }  // the terminal has no menu; its keys act directly
  void ShowStatus(const PlayerStatus& status) override;
  void Report(const std::string& line) override;

  // Asked on every Poll; once it answers true, a quit is delivered as the menu's "Quit" would.
  void SetStopCheck(std::function<bool()> check) { stopCheck_ = std::move(check); }

 private:
  void PollKeys(MessageQueue& queue);
  std::string StatusText(const PlayerStatus& status) const;
  void Draw(const std::string& line);
  void Clear();

  FrontendMode mode_;
  bool quiet_;
  HandOverSource* instance_;
  std::function<bool()> stopCheck_;
  bool stopDelivered_ = false;
  bool crashHandlers_ = false;
  std::string tooltip_ = "ZEKPlay";
  std::string shown_;          // the line on the terminal now, empty when none
  std::uint64_t shownAtMs_ = 0;
};

// The status line's text, before it is escaped for the terminal and cut to its width.
std::string FormatStatus(FrontendMode mode, const std::string& tooltip, const PlayerStatus& status);

}  // namespace zek
