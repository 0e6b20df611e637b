// zekplay on an audio device: the hand-over from a second instance, the terminal front end in
// tmux, and the exit status without a device. The device is ALSA's file plugin over the null
// device, named in a private HOME's .asoundrc.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/tempdir.h"
#include "tests/e2e/e2esupport.h"
#include "tests/e2e/tmux.h"

namespace zek {
namespace {

class Device : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::HaveSongWriter()) GTEST_SKIP() << "needs the song writer (songfile/songwriter.h) for its fixture songs";
    e2e::WriteAsoundrc(dir.path().string());
  }
  void Song(const std::string& path) {
    std::string error;
    ASSERT_TRUE(e2e::WriteFixtureSong(path, e2e::FixtureSong{4, true, 48}, &error)) << error;
  }
  test::TempDir dir;
};

TEST_F(Device, SecondInstanceHandsItsFilesOverWithAbsolutePaths) {
  Song(dir.file("first.zek"));
  std::filesystem::create_directory(dir.file("other"));
  Song(dir.file("other/x.zek"));
  Song(dir.file("other/y.zek"));
  const e2e::Child player =
      e2e::Start({"--log", dir.file("player.log"), "--quiet", "first.zek"}, dir.path(), dir.path(), "player");
  ASSERT_TRUE(e2e::WaitForText(dir.file("player.log"), "Main loop go!")) << test::ReadFile(player.err);

  std::string err;
  EXPECT_EQ(e2e::Run({"x.zek", "y.zek"}, dir.path(), dir.file("other"), &err), 0) << err;
  const std::string x = dir.file("other/x.zek");
  const std::string y = dir.file("other/y.zek");
  EXPECT_TRUE(e2e::WaitForText(dir.file("player.log"), "3. <" + y + ">", 10));
  const std::string log = test::ReadFile(dir.file("player.log"));
  EXPECT_NE(log.find("WM_COPYDATA\nAppendFiles(<\"" + x + "\" \"" + y + "\">)\nAdded 2 files, playlist:\n"),
            std::string::npos)
      << log;

  kill(player.pid, SIGTERM);  // quits like the menu's "Quit"
  EXPECT_EQ(e2e::Wait(player, 30), 0);
  EXPECT_NE(test::ReadFile(dir.file("player.log")).find("Exiting"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.file("zekplay.sock"))) << "the socket outlived its player";
}

TEST_F(Device, WithoutADeviceTheStatusIsThreeAndTheMessageSaysWhatToDo) {
  test::TempDir broken;
  e2e::WriteAsoundrc(broken.path().string(), true);
  Song(broken.file("a.zek"));
  std::string err;
  EXPECT_EQ(e2e::Run({broken.file("a.zek")}, broken.path(), "", &err), 3);
  EXPECT_NE(err.find("no audio output device"), std::string::npos) << err;
  EXPECT_NE(err.find("PortAudio: "), std::string::npos) << err;
  EXPECT_NE(err.find("--render"), std::string::npos) << err;
  EXPECT_NE(err.find("--list-devices"), std::string::npos) << err;
  // The audio libraries' own probing chatter never reaches the user's terminal.
  EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
  EXPECT_EQ(err.find("jack"), std::string::npos) << err;
}

// Writes a shell script that runs zekplay on two endless songs in `dir`, then reports its exit
// status and the terminal's line mode and echo. `background` starts it as a job of its own
// (job control on), the way `zekplay ... &` does in an interactive shell.
std::string TerminalScript(const std::string& dir, bool background) {
  const std::string script = dir + "/run.sh";
  std::ofstream out(script);
  const std::string run = "HOME='" + dir + "' XDG_RUNTIME_DIR='" + dir + "' '" + e2e::Binary() +
                          "' --log trace.log one.zek two.zek";
  // The shell outlives a Ctrl-C (a trap, unlike an ignored signal, is not inherited).
  out << "#!/bin/sh\ncd '" << dir << "'\ntrap ':' INT\n";
  if (background) {
    out << "set -m\n" << run << " &\necho $! > player.pid\nwait $!\n";
  } else {
    out << run << "\n";
  }
  out << "echo \"status=$?\"\n"
      << "stty -a | tr ' ;' '\\n\\n' | grep -E '^-?(icanon|echo)$' | tr '\\n' ' '; echo '<stty'\n"
      << "sleep 600\n";
  return script;
}

class Terminal : public Device, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    Device::SetUp();
    if (IsSkipped()) return;
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    Song(dir.file("one.zek"));
    Song(dir.file("two.zek"));
  }
};

TEST_P(Terminal, ShowsTheStatusTakesKeysAndIsRestoredOnExit) {
  e2e::Tmux tmux(dir.path().string());
  const std::string script = TerminalScript(dir.path().string(), false);
  ASSERT_EQ(tmux.Command("new-session -d -s zek -x 120 -y 10 'sh " + script + "'"), 0);
  ASSERT_TRUE(tmux.WaitForScreen("one.zek [1/2] - ZEKPlay")) << tmux.Screen();
  EXPECT_TRUE(tmux.WaitForScreen("loop 0  [")) << tmux.Screen();
  tmux.Command("send-keys -t zek n");
  ASSERT_TRUE(tmux.WaitForScreen("two.zek [2/2] - ZEKPlay")) << tmux.Screen();
  tmux.Command("send-keys -t zek ' '");
  EXPECT_TRUE(tmux.WaitForScreen("paused")) << tmux.Screen();
  tmux.Command(std::string("send-keys -t zek ") + GetParam());
  ASSERT_TRUE(tmux.WaitForScreen("<stty")) << tmux.Screen();
  const std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("status=0"), std::string::npos) << screen;
  EXPECT_NE(screen.find("icanon echo <stty"), std::string::npos) << "terminal not restored:\n" << screen;
  EXPECT_EQ(screen.find("ZEKPlay"), std::string::npos) << "the status line was not cleared:\n" << screen;
  const std::string log = test::ReadFile(dir.file("trace.log"));
  EXPECT_NE(log.find("Loading song 2/2"), std::string::npos);
  EXPECT_NE(log.find("Exiting"), std::string::npos);
}

// q is the menu's "Quit"; Ctrl-C quits the same way.
INSTANTIATE_TEST_SUITE_P(QuitKeys, Terminal, ::testing::Values("q", "C-c"),
                         [](const auto& param) { return std::string(param.param[0] == 'q' ? "Q" : "CtrlC"); });

TEST_F(Terminal, PlayerInTheBackgroundNeitherDrawsNorReadsKeys) {
  e2e::Tmux tmux(dir.path().string());
  const std::string script = TerminalScript(dir.path().string(), true);
  ASSERT_EQ(tmux.Command("new-session -d -s zek -x 120 -y 10 'sh " + script + "'"), 0);
  ASSERT_TRUE(e2e::WaitForText(dir.file("trace.log"), "Main loop go!")) << tmux.Screen();
  tmux.Command("send-keys -t zek n");  // would switch to the second song if it were read
  std::this_thread::sleep_for(std::chrono::milliseconds(600));  // several redraw periods
  EXPECT_EQ(tmux.Screen().find("ZEKPlay"), std::string::npos) << tmux.Screen();
  EXPECT_EQ(test::ReadFile(dir.file("trace.log")).find("Loading song 2/2"), std::string::npos);
  const pid_t player = static_cast<pid_t>(std::stol(test::ReadFile(dir.file("player.pid"))));
  ASSERT_GT(player, 0);
  kill(player, SIGTERM);
  ASSERT_TRUE(tmux.WaitForScreen("<stty")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("status=0"), std::string::npos) << tmux.Screen();
}

}  // namespace
}  // namespace zek
