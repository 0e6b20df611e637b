// Terminal key mode and its restore, with the saved settings kept where a signal handler can
// reach them.
#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace zek {
namespace {

struct termios savedSettings;
std::atomic<bool> keyMode{false};
std::atomic<bool> statusShown{false};

}  // namespace

bool InForeground(int fd) { return isatty(fd) == 1 && tcgetpgrp(fd) == getpgrp(); }

bool EnterKeyMode() {
  if (keyMode.load()) return true;
  if (!InForeground(STDIN_FILENO)) return false;
  struct termios settings;
  if (tcgetattr(STDIN_FILENO, &settings) != 0) return false;
  savedSettings = settings;
  settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));  // ISIG stays: Ctrl-C works
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  keyMode.store(true);  // before the change, so that a signal in between still restores
  if (tcsetattr(STDIN_FILENO, TCSANOW, &settings) != 0) {
    keyMode.store(false);
    return false;
  }
  return true;
}

void LeaveKeyMode() {
  if (!keyMode.exchange(false)) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
}

bool InKeyMode() { return keyMode.load(); }

int ReadKey() {
  if (!keyMode.load()) return -1;
  unsigned char key = 0;
  const ssize_t got = read(STDIN_FILENO, &key, 1);
  return got == 1 ? key : -1;
}

int TerminalColumns(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void SetStatusLineShown(bool shown) { statusShown.store(shown); }

void RestoreTerminalNow() {
  const int savedErrno = errno;
  if (statusShown.exchange(false)) {
    static const char clear[] = "\r\033[K";
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, clear, sizeof clear - 1);
  }
  if (keyMode.exchange(false)) tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
  errno = savedErrno;
}

}  // namespace zek
