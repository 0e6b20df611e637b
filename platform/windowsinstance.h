// One player per Windows session, and the player's hidden window.
//
// A starting instance makes the hidden probe window "ZEKProbe" (class "ZEKProbeClass__"),
// waits 10 to 210 ms, and looks for a player's window of class "ZEKPlayClass__". If there is
// one, it sends it the command-line text (UTF-8, with its terminating zero) as WM_COPYDATA and
// ends; otherwise it becomes the player and makes the hidden window "ZEKPlay" that receives
// the hand-overs and the notification icon's messages. A named mutex is held from before the
// look until the player's window exists, so two instances started together never both become
// players; the random wait stays and draws from a generator of its own, never from the one
// that --seed fixes.
//
// The player's window procedure only takes each message's content into an inbox; the player
// handles it in its next pass (app/tray.h), on the same thread.
//
// Main thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/message.h"
#include "platform/handoversource.h"

namespace zek {

constexpr std::uint32_t kMaxCopyDataBytes = 1u << 20;  // a larger hand-over is refused
constexpr DWORD kCopyDataAnswerMs = 10000;              // a sender gives up after this long
constexpr UINT kTrayCallbackMessage = WM_USER;

// The window procedure's reading of one message: the player message it becomes (kind Other for
// none) and the result the procedure returns for it. A WM_COPYDATA is taken only when it
// carries at most kMaxCopyDataBytes, and exactly its cbData bytes are copied, zero or not.
struct WindowMessage {
  Message message{MessageKind::Other};
  LRESULT result = 0;
  bool handled = false;  // false: DefWindowProcW answers it
  bool taskbarCreated = false;
};
WindowMessage ReadWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, UINT taskbarCreatedMessage);

class WindowsInstance final : public HandOverSource {
 public:
  enum class Role {
    HandedOver,  // the running player took the files: this instance ends with 0
    Player,      // this instance is the player; window() is its window
    NoAnswer,    // a player runs but did not answer within kCopyDataAnswerMs
    Refused,     // the player refused the hand-over
    Failed,      // a window class or window could not be made (the reason in *error)
  };

  // `answerMs`: how long a hand-over waits for the player (and for another instance's
  // start-up); tests shorten it.
  explicit WindowsInstance(DWORD answerMs = kCopyDataAnswerMs);
  ~WindowsInstance() override;
  WindowsInstance(const WindowsInstance&) = delete;
  WindowsInstance& operator=(const WindowsInstance&) = delete;

  // The single-instance check with `text` as the hand-over.
  Role HandOverOrBecomePlayer(const std::string& text, std::string* error);

  // The player's window (null unless this instance is the player).
  HWND window() const { return window_; }

  // Handles every waiting window message of this thread and moves what the player's window
  // took into `queue`.
  void Poll(MessageQueue& queue, std::vector<std::string>* notes) override;
  // The sender was answered when the window took its message: the files are appended.
  bool SenderWaiting(int) override { return true; }
  void Acknowledge(int) override {}

  // True once after the shell (Explorer) started again and the icon must be added anew.
  bool TakeTaskbarCreated();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  bool RegisterWindowClass(const wchar_t* name, std::string* error);
  HWND MakeWindow(const wchar_t* className, const wchar_t* title, std::string* error);

  DWORD answerMs_;
  HANDLE mutex_ = nullptr;
  HWND probe_ = nullptr;
  HWND window_ = nullptr;
  UINT taskbarCreated_ = 0;
  bool taskbarCreatedSeen_ = false;
  MessageQueue inbox_;
};

}  // namespace zek
