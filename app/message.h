// The player window's messages: what the notification icon, its menu, a second instance and
// the terminal deliver to the window procedure, and the queue the main loop drains each pass.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace zek {

enum class MessageKind {
  Create,
  Destroy,       // the window goes away: the player quits
  Command,
  CopyData,      // a hand-over from a second instance; `data` holds the payload
  TrayCallback,  // the icon's callback: wParam is the icon id, lParam the mouse message
  Null,
  Quit,          // posted by the destroy handling; ends the main loop
  TogglePause,   // the terminal's space key: pause or resume the output
  Pause,         // a media player's pause: pauses unless paused already
  Play,          // a media player's play: resumes unless playing already
  MenuChoice,    // a menu item chosen on a menu the desktop showed itself; wParam is its command
  Other,
};

constexpr std::uint32_t kTrayIconId = 2;
constexpr std::uint32_t kLeftButtonUp = 514;
constexpr std::uint32_t kRightButtonUp = 517;
constexpr int kMenuQuit = 3;
constexpr int kMenuNext = 4;

// The sender of a hand-over that came over the desktop bus: its caller has had its answer and
// waits for no acknowledgement.
constexpr int kBusSender = -2;

struct Message {
  Message() = default;
  explicit Message(MessageKind messageKind, std::uint32_t w = 0, std::uint32_t l = 0)
      : kind(messageKind), wParam(w), lParam(l) {}

  MessageKind kind = MessageKind::Null;
  std::uint32_t wParam = 0;
  std::uint32_t lParam = 0;
  std::string data;    // CopyData: exactly the bytes sent (their count is cbData)
  int sender = -1;     // CopyData: the connection that waits for the acknowledgement
};

using MessageQueue = std::deque<Message>;

}  // namespace zek
