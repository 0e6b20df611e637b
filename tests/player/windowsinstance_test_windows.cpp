// The Windows player window: what its procedure takes from each message, the single-instance
// check and the WM_COPYDATA hand-over between two instances, and the tooltip's wide text.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/windowsinstance.h"
#include "platform/windowstray.h"

namespace zek {
namespace {

// ReadWindowMessage receives this number as the taskbar-restart message, so the case below sending
// it must come back with taskbarCreated set.
constexpr UINT kTaskbarCreated = 0xC123;  // stands for the registered message's number

// Wraps the bytes in a COPYDATASTRUCT and passes its address as lParam, the way WM_COPYDATA
// carries them. The const_cast is needed because lpData is a non-const pointer. The structure
// lives only for this one call.
WindowMessage ReadCopyData(const void* data, DWORD bytes) {
  COPYDATASTRUCT copy{};
  copy.cbData = bytes;
  copy.lpData = const_cast<void*>(data);
  return ReadWindowMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), kTaskbarCreated);
}

// WM_USER carries the icon id in wParam and the mouse event in lParam. Destroy is reported as
// such. Create, command and the taskbar restart are handled but come back as Other. Only WM_PAINT
// is left to Windows' default procedure, and every result is 0.
TEST(PlayerWindow, TakesTheIconCallbackDestroyAndTaskbarRestartAndLeavesTheRestToWindows) {
  const struct {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    MessageKind kind;
    bool handled;
    bool taskbarCreated;
  } cases[] = {
      {WM_USER, 2, WM_LBUTTONUP, MessageKind::TrayCallback, true, false},
      {WM_USER, 7, WM_RBUTTONUP, MessageKind::TrayCallback, true, false},  // the player ignores id 7
      {WM_DESTROY, 0, 0, MessageKind::Destroy, true, false},
      {WM_CREATE, 0, 0, MessageKind::Other, true, false},
      {WM_COMMAND, 4, 0, MessageKind::Other, true, false},
      {kTaskbarCreated, 0, 0, MessageKind::Other, true, true},
      {WM_PAINT, 0, 0, MessageKind::Other, false, false},
  };
  for (const auto& c : cases) {
    const WindowMessage read = ReadWindowMessage(c.msg, c.wParam, c.lParam, kTaskbarCreated);
    EXPECT_EQ(read.message.kind, c.kind) << c.msg;
    EXPECT_EQ(read.handled, c.handled) << c.msg;
    EXPECT_EQ(read.taskbarCreated, c.taskbarCreated) << c.msg;
    EXPECT_EQ(read.result, 0) << c.msg;
    if (c.kind == MessageKind::TrayCallback) {
      EXPECT_EQ(read.message.wParam, c.wParam);
      // The message keeps lParam as 32 bits, so the expected value is cast the same way before
      // comparing.
      EXPECT_EQ(read.message.lParam, static_cast<std::uint32_t>(c.lParam));
    }
  }
}

TEST(PlayerWindow, CopyDataIsTakenAsExactlyItsBytesUpToOneMebibyte) {
  // No terminating zero within cbData: nothing past it is read.
  const char unterminated[] = "\"a.zek\"XXXX";
  // A cbData of 7 covers the quoted name exactly (1 + 5 + 1 bytes), so the trailing XXXX is never
  // read.
  WindowMessage read = ReadCopyData(unterminated, 7);
  EXPECT_EQ(read.message.kind, MessageKind::CopyData);
  EXPECT_EQ(read.result, TRUE);
  EXPECT_EQ(read.message.data, "\"a.zek\"");

  const std::string largest(kMaxCopyDataBytes, 'x');
  read = ReadCopyData(largest.data(), kMaxCopyDataBytes);
  EXPECT_EQ(read.result, TRUE);
  EXPECT_EQ(read.message.data.size(), kMaxCopyDataBytes);

  // One byte over the limit is refused with FALSE and turns into Other, so the player never sees
  // it.
  const std::string tooLarge(kMaxCopyDataBytes + 1, 'x');
  read = ReadCopyData(tooLarge.data(), kMaxCopyDataBytes + 1);
  EXPECT_EQ(read.result, FALSE) << "the sender learns that nothing was taken";
  EXPECT_EQ(read.message.kind, MessageKind::Other);

  // Both a null data pointer with a nonzero size and a null lParam are refused.
  read = ReadCopyData(nullptr, 5);
  EXPECT_EQ(read.result, FALSE);
  read = ReadWindowMessage(WM_COPYDATA, 0, 0, kTaskbarCreated);
  EXPECT_EQ(read.result, FALSE);
}

// The first instance makes a hidden window titled ZEKPlay and becomes the player. The second finds
// that window and hands its text over without making a window. Non-ASCII UTF-8 bytes arrive
// unchanged, and the player's Poll yields them as a single CopyData message.
TEST(SingleInstance, TheSecondInstanceHandsItsTextToThePlayersWindow) {
  WindowsInstance player;
  std::string error;
  ASSERT_EQ(player.HandOverOrBecomePlayer("\"C:\\first.zek\"", &error), WindowsInstance::Role::Player) << error;
  ASSERT_NE(player.window(), nullptr);
  wchar_t title[32] = {};
  ::GetWindowTextW(player.window(), title, 32);
  EXPECT_STREQ(title, L"ZEKPlay");
  EXPECT_FALSE(::IsWindowVisible(player.window()));

  const std::string text = "\"C:\\songs\\\xE6\xAD\x8C.zek\" \"D:\\b.zek\"";
  WindowsInstance second;
  EXPECT_EQ(second.HandOverOrBecomePlayer(text, &error), WindowsInstance::Role::HandedOver) << error;
  EXPECT_EQ(second.window(), nullptr) << "never a second player";

  MessageQueue queue;
  player.Poll(queue, nullptr);
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue.front().kind, MessageKind::CopyData);
  EXPECT_EQ(queue.front().data, text + std::string(1, '\0')) << "the text with its terminating zero";
}

// The handed-over data carries its terminating zero, as the test above shows. That puts
// kMaxCopyDataBytes of text one byte over the limit, so the player refuses it and its queue stays
// empty.
TEST(SingleInstance, AHandOverLargerThanAPlayerTakesIsRefused) {
  WindowsInstance player;
  std::string error;
  ASSERT_EQ(player.HandOverOrBecomePlayer("", &error), WindowsInstance::Role::Player) << error;
  WindowsInstance second;
  EXPECT_EQ(second.HandOverOrBecomePlayer(std::string(kMaxCopyDataBytes, 'x'), &error),
            WindowsInstance::Role::Refused);
  MessageQueue queue;
  player.Poll(queue, nullptr);
  EXPECT_TRUE(queue.empty());
}

// The thread owns a player but then sleeps 3000 ms without handling messages. The event makes sure
// the window exists before the second instance looks for it. With an answer time of 500, the
// second instance must give up with NoAnswer well before the sleep ends.
TEST(SingleInstance, APlayerThatDoesNotAnswerEndsTheWaitAtTheAnswerTime) {
  // The player's thread makes its window and then handles no messages for a while.
  HANDLE made = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread busy([made] {
    WindowsInstance player;
    std::string error;
    // ADD_FAILURE is used because an ASSERT cannot end the test from another thread. The event is
    // still set afterwards, so the main thread does not wait the full 5000 ms.
    if (player.HandOverOrBecomePlayer("", &error) != WindowsInstance::Role::Player) ADD_FAILURE() << error;
    ::SetEvent(made);
    ::Sleep(3000);
  });
  ASSERT_EQ(::WaitForSingleObject(made, 5000), WAIT_OBJECT_0);
  const auto start = std::chrono::steady_clock::now();
  WindowsInstance second(500);
  std::string error;
  EXPECT_EQ(second.HandOverOrBecomePlayer("\"a.zek\"", &error), WindowsInstance::Role::NoAnswer);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  busy.join();
  ::CloseHandle(made);
}

// Destroying the player in the inner scope must remove its window class instance. Once it is gone,
// a later instance becomes the player again rather than handing over.
TEST(SingleInstance, ThePlayersWindowGoesWithItsInstance) {
  {
    WindowsInstance player;
    std::string error;
    ASSERT_EQ(player.HandOverOrBecomePlayer("", &error), WindowsInstance::Role::Player) << error;
  }
  EXPECT_EQ(::FindWindowW(L"ZEKPlayClass__", nullptr), nullptr);
  WindowsInstance next;
  std::string error;
  EXPECT_EQ(next.HandOverOrBecomePlayer("", &error), WindowsInstance::Role::Player) << error;
}

// The text is converted to UTF-16 within units, one of which is kept back. So 4 units hold 3
// characters, and a surrogate pair fits only when both halves do. For example, "ab" plus a pair
// needs 4 units of text, which is 5 in all. An invalid byte becomes U+FFFD.
TEST(TrayText, WideFieldIsCutAtACharacterBoundary) {
  const struct {
    std::string utf8;
    std::size_t units;
    std::wstring expected;
  } cases[] = {
      {"ZEKPlay", 128, L"ZEKPlay"},
      {"caf\xC3\xA9", 128, L"caf\u00E9"},
      {"abcdef", 4, L"abc"},
      // U+1F3B5 is a surrogate pair: it goes whole or not at all.
      {"ab\xF0\x9F\x8E\xB5", 4, L"ab"},
      {"ab\xF0\x9F\x8E\xB5", 5, L"ab\xD83C\xDFB5"},
      {"a\xFF", 8, L"a\xFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(WideFieldText(c.utf8, c.units), c.expected) << c.utf8;
}

}  // namespace
}  // namespace zek
