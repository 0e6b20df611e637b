// The main loop on a virtual clock with scripted songs: when songs end, fade and switch, what
// Next, Quit and hand-overs do, and the log lines of each step.
#include <gtest/gtest.h>

#include <sstream>

#include "base/debuglog.h"
#include "app/pauseclock.h"
#include "app/player.h"
#include "support/tempdir.h"
#include "tests/player/scripted.h"

namespace zek {
namespace {

// Each test runs a Player against a scripted engine and front end that share one virtual clock,
// with the debug log written to a temporary file. TearDown undoes both settings in reverse order
// so no later test inherits them.
class MainLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    setclock(&clock);
    setdebuglog(dir.file("trace.log").c_str());
  }
  void TearDown() override {
    disabledebuglog();
    setclock(nullptr);
  }

  // Runs the whole player; a pass limit keeps a broken loop from hanging the test.
  PlayerOutcome Run(Player& player, const std::string& commandLine) {
    // Shutdown runs even when the pass limit was hit, so the engine is always shut down before the
    // outcome is read.
    player.Start(commandLine);
    for (int pass = 0; player.state().running && pass < 1000000; ++pass) player.Pass();
    EXPECT_FALSE(player.state().running) << "the loop did not end";
    player.Shutdown();
    return player.outcome();
  }

  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    // Reads the whole log again on each call, so lines written since the last call are included.
    std::istringstream in(test::ReadFile(dir.file("trace.log")));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Index of the first line equal to `line` at or after `from`, or -1.
  int LineAt(const std::string& line, int from = 0) const {
    const auto lines = Log();
    for (int i = from; i < static_cast<int>(lines.size()); ++i) {
      if (lines[static_cast<std::size_t>(i)] == line) return i;
    }
    return -1;
  }

  // Members are initialised in declaration order, and engine and frontend take the clock by
  // reference, so clock must stay declared above them.
  test::TempDir dir;
  test::VirtualClock clock;
  test::ScriptedEngine engine{clock};
  test::ScriptedFrontend frontend{clock};
};

// Calibration lines appear only for the first song. A song that stops by itself logs "Next song"
// and then "Skip fade" right away.
TEST_F(MainLoop, LogsEveryStepOfStartUpAndOfEachSongInOrder) {
  engine.songs["a"].stopsAfterMs = 1000;
  engine.songs["b"].stopsAfterMs = 1000;
  Player player(engine, frontend);
  EXPECT_EQ(Run(player, "a b"), PlayerOutcome::Finished);
  const std::vector<std::string> expected = {
      "AppendFiles(<a b>)", "Added 2 files, playlist:", "1. <a>", "2. <b>",
      "Loading song 1/2 \"a\"", "gotostart()", "adjustvolume()", "adjustvolume took 150 msec", "sysvolume=0.75",
      "playsong()", "Main loop go!",
      "Next song", "Skip fade",
      // The second song goes without the start-up's step lines.
      "Loading song 2/2 \"b\"", "sysvolume=0.75",
      "Next song", "Skip fade",
      "Exiting"};
  EXPECT_EQ(Log(), expected);
}

// The engine is still asked for a 6-second fade on the pass that finds the stop. The player then
// loads b on the very next pass instead of waiting out the fade.
TEST_F(MainLoop, SongThatStopsByItselfSwitchesWithoutFadeOnTheNextPass) {
  engine.songs["a"].stopsAfterMs = 5000;
  engine.songs["b"].stopsAfterMs = 3000;
  Player player(engine, frontend);
  Run(player, "a b");
  const test::EngineCall* fade = engine.Find("FadeOut 6000");
  const test::EngineCall* loadB = engine.Find("Load b");
  ASSERT_NE(fade, nullptr);
  ASSERT_NE(loadB, nullptr);
  EXPECT_EQ(fade->atMs, engine.Find("PlaySong")->atMs + 5000);  // found on the pass it stopped
  EXPECT_EQ(loadB->atMs, fade->atMs + kPassMs);                 // and switched on the next
  EXPECT_EQ(LineAt("Skip fade"), LineAt("Next song") + 1);
}

struct LoopCase {
  // Period of the scripted song's loop.
  std::int64_t loopEveryMs;
  std::int64_t fadeAtPlayedMs;  // when the song-end test sees the end
};

class LoopingSong : public MainLoop, public ::testing::WithParamInterface<LoopCase> {};

// The fade starts at the fifth loop or at the first loop after more than 90 s of play, whichever
// comes first. With 30000 ms loops, 90000 is not more than 90 s, so the fade waits for 120000.
// With 45000 ms loops, it waits for the third loop at 135000.
TEST_P(LoopingSong, FadesAtTheFifthLoopOrTheFirstLoopAfterNinetySeconds) {
  engine.songs["a"].loopEveryMs = GetParam().loopEveryMs;
  engine.songs["b"].stopsAfterMs = 1000;
  Player player(engine, frontend);
  Run(player, "a b");
  const std::uint32_t started = engine.Find("PlaySong")->atMs;
  const test::EngineCall* fade = engine.Find("FadeOut 6000");
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->atMs - started, GetParam().fadeAtPlayedMs);
  // The first "Next song" belongs to a and the second to b, so "Skip fade" must follow only b's.
  EXPECT_EQ(LineAt("Skip fade"), LineAt("Next song", LineAt("Next song") + 1) + 1)  // only b skips
      << "a looping song is faded, not cut";
  // The switch comes at the first pass later than 6100 ms after the fade began.
  EXPECT_EQ(engine.Find("Load b")->atMs, fade->atMs + kSwitchAfterMs + kPassMs);
}

INSTANTIATE_TEST_SUITE_P(Loops, LoopingSong,
                         ::testing::Values(LoopCase{10000, 50000},    // fifth loop
                                           LoopCase{30000, 120000},   // 90 s is not more than 90
                                           LoopCase{45000, 135000},   // second loop at 90 s exactly
                                           LoopCase{91000, 91000},    // first loop after 91 s
                                           LoopCase{20000, 100000}));  // fifth loop comes first

TEST_F(MainLoop, NextOnTheLastSongIsDroppedAndTheSongPlaysToItsEnd) {
  engine.songs["a"].stopsAfterMs = 5000;
  // A left-button release on the tray icon is the Next request.
  frontend.At(2000, Message(MessageKind::TrayCallback, kTrayIconId, kLeftButtonUp));
  Player player(engine, frontend);
  player.Start("a");
  while (clock.now < 2100) player.Pass();
  EXPECT_FALSE(player.state().nextrequest) << "the request is cleared when dropped";
  EXPECT_EQ(engine.Count("StopSong"), 0);
  while (player.state().running) player.Pass();
  player.Shutdown();
  EXPECT_GE(engine.Find("StopSong")->atMs, engine.Find("PlaySong")->atMs + 5000);
  EXPECT_EQ(Log().back(), "Exiting");
}

TEST_F(MainLoop, NextDuringAFadeSwitchesAtOnce) {
  // With 10 s loops, the fifth loop ends at 50 s, and the click at 52 s falls inside the 6-second
  // fade.
  engine.songs["a"].loopEveryMs = 10000;  // fade begins after 50 s of play
  engine.songs["b"].stopsAfterMs = 1000;
  Player player(engine, frontend);
  player.Start("a b");
  const std::uint32_t started = engine.Find("PlaySong")->atMs;
  while (!player.fading()) player.Pass();
  frontend.At(started + 52000, Message(MessageKind::TrayCallback, kTrayIconId, kLeftButtonUp));
  while (engine.Find("Load b") == nullptr) player.Pass();
  EXPECT_LE(engine.Find("Load b")->atMs, started + 52000 + 2 * kPassMs);
}

// Song a has no script entry. The only FadeOut comes from b, so a Next while a song plays switches
// without a fade.
TEST_F(MainLoop, NextSwitchesWhileTheSongPlays) {
  frontend.At(3000, Message(MessageKind::TrayCallback, kTrayIconId, kLeftButtonUp));
  engine.songs["b"].stopsAfterMs = 1000;
  Player player(engine, frontend);
  Run(player, "a b");
  EXPECT_EQ(engine.Count("FadeOut"), 1) << "only b ends by itself";
  // Delivered at the first pass that starts at 3000 or later, acted on in that same pass.
  EXPECT_GT(engine.Find("Load b")->atMs, 3000u);
  EXPECT_LE(engine.Find("Load b")->atMs, 3000u + 2 * kPassMs);
}

// The icon is added with the player's name first and deleted last, and Shutdown is the engine's
// final call.
TEST_F(MainLoop, EndOfTheListLogsExitingAndRemovesTheIcon) {
  engine.songs["a"].stopsAfterMs = 1000;
  Player player(engine, frontend);
  EXPECT_EQ(Run(player, "a"), PlayerOutcome::Finished);
  EXPECT_EQ(Log().back(), "Exiting");
  ASSERT_FALSE(frontend.icon.empty());
  EXPECT_EQ(frontend.icon.front().first, IconOp::Add);
  EXPECT_EQ(frontend.icon.front().second, "ZEKPlay");
  EXPECT_EQ(frontend.icon.back().first, IconOp::Delete);
  EXPECT_EQ(engine.calls.back().what, "Shutdown");
}

// A blank command line adds no files, so the engine is never called. Start-up and exit are still
// logged.
TEST_F(MainLoop, EmptyCommandLineNeverStartsTheEngine) {
  Player player(engine, frontend);
  EXPECT_EQ(Run(player, "   "), PlayerOutcome::Finished);
  EXPECT_TRUE(engine.calls.empty());
  const std::vector<std::string> expected = {"AppendFiles(<   >)", "Added 0 files, playlist:", "Main loop go!",
                                             "Exiting"};
  EXPECT_EQ(Log(), expected);
}

// A failed load ends the run at b, so c is never loaded. It gives exit status 1 and one report
// carrying the engine's message.
TEST_F(MainLoop, FailedLoadStopsThePlayerAtThatFile) {
  engine.songs["a"].stopsAfterMs = 1000;
  engine.songs["b"].loadFails = true;
  Player player(engine, frontend);
  const PlayerOutcome outcome = Run(player, "a b c");
  EXPECT_EQ(outcome, PlayerOutcome::LoadFailed);
  EXPECT_EQ(ExitStatus(outcome), 1);
  EXPECT_EQ(engine.Find("Load c"), nullptr);
  EXPECT_EQ(LineAt("Failed to load song"), LineAt("Loading song 2/3 \"b\"") + 1);
  ASSERT_EQ(frontend.reports.size(), 1u);
  EXPECT_EQ(frontend.reports[0], "cannot load \"b\": scripted failure");
}

// A quit that arrives during b's load ends the run as a quit: status 0, no report, and its own log
// line in place of "Failed to load song".
TEST_F(MainLoop, LoadInterruptedByAQuitEndsThePlayerAsTheQuitDoes) {
  engine.songs["a"].stopsAfterMs = 1000;
  engine.songs["b"].quitDuringLoad = true;
  Player player(engine, frontend);
  const PlayerOutcome outcome = Run(player, "a b c");
  ClearCancelRequest();
  EXPECT_EQ(ExitStatus(outcome), 0);
  EXPECT_EQ(engine.Find("Load c"), nullptr);
  EXPECT_EQ(frontend.reports.size(), 0u) << "no \"cannot load\" report";
  EXPECT_EQ(LineAt("Load interrupted by a quit"), LineAt("Loading song 2/3 \"b\"") + 1);
  EXPECT_EQ(LineAt("Failed to load song"), -1);
  EXPECT_EQ(Log().back(), "Exiting");
}

// Even when the first load fails, the main loop still starts and the exit is still logged.
TEST_F(MainLoop, FailedFirstLoadStillLogsTheLoopStartAndExit) {
  engine.songs["a"].loadFails = true;
  Player player(engine, frontend);
  EXPECT_EQ(Run(player, "a"), PlayerOutcome::LoadFailed);
  const auto lines = Log();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "Failed to load song");
  EXPECT_EQ(lines[lines.size() - 2], "Main loop go!");
  EXPECT_EQ(lines.back(), "Exiting");
}

// Without a working output device, nothing is loaded and the exit status is 3. The engine is still
// shut down, and its reason is reported as is.
TEST_F(MainLoop, NoOutputDeviceEndsWithStatusThreeAndTheReason) {
  engine.startWorks = false;
  Player player(engine, frontend);
  const PlayerOutcome outcome = Run(player, "a");
  EXPECT_EQ(ExitStatus(outcome), 3);
  EXPECT_EQ(engine.Find("Load"), nullptr);
  EXPECT_EQ(engine.calls.back().what, "Shutdown");
  ASSERT_EQ(frontend.reports.size(), 1u);
  EXPECT_EQ(frontend.reports[0], "no device here");
}

TEST_F(MainLoop, QuitEndsTheLoopAfterThatPassWithoutLoadingAnotherSong) {
  // Next and Quit arrive together: the loop ends without loading b only to exit.
  frontend.At(3000, Message(MessageKind::TrayCallback, kTrayIconId, kLeftButtonUp));
  // Both messages carry the same time, so they arrive in the same pass. The clock check shows the
  // run ended within two passes of it.
  frontend.At(3000, Message(MessageKind::Destroy));
  Player player(engine, frontend);
  EXPECT_EQ(Run(player, "a b"), PlayerOutcome::Finished);
  EXPECT_EQ(engine.Find("Load b"), nullptr);
  EXPECT_LE(clock.now, 3000u + 2 * kPassMs);
  EXPECT_EQ(Log().back(), "Exiting");
}

TEST_F(MainLoop, SecondsLimitCutsEachSongWithoutAFade) {
  engine.songs["b"].stopsAfterMs = 60000;
  // Volume 0 keeps calibration, and 2.5 is the seconds limit per song.
  Player player(engine, frontend, PlayerOptions{0.0f, 2.5});
  Run(player, "a b");
  // Every song is cut at 2500 ms by an armed cut rather than faded, even b, which would otherwise
  // run 60 s. ArmCut is called once per song.
  EXPECT_EQ(engine.Count("FadeOut"), 0);
  EXPECT_EQ(engine.Find("Load b")->atMs, engine.Find("PlaySong")->atMs + 2500);
  EXPECT_EQ(engine.Count("ArmCut"), 2);
  EXPECT_EQ(LineAt("Skip fade"), LineAt("Next song") + 1);
}

TEST_F(MainLoop, SongEndingBeforeItsSecondsLimitEndsAsUsual) {
  engine.songs["a"].stopsAfterMs = 1000;
  // The 30 s limit never comes into play because a stops after 1 s, so the usual fade path runs
  // and the whole run ends well before 3000 ms.
  Player player(engine, frontend, PlayerOptions{0.0f, 30.0});
  Run(player, "a");
  EXPECT_EQ(engine.Count("FadeOut"), 1);
  EXPECT_LT(clock.now, 2000u + 1000u);
}

// A fixed volume of 0.5 replaces calibration entirely. It is set once on the engine and logged
// with two decimals.
TEST_F(MainLoop, FixedVolumeReplacesCalibration) {
  engine.songs["a"].stopsAfterMs = 1000;
  Player player(engine, frontend, PlayerOptions{0.5f, 0.0});
  Run(player, "a");
  EXPECT_EQ(engine.Count("AdjustVolume"), 0);
  EXPECT_EQ(engine.Count("SetVolume 0.5"), 1);
  EXPECT_EQ(LineAt("adjustvolume()"), -1);
  EXPECT_NE(LineAt("sysvolume=0.50"), -1);
}

TEST_F(MainLoop, HandOverAppendsUpdatesTheTooltipAndAcknowledges) {
  Message handOver(MessageKind::CopyData);
  // The hand-over text is quoted paths ending in a NUL byte.
  handOver.data = std::string("\"d\" \"/x/e\"") + '\0';
  handOver.sender = 7;
  frontend.At(2000, handOver);
  frontend.At(2100, Message(MessageKind::Destroy));
  Player player(engine, frontend);
  Run(player, "a b c");
  // The two handed-over paths join the three given at start, making five entries. The absolute
  // "/x/e" stays as given.
  EXPECT_EQ(player.state().playlist.count(), 5);
  EXPECT_EQ(frontend.acknowledged, std::vector<int>{7});
  // The last icon change before the delete is the tooltip update, which shows the new count of 5.
  const auto lastTooltip = frontend.icon[frontend.icon.size() - 2];  // before the delete
  EXPECT_EQ(lastTooltip.first, IconOp::Modify);
  EXPECT_EQ(lastTooltip.second, "a [1/5] - ZEKPlay");
  EXPECT_EQ(LineAt("AppendFiles(<\"d\" \"/x/e\">)"), LineAt("WM_COPYDATA") + 1);
  EXPECT_NE(LineAt("5. </x/e>"), -1);
}

// Once the sender has stopped waiting, the hand-over is neither appended nor acknowledged. It is
// logged and reported instead.
TEST_F(MainLoop, HandOverWhoseSenderStoppedWaitingIsDropped) {
  Message handOver(MessageKind::CopyData);
  handOver.data = std::string("\"d\"") + '\0';
  handOver.sender = 7;
  frontend.goneSenders = {7};
  frontend.At(2000, handOver);
  frontend.At(2100, Message(MessageKind::Destroy));
  Player player(engine, frontend);
  Run(player, "a b c");
  EXPECT_EQ(player.state().playlist.count(), 3);
  EXPECT_TRUE(frontend.acknowledged.empty());
  EXPECT_EQ(LineAt("AppendFiles(<\"d\">)"), -1);
  EXPECT_NE(LineAt("WM_COPYDATA dropped: its sender stopped waiting"), -1);
  ASSERT_EQ(frontend.reports.size(), 1u);
  EXPECT_NE(frontend.reports[0].find("dropped a hand-over"), std::string::npos);
}

// Two TogglePause messages map to one Pause call followed by one Resume call.
TEST_F(MainLoop, SpaceKeyPausesAndResumes) {
  frontend.At(2000, Message(MessageKind::TogglePause));
  frontend.At(3000, Message(MessageKind::TogglePause));
  frontend.At(4000, Message(MessageKind::Destroy));
  Player player(engine, frontend);
  Run(player, "a");
  ASSERT_NE(engine.Find("Pause"), nullptr);
  ASSERT_NE(engine.Find("Resume"), nullptr);
  EXPECT_LT(engine.Find("Pause")->atMs, engine.Find("Resume")->atMs);
}

// Time stands still while paused and goes on from the frozen value. Paused at 5000, resumed at
// 20000, then read at 20100, the clock gives 5350. A second Pause leaves the first pause point
// unchanged.
TEST(PausableClock, StandsStillWhilePausedAndGoesOnFromThere) {
  test::VirtualClock base;
  PausableClock clock(base);
  base.now = 5000;
  EXPECT_EQ(clock.NowMs(), 5000u);
  clock.Pause();
  base.now = 9000;
  EXPECT_EQ(clock.NowMs(), 5000u);
  clock.Resume();
  EXPECT_EQ(clock.NowMs(), 5000u);
  base.now = 9250;
  EXPECT_EQ(clock.NowMs(), 5250u);
  clock.Pause();
  clock.Pause();  // a second pause changes nothing
  base.now = 20000;
  clock.Resume();
  base.now = 20100;
  EXPECT_EQ(clock.NowMs(), 5350u);
}

// The paused span is skipped even though the base clock wrapped past 2^32 during it: 0x10 ms after
// the resume gives 0xFFFFFF10.
TEST(PausableClock, CarriesOnAcrossTheWrapOfTheClock) {
  test::VirtualClock base;
  PausableClock clock(base);
  base.now = 0xFFFFFF00u;
  clock.Pause();
  base.now = 0x00000100u;  // wrapped while paused
  clock.Resume();
  base.now = 0x00000110u;
  EXPECT_EQ(clock.NowMs(), 0xFFFFFF10u);
}

}  // namespace
}  // namespace zek
