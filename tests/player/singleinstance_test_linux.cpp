// The single-instance socket: hand-over to a running player, stale and unanswered sockets,
// oversized and broken messages, and where the socket lives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/singleinstance.h"
#include "support/tempdir.h"
#include "support/unixclient.h"

namespace zek {
namespace {


// A sender's waits, shortened.
const SingleInstance::Times kShortWait{200, 800};

// Each test gets its own folder and socket path, so it never meets a player running outside the
// test.
class Instance : public ::testing::Test {
 protected:
  // Polls the player until a message arrives (or a few seconds pass).
  MessageQueue PollUntilMessage(SingleInstance& player, std::vector<std::string>* notes = nullptr) {
    // Up to 600 polls 5 ms apart, about three seconds, returning as soon as anything is queued.
    // Notes collect what Poll reports, if asked for.
    MessageQueue queue;
    for (int i = 0; i < 600 && queue.empty(); ++i) {
      player.Poll(queue, notes);
      if (queue.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return queue;
  }

  test::TempDir dir;
  std::string path = dir.file("zekplay.sock");
};

TEST_F(Instance, SecondInstanceHandsItsTextToTheRunningPlayer) {
  SingleInstance player(path);
  std::string warning;
  // Nobody listens at the path yet, so this instance becomes the player.
  ASSERT_EQ(player.HandOverOrListen("\"/first\"", &warning), SingleInstance::Role::Player) << warning;

  SingleInstance::Role secondRole = SingleInstance::Role::Alone;
  // The sender waits for the acknowledgement, so it runs on a thread while this one polls and
  // acknowledges.
  std::thread second([&] {
    SingleInstance other(path);
    secondRole = other.HandOverOrListen("\"/a b\" \"/c\"", nullptr);
  });
  MessageQueue queue = PollUntilMessage(player);
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue.front().kind, MessageKind::CopyData);
  // The hand-over text arrives with a trailing zero byte.
  EXPECT_EQ(queue.front().data, std::string("\"/a b\" \"/c\"") + '\0');
  player.Acknowledge(queue.front().sender);
  second.join();
  EXPECT_EQ(secondRole, SingleInstance::Role::HandedOver);
}

TEST_F(Instance, StaleSocketIsReplacedAndRemovedWhenThePlayerEnds) {
  {
    // A socket bound and closed leaves a file nobody listens on. HandOverOrListen must replace it
    // with one that answers.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(fd);  // the socket file stays behind, as after a crash
  }
  SingleInstance player(path);
  EXPECT_EQ(player.HandOverOrListen("x", nullptr), SingleInstance::Role::Player);
  const int probe = test::ConnectUnix(path);
  EXPECT_GE(probe, 0) << "the new socket answers";
  if (probe >= 0) close(probe);
  player.Close();
  // Close removes the socket file it made.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Instance, PlayerThatDoesNotAnswerKeepsItsSocketAndGetsNothingLater) {
  SingleInstance silent(path);  // listens, but does not poll yet: stopped, or loading a song
  ASSERT_EQ(silent.HandOverOrListen("x", nullptr), SingleInstance::Role::Player);
  struct stat before{};
  ASSERT_EQ(lstat(path.c_str(), &before), 0);

  // kShortWait bounds both of the sender's waits, so the NoAnswer case ends in well under three
  // seconds.
  SingleInstance next(path, kShortWait);
  int notices = 0;
  const auto started = std::chrono::steady_clock::now();
  // The callback runs while the sender waits, and here it must run exactly once. NoAnswer leaves
  // the sender neither handing over nor playing.
  EXPECT_EQ(next.HandOverOrListen("\"/y\"", nullptr, [&] { ++notices; }), SingleInstance::Role::NoAnswer);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_EQ(notices, 1);
  struct stat after{};
  ASSERT_EQ(lstat(path.c_str(), &after), 0) << "the waiting instance removed the player's socket";
  // The same inode shows the file is still the one silent bound, not one made by next.
  EXPECT_EQ(after.st_ino, before.st_ino);

  // The player wakes up: the sender has given up and said so, so its message is dropped.
  MessageQueue queue = PollUntilMessage(silent);
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_FALSE(silent.SenderWaiting(queue.front().sender));
  // And the player is still reachable.
  SingleInstance::Role role = SingleInstance::Role::Alone;
  // A fresh sender on the same path must still get through once the player is polling again.
  std::thread retry([&] { role = SingleInstance(path).HandOverOrListen("\"/y\"", nullptr); });
  queue = PollUntilMessage(silent);
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_TRUE(silent.SenderWaiting(queue.front().sender));
  silent.Acknowledge(queue.front().sender);
  retry.join();
  EXPECT_EQ(role, SingleInstance::Role::HandedOver);
}

TEST_F(Instance, QuittingWhileWaitingEndsTheWaitAndThePlayerDropsTheMessage) {
  SingleInstance silent(path);
  ASSERT_EQ(silent.HandOverOrListen("x", nullptr), SingleInstance::Role::Player);

  // The default waits apply here. The empty braces leave the callback unset, and the predicate,
  // checked during the wait, turns true after 300 ms.
  SingleInstance next(path);  // the full ten seconds: only the quit may end the wait early
  const auto started = std::chrono::steady_clock::now();
  const auto quitAfter = started + std::chrono::milliseconds(300);
  const auto quit = [&] { return std::chrono::steady_clock::now() >= quitAfter; };
  // Stopped means the wait ended because the predicate asked to quit.
  EXPECT_EQ(next.HandOverOrListen("\"/y\"", nullptr, {}, quit), SingleInstance::Role::Stopped);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));

  MessageQueue queue = PollUntilMessage(silent);
  ASSERT_EQ(queue.size(), 1u);
  // The player still receives the message, but sees its sender as gone.
  EXPECT_FALSE(silent.SenderWaiting(queue.front().sender)) << "a sender that quit is still taken as waiting";
}

TEST_F(Instance, AnEndingPlayerLeavesTheWaitingSenderToPlay) {
  SingleInstance ending(path);
  ASSERT_EQ(ending.HandOverOrListen("x", nullptr), SingleInstance::Role::Player);
  SingleInstance::Role role = SingleInstance::Role::Alone;
  // Times{1000, 5000} gives next time to see the old player end while it waits.
  SingleInstance next(path, SingleInstance::Times{1000, 5000});
  std::thread starter([&] { role = next.HandOverOrListen("y", nullptr); });
  // The pause lets next connect and start waiting before the player closes.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // connected and waiting
  ending.Close();
  starter.join();
  // With the old player gone, the waiting sender takes the path and becomes the player itself.
  EXPECT_EQ(role, SingleInstance::Role::Player);
  const int probe = test::ConnectUnix(path);
  EXPECT_GE(probe, 0) << "the new player listens";
  if (probe >= 0) close(probe);
}

// Ten rounds, each with a fresh folder, start six instances at once. Exactly one may become the
// player, the other five must hand over, and the player must receive all five texts.
TEST_F(Instance, StartsTogetherMakeExactlyOnePlayerAndTheOthersHandOver) {
  constexpr int kStarts = 6;
  for (int round = 0; round < 10; ++round) {
    test::TempDir roundDir;
    const std::string roundPath = roundDir.file("zekplay.sock");
    std::atomic<int> players{0};
    std::atomic<int> handedOver{0};
    std::atomic<int> finished{0};
    std::atomic<int> received{0};
    std::vector<std::thread> starts;
    for (int i = 0; i < kStarts; ++i) {
      starts.emplace_back([&, i] {
        SingleInstance instance(roundPath, SingleInstance::Times{1000, 5000});
        const SingleInstance::Role role = instance.HandOverOrListen(std::to_string(i), nullptr);
        if (role == SingleInstance::Role::HandedOver) ++handedOver;
        ++finished;
        // Only the player goes on to poll; every other thread returns after counting its role.
        if (role != SingleInstance::Role::Player) return;
        ++players;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        // finished counts the player too, so polling stops once all six have returned, or after
        // eight seconds.
        while (finished < kStarts && std::chrono::steady_clock::now() < deadline) {
          MessageQueue queue;
          instance.Poll(queue, nullptr);
          for (const Message& message : queue) {
            ++received;
            // Each message is acknowledged at once so that its sender's wait ends with HandedOver.
            instance.Acknowledge(message.sender);
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      });
    }
    for (std::thread& start : starts) start.join();
    ASSERT_EQ(players, 1) << "round " << round;
    EXPECT_EQ(handedOver, kStarts - 1) << "round " << round;
    // Five received texts mean no hand-over was lost in the race.
    EXPECT_EQ(received, kStarts - 1) << "round " << round;
  }
}

// Connections that say nothing, up to more than the player keeps open at once.
class IdleClients : public Instance, public ::testing::WithParamInterface<int> {};

// Up to 300 connections stay open and send nothing. A real sender with the short waits must still
// get its text through.
TEST_P(IdleClients, DoNotBlockARealHandOver) {
  SingleInstance player(path);
  ASSERT_EQ(player.HandOverOrListen("x", nullptr), SingleInstance::Role::Player);
  std::vector<int> idle;
  MessageQueue queue;
  for (int i = 0; i < GetParam(); ++i) {
    idle.push_back(test::ConnectUnix(path));
    ASSERT_GE(idle.back(), 0) << "connection " << i;
    // Polls at i = 0, 50, 100 and so on, so with 30 connections only the first poll runs before
    // the real sender.
    if (i % 50 == 0) player.Poll(queue, nullptr);  // accepted while they come, as in play
  }
  SingleInstance::Role role = SingleInstance::Role::Alone;
  std::thread second([&] { role = SingleInstance(path, kShortWait).HandOverOrListen("\"/real\"", nullptr); });
  queue = PollUntilMessage(player);
  ASSERT_EQ(queue.size(), 1u);
  // The real text comes through with its trailing zero byte.
  EXPECT_EQ(queue.front().data, std::string("\"/real\"") + '\0');
  player.Acknowledge(queue.front().sender);
  second.join();
  EXPECT_EQ(role, SingleInstance::Role::HandedOver);
  // The idle connections are closed only after the hand-over succeeded.
  for (const int fd : idle) close(fd);
}

INSTANTIATE_TEST_SUITE_P(Counts, IdleClients, ::testing::Values(30, 300));

// How a sender leaves after its message is complete, and whether the player may still append it.
struct Departure {
  const char* name;
  int how;  // -1 stays connected, else the shutdown() mode it uses, or 99 for close()
  // Whether SenderWaiting must still report the sender as waiting.
  bool waiting;
};

class CompleteMessage : public Instance, public ::testing::WithParamInterface<Departure> {};

TEST_P(CompleteMessage, IsAppendedOnlyWhileItsSenderWaits) {
  SingleInstance player(path);
  ASSERT_EQ(player.HandOverOrListen("x", nullptr), SingleInstance::Role::Player);
  const int fd = test::ConnectUnix(path);
  ASSERT_GE(fd, 0);
  // A three-byte little-endian length, then "/a" and its zero, so the message is complete.
  const char message[] = {3, 0, 0, 0, '/', 'a', 0};
  ASSERT_EQ(write(fd, message, sizeof message), static_cast<ssize_t>(sizeof message));
  const Departure departure = GetParam();
  // Code 99 closes the descriptor. A shutdown mode closes one direction. With -1, the descriptor
  // is left open.
  if (departure.how == 99) {
    close(fd);
  } else if (departure.how >= 0) {
    shutdown(fd, departure.how);
  }
  MessageQueue queue = PollUntilMessage(player);
  ASSERT_EQ(queue.size(), 1u);
  // A sender that closed, or shut its writing side, has given up, so the player must not treat it
  // as waiting.
  EXPECT_EQ(player.SenderWaiting(queue.front().sender), departure.waiting);
  // Closed here in every case but 99, where the descriptor is already closed.
  if (departure.how != 99) close(fd);
}

INSTANTIATE_TEST_SUITE_P(Departures, CompleteMessage,
                         ::testing::Values(Departure{"StillConnected", -1, true},
                                           Departure{"HungUp", 99, false},
                                           Departure{"GaveUpAndHalfClosed", SHUT_WR, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(Instance, LockHeldByAProcessThatDoesNotListenEndsTheStartInBoundedTime) {
  // The lock file next to the socket path is held exclusively by a descriptor that never binds the
  // socket.
  const int holder = open((path + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  SingleInstance next(path, kShortWait);
  const auto started = std::chrono::steady_clock::now();
  // Without the lock the instance may not make the socket. It gives up with NoAnswer within the
  // short waits.
  EXPECT_EQ(next.HandOverOrListen("y", nullptr), SingleInstance::Role::NoAnswer);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  // No socket file may appear while another descriptor holds the lock.
  EXPECT_FALSE(std::filesystem::exists(path)) << "a socket was made without the lock";
  close(holder);
}

TEST_F(Instance, SenderThatIsSlowWhileThePlayerIsBusyKeepsItsConnection) {
  SingleInstance player(path);
  ASSERT_EQ(player.HandOverOrListen("x", nullptr), SingleInstance::Role::Player);
  const int fd = test::ConnectUnix(path);
  ASSERT_GE(fd, 0);
  const char message[] = {3, 0, 0, 0, '/', 'b', 0};
  // Only two bytes of the header are sent before the first poll accepts the connection.
  ASSERT_EQ(write(fd, message, 2), 2);
  MessageQueue queue;
  player.Poll(queue, nullptr);  // accepted, two bytes in
  // For 2300 ms nobody polls, as while a song loads. The next poll comes before any more bytes
  // arrive, and it must keep the connection.
  std::this_thread::sleep_for(std::chrono::milliseconds(2300));  // the player loads a song
  player.Poll(queue, nullptr);  // and looks again before the sender had its turn
  ASSERT_EQ(write(fd, message + 2, sizeof message - 2), static_cast<ssize_t>(sizeof message - 2));
  queue = PollUntilMessage(player);
  ASSERT_EQ(queue.size(), 1u);
  // The rest completes the message: "/b" and its zero, three bytes.
  EXPECT_EQ(queue.front().data, std::string("/b", 3));
  close(fd);
}

TEST_F(Instance, OversizedMessageIsRefusedUnread) {
  SingleInstance player(path);
  ASSERT_EQ(player.HandOverOrListen("x", nullptr), SingleInstance::Role::Player);
  const int fd = test::ConnectUnix(path);
  ASSERT_GE(fd, 0);
  // One byte over the limit, as a little-endian header with no body. The note's 1048577 shows the
  // limit is 1048576.
  const std::uint32_t size = kMaxHandOverBytes + 1;
  const unsigned char header[4] = {static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
                                   static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)};
  ASSERT_EQ(write(fd, header, 4), 4);
  std::vector<std::string> notes;
  MessageQueue queue;
  // Polls until a note is reported, for up to about a second.
  for (int i = 0; i < 200 && notes.empty(); ++i) {
    player.Poll(queue, &notes);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(queue.empty());
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("1048577 bytes"), std::string::npos);
  char answer = 0;
  // End of file, with no acknowledgement byte, shows the player dropped the connection unread.
  EXPECT_EQ(read(fd, &answer, 1), 0) << "closed without an acknowledgement";
  close(fd);
}

TEST_F(Instance, MessageArrivingInPiecesIsAssembledAndOneCutShortIsDropped) {
  SingleInstance player(path);
  ASSERT_EQ(player.HandOverOrListen("x", nullptr), SingleInstance::Role::Player);
  const int slow = test::ConnectUnix(path);
  const int quitter = test::ConnectUnix(path);
  ASSERT_GE(slow, 0);
  ASSERT_GE(quitter, 0);
  // Both clients announce six bytes. quitter sends two and hangs up before the rest, so its
  // message is never queued.
  const char header[4] = {6, 0, 0, 0};
  ASSERT_EQ(write(quitter, header, 4), 4);
  ASSERT_EQ(write(quitter, "ab", 2), 2);
  close(quitter);  // gone before the rest
  ASSERT_EQ(write(slow, header, 2), 2);
  MessageQueue queue;
  // Half a header is not enough to queue anything.
  player.Poll(queue, nullptr);
  EXPECT_TRUE(queue.empty());
  ASSERT_EQ(write(slow, header + 2, 2), 2);
  ASSERT_EQ(write(slow, "\"/z\"", 4), 4);
  // The header and four bytes are still two short of six.
  player.Poll(queue, nullptr);
  EXPECT_TRUE(queue.empty());
  ASSERT_EQ(write(slow, "\0\0", 2), 2);  // the zero, and one byte past the message
  queue = PollUntilMessage(player);
  ASSERT_EQ(queue.size(), 1u);
  // The queued data is exactly the six announced bytes.
  EXPECT_EQ(queue.front().data, std::string("\"/z\"\0\0", 6));
  player.Acknowledge(queue.front().sender);
  char answer = 0;
  // The single byte read back is the acknowledgement.
  EXPECT_EQ(read(slow, &answer, 1), 1);
  close(slow);
}


// $TMPDIR pointed at a directory of the test's own while it lives, so that the fallback place
// of the socket is never the user's real one.
class ScopedTmpdir {
 public:
  // Saves whether TMPDIR was set, and its value, then points it at the object's own temporary
  // folder.
  ScopedTmpdir() {
    const char* saved = std::getenv("TMPDIR");
    hadValue_ = saved != nullptr;
    if (hadValue_) saved_ = saved;
    setenv("TMPDIR", dir_.path().c_str(), 1);
  }
  // Puts TMPDIR back as it was, unsetting it if it had no value.
  ~ScopedTmpdir() {
    if (hadValue_) {
      setenv("TMPDIR", saved_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  // Copies are refused, since two objects would each restore TMPDIR and delete the same folder.
  ScopedTmpdir(const ScopedTmpdir&) = delete;
  ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;
  // The fallback SocketPath must use under this TMPDIR: zekplay-<euid> inside the test's folder.
  std::string fallbackDir() const { return dir_.file("zekplay-" + std::to_string(geteuid())); }

 private:
  test::TempDir dir_;
  std::string saved_;
  bool hadValue_ = false;
};

TEST(SocketPlace, IsTheRuntimeDirectoryOrAPrivateOneInTmp) {
  // The variable is saved so it can be set back at the end.
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedValue = saved != nullptr ? saved : "";
  test::TempDir runtime;
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  std::string error;
  // With XDG_RUNTIME_DIR set to a private directory, the socket lives directly in it.
  EXPECT_EQ(SocketPath(&error), runtime.file("zekplay.sock")) << error;

  unsetenv("XDG_RUNTIME_DIR");
  // With TMPDIR pointed into the test's folder, the fallback directory is made there and not in
  // the user's real temporary directory.
  const ScopedTmpdir tmpdir;
  const std::string fallback = SocketPath(&error);
  const std::string dir = tmpdir.fallbackDir();
  EXPECT_EQ(fallback, dir + "/zekplay.sock") << error;
  struct stat info{};
  // lstat does not follow a link, so only a real directory with mode 0700 owned by the effective
  // user passes.
  ASSERT_EQ(lstat(dir.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(info.st_uid, geteuid());
  if (saved != nullptr) setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
}

// A runtime directory as the environment may name it, and whether the socket may live there.
struct RuntimeDir {
  const char* name;
  mode_t mode;
  // How the "run" entry named by XDG_RUNTIME_DIR is made.
  enum { Directory, LinkToPrivateDirectory, RegularFile, Relative } kind;
  // Whether SocketPath must put the socket in that directory rather than in the fallback.
  bool used;
};

class SocketPlaceOf : public ::testing::TestWithParam<RuntimeDir> {};

TEST_P(SocketPlaceOf, RuntimeDirectoryIsUsedOnlyWhenOthersCannotWriteIt) {
  const RuntimeDir param = GetParam();
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedValue = saved != nullptr ? saved : "";
  test::TempDir base;
  std::string runtime = base.file("run");
  switch (param.kind) {
    case RuntimeDir::Directory:
      ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
      // mkdir's mode is reduced by the umask, so chmod sets the exact bits, including the group
      // and other write bits and the sticky bit.
      ASSERT_EQ(chmod(runtime.c_str(), param.mode), 0);
      break;
    case RuntimeDir::LinkToPrivateDirectory:
      ASSERT_EQ(mkdir(base.file("real").c_str(), 0700), 0);
      // The link points at a real 0700 directory, so only its being a link can cause the refusal.
      ASSERT_EQ(symlink(base.file("real").c_str(), runtime.c_str()), 0);
      break;
    case RuntimeDir::RegularFile:
      // Only the file's existence matters, so the descriptor is closed at once.
      close(open(runtime.c_str(), O_CREAT | O_WRONLY, 0600));
      break;
    case RuntimeDir::Relative:
      // A name that does not start with "/", tried as given.
      runtime = "run";
      break;
  }
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const ScopedTmpdir tmpdir;
  std::string error;
  const std::string socket = SocketPath(&error);
  const std::string fallback = tmpdir.fallbackDir() + "/zekplay.sock";
  EXPECT_EQ(socket, param.used ? runtime + "/zekplay.sock" : fallback) << error;
  // The variable is set back, or unset, to match what it was before the test.
  if (saved != nullptr) {
    setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

// A directory that others may read is still used. It is refused if group or others may write it,
// even with the sticky bit. A link, even one to a 0700 directory, a regular file, and a relative
// path are each refused for the fallback.
INSTANTIATE_TEST_SUITE_P(
    Places, SocketPlaceOf,
    ::testing::Values(RuntimeDir{"Private", 0700, RuntimeDir::Directory, true},
                      RuntimeDir{"ReadableByOthers", 0755, RuntimeDir::Directory, true},
                      RuntimeDir{"WritableByGroup", 0770, RuntimeDir::Directory, false},
                      RuntimeDir{"WritableByOthers", 0707, RuntimeDir::Directory, false},
                      RuntimeDir{"WorldWritableSticky", 01777, RuntimeDir::Directory, false},
                      RuntimeDir{"Symlink", 0700, RuntimeDir::LinkToPrivateDirectory, false},
                      RuntimeDir{"NotADirectory", 0600, RuntimeDir::RegularFile, false},
                      RuntimeDir{"RelativePath", 0700, RuntimeDir::Relative, false}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace zek
