// One player per user, against players that do not answer: a stopped one, a lock holder
// that never listens, idle and hung-up clients, and a runtime directory others may write to.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "support/unixclient.h"
#include "tests/e2e/e2esupport.h"

namespace zek {
namespace {

// A player child that is continued, killed and reaped however the test ends.
class PlayerGuard {
 public:
  explicit PlayerGuard(pid_t pid) : pid_(pid) {}
  ~PlayerGuard() {
    if (pid_ <= 0 || waitpid(pid_, nullptr, WNOHANG) != 0) return;
    kill(pid_, SIGCONT);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  PlayerGuard(const PlayerGuard&) = delete;
  PlayerGuard& operator=(const PlayerGuard&) = delete;

 private:
  pid_t pid_;
};

// How many lines of the log append `path` to the playlist.
int TimesAppended(const std::string& log, const std::string& path) {
  int count = 0;
  for (const std::string& line : e2e::Lines(log)) {
    if (line.rfind("AppendFiles(<", 0) == 0 && line.find(path) != std::string::npos) ++count;
  }
  return count;
}

class Instance : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::HaveSongWriter()) GTEST_SKIP() << "needs the song writer (songfile/songwriter.h) for its fixture songs";
    e2e::WriteAsoundrc(dir.path().string());
    Song("first.zek");
    Song("x.zek");
  }
  void Song(const std::string& name) {
    std::string error;
    ASSERT_TRUE(e2e::WriteFixtureSong(dir.file(name), e2e::FixtureSong{4, true, 48}, &error)) << error;
  }
  // Starts the player on first.zek, with the calibration skipped, and waits for its loop.
  e2e::Child StartPlayer() {
    const e2e::Child player = e2e::Start({"--log", log, "--volume", "0.5", "first.zek"}, dir.path(), dir.path(),
                                         "player");
    EXPECT_TRUE(e2e::WaitForText(log, "Main loop go!")) << test::ReadFile(player.err);
    return player;
  }
  // A second start with x.zek, its stderr and how long it took.
  int SecondStart(std::string* err, std::chrono::milliseconds* took) {
    const auto started = std::chrono::steady_clock::now();
    const int status = e2e::Run({"x.zek"}, dir.path(), dir.path(), err);
    *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    return status;
  }
  void Quit(const e2e::Child& player) {
    kill(player.pid, SIGTERM);
    EXPECT_EQ(e2e::Wait(player, 30), 0) << test::ReadFile(player.err);
  }

  test::TempDir dir;
  std::string log = dir.file("player.log");
  std::string socket = dir.file("zekplay.sock");
};

TEST_F(Instance, SecondStartAgainstAStoppedPlayerGivesUpAndThePlayerLaterAppendsNothing) {
  const e2e::Child player = StartPlayer();
  const PlayerGuard guard(player.pid);
  struct stat before{};
  ASSERT_EQ(lstat(socket.c_str(), &before), 0);
  ASSERT_EQ(kill(player.pid, SIGSTOP), 0);  // Ctrl-Z

  std::string err;
  std::chrono::milliseconds took{};
  EXPECT_EQ(SecondStart(&err, &took), 1) << err;
  EXPECT_LT(took, std::chrono::seconds(11));
  EXPECT_NE(err.find("zekplay: waiting for the running player to answer..."), std::string::npos) << err;
  EXPECT_NE(err.find("zekplay: the running player does not answer"), std::string::npos) << err;
  struct stat after{};
  ASSERT_EQ(lstat(socket.c_str(), &after), 0) << "the second start removed the player's socket";
  EXPECT_EQ(after.st_ino, before.st_ino);

  ASSERT_EQ(kill(player.pid, SIGCONT), 0);  // fg: the given-up hand-over is dropped
  EXPECT_TRUE(e2e::WaitForText(log, "WM_COPYDATA dropped", 10)) << test::ReadFile(log);
  EXPECT_EQ(SecondStart(&err, &took), 0) << err;  // the user tries again, and it works
  const std::string x = dir.file("x.zek");
  EXPECT_TRUE(e2e::WaitForText(log, "2. <" + x + ">", 10));
  EXPECT_EQ(TimesAppended(log, x), 1) << "the files were appended twice:\n" << test::ReadFile(log);
  Quit(player);
}

TEST_F(Instance, LockHeldByAProcessThatNeverListensEndsTheStartWithinElevenSeconds) {
  const int holder = open((socket + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  std::string err;
  std::chrono::milliseconds took{};
  EXPECT_EQ(SecondStart(&err, &took), 1) << err;
  EXPECT_LT(took, std::chrono::seconds(11));
  EXPECT_NE(err.find("does not answer"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(socket)) << "a socket was made without the lock";
  close(holder);
}

TEST_F(Instance, ThirtyIdleClientsDoNotBlockAHandOver) {
  const e2e::Child player = StartPlayer();
  const PlayerGuard guard(player.pid);
  std::vector<int> idle;
  for (int i = 0; i < 30; ++i) {
    idle.push_back(test::ConnectUnix(socket));
    EXPECT_GE(idle.back(), 0);
  }
  std::string err;
  std::chrono::milliseconds took{};
  EXPECT_EQ(SecondStart(&err, &took), 0) << err;
  EXPECT_TRUE(e2e::WaitForText(log, "2. <" + dir.file("x.zek") + ">", 10)) << test::ReadFile(log);
  for (const int fd : idle) close(fd);
  Quit(player);
}

TEST_F(Instance, HandOverWhoseSenderHungUpBeforeThePlayerReadItIsDropped) {
  const e2e::Child player = StartPlayer();
  const PlayerGuard guard(player.pid);
  ASSERT_EQ(kill(player.pid, SIGSTOP), 0);
  const int fd = test::ConnectUnix(socket);
  ASSERT_GE(fd, 0);
  const std::string text = "\"/gone.zek\"";
  const auto size = static_cast<std::uint32_t>(text.size() + 1);
  const char header[4] = {static_cast<char>(size), 0, 0, 0};
  ASSERT_EQ(write(fd, header, 4), 4);
  ASSERT_EQ(write(fd, text.c_str(), size), static_cast<ssize_t>(size));
  close(fd);  // the sender gives up before the player reads it
  ASSERT_EQ(kill(player.pid, SIGCONT), 0);

  std::string err;
  std::chrono::milliseconds took{};
  EXPECT_EQ(SecondStart(&err, &took), 0) << err;
  EXPECT_TRUE(e2e::WaitForText(log, "2. <" + dir.file("x.zek") + ">", 10)) << test::ReadFile(log);
  EXPECT_EQ(TimesAppended(log, "/gone.zek"), 0) << test::ReadFile(log);
  EXPECT_NE(test::ReadFile(log).find("WM_COPYDATA dropped"), std::string::npos);
  Quit(player);
}

// The runtime directory's mode, and whether the player keeps its lock and socket there.
struct RuntimeMode {
  const char* name;
  mode_t mode;
  bool used;
};

class RuntimeDirectory : public Instance, public ::testing::WithParamInterface<RuntimeMode> {};

TEST_P(RuntimeDirectory, IsUsedOnlyWhenOthersCannotWriteIt) {
  // HOME and XDG_RUNTIME_DIR of the child; the temporary directory around it stays private.
  const std::string home = dir.file("home");
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(chmod(home.c_str(), GetParam().mode), 0);
  e2e::WriteAsoundrc(home);
  std::string err;
  // A short run: with the fallback it plays in a private directory in $TMPDIR (the same home).
  EXPECT_EQ(e2e::Run({"--volume", "0.5", "--seconds", "0.2", dir.file("x.zek")}, home, "", &err), 0) << err;
  EXPECT_EQ(std::filesystem::exists(home + "/zekplay.sock.lock"), GetParam().used) << err;
}

INSTANTIATE_TEST_SUITE_P(Modes, RuntimeDirectory,
                         ::testing::Values(RuntimeMode{"Private", 0700, true},
                                           RuntimeMode{"WritableByOthers", 0777, false},
                                           RuntimeMode{"WritableByGroup", 0770, false}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace zek
