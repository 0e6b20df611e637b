// The hand-over on the wire, and its sending side.
//
// A hand-over is a 32-bit little-endian byte count and then the command-line text with its
// terminating zero, at most kMaxHandOverBytes. The player answers kHandOverAck once it has
// appended the files, and closes the connection without an answer when it drops them.
//
// Main thread only.
#pragma once

#include <sys/un.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace zek {

constexpr std::uint32_t kMaxHandOverBytes = 1u << 20;
constexpr char kHandOverAck = 'K';

// The sender's last stretch before its deadline, after it has half-closed the connection:
// an acknowledgement sent just before the player saw the half-close still counts.
constexpr std::chrono::milliseconds kAckGrace{300};

using SteadyTime = std::chrono::steady_clock::time_point;

// How long a sender waits, and the notice it gives while it does.
struct HandOverWait {
  SteadyTime noticeAt;           // `notice` runs once when the wait reaches this time
  SteadyTime deadline;           // nothing waits past this time
  std::function<void()> notice;  // may be empty
  std::function<bool()> stop;    // true once the user asked to quit: the wait ends at once
  bool noticed = false;
  bool stopped = false;          // the wait ended because `stop` said so
};

enum class SendResult {
  Acknowledged,  // the player appended the files
  NoListener,    // nobody accepts on the socket now (none there, refused, queue full)
  Closed,        // the player closed the connection unanswered: it did not append the files
  NoAnswer,      // the deadline passed; the player drops the message when it reads it later
};

// Connects to `path`, sends `text` and waits for the acknowledgement; no step waits past
// wait.deadline. A connection still unanswered kAckGrace before the deadline is half-closed,
// which tells the player that this sender has given up.
SendResult SendHandOver(const std::string& path, const std::string& text, HandOverWait& wait);

// Waits until `until`, giving the wait's notice when its time comes.
void WaitUntil(SteadyTime until, HandOverWait& wait);

// Fills a Unix socket address; false when `path` does not fit.
bool SocketAddress(const std::string& path, sockaddr_un& address);

// Whether the process at the other end of the connected socket `fd` runs as this user.
bool PeerIsThisUser(int fd);

}  // namespace zek
