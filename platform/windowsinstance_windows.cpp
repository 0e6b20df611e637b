// The single-instance check, the hand-over by WM_COPYDATA and the player's hidden window.
#include "platform/windowsinstance.h"

#include <random>

#include "base/debuglog.h"

namespace zek {
namespace {

constexpr const wchar_t* kProbeClass = L"ZEKProbeClass__";
constexpr const wchar_t* kPlayerClass = L"ZEKPlayClass__";
constexpr const wchar_t* kMutexName = L"Local\\ZEKPlay.SingleInstance";
constexpr int kWindowWidth = 544;   // pixels; the windows are never shown
constexpr int kWindowHeight = 375;
constexpr DWORD kAfterHandOverMs = 150;

// GetLastError is read here, so the text must be built straight after the failing call, before
// another call changes the value.
std::string LastErrorText(const char* what) {
  return std::string(what) + " failed (Windows error " + std::to_string(::GetLastError()) + ")";
}

// 10 to 210 ms, from a generator seeded with the program's instance handle.
DWORD RandomWaitMs() {
  // The handle's upper and lower 32 bits are folded into one seed; generator() % 201 gives 0 to
  // 200, so the wait is 10 to 210 ms.
  const auto handle = reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr));
  std::minstd_rand generator(static_cast<std::uint32_t>(handle ^ (handle >> 32)));
  return 10 + static_cast<DWORD>(generator() % 201);
}

}  // namespace

// Translates one message without touching any window; a message not listed stays unhandled so that
// DefWindowProcW answers it.
WindowMessage ReadWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, UINT taskbarCreatedMessage) {
  WindowMessage read;
  // The TaskbarCreated number is only known at run time, so it is checked before the switch; zero,
  // a failed registration, never matches.
  if (taskbarCreatedMessage != 0 && msg == taskbarCreatedMessage) {
    read.handled = true;
    read.taskbarCreated = true;
    return read;
  }
  switch (msg) {
    case WM_CREATE:
    case WM_COMMAND:
      read.handled = true;
      return read;
    // Destroying the player's window becomes a quit; the destructor clears window_ first, so its
    // own DestroyWindow goes to DefWindowProcW instead.
    case WM_DESTROY:
      read.handled = true;
      read.message = Message{MessageKind::Destroy};
      return read;
    case WM_COPYDATA: {
      read.handled = true;
      // The sender's data is valid only during this call, so it is copied here; a null structure,
      // a count over kMaxCopyDataBytes or a count without data is refused.
      const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      // FALSE tells the sender that nothing was taken.
      if (copy == nullptr || copy->cbData > kMaxCopyDataBytes || (copy->cbData > 0 && copy->lpData == nullptr)) {
        debuglog("WM_COPYDATA refused: %lu bytes", copy != nullptr ? static_cast<unsigned long>(copy->cbData) : 0ul);
        read.result = FALSE;
        return read;
      }
      read.message = Message{MessageKind::CopyData};
      read.message.data.assign(static_cast<const char*>(copy->lpData), copy->cbData);
      read.result = TRUE;
      return read;
    }
    // wParam carries the icon's id and lParam the mouse message, as the shell sends them with
    // uCallbackMessage.
    case kTrayCallbackMessage:
      read.handled = true;
      read.message = Message{MessageKind::TrayCallback, static_cast<std::uint32_t>(wParam),
                             static_cast<std::uint32_t>(lParam)};
      return read;
    default:
      return read;
  }
}

// The same name gives the same number in every process, so the shell's broadcast after a restart
// can be recognised.
WindowsInstance::WindowsInstance(DWORD answerMs) : answerMs_(answerMs) {
  taskbarCreated_ = ::RegisterWindowMessageW(L"TaskbarCreated");
}

WindowsInstance::~WindowsInstance() {
  if (window_ != nullptr) {
    HWND window = window_;
    window_ = nullptr;  // its WM_DESTROY is no quit any more
    ::DestroyWindow(window);
    ::UnregisterClassW(kPlayerClass, ::GetModuleHandleW(nullptr));
  }
  if (mutex_ != nullptr) ::CloseHandle(mutex_);
}

bool WindowsInstance::RegisterWindowClass(const wchar_t* name, std::string* error) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.hIcon = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
  windowClass.hIconSm = windowClass.hIcon;
  windowClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(1);
  windowClass.lpszClassName = name;
  // A class that this process registered before (an earlier check that handed over) serves.
  if (::RegisterClassExW(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS) return true;
  *error = LastErrorText("RegisterClassEx");
  return false;
}

HWND WindowsInstance::MakeWindow(const wchar_t* className, const wchar_t* title, std::string* error) {
  // `this` rides in the creation parameters; WindowProc stores it in GWLP_USERDATA at WM_NCCREATE.
  HWND window = ::CreateWindowExW(0, className, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  kWindowWidth, kWindowHeight, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
  if (window == nullptr) {
    *error = LastErrorText("CreateWindowEx");
    return nullptr;
  }
  ::ShowWindow(window, SW_HIDE);
  return window;
}

WindowsInstance::Role WindowsInstance::HandOverOrBecomePlayer(const std::string& text, std::string* error) {
  // Held until this instance has handed over or made the player's window; one that waited
  // for it then finds that window.
  mutex_ = ::CreateMutexW(nullptr, FALSE, kMutexName);
  // A wait that ends abandoned or failed also counts as locked; only a timeout does not. Without a
  // mutex at all the check goes on unguarded.
  const bool locked = mutex_ != nullptr && ::WaitForSingleObject(mutex_, answerMs_) != WAIT_TIMEOUT;
  if (mutex_ != nullptr && !locked) return Role::NoAnswer;  // an instance stuck in its start-up
  // Releases the mutex only when it was taken; the handle stays open until the destructor.
  const auto unlock = [this, locked] {
    if (locked) ::ReleaseMutex(mutex_);
  };

  if (!RegisterWindowClass(kProbeClass, error)) {
    unlock();
    return Role::Failed;
  }
  // The probe window stays alive through the wait and the send, and its handle goes with the
  // hand-over as the sender.
  probe_ = MakeWindow(kProbeClass, L"ZEKProbe", error);
  if (probe_ == nullptr) {
    unlock();
    return Role::Failed;
  }
  ::Sleep(RandomWaitMs());

  // Found by class alone, whatever its title.
  HWND player = ::FindWindowW(kPlayerClass, nullptr);
  if (player != nullptr) {
    // Released before the send, so another starting instance is not kept waiting while this one
    // waits for the answer.
    unlock();
    COPYDATASTRUCT copy{};
    copy.dwData = 0;
    // A text of 7 bytes is sent as 8.
    copy.cbData = static_cast<DWORD>(text.size() + 1);  // with the terminating zero
    copy.lpData = const_cast<char*>(text.c_str());
    DWORD_PTR answer = 0;
    const LRESULT sent = ::SendMessageTimeoutW(player, WM_COPYDATA, reinterpret_cast<WPARAM>(probe_),
                                               reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL, answerMs_, &answer);
    // Zero means a timeout or a failed send; the player's FALSE from ReadWindowMessage means it
    // refused.
    if (sent == 0) return Role::NoAnswer;
    if (answer == FALSE) return Role::Refused;
    ::Sleep(kAfterHandOverMs);
    return Role::HandedOver;
  }

  ::DestroyWindow(probe_);
  // The probe class is dropped before the player class is registered.
  probe_ = nullptr;
  ::UnregisterClassW(kProbeClass, ::GetModuleHandleW(nullptr));
  if (!RegisterWindowClass(kPlayerClass, error)) {
    unlock();
    return Role::Failed;
  }
  window_ = MakeWindow(kPlayerClass, L"ZEKPlay", error);
  unlock();
  return window_ != nullptr ? Role::Player : Role::Failed;
}

LRESULT CALLBACK WindowsInstance::WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE carries the creation parameters; a message before the pointer is stored finds zero
  // and goes to DefWindowProcW.
  if (msg == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<WindowsInstance*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // Only the player's window takes messages; the probe window answers nothing itself.
  if (self == nullptr || window != self->window_) return ::DefWindowProcW(window, msg, wParam, lParam);
  const WindowMessage read = ReadWindowMessage(msg, wParam, lParam, self->taskbarCreated_);
  if (!read.handled) return ::DefWindowProcW(window, msg, wParam, lParam);
  if (read.taskbarCreated) self->taskbarCreatedSeen_ = true;
  // Only messages that become player messages reach the inbox, which Poll empties.
  if (read.message.kind != MessageKind::Other) self->inbox_.push_back(read.message);
  return read.result;
}

void WindowsInstance::Poll(MessageQueue& queue, std::vector<std::string>*) {
  MSG msg;
  // Pumps every message of this thread, not only the player window's.
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // WM_QUIT becomes a quit and ends the pump; messages still waiting are left for the next Poll.
    if (msg.message == WM_QUIT) {
      inbox_.push_back(Message{MessageKind::Destroy});
      break;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  while (!inbox_.empty()) {
    queue.push_back(std::move(inbox_.front()));
    inbox_.pop_front();
  }
}

// Reports a shell restart once and clears the flag, so the icon is added again only once per
// restart.
bool WindowsInstance::TakeTaskbarCreated() {
  const bool seen = taskbarCreatedSeen_;
  taskbarCreatedSeen_ = false;
  return seen;
}

}  // namespace zek
