// The window procedure and the icon: tooltip text, clicks, the menu, hand-overs, failures.
#include <gtest/gtest.h>

#include "base/debuglog.h"
#include "app/tray.h"
#include "support/tempdir.h"
#include "tests/player/scripted.h"

namespace zek {
namespace {

// The name is whatever follows the last slash, and the position is shown one-based: index 0 of 3
// reads "[1/3]". A path ending in a slash leaves an empty name before the bracket. A null path
// drops both the name and the count.
TEST(Tooltip, NamesTheFileAfterItsLastSlashWithItsPlaceInTheList) {
  EXPECT_EQ(TooltipText("/home/me/songs/intro.zek", 0, 3), "intro.zek [1/3] - ZEKPlay");
  EXPECT_EQ(TooltipText("intro.zek", 1, 2), "intro.zek [2/2] - ZEKPlay") << "no slash: the whole path";
  EXPECT_EQ(TooltipText("dir/", 0, 1), " [1/1] - ZEKPlay");
  EXPECT_EQ(TooltipText(nullptr, 0, 0), "ZEKPlay");
}

// The text holds kTooltipBytes - 1 bytes, so a 100-byte name fills all 63 on its own and the count
// and suffix are lost. The "/x/" prefix is removed first.
TEST(Tooltip, LongNameIsCutToSixtyThreeCharacters) {
  const std::string name(100, 'n');
  const std::string text = TooltipText(("/x/" + name).c_str(), 0, 1);
  EXPECT_EQ(text.size(), kTooltipBytes - 1);
  EXPECT_EQ(text, name.substr(0, 63));
}

// A character that would cross the 63-byte limit is dropped whole. For example, 62 bytes plus a
// two-byte character makes 64, so only the 62 remain.
TEST(Tooltip, CutNeverSplitsACharacter) {
  // Each name puts a character across the 63-byte cut: 62 bytes and then a two-, three- or
  // four-byte character; the last one ends at the cut exactly and stays.
  const struct {
    std::string name;
    std::string expected;
  } cases[] = {
      {std::string(62, 'n') + "\xC3\xA9", std::string(62, 'n')},
      {std::string(61, 'n') + "\xE6\xAD\x8C", std::string(61, 'n')},
      {std::string(60, 'n') + "\xF0\x9F\x8E\xB5", std::string(60, 'n')},
      {std::string(61, 'n') + "\xC3\xA9", std::string(61, 'n') + "\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(TooltipText(("/x/" + c.name).c_str(), 0, 1), c.expected) << c.name;
}

#ifdef _WIN32
// On Windows both kinds of slash end a directory. In a mixed path, whichever slash comes last
// counts.
TEST(Tooltip, NamesTheFileAfterEitherSlashOfAWindowsPath) {
  EXPECT_EQ(TooltipText("C:\\Users\\me\\intro.zek", 0, 1), "intro.zek [1/1] - ZEKPlay");
  EXPECT_EQ(TooltipText("C:/songs\\a/intro.zek", 0, 1), "intro.zek [1/1] - ZEKPlay");
}
#endif

// Every test sends messages through WindowProc with this fixture's frontend, state and queue. It
// then checks what they record: the icon operations, the flags and any posted messages.
class Window : public ::testing::Test {
 protected:
  long Send(const Message& message) { return WindowProc(frontend, state, queue, message); }
  test::VirtualClock clock;
  // The frontend is built from the clock, which is declared above it. The clock is therefore
  // constructed first, and reordering these members would pass an unbuilt clock.
  test::ScriptedFrontend frontend{clock};
  PlayerState state;
  MessageQueue queue;
};

TEST_F(Window, LeftClickAndMenuNextBothRequestTheNextSong) {
  state.running = true;
  EXPECT_EQ(Send(Message(MessageKind::TrayCallback, kTrayIconId, kLeftButtonUp)), 0);
  EXPECT_TRUE(state.nextrequest);
  // The flag is cleared so that the menu check below is proved by the menu alone, not left over
  // from the click.
  state.nextrequest = false;
  frontend.menuChoice = kMenuNext;
  Send(Message(MessageKind::TrayCallback, kTrayIconId, kRightButtonUp));
  EXPECT_TRUE(state.nextrequest);
  EXPECT_TRUE(state.running);
  EXPECT_TRUE(queue.empty());
}

// Quit stops the player, and the destroy it causes posts exactly one Quit message. The next-song
// flag stays untouched.
TEST_F(Window, MenuQuitDestroysTheWindowWhichPostsTheQuitMessage) {
  state.running = true;
  frontend.menuChoice = kMenuQuit;
  Send(Message(MessageKind::TrayCallback, kTrayIconId, kRightButtonUp));
  EXPECT_FALSE(state.running);
  EXPECT_FALSE(state.nextrequest);
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue.front().kind, MessageKind::Quit);
}

// A menu closed with choice 0, another icon id, a button-down code, Create and an unknown command
// all leave the state and the queue unchanged.
TEST_F(Window, MenuClosedWithoutAChoiceAndForeignIconMessagesDoNothing) {
  state.running = true;
  frontend.menuChoice = 0;
  Send(Message(MessageKind::TrayCallback, kTrayIconId, kRightButtonUp));
  Send(Message(MessageKind::TrayCallback, kTrayIconId + 1, kLeftButtonUp));
  Send(Message(MessageKind::TrayCallback, kTrayIconId, 513));  // button down
  Send(Message(MessageKind::Create));
  Send(Message(MessageKind::Command, 4, 0));
  EXPECT_TRUE(state.running);
  EXPECT_FALSE(state.nextrequest);
  EXPECT_TRUE(queue.empty());
}

// Three entries plus the two handed over make 5. The tooltip keeps showing the first entry, "a",
// now as "[1/5]".
TEST_F(Window, HandOverCountsShowInTheTooltip) {
  AppendFiles(state.playlist, "a b c");
  Message handOver(MessageKind::CopyData);
  handOver.data = std::string("/d /e") + '\0';
  Send(handOver);
  ASSERT_FALSE(frontend.icon.empty());
  EXPECT_EQ(frontend.icon.back(), std::make_pair(IconOp::Modify, std::string("a [1/5] - ZEKPlay")));
}

// Reading stops at the first zero, so "hidden" never becomes an entry. Without a zero, all five
// bytes of "three" are taken, giving 3 entries.
TEST_F(Window, HandOverPayloadIsReadToItsZeroAndNeverPastItsBytes) {
  Message handOver(MessageKind::CopyData);
  handOver.data = std::string("one two") + '\0' + "hidden";
  Send(handOver);
  EXPECT_EQ(state.playlist.entries, (std::vector<std::string>{"one", "two"}));
  handOver.data = "three";  // no terminating zero: exactly the bytes sent
  Send(handOver);
  EXPECT_EQ(state.playlist.entries.back(), "three");
  EXPECT_EQ(state.playlist.count(), 3);
}

// With iconWorks false, each icon call fails and writes one line to the debug log. The frontend
// still records both attempts.
TEST_F(Window, FailedIconUpdatesAreOnlyLogged) {
  test::TempDir dir;
  setdebuglog(dir.file("trace.log").c_str());
  frontend.iconWorks = false;
  settrayicon(frontend, state, TrayMode::Add, nullptr);
  AppendFiles(state.playlist, "a");
  settrayicon(frontend, state, TrayMode::Modify, "a");
  disabledebuglog();
  const std::string log = test::ReadFile(dir.file("trace.log"));
  EXPECT_NE(log.find("NotifyIcon(NIM_ADD) failed\n"), std::string::npos);
  EXPECT_NE(log.find("NotifyIcon(NIM_MODIFY) failed\n"), std::string::npos);
  EXPECT_EQ(frontend.icon.size(), 2u);
}

}  // namespace
}  // namespace zek
