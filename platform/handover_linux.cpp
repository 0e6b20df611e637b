// The sending side of a hand-over: connect, send and wait, each step bounded by one deadline.
#include "platform/handover.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zek {
namespace {

enum class Ready { Yes, TimedOut, Failed };

// Polls `fd` for `events` until `until` (a negative fd only waits), giving the wait's notice
// when its time comes. Yes also when the peer hung up: the read or write that follows tells.
Ready WaitFor(int fd, short events, SteadyTime until, HandOverWait& wait) {
  for (;;) {
    const SteadyTime now = std::chrono::steady_clock::now();
    if (!wait.noticed && now >= wait.noticeAt) {
      wait.noticed = true;
      if (wait.notice) wait.notice();
    }
    if (!wait.stopped && wait.stop && wait.stop()) {
      // Quitting while waiting ends the wait as its deadline would: the connection closes
      // unanswered, so a player that reads the message later drops it.
      wait.stopped = true;
      wait.deadline = now;
    }
    if (wait.stopped) return Ready::TimedOut;
    if (now >= until) return Ready::TimedOut;
    const SteadyTime next = wait.noticed ? until : std::min(until, wait.noticeAt);
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    pollfd item{fd, events, 0};
    const int ready = poll(&item, 1, static_cast<int>(std::clamp<decltype(ms)>(ms, 0, 60000)));
    if (ready < 0 && errno != EINTR) return Ready::Failed;
    if (ready > 0) return Ready::Yes;
  }
}

class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) close(fd_);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;

 private:
  int fd_;
};

// Sends all `size` bytes on the non-blocking `fd`, waiting for room until `until`. Failed when
// the player closed the connection.
Ready SendBytes(int fd, const char* data, std::size_t size, SteadyTime until, HandOverWait& wait) {
  while (size > 0) {
    const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    if (sent > 0) {
      data += sent;
      size -= static_cast<std::size_t>(sent);
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const Ready room = WaitFor(fd, POLLOUT, until, wait);
      if (room != Ready::Yes) return room;
    } else {
      return Ready::Failed;
    }
  }
  return Ready::Yes;
}

// Reads the player's one-byte answer; false when the connection ended without it.
bool ReadAck(int fd) {
  char answer = 0;
  for (;;) {
    const ssize_t got = recv(fd, &answer, 1, 0);
    if (got < 0 && errno == EINTR) continue;
    return got == 1 && answer == kHandOverAck;
  }
}

}  // namespace

bool SocketAddress(const std::string& path, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool PeerIsThisUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

void WaitUntil(SteadyTime until, HandOverWait& wait) { WaitFor(-1, 0, until, wait); }

SendResult SendHandOver(const std::string& path, const std::string& text, HandOverWait& wait) {
  sockaddr_un address{};
  if (!SocketAddress(path, address)) return SendResult::NoListener;
  if (text.size() >= kMaxHandOverBytes) return SendResult::NoAnswer;  // no player would take it
  const SteadyTime giveUp = wait.deadline - kAckGrace;

  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return SendResult::NoListener;
  const FdCloser closer(fd);
  // A Unix socket connects at once or fails at once; EAGAIN means the player's queue of new
  // connections is full.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return SendResult::NoListener;
  if (!PeerIsThisUser(fd)) return SendResult::NoListener;

  const auto size = static_cast<std::uint32_t>(text.size() + 1);  // with the zero
  const char header[4] = {static_cast<char>(size), static_cast<char>(size >> 8), static_cast<char>(size >> 16),
                          static_cast<char>(size >> 24)};
  Ready sent = SendBytes(fd, header, sizeof header, giveUp, wait);
  if (sent == Ready::Yes) sent = SendBytes(fd, text.c_str(), size, giveUp, wait);
  // A player that stopped reading holds a message cut short, which it never appends.
  if (sent == Ready::TimedOut) return SendResult::NoAnswer;
  if (sent == Ready::Failed) return SendResult::Closed;

  const Ready answered = WaitFor(fd, POLLIN, giveUp, wait);
  if (answered == Ready::Yes) return ReadAck(fd) ? SendResult::Acknowledged : SendResult::Closed;
  if (answered == Ready::Failed) return SendResult::NoAnswer;  // closing it makes the player drop it
  // Giving up: the half-close tells a player that reads the message from now on to drop it.
  // One that checked just before may still answer, and then the files are there.
  shutdown(fd, SHUT_WR);
  if (WaitFor(fd, POLLIN, wait.deadline, wait) == Ready::Yes && ReadAck(fd)) return SendResult::Acknowledged;
  return SendResult::NoAnswer;
}

}  // namespace zek
