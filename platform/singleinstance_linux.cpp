// The single-instance socket: its private directory, the lock, and the player's listener.
#include "platform/singleinstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace zek {
namespace {

// A sender must deliver its whole message within this much of the player's polling time.
constexpr std::uint64_t kUnfinishedMs = 2000;
// Time between two polls counts only up to this much: a player busy loading a song, or
// stopped, does not run down the deadlines of the senders that wait for it.
constexpr std::uint64_t kMaxPollGapMs = 100;
// Open connections; when full, the oldest one that has not finished its message makes room.
// With the message cap this bounds what the player buffers to 256 MiB.
constexpr std::size_t kMaxConnections = 256;
// A starting instance that finds the lock held tries again this often.
constexpr std::chrono::milliseconds kRetryEvery{20};

std::uint64_t SteadyMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// A real directory (not a link to one) of this user with none of the `forbidden` mode bits.
bool OwnDirectory(const std::string& dir, mode_t forbidden) {
  struct stat info{};
  return lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & forbidden) == 0;
}

}  // namespace

std::string SocketPath(std::string* error) {
  std::string dir;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A runtime directory that others may write to could hold their socket or lock in ours.
  if (runtime != nullptr && runtime[0] == '/' && OwnDirectory(runtime, S_IWGRP | S_IWOTH)) {
    dir = runtime;
  } else {
    // The user's temporary directory ($TMPDIR, as every program's temporary files), else /tmp;
    // either way the directory made in it must be the user's alone.
    const char* temporary = std::getenv("TMPDIR");
    const std::string base = temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp";
    dir = base + "/zekplay-" + std::to_string(geteuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      if (error != nullptr) *error = "cannot create " + dir + ": " + std::strerror(errno);
      return "";
    }
    if (!OwnDirectory(dir, 077)) {
      if (error != nullptr) *error = dir + " is not a private directory of this user";
      return "";
    }
  }
  const std::string path = dir + "/zekplay.sock";
  sockaddr_un address{};
  if (!SocketAddress(path, address)) {
    if (error != nullptr) *error = "the socket path " + path + " is too long";
    return "";
  }
  return path;
}

SingleInstance::SingleInstance(std::string socketPath, Times times) : path_(std::move(socketPath)), times_(times) {}

SingleInstance::~SingleInstance() { Close(); }

SingleInstance::Lock SingleInstance::TryLock() {
  if (lockFd_ < 0) return Lock::Unavailable;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (flock(lockFd_, LOCK_EX | LOCK_NB) == 0) return Lock::Taken;
    if (errno == EWOULDBLOCK) return Lock::HeldElsewhere;
    if (errno != EINTR) return Lock::Unavailable;
  }
  return Lock::HeldElsewhere;
}

void SingleInstance::ReleaseLock() {
  if (lockFd_ >= 0) close(lockFd_);  // releases the lock
  lockFd_ = -1;
}

SingleInstance::Role SingleInstance::HandOverOrListen(const std::string& text, std::string* warning,
                                                      const std::function<void()>& waiting,
                                                      const std::function<bool()>& stop) {
  const std::string lockPath = path_ + ".lock";
  // Non-blocking, so that a FIFO in its place cannot hold the start; a lock file must be a
  // regular file.
  lockFd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  std::string lockError = lockFd_ < 0 ? std::strerror(errno) : "";
  struct stat info{};
  if (lockFd_ >= 0 && (fstat(lockFd_, &info) != 0 || !S_ISREG(info.st_mode))) {
    lockError = "not a regular file";
    ReleaseLock();
  }

  const SteadyTime start = std::chrono::steady_clock::now();
  HandOverWait wait{start + std::chrono::milliseconds(times_.noticeMs),
                    start + std::chrono::milliseconds(times_.answerMs), waiting, stop};
  for (;;) {
    const Lock lock = TryLock();
    if (lock == Lock::Taken) {
      if (Listen(warning)) return Role::Player;
      ReleaseLock();  // so that the next start can try to listen instead of waiting for us
      return Role::Alone;
    }
    if (lock == Lock::Unavailable && lockError.empty()) lockError = std::strerror(errno);
    switch (SendHandOver(path_, text, wait)) {
      case SendResult::Acknowledged:
        return Role::HandedOver;
      case SendResult::NoAnswer:
        return wait.stopped ? Role::Stopped : Role::NoAnswer;
      case SendResult::NoListener:  // the lock holder is not listening yet, or is ending
      case SendResult::Closed:      // it dropped the message, or is ending: try again
        break;
    }
    if (lock == Lock::Unavailable) {
      if (warning != nullptr) *warning = "cannot lock " + lockPath + ": " + lockError;
      return Role::Alone;
    }
    const SteadyTime now = std::chrono::steady_clock::now();
    if (now >= wait.deadline) return wait.stopped ? Role::Stopped : Role::NoAnswer;
    WaitUntil(std::min(now + kRetryEvery, wait.deadline), wait);
    if (wait.stopped) return Role::Stopped;
  }
}

bool SingleInstance::Listen(std::string* warning) {
  const auto fail = [&](const std::string& what) {
    if (warning != nullptr) *warning = what + " " + path_ + ": " + std::strerror(errno);
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
    return false;
  };
  // This instance holds the lock, so a socket that is there is stale. Anything else keeps its
  // place.
  struct stat info{};
  if (lstat(path_.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) {
      errno = EEXIST;
      return fail("cannot listen on");
    }
    unlink(path_.c_str());
  }
  sockaddr_un address{};
  SocketAddress(path_, address);
  listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return fail("cannot create a socket for");
  if (bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return fail("cannot bind");
  // The longest queue the system allows: connections wait there while the player is busy.
  if (listen(listenFd_, SOMAXCONN) != 0) return fail("cannot listen on");
  if (lstat(path_.c_str(), &info) == 0) socketInode_ = info.st_ino;
  lastPollMs_ = SteadyMs();
  return true;
}

void SingleInstance::Poll(MessageQueue& queue, std::vector<std::string>* notes) {
  if (listenFd_ < 0) return;
  const std::uint64_t now = SteadyMs();
  const std::uint64_t creditMs = std::min(now - lastPollMs_, kMaxPollGapMs);
  lastPollMs_ = now;
  Accept(notes);
  for (Connection& connection : connections_) {
    if (connection.complete || connection.fd < 0) continue;
    ReadFrom(connection, queue, notes);
    if (connection.fd < 0 || connection.complete) continue;
    connection.activeMs += creditMs;
    if (connection.activeMs > kUnfinishedMs) Drop(connection);
  }
  std::erase_if(connections_, [](const Connection& c) { return c.fd < 0; });
}

void SingleInstance::Accept(std::vector<std::string>* notes) {
  // At most a table's worth per poll, so that a flood of connections cannot hold the main
  // loop; the rest wait in the listen queue for the next poll.
  for (std::size_t i = 0; i < kMaxConnections; ++i) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    if (!PeerIsThisUser(fd)) {
      if (notes != nullptr) notes->push_back("refused a hand-over from another user");
      close(fd);
      continue;
    }
    if (connections_.size() >= kMaxConnections) {
      const auto oldest = std::min_element(connections_.begin(), connections_.end(),
                                           [](const Connection& a, const Connection& b) {
                                             // Unfinished ones first, then by age.
                                             if (a.complete != b.complete) return !a.complete;
                                             return a.acceptedOrder < b.acceptedOrder;
                                           });
      if (oldest->complete) {  // every slot holds a message that this pass delivers
        close(fd);
        continue;
      }
      Drop(*oldest);
      connections_.erase(oldest);
    }
    connections_.push_back(Connection{fd, ++accepted_, 0, {}, 0, false});
  }
}

void SingleInstance::ReadFrom(Connection& connection, MessageQueue& queue, std::vector<std::string>* notes) {
  char chunk[4096];
  for (;;) {
    // Never read past the announced message: the count first, then exactly the payload.
    const std::size_t want = connection.bytes.size() < 4 ? 4 - connection.bytes.size()
                                                          : 4 + connection.expected - connection.bytes.size();
    if (want == 0) break;
    const ssize_t got = recv(connection.fd, chunk, std::min(want, sizeof chunk), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) Drop(connection);  // left before it was done
      return;
    }
    connection.bytes.append(chunk, static_cast<std::size_t>(got));
    if (connection.bytes.size() == 4) {
      const auto byte = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(connection.bytes[static_cast<std::size_t>(i)])); };
      connection.expected = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
      if (connection.expected > kMaxHandOverBytes) {
        if (notes != nullptr) {
          notes->push_back("refused a hand-over of " + std::to_string(connection.expected) + " bytes (at most " +
                           std::to_string(kMaxHandOverBytes) + ")");
        }
        Drop(connection);
        return;
      }
    }
  }
  connection.complete = true;
  Message message{MessageKind::CopyData};
  message.data = connection.bytes.substr(4);
  message.sender = connection.fd;
  queue.push_back(std::move(message));
  std::string().swap(connection.bytes);  // the message holds the payload now
}

void SingleInstance::Drop(Connection& connection) {
  if (connection.fd >= 0) close(connection.fd);
  connection.fd = -1;
}

bool SingleInstance::SenderWaiting(int sender) {
  for (Connection& connection : connections_) {
    if (connection.fd != sender || sender < 0) continue;
    // A sender that hung up, or half-closed because it gave up, shows as a read hang-up.
    pollfd item{connection.fd, POLLRDHUP, 0};
    int ready = 0;
    do {
      ready = poll(&item, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return true;
    Drop(connection);
    std::erase_if(connections_, [](const Connection& c) { return c.fd < 0; });
    return false;
  }
  return false;
}

void SingleInstance::Acknowledge(int sender) {
  for (Connection& connection : connections_) {
    if (connection.fd != sender || sender < 0) continue;
    send(connection.fd, &kHandOverAck, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    Drop(connection);
  }
  std::erase_if(connections_, [](const Connection& c) { return c.fd < 0; });
}

void SingleInstance::Close() {
  if (listenFd_ >= 0) {
    close(listenFd_);
    listenFd_ = -1;
    for (Connection& connection : connections_) Drop(connection);
    connections_.clear();
    // Removed before the lock goes, so the next player never finds this one's socket.
    struct stat info{};
    if (lstat(path_.c_str(), &info) == 0 && info.st_ino == socketInode_) unlink(path_.c_str());
  }
  ReleaseLock();
}

}  // namespace zek
