// The desktop front end: one bus connection shared by the icon, its menu, the media player
// interface and notifications.
#include "platform/desktop/desktopfrontend.h"

#include <fcntl.h>
#include <unistd.h>

#include "app/mediastate.h"
#include "app/utf8.h"
#include "base/debuglog.h"

namespace zek {

bool HasControllingTerminal() {
  // The open succeeds only when the process has a controlling terminal; O_NOCTTY keeps it from
  // acquiring one, and the descriptor is closed at once.
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return false;
  close(tty);
  return true;
}

// The parts keep references to connection_ and inbox_, which are declared before them and so
// already built; without a bus the media player interface is never started.
DesktopFrontend::DesktopFrontend(bool notifyFailures)
    : item_(connection_, inbox_), menu_(connection_, inbox_), mpris_(connection_, inbox_), notifier_(connection_),
      notifyFailures_(notifyFailures) {
  std::string error;
  if (!connection_.Open(&error)) {
    debuglog("No session bus (%s): no notification icon, media keys or desktop notifications", error.c_str());
    return;
  }
  mpris_.Start();
}

// Waits at most kSettleMs, until nothing is left to write and the notifier has no work; with no
// connection Settle returns at once.
DesktopFrontend::~DesktopFrontend() {
  connection_.Settle(kSettleMs, [this] { return notifier_.busy(); });
}

void DesktopFrontend::Poll(MessageQueue& queue) {
  if (connection_.bus() == nullptr) return;
  std::string error;
  // A lost connection is closed, so later polls stop at the first check and this line is logged
  // only once.
  if (!connection_.Process(&error)) {
    debuglog("Session bus connection lost (%s): no notification icon or media keys from now on", error.c_str());
  }
  // What the parts queued while the bus was handled moves to the caller's queue in arrival order.
  while (!inbox_.empty()) {
    queue.push_back(std::move(inbox_.front()));
    inbox_.pop_front();
  }
}

bool DesktopFrontend::NotifyIcon(IconOp op, const std::string& tooltip) {
  // Every branch returns true, so the caller never sees the icon fail.
  if (connection_.bus() == nullptr) return true;  // no desktop: the player plays on without an icon
  switch (op) {
    case IconOp::Add:
      item_.Show(ValidUtf8(tooltip), iconSource_.Load());
      menu_.Show();
      break;
    case IconOp::Modify:
      item_.Update(ValidUtf8(tooltip), iconSource_.Load());
      break;
    case IconOp::Delete:
      item_.Remove();
      menu_.Remove();
      break;
  }
  return true;
}

void DesktopFrontend::ShowStatus(const PlayerStatus& status) { mpris_.Publish(MediaStateFrom(status)); }

void DesktopFrontend::ReportFailure(const std::string& line) {
  if (notifyFailures_) notifier_.Notify(line);
}

}  // namespace zek
