// What the player needs from the platform: the notification icon and its menu, the messages
// that arrived since the last pass, the status display and the user's stderr.
//
// The Linux terminal and the offline render implement it in platform/; tests script it.
// Every function is called on the main thread.
#pragma once

#include <cstdint>
#include <string>

#include "app/message.h"

namespace zek {

enum class IconOp { Add, Modify, Delete };

// What the status line shows besides the tooltip, taken once per pass.
struct PlayerStatus {
  std::uint32_t playSeconds = 0;  // whole seconds since the song started
  std::int32_t loopCount = 0;
  std::int32_t songTime = 0;      // ticks
  std::int32_t songEnd = 0;       // ticks
  bool paused = false;
  bool playing = false;           // a song is loaded and started
};

class Frontend {
 public:
  virtual ~Frontend() = default;

  // Moves what happened since the last call (keys, hand-overs, signals) into `queue`.
  // Never blocks.
  virtual void Poll(MessageQueue& queue) = 0;
  // Whether the sender of the hand-over `message` still waits for its answer. One that has
  // given up has told its user that the files were not handed over.
  virtual bool SenderWaiting(const Message& message) = 0;
  // The hand-over `message` has been appended: tell its sender.
  virtual void Acknowledge(const Message& message) = 0;
  // Adds, updates or deletes the notification icon with this tooltip. False on failure.
  virtual bool NotifyIcon(IconOp op, const std::string& tooltip) = 0;
  // Shows the icon's menu ("Next", "Quit") and returns the chosen command, 0 for none.
  virtual int TrackMenu() = 0;
  // Called once per pass of the main loop.
  virtual void ShowStatus(const PlayerStatus& status) = 0;
  // A warning or error line for the user (stderr), kept clear of any status display.
  virtual void Report(const std::string& line) = 0;
};

}  // namespace zek
