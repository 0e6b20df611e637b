// Shell_NotifyIconW, the popup menu and the failure balloon.
#include "platform/windowstray.h"

#include <shellapi.h>

#include <cwchar>

namespace zek {
namespace {

// The small-icon size asked for both the file and the built-in image.
constexpr int kIconPixels = 16;
constexpr int kMenuOffsetX = 50;  // the menu opens this far left of the cursor

// Looked up in the current directory on every call, so a replaced file shows on the next update;
// if both loads fail the result is null.
HICON LoadTrayIcon() {
  HICON icon = static_cast<HICON>(::LoadImageW(nullptr, L"icon.ico", IMAGE_ICON, kIconPixels, kIconPixels,
                                               LR_LOADFROMFILE));
  if (icon != nullptr) return icon;
  return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kBuiltinIconResource),
                                         IMAGE_ICON, kIconPixels, kIconPixels, LR_DEFAULTCOLOR));
}

// N is the field's declared length, and WideFieldText keeps at most N - 1 units, so the copy of
// size() + 1 units with its zero stays within the field.
template <std::size_t N>
void CopyField(wchar_t (&field)[N], const std::string& text) {
  const std::wstring wide = WideFieldText(text, N);
  std::wmemcpy(field, wide.c_str(), wide.size() + 1);
}

}  // namespace

std::wstring WideFieldText(const std::string& text, std::size_t units) {
  std::wstring wide;
  // Empty for zero units, for empty text and when the conversion fails.
  if (units == 0 || text.empty()) return wide;
  // The input is capped at 1 MiB so that its length fits an int; the result is cut to the field
  // afterwards anyway.
  const int length = static_cast<int>(std::min<std::size_t>(text.size(), 1u << 20));
  // This first call only measures the UTF-16 length.
  const int needed = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (needed <= 0) return wide;
  wide.resize(static_cast<std::size_t>(needed));
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), needed);
  // szTip has 128 units, so at most 127 stay; if index 126 holds a high surrogate, only 126 stay.
  if (wide.size() > units - 1) {
    std::size_t cut = units - 1;
    // A high surrogate left without its low one would show as a broken character.
    if (cut > 0 && wide[cut - 1] >= 0xD800 && wide[cut - 1] <= 0xDBFF) --cut;
    wide.resize(cut);
  }
  return wide;
}

WindowsTray::WindowsTray(WindowsInstance& instance, bool notifyFailures)
    : instance_(instance), notifyFailures_(notifyFailures) {}

WindowsTray::~WindowsTray() {
  if (icon_ != nullptr) ::DestroyIcon(icon_);
}

bool WindowsTray::Notify(DWORD op, const std::string& tooltip) {
  // Nothing is done before the instance has its player window.
  HWND window = instance_.window();
  if (window == nullptr) return false;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = kTrayIconId;
  HICON icon = nullptr;
  // A delete needs only the window and the id; any other op reloads the image and sets the
  // message, icon and tooltip.
  if (op != NIM_DELETE) {
    icon = LoadTrayIcon();
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayCallbackMessage;
    data.hIcon = icon;
    CopyField(data.szTip, tooltip);
  }
  const bool done = ::Shell_NotifyIconW(op, &data) != FALSE;
  // The shell keeps its own copy of the image: the previous one can go.
  if (icon_ != nullptr) ::DestroyIcon(icon_);
  // After a delete icon is null, so the last image is destroyed and none is kept.
  icon_ = icon;
  ::ShowWindow(window, SW_HIDE);
  return done;
}

// added_ records whether the icon should exist, so that Poll adds it again after a shell restart
// and ReportFailure shows a balloon only on an icon that is there.
bool WindowsTray::NotifyIcon(IconOp op, const std::string& tooltip) {
  switch (op) {
    case IconOp::Add:
      tooltip_ = tooltip;
      added_ = true;
      return Notify(NIM_ADD, tooltip);
    case IconOp::Modify:
      tooltip_ = tooltip;
      return Notify(NIM_MODIFY, tooltip);
    case IconOp::Delete:
      added_ = false;
      return Notify(NIM_DELETE, "");
  }
  // Reached only for a value outside the three ops.
  return false;
}

// The icon returns with the last tooltip only when it was added and not deleted since.
void WindowsTray::Poll(MessageQueue&) {
  // A new shell (Explorer restarted) shows no icon until it is added again.
  if (instance_.TakeTaskbarCreated() && added_) Notify(NIM_ADD, tooltip_);
}

// The chosen command id, or 0 when the menu is dismissed or cannot be made; TPM_RETURNCMD returns
// it instead of posting WM_COMMAND.
int WindowsTray::TrackMenu() {
  HWND window = instance_.window();
  HMENU menu = ::CreatePopupMenu();
  if (window == nullptr || menu == nullptr) return 0;
  ::AppendMenuW(menu, MF_STRING, kMenuNext, L"Next");
  ::AppendMenuW(menu, MF_STRING, kMenuQuit, L"Quit");
  POINT cursor{};
  ::GetCursorPos(&cursor);
  ::SetForegroundWindow(window);
  // The menu opens 50 pixels left of the cursor, at its height.
  const int command = static_cast<int>(::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY,
                                                        cursor.x - kMenuOffsetX, cursor.y, 0, window, nullptr));
  // Lets the menu close when the user clicks elsewhere.
  ::SendMessageW(window, WM_NULL, 0, 0);
  ::DestroyMenu(menu);
  return command;
}

// NIF_INFO alone changes only the balloon and leaves the icon and tooltip as they are; NIIF_ERROR
// shows it with the error symbol.
void WindowsTray::ReportFailure(const std::string& line) {
  if (!notifyFailures_ || !added_) return;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = instance_.window();
  data.uID = kTrayIconId;
  data.uFlags = NIF_INFO;
  data.dwInfoFlags = NIIF_ERROR;
  CopyField(data.szInfoTitle, "ZEKPlay");
  CopyField(data.szInfo, line);
  ::Shell_NotifyIconW(NIM_MODIFY, &data);
}

}  // namespace zek
