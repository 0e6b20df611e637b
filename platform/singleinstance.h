// One player per user: the first listens on a Unix socket, a later one hands its files over
// and ends.
//
// The socket lives in $XDG_RUNTIME_DIR, or in /tmp/zekplay-<uid> (mode 0700, owned by the
// user) when that is unset. A hand-over is a 32-bit little-endian byte count and then the
// command-line text with its terminating zero, at most kMaxHandOverBytes; the player accepts
// it only from a process of the same user and answers one byte once the files are appended.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/message.h"

namespace zek {

constexpr std::uint32_t kMaxHandOverBytes = 1u << 20;
constexpr int kHandOverAckMs = 1000;  // a sender waits this long for the acknowledgement

// Where the socket lives. Empty, with the reason in *error, when no private place exists.
std::string SocketPath(std::string* error);

class SingleInstance {
 public:
  explicit SingleInstance(std::string socketPath);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  enum class Role { HandedOver, Player, Alone };
  // Hands `text` to a running player (HandedOver: this instance ends). Otherwise replaces a
  // stale socket and listens (Player), or, when the socket cannot be made, plays without
  // one (Alone, the reason in *warning).
  Role HandOverOrListen(const std::string& text, std::string* warning);

  // Accepts and reads what has arrived, without blocking; each complete hand-over becomes a
  // CopyData message. Rejected peers and oversized messages are closed, with a line in *notes.
  void Poll(MessageQueue& queue, std::vector<std::string>* notes);
  // Answers the sender of a CopyData message and closes its connection.
  void Acknowledge(int sender);
  // Stops listening (waiting senders see the close at once) and removes the socket if it is
  // still this player's.
  void Close();

 private:
  struct Connection {
    int fd = -1;
    std::uint64_t openedMs = 0;
    std::string bytes;              // received so far: count, then payload
    std::uint32_t expected = 0;     // payload bytes announced; valid once 4 bytes are in
    bool complete = false;
  };

  bool Listen(std::string* warning);
  void ReadFrom(Connection& connection, MessageQueue& queue, std::vector<std::string>* notes);

  std::string path_;
  int listenFd_ = -1;
  std::uint64_t socketInode_ = 0;
  std::vector<Connection> connections_;
};

// Sends `text` to the socket at `path` and waits up to `waitMs` for the acknowledgement.
// True when the player acknowledged it.
bool SendHandOver(const std::string& path, const std::string& text, int waitMs);

}  // namespace zek
