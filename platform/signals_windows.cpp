// The console's Ctrl-C, Ctrl-Break and close events on Windows, as the quit signals are on
// Linux: the first asks the player to quit (and a song load under way to give up); a second
// ends the process at once, removing the unfinished render first. The handler runs on a thread
// of its own that Windows starts for the event.
#include "platform/signals.h"

#include <windows.h>

#include <atomic>
#include <cstring>

#include "base/cancel.h"
#include "base/widepath.h"
#include "platform/terminal.h"

namespace zek {
namespace {

constexpr UINT kForcedQuitStatus = 0xC000013A;  // what Windows reports for a Ctrl-C ending

std::atomic<int> quitEvents{0};
std::atomic<bool> quitPending{false};
// Read by the handler: the path is complete before the flag says so.
std::wstring removePath;
std::atomic<bool> removeSet{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  if (quitEvents.fetch_add(1) == 0 && event != CTRL_CLOSE_EVENT) {
    quitPending.store(true);
    RequestCancel();
    return TRUE;
  }
  if (removeSet.load()) ::DeleteFileW(removePath.c_str());
  RestoreTerminalNow();
  ::ExitProcess(kForcedQuitStatus);
}

}  // namespace

void InstallSignalHandlers() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

// Windows has no file-size-limit signal: a write past a limit fails with an error code.
void IgnoreFileSizeLimitSignal() {}

void RemoveOnForcedQuit(const std::string& path) {
  removeSet.store(false);
  std::wstring wide;
  if (path.empty() || !WidePath(path.c_str(), &wide)) return;
  removePath = wide;
  removeSet.store(true);
}

// A crash leaves the console's modes as they were: the key mode changes none of them.
void InstallCrashHandlers() {}

bool TakeQuitSignal() {
  if (!quitPending.exchange(false)) return false;
  ClearCancelRequest();
  return true;
}

// No job control on Windows: a console program is never stopped and continued.
bool TakeContinued() { return false; }

}  // namespace zek
