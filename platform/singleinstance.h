// One player per user: the first listens on a Unix socket, a later one hands its files over
// and ends.
//
// The socket lives in $XDG_RUNTIME_DIR when that is a private directory of the user, else in
// $TMPDIR/zekplay-<uid> or /tmp/zekplay-<uid> (mode 0700, owned by the user). Next to it, the player holds a lock on
// "zekplay.sock.lock" for its whole life: a socket whose lock nobody holds is stale, and only
// the instance that takes the lock removes and replaces it. A starting instance that finds
// the lock held never touches the socket; it hands its files over (handover.h) and waits for
// the acknowledgement, at most kHandOverAnswerMs.
//
// A player appends a hand-over only while its sender still waits: right before appending it
// checks that the sender has not hung up or half-closed, and it acknowledges right after. A
// sender that gives up half-closes first and still takes an answer for kAckGrace, so files
// appended in the moment between that check and the acknowledgement are reported as handed
// over. Only a player stopped longer than kAckGrace between the check and the acknowledgement
// can append files whose sender has said that they were not.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/message.h"
#include "platform/handover.h"
#include "platform/handoversource.h"

namespace zek {

constexpr int kHandOverNoticeMs = 1000;   // a sender says that it waits after this long
constexpr int kHandOverAnswerMs = 10000;  // and gives up after this long

// Where the socket lives. Empty, with the reason in *error, when no private place exists.
std::string SocketPath(std::string* error);

class SingleInstance final : public HandOverSource {
 public:
  // The sender's waits; tests shorten them.
  struct Times {
    int noticeMs = kHandOverNoticeMs;
    int answerMs = kHandOverAnswerMs;
  };
  explicit SingleInstance(std::string socketPath) : SingleInstance(std::move(socketPath), Times{}) {}
  SingleInstance(std::string socketPath, Times times);
  ~SingleInstance() override;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  enum class Role {
    HandedOver,  // the running player acknowledged the files: this instance ends
    Player,      // this instance holds the lock and listens
    Alone,       // no lock or socket could be had: play without one (the reason in *warning)
    NoAnswer,    // a player runs but did not acknowledge within the answer time
    Stopped,     // the user quit while this instance waited for the player's answer
  };
  // Takes the lock and listens, or hands `text` to the player that holds it. `waiting` runs
  // once when the player has not answered within the notice time; `stop` is asked while this
  // instance waits, and ends the wait when it turns true (a quit signal).
  Role HandOverOrListen(const std::string& text, std::string* warning, const std::function<void()>& waiting = {},
                        const std::function<bool()>& stop = {});

  // Accepts and reads what has arrived, without blocking; each complete hand-over becomes a
  // CopyData message. Rejected peers and oversized messages are closed, with a line in *notes.
  void Poll(MessageQueue& queue, std::vector<std::string>* notes) override;
  // Whether the sender of a CopyData message still waits for its answer; a sender that hung
  // up or gave up is closed and forgotten, and its message must be dropped.
  bool SenderWaiting(int sender) override;
  // Answers the sender of a CopyData message and closes its connection.
  void Acknowledge(int sender) override;
  // Stops listening (waiting senders see the close at once), removes the socket and releases
  // the lock.
  void Close();

 private:
  struct Connection {
    int fd = -1;
    std::uint64_t acceptedOrder = 0;  // older connections have smaller numbers
    std::uint64_t activeMs = 0;       // time spent waiting for it while this player polled
    std::string bytes;                // received so far: count, then payload
    std::uint32_t expected = 0;       // payload bytes announced; valid once 4 bytes are in
    bool complete = false;
  };

  enum class Lock { Taken, HeldElsewhere, Unavailable };
  Lock TryLock();
  void ReleaseLock();
  bool Listen(std::string* warning);
  void Accept(std::vector<std::string>* notes);
  void ReadFrom(Connection& connection, MessageQueue& queue, std::vector<std::string>* notes);
  void Drop(Connection& connection);

  std::string path_;
  Times times_;
  int lockFd_ = -1;
  int listenFd_ = -1;
  std::uint64_t socketInode_ = 0;
  std::vector<Connection> connections_;
  std::uint64_t accepted_ = 0;
  std::uint64_t lastPollMs_ = 0;
};

}  // namespace zek
