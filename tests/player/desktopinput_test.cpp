// What the desktop's input turns into for the player, and the player's answer: clicks, menu
// items, media commands, opened URIs; several front ends serving one player.
#include <gtest/gtest.h>

#include "app/desktopinput.h"
#include "app/frontendfanout.h"
#include "app/player.h"
#include "app/tray.h"
#include "base/clock.h"
#include "tests/player/scripted.h"

namespace zek {
namespace {

// The tray click is a callback message carrying the icon's id and a left-button-up. MenuClicked
// gives no message for the ids 0 and 5, and gives a menu choice for quit.
TEST(DesktopInput, MenuItemsAndMediaCommandsAreTheIconsMessages) {
  const Message click = IconActivated();
  EXPECT_EQ(click.kind, MessageKind::TrayCallback);
  EXPECT_EQ(click.wParam, kTrayIconId);
  EXPECT_EQ(click.lParam, kLeftButtonUp);
  EXPECT_FALSE(MenuClicked(0));
  EXPECT_FALSE(MenuClicked(5));
  ASSERT_TRUE(MenuClicked(kMenuQuit));
  EXPECT_EQ(MenuClicked(kMenuQuit)->kind, MessageKind::MenuChoice);

  struct Case {
    MediaCommand command;
    std::optional<MessageKind> kind;
  };
  // A missing kind means the command makes no message at all, as for Previous and Raise. Next
  // gives the same kind as a tray click, and Stop and Quit both give a menu choice.
  const Case cases[] = {
      {MediaCommand::Next, MessageKind::TrayCallback}, {MediaCommand::Previous, std::nullopt},
      {MediaCommand::Play, MessageKind::Play},         {MediaCommand::Pause, MessageKind::Pause},
      {MediaCommand::PlayPause, MessageKind::TogglePause}, {MediaCommand::Stop, MessageKind::MenuChoice},
      {MediaCommand::Quit, MessageKind::MenuChoice},   {MediaCommand::Raise, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<Message> message = MediaCommandMessage(c.command);
    // Presence is checked with ASSERT first, which ends the test on a mismatch, so the dereference
    // of c.kind below only runs when the table has a kind.
    ASSERT_EQ(message.has_value(), c.kind.has_value()) << static_cast<int>(c.command);
    if (message) {
      EXPECT_EQ(message->kind, *c.kind) << static_cast<int>(c.command);
    }
  }
}

TEST(DesktopInput, OpenedUriIsAHandOverOfItsQuotedPath) {
  Message message;
  std::string error;
  // The URI's path is percent-decoded, so "%20" becomes a space, and it arrives wrapped in double
  // quotes as a hand-over sent by the bus.
  ASSERT_TRUE(OpenUriMessage("file:///a%20b.zek", &message, &error)) << error;
  EXPECT_EQ(message.kind, MessageKind::CopyData);
  EXPECT_EQ(message.data, "\"/a b.zek\"");
  EXPECT_EQ(message.sender, kBusSender);
  // "%22" decodes to a double quote, which the quoted form cannot hold, so the URI is refused and
  // the error says why.
  EXPECT_FALSE(OpenUriMessage("file:///a%22b.zek", &message, &error)) << "a quote cannot go on the list";
  EXPECT_NE(error.find("double quote"), std::string::npos);
}

// Each test installs its virtual clock with setclock and clears it in TearDown. The members are
// destroyed after TearDown, so no later test can reach a destroyed clock.
class DesktopPlayer : public ::testing::Test {
 protected:
  void SetUp() override { setclock(&clock); }
  void TearDown() override { setclock(nullptr); }
  test::VirtualClock clock;
  test::ScriptedEngine engine{clock};
  test::ScriptedFrontend frontend{clock};
};

TEST_F(DesktopPlayer, PlayAndPauseActOnlyWhenTheyChangeSomethingWhereTogglingAlwaysDoes) {
  Player player(engine, frontend);
  player.Start("a");
  // Queues one message at the current virtual time, lets the player handle it with a single Pass,
  // and reports whether the engine is now paused.
  const auto send = [&](MessageKind kind) {
    frontend.At(clock.now, Message{kind});
    player.Pass();
    return engine.Paused();
  };
  EXPECT_FALSE(send(MessageKind::Play)) << "playing already";
  EXPECT_TRUE(send(MessageKind::Pause));
  EXPECT_TRUE(send(MessageKind::Pause)) << "paused already";
  EXPECT_FALSE(send(MessageKind::Play));
  EXPECT_TRUE(send(MessageKind::TogglePause));
  EXPECT_FALSE(send(MessageKind::TogglePause));
  // Play while playing and Pause while paused reach the engine as nothing. That leaves two Pause
  // calls, from the first Pause and the first toggle, and two Resume calls, from the second Play
  // and the second toggle.
  EXPECT_EQ(engine.Count("Pause"), 2);
  EXPECT_EQ(engine.Count("Resume"), 2);
}

TEST_F(DesktopPlayer, MenuChoiceFromTheDesktopActsAsTheTrackedMenusChoice) {
  Player player(engine, frontend);
  // Start takes the space-separated text as a list of two songs, so the next-item choice moves the
  // position from 0 to 1.
  player.Start("a b");
  frontend.At(clock.now, Message{MessageKind::MenuChoice, kMenuNext});
  player.Pass();
  EXPECT_EQ(player.state().playlist.playlistpos, 1);
  frontend.At(clock.now, Message{MessageKind::MenuChoice, kMenuQuit});
  player.Pass();
  EXPECT_FALSE(player.state().running);
  EXPECT_EQ(ExitStatus(player.outcome()), 0);
}

TEST_F(DesktopPlayer, StatusCarriesTheSongItsPlaceAndItsClock) {
  Player player(engine, frontend);
  player.Start("/x/a /x/b");
  // One Pass is enough for the front end to hold a status of the first of the two songs, playing,
  // with its full path.
  player.Pass();
  const PlayerStatus& status = frontend.lastStatus;
  EXPECT_TRUE(status.playing);
  EXPECT_EQ(status.playlistpos, 0);
  EXPECT_EQ(status.playlistcount, 2);
  EXPECT_EQ(std::string(status.path), "/x/a");
}

TEST_F(DesktopPlayer, LoadFailureIsReportedAsTheFailureThatEndsThePlayer) {
  engine.songs["a"].loadFails = true;
  // The recorder answers the player's other calls with no-ops or fixed values and keeps Report and
  // ReportFailure lines apart. This shows which of the two the failure arrives through.
  struct FailureRecorder final : public Frontend {
    void Poll(MessageQueue&) override {}
    bool SenderWaiting(const Message&) override { return false; }
    void Acknowledge(const Message&) override {}
    bool NotifyIcon(IconOp, const std::string&) override { return true; }
    int TrackMenu() override { return 0; }
    void ShowStatus(const PlayerStatus&) override {}
    void Report(const std::string& line) override { reports.push_back(line); }
    void ReportFailure(const std::string& line) override { failures.push_back(line); }
    std::vector<std::string> reports, failures;
  } recorder;
  // Both front ends sit behind one fan-out, so the same failure reaches the scripted front end and
  // the recorder.
  FanoutFrontend both({&frontend, &recorder});
  Player player(engine, both);
  EXPECT_EQ(player.Run("a"), PlayerOutcome::LoadFailed);
  ASSERT_EQ(recorder.failures.size(), 1u);
  EXPECT_EQ(recorder.failures[0], "cannot load \"a\": scripted failure");
  EXPECT_EQ(frontend.reports, recorder.failures) << "by default a failure is reported as any line";
}

TEST(Fanout, EveryFrontEndIsPolledAndToldAndTheIconShowsOnlyIfAllShowIt) {
  test::VirtualClock clock;
  test::ScriptedFrontend first(clock);
  test::ScriptedFrontend second(clock);
  FanoutFrontend both({&first, &second});
  // Poll collects messages from both front ends into one queue, in the order the front ends were
  // given.
  first.At(0, Message{MessageKind::TogglePause});
  second.At(0, Message{MessageKind::Destroy});
  MessageQueue queue;
  both.Poll(queue);
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0].kind, MessageKind::TogglePause);
  EXPECT_EQ(queue[1].kind, MessageKind::Destroy);

  // NotifyIcon succeeds only when every front end succeeds.
  EXPECT_TRUE(both.NotifyIcon(IconOp::Add, "ZEKPlay"));
  second.iconWorks = false;
  EXPECT_FALSE(both.NotifyIcon(IconOp::Modify, "a [1/1] - ZEKPlay"));
  EXPECT_EQ(first.icon.size(), 2u) << "each is told even when one fails";

  second.menuChoice = kMenuQuit;
  // A choice made in the second front end's menu comes back through the fan-out.
  EXPECT_EQ(both.TrackMenu(), kMenuQuit);

  Message handOver(MessageKind::CopyData);
  handOver.sender = 7;
  // SenderWaiting stays true while any front end still knows the sender, and turns false once
  // every one lists it as gone.
  first.goneSenders = {7};
  EXPECT_TRUE(both.SenderWaiting(handOver)) << "the second knows the sender";
  second.goneSenders = {7};
  EXPECT_FALSE(both.SenderWaiting(handOver));
  both.Acknowledge(handOver);
  EXPECT_EQ(first.acknowledged, std::vector<int>{7});
  EXPECT_EQ(second.acknowledged, std::vector<int>{7});
  both.Report("line");
  EXPECT_EQ(first.reports, std::vector<std::string>{"line"});
  EXPECT_EQ(second.reports, std::vector<std::string>{"line"});
}

}  // namespace
}  // namespace zek
