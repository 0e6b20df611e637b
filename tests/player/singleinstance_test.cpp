// The single-instance socket: hand-over to a running player, stale and unanswered sockets,
// oversized and broken messages, and where the socket lives.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/singleinstance.h"
#include "support/tempdir.h"

namespace zek {
namespace {

// A raw client, for messages that the real sender would never write.
int Connect(const std::string& path) {
  // Returns a connected descriptor or -1. The path is cut to fit sun_path, and the zeroed address
  // keeps its last byte as the terminator.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Each test gets its own folder and socket path, so it never meets a player running outside the
// test.
class Instance : public ::testing::Test {
 protected:
  // Polls the player until a message arrives (or a few seconds pass).
  MessageQueue PollUntilMessage(SingleInstance& player, std::vector<std::string>* notes = nullptr) {
    MessageQueue queue;
    // Up to 600 polls 5 ms apart, about three seconds, stopping as soon as the queue holds
    // anything. Notes, when given, collect what Poll reports.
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
  // No player is listening at the path yet, so the first instance becomes the player.
  ASSERT_EQ(player.HandOverOrListen("\"/first\"", &warning), SingleInstance::Role::Player) << warning;

  SingleInstance::Role secondRole = SingleInstance::Role::Alone;
  // The second instance runs on its own thread because HandOverOrListen waits for an
  // acknowledgement. This thread gives that acknowledgement only after polling.
  std::thread second([&] {
    SingleInstance other(path);
    secondRole = other.HandOverOrListen("\"/a b\" \"/c\"", nullptr);
  });
  MessageQueue queue = PollUntilMessage(player);
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue.front().kind, MessageKind::CopyData);
  // The text arrives with one zero byte appended.
  EXPECT_EQ(queue.front().data, std::string("\"/a b\" \"/c\"") + '\0');
  // The acknowledgement ends the sender's wait with HandedOver.
  player.Acknowledge(queue.front().sender);
  second.join();
  EXPECT_EQ(secondRole, SingleInstance::Role::HandedOver);
}

TEST_F(Instance, StaleSocketIsReplacedAndRemovedWhenThePlayerEnds) {
  {
    // A socket bound and then closed leaves a file with nobody listening, as after a crash. The
    // new player must replace it with a socket that answers.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(fd);  // the socket file stays behind, as after a crash
  }
  SingleInstance player(path);
  EXPECT_EQ(player.HandOverOrListen("x", nullptr), SingleInstance::Role::Player);
  const int probe = Connect(path);
  EXPECT_GE(probe, 0) << "the new socket answers";
  if (probe >= 0) close(probe);
  player.Close();
  // Close removes the socket file it made.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Instance, UnansweredSocketIsTakenOverAndTheOldPlayerLeavesTheNewOneAlone) {
  // silent listens but never takes the message, so next gets no answer and becomes the player.
  // When silent closes, it must leave next's socket file in place, and only next's Close removes
  // it.
  SingleInstance silent(path);  // listens, but never polls: a player that is just exiting
  ASSERT_EQ(silent.HandOverOrListen("x", nullptr), SingleInstance::Role::Player);
  SingleInstance next(path);
  EXPECT_EQ(next.HandOverOrListen("y", nullptr), SingleInstance::Role::Player);
  silent.Close();
  EXPECT_TRUE(std::filesystem::exists(path)) << "the old player removed its successor's socket";
  next.Close();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Instance, OversizedMessageIsRefusedUnread) {
  SingleInstance player(path);
  ASSERT_EQ(player.HandOverOrListen("x", nullptr), SingleInstance::Role::Player);
  const int fd = Connect(path);
  ASSERT_GE(fd, 0);
  // The length is one past the limit, sent as a four-byte little-endian header with no body. The
  // note must show 1048577, so kMaxHandOverBytes is 1048576.
  const std::uint32_t size = kMaxHandOverBytes + 1;
  const unsigned char header[4] = {static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
                                   static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)};
  ASSERT_EQ(write(fd, header, 4), 4);
  std::vector<std::string> notes;
  MessageQueue queue;
  // Polls until the player reports a note, for up to about a second.
  for (int i = 0; i < 200 && notes.empty(); ++i) {
    player.Poll(queue, &notes);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(queue.empty());
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("1048577 bytes"), std::string::npos);
  char answer = 0;
  // A read of 0 is end of file: the player closed the connection without writing the
  // acknowledgement byte.
  EXPECT_EQ(read(fd, &answer, 1), 0) << "closed without an acknowledgement";
  close(fd);
}

TEST_F(Instance, MessageArrivingInPiecesIsAssembledAndOneCutShortIsDropped) {
  SingleInstance player(path);
  ASSERT_EQ(player.HandOverOrListen("x", nullptr), SingleInstance::Role::Player);
  const int slow = Connect(path);
  const int quitter = Connect(path);
  ASSERT_GE(slow, 0);
  ASSERT_GE(quitter, 0);
  // Both clients announce six bytes. quitter sends two and hangs up, so its message is never
  // queued. slow sends its header in halves with a poll in between, then the rest in two writes.
  const char header[4] = {6, 0, 0, 0};
  ASSERT_EQ(write(quitter, header, 4), 4);
  ASSERT_EQ(write(quitter, "ab", 2), 2);
  close(quitter);  // gone before the rest
  ASSERT_EQ(write(slow, header, 2), 2);
  MessageQueue queue;
  // Half a header queues nothing yet.
  player.Poll(queue, nullptr);
  EXPECT_TRUE(queue.empty());
  ASSERT_EQ(write(slow, header + 2, 2), 2);
  ASSERT_EQ(write(slow, "\"/z\"", 4), 4);
  // The header and four bytes are still short of six, so nothing is queued.
  player.Poll(queue, nullptr);
  EXPECT_TRUE(queue.empty());
  ASSERT_EQ(write(slow, "\0\0", 2), 2);  // the zero, and one byte past the message
  queue = PollUntilMessage(player);
  ASSERT_EQ(queue.size(), 1u);
  // The queued data is exactly the six bytes the header announced.
  EXPECT_EQ(queue.front().data, std::string("\"/z\"\0\0", 6));
  player.Acknowledge(queue.front().sender);
  char answer = 0;
  // The one byte read back is the player's acknowledgement.
  EXPECT_EQ(read(slow, &answer, 1), 1);
  close(slow);
}

TEST(SocketPlace, IsTheRuntimeDirectoryOrAPrivateOneInTmp) {
  // The variable is saved so it can be set back at the end for later tests.
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedValue = saved != nullptr ? saved : "";
  test::TempDir runtime;
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  std::string error;
  // With XDG_RUNTIME_DIR set, the socket lives directly in that directory.
  EXPECT_EQ(SocketPath(&error), runtime.file("zekplay.sock")) << error;

  unsetenv("XDG_RUNTIME_DIR");
  const std::string fallback = SocketPath(&error);
  // Without it, the socket lives in /tmp/zekplay-<euid>. lstat does not follow links, so the
  // checks prove a real directory with mode 0700 owned by the effective user.
  const std::string dir = "/tmp/zekplay-" + std::to_string(geteuid());
  EXPECT_EQ(fallback, dir + "/zekplay.sock") << error;
  struct stat info{};
  ASSERT_EQ(lstat(dir.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(info.st_uid, geteuid());
  if (saved != nullptr) setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
}

}  // namespace
}  // namespace zek
