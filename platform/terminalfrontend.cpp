// The terminal front end: keys to messages, the status line, hand-overs.
#include "platform/terminalfrontend.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "app/terminalcolumns.h"
#include "app/terminaltext.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace zek {
namespace {

constexpr std::uint64_t kRedrawMs = 250;  // at most four redraws a second
constexpr int kBarCells = 20;

// Readings of the monotonic clock, so a change of the wall clock can neither hold back nor hasten
// a redraw; only differences between two readings are used.
std::uint64_t SteadyMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace

// The tooltip, then for a playing song the time, the loop count and a 20-cell bar: playSeconds
// 125, loopCount 2 and songTime 300 of songEnd 1200 give "  02:05  loop 2
// [#####---------------]", as 300/1200 is 0.25 and 0.25 × 20 is 5 cells.
std::string FormatStatus(FrontendMode mode, const std::string& tooltip, const PlayerStatus& status) {
  std::string line = mode == FrontendMode::Render ? "rendering " + tooltip : tooltip;
  if (!status.playing) return line;
  char text[96];
  std::snprintf(text, sizeof text, "  %02u:%02u  loop %d  [", status.playSeconds / 60, status.playSeconds % 60,
                status.loopCount);
  line += text;
  int filled = 0;
  // With no known end or no time yet the bar stays empty; a time at or past the end fills all
  // cells rather than running over the bar.
  if (status.songEnd > 0 && status.songTime > 0) {
    const double share = static_cast<double>(status.songTime) / status.songEnd;
    filled = share >= 1.0 ? kBarCells : static_cast<int>(share * kBarCells);
  }
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(kBarCells - filled), '-');
  line += ']';
  if (status.paused) line += "  paused";
  return line;
}

TerminalFrontend::TerminalFrontend(FrontendMode mode, bool quiet, HandOverSource* instance)
    : mode_(mode), quiet_(quiet), instance_(instance) {}

TerminalFrontend::~TerminalFrontend() {
  Clear();
  LeaveKeyMode();
}

void TerminalFrontend::Poll(MessageQueue& queue) {
  if (TakeContinued()) shown_.clear();  // the terminal may have been used meanwhile: redraw
  // The quit flag is taken each pass; a signal and the stop check in the same pass still push one
  // Destroy.
  bool quit = TakeQuitSignal();
  // Once it has answered true the check is never asked again, so the stop gives exactly one
  // Destroy.
  if (stopCheck_ && !stopDelivered_ && stopCheck_()) {
    stopDelivered_ = true;
    quit = true;
  }
  if (quit) queue.push_back(Message{MessageKind::Destroy});
  if (mode_ == FrontendMode::Play) PollKeys(queue);
  if (instance_ != nullptr) {
    std::vector<std::string> notes;
    instance_->Poll(queue, &notes);
    for (const std::string& note : notes) Report(note);
  }
}

void TerminalFrontend::PollKeys(MessageQueue& queue) {
  // Keys are read only while this process owns the terminal; in the background a read would
  // stop it.
  if (!InForeground(STDIN_FILENO)) return;
  // Key mode is entered on the first foreground poll; the crash handlers go in only once, after
  // key mode has saved the settings that RestoreTerminalNow puts back.
  if (!InKeyMode()) {
    if (!EnterKeyMode()) return;
    if (!crashHandlers_) InstallCrashHandlers();
    crashHandlers_ = true;
  }
  // Drains every key waiting now; ReadKey answers -1 when none is left, which ends the loop.
  for (int key = ReadKey(); key >= 0; key = ReadKey()) {
    switch (key) {
      case 'n':
      case 'N':
      case '\n':
      case '\r':  // the icon's left click
        queue.push_back(Message{MessageKind::TrayCallback, kTrayIconId, kLeftButtonUp});
        break;
      case 'q':
      case 'Q':  // the menu's "Quit"
        queue.push_back(Message{MessageKind::Destroy});
        break;
      case ' ':
        queue.push_back(Message{MessageKind::TogglePause});
        break;
      default:
        break;
    }
  }
}

bool TerminalFrontend::SenderWaiting(const Message& message) {
  return instance_ != nullptr && instance_->SenderWaiting(message.sender);
}

void TerminalFrontend::Acknowledge(const Message& message) {
  if (instance_ != nullptr) instance_->Acknowledge(message.sender);
}

// Add and Modify only keep the tooltip for the next ShowStatus; Delete wipes the shown line.
bool TerminalFrontend::NotifyIcon(IconOp op, const std::string& tooltip) {
  if (op == IconOp::Delete) {
    Clear();
  } else {
    tooltip_ = tooltip;
  }
  return true;
}

void TerminalFrontend::ShowStatus(const PlayerStatus& status) {
  if (quiet_ || !InForeground(STDERR_FILENO)) return;
  // Cut to one column less than the terminal's width.
  const std::string line = CutToColumns(TerminalText(FormatStatus(mode_, tooltip_, status)), TerminalColumns(STDERR_FILENO) - 1);
  // An unchanged line neither redraws nor restarts the 250 ms window.
  if (line == shown_) return;
  const std::uint64_t now = SteadyMs();
  // A change within 250 ms of the last draw is skipped, not queued: drawn at 1000 ms, a change at
  // 1100 ms waits for a ShowStatus at 1250 ms or later. With nothing shown it draws at once.
  if (!shown_.empty() && now - shownAtMs_ < kRedrawMs) return;  // a later pass draws it
  shownAtMs_ = now;
  Draw(line);
}

// "\r" goes to the line's start and "\033[K" erases what a longer earlier line left to the right.
void TerminalFrontend::Draw(const std::string& line) {
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
  std::fflush(stderr);
  shown_ = line;
  SetStatusLineShown(true);
}

// Erases only in the foreground, but forgets the line in any case, so the next ShowStatus draws it
// anew.
void TerminalFrontend::Clear() {
  if (shown_.empty()) return;
  if (InForeground(STDERR_FILENO)) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
  shown_.clear();
  SetStatusLineShown(false);
}

// Cleared first so the message does not land inside the status line.
void TerminalFrontend::Report(const std::string& line) {
  Clear();
  std::fprintf(stderr, "zekplay: %s\n", TerminalText(line).c_str());
  std::fflush(stderr);
}

}  // namespace zek
