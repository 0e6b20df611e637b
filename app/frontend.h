// What the player needs from the platform: the notification icon and its menu, the messages
// that arrived since the last pass, the status display and the user's stderr.
//
// The Linux terminal, the desktop bus and the offline render implement it in platform/;
// FanoutFrontend (frontendfanout.h) lets several serve one player; tests script it.
// Every function is called on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/message.h"

namespace zek {

enum class IconOp { Add, Modify, Delete };

// What the status line and a desktop's media controls show besides the tooltip, taken once
// per pass.
struct PlayerStatus {
  std::uint32_t playSeconds = 0;  // whole seconds since the song started
  std::int32_t loopCount = 0;
  std::int32_t songTime = 0;      // ticks
  std::int32_t songEnd = 0;       // ticks
  std::int32_t playStart = 0;     // ticks: where the song clock started
  std::int32_t framesPer1600Ticks = 0;
  bool loops = false;             // the song loops instead of ending by itself
  bool paused = false;
  bool playing = false;           // a song is loaded and started
  std::string_view path;          // the current song while playing; valid during the call
  std::int32_t playlistpos = 0;   // 0-based
  std::int32_t playlistcount = 0;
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
  // The error that ends the player (a song that cannot be loaded, no audio output). A user
  // without a terminal must learn of it too; by default it is reported as any other line.
  virtual void ReportFailure(const std::string& line) { Report(line); }
};

}  // namespace zek
