// The real player on a private session bus: its icon registers with a panel's watcher (again
// after the panel restarts), shows the song and its place in the list, answers a click and the
// menu's Quit; media keys and playerctl drive it; a failure without a terminal is a desktop
// notification; without a panel or a bus it plays on and prints nothing about it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "tests/desktop/buskit.h"
#include "tests/e2e/e2esupport.h"

namespace zek {
namespace {

// The bus name that the player claims for its MPRIS interface, which `client.Get` below queries
// directly.
const char* const kPlayerName = "org.mpris.MediaPlayer2.zekplay";

// A player child that is killed and reaped however the test ends.
class PlayerChild {
 public:
  // Takes over a child from `e2e::Start`, which has already forked and redirected its output to
  // files in the test's folder.
  explicit PlayerChild(e2e::Child child) : child_(std::move(child)) {}
  // Kills and reaps a child that is still running, so a failed assertion never leaves a player
  // behind. A child that `Exited` has already reaped is left alone, because its pid may already
  // belong to another process.
  ~PlayerChild() {
    if (!reaped_) {
      kill(child_.pid, SIGKILL);
      waitpid(child_.pid, nullptr, 0);
    }
  }
  PlayerChild(const PlayerChild&) = delete;
  PlayerChild& operator=(const PlayerChild&) = delete;

  const e2e::Child& child() const { return child_; }
  // True once the child has exited; its status in status().
  bool Exited() {
    // A repeated call after reaping must not call waitpid again, since the pid is no longer this
    // process's child.
    if (reaped_) return true;
    int raw = 0;
    // WNOHANG makes this a poll: a running child yields 0 and an error yields -1, and both count
    // as not exited. This lets `pump.Until` call it repeatedly.
    if (waitpid(child_.pid, &raw, WNOHANG) != child_.pid) return false;
    reaped_ = true;
    // A child ended by a signal rather than by exit reports -1, so tests that expect 0 or 1 fail
    // on a crash.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return true;
  }
  int status() const { return status_; }

 private:
  e2e::Child child_;
  bool reaped_ = false;
  int status_ = -1;
};

// Counts lines that begin with `start`, since `rfind(start, 0)` can only match at position 0. For
// example, {"Next song 2", "Song Next song"} with "Next song" gives 1.
int CountLines(const std::vector<std::string>& lines, const std::string& start) {
  int count = 0;
  for (const std::string& line : lines) count += line.rfind(start, 0) == 0 ? 1 : 0;
  return count;
}

// The command's stdout without its final line end.
std::string Output(const std::string& command) {
  std::string text;
  // Stderr is merged into the captured text, so a playerctl error shows up in the compared value.
  // If popen fails, the result is the empty string.
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    pclose(pipe);
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

class PlayerOnBus : public ::testing::Test {
 protected:
  // Every test writes three fixture songs, even when it plays fewer. c.zek is the one handed over
  // later, and the ALSA file device makes playback work without a sound card.
  void SetUp() override {
    if (!e2e::HaveSongWriter()) GTEST_SKIP() << "needs the song writer for its fixture songs";
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    e2e::WriteAsoundrc(dir.path().string());
    for (const char* name : {"a.zek", "b.zek", "c.zek"}) {
      std::string error;
      ASSERT_TRUE(e2e::WriteFixtureSong(dir.file(name), e2e::FixtureSong{4, true, 48}, &error)) << error;
    }
  }
  // The player on a.zek and b.zek with the calibration skipped, started in the test's folder.
  std::unique_ptr<PlayerChild> StartPlayer(std::vector<std::string> songs = {"a.zek", "b.zek"}) {
    // Start uses the test folder as both HOME and working directory. The relative song names
    // resolve there, and the child's runtime directory and log stay inside it.
    std::vector<std::string> args = {"--log", log, "--volume", "0.5"};
    args.insert(args.end(), songs.begin(), songs.end());
    return std::make_unique<PlayerChild>(e2e::Start(args, dir.path(), dir.path(), "player"));
  }
  bool LogHas(const std::string& text) { return test::ReadFile(log).find(text) != std::string::npos; }
  std::string Tooltip() { return client.Tooltip(item); }
  std::string Playerctl(const std::string& arguments) { return Output("playerctl -p zekplay " + arguments); }

  // Members initialise in declaration order. `dir` must precede `log`, and `bus` and `pump` must
  // precede `client`, because the later initialisers use the earlier ones.
  test::TempDir dir;
  std::string log = dir.file("player.log");
  test::PrivateBus bus;
  test::BusPump pump;
  test::Client client{bus.address(), pump};
  std::string item;  // the item's service name, once registered
};

TEST_F(PlayerOnBus, IconRegistersNamesTheSongMovesOnWhenClickedAndQuitsFromItsMenu) {
  test::Watcher watcher(bus.address(), pump);
  ASSERT_TRUE(watcher.ok());
  const auto player = StartPlayer();
  // Waits for the player to register its item with the watcher. On a timeout it prints the child's
  // stderr to show why.
  ASSERT_TRUE(pump.Until([&] { return !watcher.registrations().empty(); })) << test::ReadFile(player->child().err);
  // The registered service name is the address that every later item call uses.
  item = watcher.registrations().front();
  EXPECT_TRUE(pump.Until([&] { return Tooltip() == "a.zek [1/2] - ZEKPlay"; })) << Tooltip();

  // Counting starts before the click, so the count checked below covers only signals sent after
  // Activate.
  client.CountSignals("/StatusNotifierItem", "NewToolTip");
  // Activate carries click coordinates (0, 0), which stand for a left click on the icon.
  client.Call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
              [](sd_bus_message* m) { sd_bus_message_append(m, "ii", 0, 0); });
  // A left click switches in the next pass, without a fade.
  EXPECT_TRUE(pump.Until([&] { return Tooltip() == "b.zek [2/2] - ZEKPlay"; })) << Tooltip();
  // The tooltip must change through a NewToolTip signal, not only through a property a panel would
  // have to re-read.
  EXPECT_GE(client.signals("NewToolTip"), 1);
  EXPECT_EQ(CountLines(e2e::Lines(log), "Next song"), 0) << "the click switched without a fade";

  // A dbusmenu "clicked" event on item 3, with an empty string variant and timestamp 0. The player
  // must exit with status 0 and leave stderr empty.
  client.Call(item, "/MenuBar", "com.canonical.dbusmenu", "Event",
              [](sd_bus_message* m) { sd_bus_message_append(m, "isvu", 3, "clicked", "s", "", 0u); });
  ASSERT_TRUE(pump.Until([&] { return player->Exited(); }));
  EXPECT_EQ(player->status(), 0);
  EXPECT_EQ(test::ReadFile(player->child().err), "");
}

TEST_F(PlayerOnBus, PanelThatRestartsGetsTheIconAgain) {
  const auto player = StartPlayer();
  // The watcher appears only after the player has started, and it lives on the heap so the test
  // can destroy it while the player runs.
  auto first = std::make_unique<test::Watcher>(bus.address(), pump);
  ASSERT_TRUE(pump.Until([&] { return !first->registrations().empty(); }));
  first.reset();  // the panel dies
  test::Watcher second(bus.address(), pump);
  ASSERT_TRUE(pump.Until([&] { return !second.registrations().empty(); })) << test::ReadFile(log);
  // The new panel sees the same item name as before: "org.kde.StatusNotifierItem-<pid>-1". The
  // suffix stays 1 rather than counting up with each registration.
  EXPECT_EQ(second.registrations().front(), "org.kde.StatusNotifierItem-" + std::to_string(player->child().pid) + "-1");
  // The log records one registration per watcher, so two lines prove that the second registration
  // really happened.
  EXPECT_TRUE(pump.Until([&] { return CountLines(e2e::Lines(log), "Notification icon registered") == 2; }))
      << test::ReadFile(log);
  // SIGTERM counts as an orderly quit and must give status 0.
  kill(player->child().pid, SIGTERM);
  ASSERT_TRUE(pump.Until([&] { return player->Exited(); }));
  EXPECT_EQ(player->status(), 0);
}

TEST_F(PlayerOnBus, HandOverWhileTheIconShowsUpdatesItsCount) {
  test::Watcher watcher(bus.address(), pump);
  const auto player = StartPlayer();
  ASSERT_TRUE(pump.Until([&] { return !watcher.registrations().empty(); }));
  item = watcher.registrations().front();
  ASSERT_TRUE(pump.Until([&] { return Tooltip() == "a.zek [1/2] - ZEKPlay"; })) << Tooltip();
  std::string err;
  // A second instance started on the same HOME hands c.zek to the running player and must exit
  // with 0 itself.
  EXPECT_EQ(e2e::Run({"c.zek"}, dir.path(), dir.path(), &err), 0) << err;
  // The position stays at 1 while the count grows from 2 to 3, so the appended song does not
  // interrupt playback.
  EXPECT_TRUE(pump.Until([&] { return Tooltip() == "a.zek [1/3] - ZEKPlay"; })) << Tooltip();
}

TEST_F(PlayerOnBus, PlayerctlNamesTheSongPausesResumesAndSkipsButNotPastTheLast) {
  const auto player = StartPlayer();
  // Waits for the log line naming the claimed bus name, so playerctl is not queried before the
  // player exists on the bus.
  ASSERT_TRUE(pump.Until([&] { return LogHas("as org.mpris.MediaPlayer2.zekplay\n"); }));
  // Until retries because the metadata can lag behind the name claim.
  EXPECT_TRUE(pump.Until([&] { return Playerctl("metadata xesam:title") == "a.zek"; }))
      << Playerctl("metadata xesam:title");
  EXPECT_EQ(Playerctl("status"), "Playing");
  EXPECT_EQ(Playerctl("metadata xesam:url"), "file://" + dir.file("a.zek"));

  // play-pause toggles. Two calls must go Playing, then Paused, then Playing.
  Playerctl("play-pause");
  EXPECT_TRUE(pump.Until([&] { return Playerctl("status") == "Paused"; }));
  Playerctl("play-pause");
  EXPECT_TRUE(pump.Until([&] { return Playerctl("status") == "Playing"; }));

  Playerctl("next");
  EXPECT_TRUE(pump.Until([&] { return Playerctl("metadata xesam:title") == "b.zek"; }));
  const test::OwnedMessage canGoNext = client.Get(kPlayerName, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player",
                                                  "CanGoNext");
  // sd-bus reads a 'b' value into an int. The initial 1 makes a read that left the value untouched
  // fail the check.
  int value = 1;
  ASSERT_TRUE(canGoNext && sd_bus_message_read_basic(canGoNext.get(), 'b', &value) >= 0);
  EXPECT_EQ(value, 0) << "b.zek is the last song";
  Playerctl("next");  // dropped on the last song
  // Gives the dropped next half a second to have any effect. The player must neither exit nor
  // change the song.
  pump.For(500);
  EXPECT_FALSE(player->Exited());
  EXPECT_EQ(Playerctl("metadata xesam:title"), "b.zek");

  // stop ends the player outright with status 0.
  Playerctl("stop");
  ASSERT_TRUE(pump.Until([&] { return player->Exited(); }));
  EXPECT_EQ(player->status(), 0);
}

TEST_F(PlayerOnBus, WithoutAPanelThePlayerPlaysOnAndPrintsNothingAboutIt) {
  const auto player = StartPlayer();
  // No watcher is created in this test, so the player must log that it found none.
  ASSERT_TRUE(pump.Until([&] { return LogHas("No StatusNotifierWatcher"); }));
  // A second of playing shows that the missing panel neither ends the player nor makes it retry
  // noisily.
  pump.For(1000);
  ASSERT_FALSE(player->Exited()) << test::ReadFile(player->child().err);
  kill(player->child().pid, SIGTERM);
  ASSERT_TRUE(pump.Until([&] { return player->Exited(); }));
  EXPECT_EQ(player->status(), 0);
  EXPECT_EQ(test::ReadFile(player->child().err), "");
  // The missing watcher is logged exactly once, not once per attempt.
  EXPECT_EQ(CountLines(e2e::Lines(log), "No StatusNotifierWatcher"), 1);
}

TEST_F(PlayerOnBus, SongThatFailsToLoadWithoutATerminalIsToldInANotification) {
  test::NotificationServer server(bus.address(), pump, false);
  ASSERT_TRUE(server.ok());
  {
    // Text that is not a song makes loading fail.
    std::FILE* bad = std::fopen(dir.file("bad.zek").c_str(), "w");
    ASSERT_NE(bad, nullptr);
    std::fputs("not a song", bad);
    std::fclose(bad);
  }
  // The player runs without a controlling terminal because Start calls setsid.
  const auto player = StartPlayer({"bad.zek"});  // the child has no controlling terminal
  ASSERT_TRUE(pump.Until([&] { return player->Exited(); }));
  // A load failure ends the player with status 1.
  EXPECT_EQ(player->status(), 1);
  // The notification must reach the server before the player exits, which the exit check above has
  // already waited for.
  ASSERT_EQ(server.received().size(), 1u) << "the notification left before the player ended";
  EXPECT_EQ(server.received().front().summary, "ZEKPlay");
  // The body quotes the full path of the song that failed to load.
  EXPECT_NE(server.received().front().body.find("cannot load \"" + dir.file("bad.zek") + "\""), std::string::npos)
      << server.received().front().body;
  EXPECT_NE(test::ReadFile(player->child().err).find("cannot load"), std::string::npos) << "stderr still says it";
}

TEST(PlayerWithoutBus, PlaysOnPrintsNothingAndSaysSoOnceInTheLog) {
  if (!e2e::HaveSongWriter()) GTEST_SKIP() << "needs the song writer for its fixture songs";
  test::TempDir dir;
  e2e::WriteAsoundrc(dir.path().string());
  std::string error;
  ASSERT_TRUE(e2e::WriteFixtureSong(dir.file("a.zek"), e2e::FixtureSong{4, true, 48}, &error)) << error;
  // This changes the test process's own environment, which the forked child inherits. Start then
  // points XDG_RUNTIME_DIR at the temp folder, so no session bus can be found there either.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");  // and the runtime directory holds no bus socket
  const std::string log = dir.file("player.log");
  PlayerChild player(e2e::Start({"--log", log, "--volume", "0.5", "a.zek"}, dir.path(), dir.path(), "player"));
  // "Main loop go!" in the log shows that the player got past setup without a bus.
  ASSERT_TRUE(e2e::WaitForText(log, "Main loop go!"));
  kill(player.child().pid, SIGTERM);
  // Waits up to 30 seconds and returns -1 if the child had to be killed or died from a signal.
  EXPECT_EQ(e2e::Wait(player.child(), 30), 0);
  EXPECT_EQ(test::ReadFile(player.child().err), "");
  // The missing bus is logged once.
  EXPECT_EQ(CountLines(e2e::Lines(log), "No session bus"), 1);
}

}  // namespace
}  // namespace zek
