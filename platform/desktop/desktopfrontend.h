// The player's Linux desktop front end on the session bus: the notification icon with its
// tooltip and menu, the media player interface that media keys and desktop players use, and a
// desktop notification for the failure that ends a player started without a terminal.
//
// With no session bus it does nothing, and says so once in the debug log. The bus is handled
// once per pass of the main loop and never waited for, so a stalled bus delays nothing else;
// only the destructor waits, at most kSettleMs, for the last notification to leave.
//
// Main thread only.
#pragma once

#include <string>

#include "app/frontend.h"
#include "platform/desktop/busconnection.h"
#include "platform/desktop/desktopmenu.h"
#include "platform/desktop/iconfile.h"
#include "platform/desktop/mpris.h"
#include "platform/desktop/notification.h"
#include "platform/desktop/notifieritem.h"

namespace zek {

constexpr int kSettleMs = 1000;  // at exit, for a notification to reach its server

// Whether the process has a controlling terminal, where its user reads stderr.
bool HasControllingTerminal();

class DesktopFrontend final : public Frontend {
 public:
  // `notifyFailures`: tell the failure that ends the player with a desktop notification (for a
  // player without a terminal).
  explicit DesktopFrontend(bool notifyFailures);
  ~DesktopFrontend() override;
  DesktopFrontend(const DesktopFrontend&) = delete;
  DesktopFrontend& operator=(const DesktopFrontend&) = delete;

  void Poll(MessageQueue& queue) override;
  bool SenderWaiting(const Message& message) override { return message.sender == kBusSender; }
  void Acknowledge(const Message&) override {}  // the bus caller had its answer at once
  bool NotifyIcon(IconOp op, const std::string& tooltip) override;
  int TrackMenu() override { return 0; }  // the panel shows the menu; its choice comes as a message
  void ShowStatus(const PlayerStatus& status) override;
  void Report(const std::string&) override {}  // lines for stderr: the terminal's
  void ReportFailure(const std::string& line) override;

 private:
  BusConnection connection_;
  MessageQueue inbox_;  // what the bus delivered during the last handling
  IconSource iconSource_;
  NotifierItem item_;
  DesktopMenu menu_;
  Mpris mpris_;
  Notifier notifier_;
  bool notifyFailures_;
};

}  // namespace zek
