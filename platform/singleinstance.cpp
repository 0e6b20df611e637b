// The single-instance socket: finding its private directory, handing over, listening.
#include "platform/singleinstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace zek {
namespace {

// The single byte a player sends back once it has taken a hand-over; SendHandOver counts a
// hand-over as done only when it reads exactly this byte.
constexpr char kAck = 'K';
// Measured from the moment Poll accepted the connection, in steady time, whether or not the player
// was busy meanwhile.
constexpr std::uint64_t kUnfinishedMs = 2000;  // a sender that stalls longer is dropped
// Poll closes any connection beyond this many at once, without reading it or adding a note.
constexpr std::size_t kMaxConnections = 16;

// Monotonic milliseconds, so the deadlines below do not jump when the wall clock is set.
std::uint64_t SteadyMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// The address is zeroed first, and the path must fit with its terminating zero: on Linux sun_path
// has 108 bytes, so a 107-byte path fits and a 108-byte one fails.
bool FillAddress(const std::string& path, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// SO_PEERCRED gives the credentials the peer had when it connected; a failing query counts as
// another user.
bool SameUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

// Loops over partial sends; MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE, and
// a send that times out under SO_SNDTIMEO or sends nothing returns false.
bool SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// Serialises the look for a player and the taking over of the socket between instances.
class SocketLock {
 public:
  // Opens or creates the lock file beside the socket, refusing a symbolic link, and blocks until
  // no other instance holds it; if the open fails, the lock is simply not taken.
  explicit SocketLock(const std::string& socketPath) {
    fd_ = open((socketPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) {
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  // Closing the descriptor releases the flock.
  ~SocketLock() {
    if (fd_ >= 0) close(fd_);  // releases the lock
  }
  SocketLock(const SocketLock&) = delete;
  SocketLock& operator=(const SocketLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

// XDG_RUNTIME_DIR is used only when it is an absolute path; otherwise a per-user directory under
// /tmp is made, and one that already exists is accepted and then checked.
std::string SocketPath(std::string* error) {
  std::string dir;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    dir = runtime;
  } else {
    dir = "/tmp/zekplay-" + std::to_string(geteuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      if (error != nullptr) *error = "cannot create " + dir + ": " + std::strerror(errno);
      return "";
    }
  }
  // lstat rejects a symbolic link to a directory; the group and other mode bits are checked only
  // when XDG_RUNTIME_DIR is unset.
  struct stat info{};
  if (lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
      (runtime == nullptr && (info.st_mode & 077) != 0)) {
    if (error != nullptr) *error = dir + " is not a private directory of this user";
    return "";
  }
  // Checking the length here means a path that SocketPath returns always fits in an address.
  const std::string path = dir + "/zekplay.sock";
  sockaddr_un address{};
  if (!FillAddress(path, address)) {
    if (error != nullptr) *error = "the socket path " + path + " is too long";
    return "";
  }
  return path;
}

// Sends one frame: a 4-byte little-endian count, then the text with its zero. For "a b", size is 4
// and the header is 04 00 00 00. It returns true only after the acknowledgement byte arrives
// within waitMs.
bool SendHandOver(const std::string& path, const std::string& text, int waitMs) {
  sockaddr_un address{};
  if (!FillAddress(path, address)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Splits milliseconds into seconds and microseconds: 2500 becomes {2, 500000}.
  const timeval timeout{waitMs / 1000, (waitMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  bool acknowledged = false;
  // The listener's user is checked too, so the files are never given to another user's socket.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && SameUser(fd)) {
    const std::uint32_t size = static_cast<std::uint32_t>(text.size() + 1);  // with the zero
    const char header[4] = {static_cast<char>(size), static_cast<char>(size >> 8), static_cast<char>(size >> 16),
                            static_cast<char>(size >> 24)};
    // An oversized text is refused before any byte goes out.
    if (size <= kMaxHandOverBytes && SendAll(fd, header, sizeof header) && SendAll(fd, text.c_str(), size)) {
      pollfd waiting{fd, POLLIN, 0};
      const std::uint64_t deadline = SteadyMs() + static_cast<std::uint64_t>(waitMs);
      for (;;) {
        const std::uint64_t now = SteadyMs();
        if (now >= deadline) break;
        const int ready = poll(&waiting, 1, static_cast<int>(deadline - now));
        // After an interrupted poll the loop recomputes the time left, so the total wait stays
        // within waitMs.
        if (ready < 0 && errno == EINTR) continue;
        char answer = 0;
        // A peer that closes makes recv return 0, which counts as no acknowledgement.
        acknowledged = ready == 1 && recv(fd, &answer, 1, 0) == 1 && answer == kAck;
        break;
      }
    }
  }
  close(fd);
  return acknowledged;
}

SingleInstance::SingleInstance(std::string socketPath) : path_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() { Close(); }

// The lock is held across both the attempt and the listen, so two starting instances cannot both
// find no player and both bind; it is released on return.
SingleInstance::Role SingleInstance::HandOverOrListen(const std::string& text, std::string* warning) {
  SocketLock lock(path_);
  if (SendHandOver(path_, text, kHandOverAckMs)) return Role::HandedOver;
  return Listen(warning) ? Role::Player : Role::Alone;
}

bool SingleInstance::Listen(std::string* warning) {
  const auto fail = [&](const std::string& what) {
    if (warning != nullptr) *warning = what + " " + path_ + ": " + std::strerror(errno);
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
    return false;
  };
  // Nobody answered on the socket that is there: it is stale. Anything else keeps its place.
  struct stat info{};
  // A socket is removed because nobody answered on it; any other kind of file stays, and listening
  // fails with EEXIST.
  if (lstat(path_.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) {
      errno = EEXIST;
      return fail("cannot listen on");
    }
    unlink(path_.c_str());
  }
  sockaddr_un address{};
  FillAddress(path_, address);
  listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return fail("cannot create a socket for");
  if (bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return fail("cannot bind");
  if (listen(listenFd_, 16) != 0) return fail("cannot listen on");
  // The inode lets Close remove only the socket this instance bound, not one that a later player
  // put in its place.
  if (lstat(path_.c_str(), &info) == 0) socketInode_ = info.st_ino;
  return true;
}

// The listening socket is non-blocking, so the accept loop ends at the first error, normally once
// no connection is pending.
void SingleInstance::Poll(MessageQueue& queue, std::vector<std::string>* notes) {
  if (listenFd_ < 0) return;
  for (;;) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) break;
    if (!SameUser(fd)) {
      if (notes != nullptr) notes->push_back("refused a hand-over from another user");
      close(fd);
    } else if (connections_.size() >= kMaxConnections) {
      close(fd);
    } else {
      connections_.push_back(Connection{fd, SteadyMs(), {}, 0, false});
    }
  }
  const std::uint64_t now = SteadyMs();
  for (Connection& connection : connections_) {
    if (connection.complete || connection.fd < 0) continue;
    ReadFrom(connection, queue, notes);
    // Complete connections are skipped, so they stay open until Acknowledge closes them.
    if (connection.fd >= 0 && !connection.complete && now - connection.openedMs > kUnfinishedMs) {
      close(connection.fd);
      connection.fd = -1;
    }
  }
  std::erase_if(connections_, [](const Connection& c) { return c.fd < 0; });
}

// Reads until the frame is whole or recv would block; on would-block the bytes so far stay for the
// next Poll. With a count of 10, want is 10 after the 4 count bytes and 0 after 14 bytes.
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
      if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        close(connection.fd);  // the sender left before it had said everything
        connection.fd = -1;
      }
      return;
    }
    connection.bytes.append(chunk, static_cast<std::size_t>(got));
    if (connection.bytes.size() == 4) {
      const auto byte = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(connection.bytes[static_cast<std::size_t>(i)])); };
      connection.expected = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
      // The count is checked as soon as it is in, so an oversized payload is never read.
      if (connection.expected > kMaxHandOverBytes) {
        if (notes != nullptr) {
          notes->push_back("refused a hand-over of " + std::to_string(connection.expected) + " bytes (at most " +
                           std::to_string(kMaxHandOverBytes) + ")");
        }
        close(connection.fd);
        connection.fd = -1;
        return;
      }
    }
  }
  connection.complete = true;
  Message message{MessageKind::CopyData};
  // The data keeps the sender's terminating zero; sender carries the descriptor so Acknowledge can
  // find this connection.
  message.data = connection.bytes.substr(4);
  message.sender = connection.fd;
  queue.push_back(std::move(message));
}

// The answer is sent without blocking and its failure ignored; a negative sender matches nothing.
void SingleInstance::Acknowledge(int sender) {
  for (Connection& connection : connections_) {
    if (connection.fd != sender || sender < 0) continue;
    send(connection.fd, &kAck, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    close(connection.fd);
    connection.fd = -1;
  }
  std::erase_if(connections_, [](const Connection& c) { return c.fd < 0; });
}

void SingleInstance::Close() {
  // Does nothing unless this instance listens, so a second call or the destructor after Close is
  // harmless.
  if (listenFd_ < 0) return;
  close(listenFd_);
  listenFd_ = -1;
  for (Connection& connection : connections_) close(connection.fd);
  connections_.clear();
  // The lock is taken before the unlink, so the removal cannot interleave with another instance
  // checking or replacing the socket.
  SocketLock lock(path_);
  struct stat info{};
  if (lstat(path_.c_str(), &info) == 0 && info.st_ino == socketInode_) unlink(path_.c_str());
}

}  // namespace zek
