// Names from song files and paths that hold escape sequences, newlines and bytes that are not
// UTF-8: shown escaped in --info and on the status line, exact in --info --json, raw in the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "songfile/knobfile.h"
#include "support/tempdir.h"
#include "tests/e2e/e2esupport.h"
#include "tests/e2e/tmux.h"

namespace zek {
namespace {

// Retitles the terminal, clears it, and starts a new line.
const std::string kHostile = "\x1b]2;pwned\x07\x1b[2J\n";
const std::string kHostileShown = "\\x1b]2;pwned\\x07\\x1b[2J\\x0a";
const std::string kHostileJson = "\\u001B]2;pwned\\u0007\\u001B[2J\\u000A";
// Colours the rest of the terminal red and breaks the line.
const std::string kInstrument = "\x1b[31mred\nline";

class HostileNames : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::HaveSongWriter()) GTEST_SKIP() << "needs the song writer (songfile/songwriter.h) for its fixture songs";
  }
  void Song(const std::string& path, bool endless) {
    std::string error;
    ASSERT_TRUE(e2e::WriteFixtureSong(path, e2e::FixtureSong{4, endless, 48}, &error, kInstrument)) << error;
  }
  test::TempDir dir;
};

int Count(const std::string& text, char c) { return static_cast<int>(std::count(text.begin(), text.end(), c)); }

TEST_F(HostileNames, InfoTextShowsThemEscapedAndJsonExactly) {
  const std::string song = dir.file(kHostile + "song.zek");
  Song(song, false);
  const std::string latin1 = dir.file("caf\xe9.zek");  // a name from a Latin-1 system
  std::filesystem::copy_file(song, latin1);
  const std::string missing = dir.file("gone\x1b[2J.zek");

  std::string out, err;
  ASSERT_EQ(e2e::Run({"--info", song, latin1, missing}, dir.path(), "", &err, &out), 1) << err;
  EXPECT_EQ(Count(out, '\x1b') + Count(err, '\x1b'), 0) << out << err;
  const std::string base = dir.path().string() + "/";
  EXPECT_EQ(out.find(base + kHostileShown + "song.zek: ZEK05, tempo 0.5"), 0u) << out;
  EXPECT_NE(out.find("\n  gearstack 0: swave \"\\x1b[31mred\\x0aline\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n" + base + "caf\\xe9.zek: ZEK05"), std::string::npos) << out;
  EXPECT_NE(out.find("\n" + base + "gone\\x1b[2J.zek: not loaded: cannot open the file"), std::string::npos) << out;
  EXPECT_EQ(err, "zekplay: " + base + "gone\\x1b[2J.zek: cannot open the file: No such file or directory\n");

  ASSERT_EQ(e2e::Run({"--info", "--json", song, latin1}, dir.path(), "", &err, &out), 0) << err;
  ASSERT_EQ(Count(out, '\n'), 2) << "one line per file:\n" << out;
  EXPECT_EQ(out.find("{\"file\":\"" + base + kHostileJson + "song.zek\",\"ok\":true,"), 0u) << out;
  EXPECT_NE(out.find("\"instrument\":\"swave\",\"name\":\"\\u001B[31mred\\u000Aline\""), std::string::npos) << out;
  EXPECT_NE(out.find("\n{\"file\":\"" + base + "caf\\uFFFD.zek\",\"ok\":true,"), std::string::npos) << out;
}

// The player in tmux on a song whose name holds the sequences, then on a broken song whose
// name holds another title sequence: the status line and the error show them escaped, the
// terminal keeps its title, and the debug log keeps the names as they are.
TEST_F(HostileNames, StatusLineAndErrorsShowThemEscaped) {
  if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const std::string home = dir.path().string();
  e2e::WriteAsoundrc(home);
  std::filesystem::create_directory(dir.file("songs"));
  Song(dir.file("songs/1" + kHostile + "song.zek"), true);
  const std::string broken = dir.file("songs/2\x1b]2;broken\x07.zek");
  std::filesystem::copy_file(dir.file("songs/1" + kHostile + "song.zek"), broken);
  std::filesystem::resize_file(broken, kKnobHeaderBytes + 8);  // the magic, then the file ends

  const std::string script = dir.file("run.sh");
  std::ofstream(script) << "cd '" << home << "'\nHOME='" << home << "' XDG_RUNTIME_DIR='" << home << "' '"
                        << e2e::Binary() << "' --log trace.log songs\necho \"status=$?\"\nsleep 600\n";
  e2e::Tmux tmux(home);
  ASSERT_EQ(tmux.Command("new-session -d -s zek -x 200 -y 10 'sh " + script + "'"), 0);
  const std::string title = tmux.PaneTitle();
  ASSERT_TRUE(tmux.WaitForScreen("1" + kHostileShown + "song.zek [1/2] - ZEKPlay  00:0")) << tmux.Screen();
  EXPECT_EQ(tmux.PaneTitle(), title);

  tmux.Command("send-keys -t zek n");
  ASSERT_TRUE(tmux.WaitForScreen("status=")) << tmux.Screen();
  const std::string screen = tmux.Screen();
  const std::string error = "zekplay: cannot load \"" + home + "/songs/2\\x1b]2;broken\\x07.zek\": ";
  EXPECT_NE(screen.find(error), std::string::npos) << screen;
  EXPECT_NE(screen.find("status=1"), std::string::npos) << screen;
  EXPECT_EQ(tmux.PaneTitle(), title);
  EXPECT_NE(test::ReadFile(dir.file("trace.log")).find("\"" + home + "/songs/1" + kHostile + "song.zek\""),
            std::string::npos)
      << "the log holds the names as they are";
}

}  // namespace
}  // namespace zek
