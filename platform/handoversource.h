// Where a player's hand-overs arrive: the single-instance socket on Linux, the player window's
// WM_COPYDATA on Windows. The terminal front end polls it once per pass.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "app/message.h"

namespace zek {

class HandOverSource {
 public:
  virtual ~HandOverSource() = default;
  // Moves what has arrived into `queue` without blocking; each hand-over becomes a CopyData
  // message. Lines for the user (a refused sender) go to *notes.
  virtual void Poll(MessageQueue& queue, std::vector<std::string>* notes) = 0;
  // Whether the sender of a CopyData message still waits for its answer; a message whose
  // sender gave up must be dropped.
  virtual bool SenderWaiting(int sender) = 0;
  // Answers the sender of a CopyData message.
  virtual void Acknowledge(int sender) = 0;
};

}  // namespace zek
