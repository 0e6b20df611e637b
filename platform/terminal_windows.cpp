// The console on Windows: keys are read from the console's own input without line buffering
// (conio), the width comes from the screen buffer, and the status line is drawn with the
// virtual-terminal sequences that the console is switched to.
#include "platform/terminal.h"

#include <conio.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>

namespace zek {
namespace {

std::atomic<bool> keyMode{false};
std::atomic<bool> statusShown{false};

HANDLE ConsoleOf(int fd) {
  if (fd == 0) return ::GetStdHandle(STD_INPUT_HANDLE);
  return ::GetStdHandle(fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

}  // namespace

// A console program owns its console while it runs; there are no background process groups.
bool InForeground(int fd) {
  if (::_isatty(fd) == 0) return false;
  DWORD mode = 0;
  const HANDLE console = ConsoleOf(fd);
  if (!::GetConsoleMode(console, &mode)) return false;
  // "\r" and "\033[K" draw the status line.
  if (fd != 0 && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
    ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
  return true;
}

bool EnterKeyMode() {
  if (keyMode.load()) return true;
  if (!InForeground(0)) return false;
  keyMode.store(true);
  return true;
}

void LeaveKeyMode() { keyMode.store(false); }

bool InKeyMode() { return keyMode.load(); }

int ReadKey() {
  if (!keyMode.load() || ::_kbhit() == 0) return -1;
  return ::_getch() & 0xFF;
}

int TerminalColumns(int fd) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(ConsoleOf(fd), &info)) return 80;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? columns : 80;
}

void SetStatusLineShown(bool shown) { statusShown.store(shown); }

void RestoreTerminalNow() {
  const int savedErrno = errno;
  if (statusShown.exchange(false)) {
    static const char clear[] = "\r\033[K";
    ::_write(2, clear, sizeof clear - 1);
  }
  keyMode.store(false);
  errno = savedErrno;
}

}  // namespace zek
