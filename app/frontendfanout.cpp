// One player, several front ends.
#include "app/frontendfanout.h"

namespace zek {

void FanoutFrontend::Poll(MessageQueue& queue) {
  for (Frontend* frontend : frontends_) frontend->Poll(queue);
}

bool FanoutFrontend::SenderWaiting(const Message& message) {
  bool waiting = false;
  // The call sits left of ||, so every front end is asked even after one has said true; the result
  // is true if any is waiting.
  for (Frontend* frontend : frontends_) waiting = frontend->SenderWaiting(message) || waiting;
  return waiting;
}

void FanoutFrontend::Acknowledge(const Message& message) {
  for (Frontend* frontend : frontends_) frontend->Acknowledge(message);
}

bool FanoutFrontend::NotifyIcon(IconOp op, const std::string& tooltip) {
  bool shown = true;
  // The call sits left of &&, so each front end updates its icon even after an earlier one failed;
  // an empty list gives true.
  for (Frontend* frontend : frontends_) shown = frontend->NotifyIcon(op, tooltip) && shown;
  return shown;
}

int FanoutFrontend::TrackMenu() {
  for (Frontend* frontend : frontends_) {
    const int command = frontend->TrackMenu();
    // The first non-zero command ends the search, so later front ends do not show their menu on
    // that pass.
    if (command != 0) return command;
  }
  return 0;
}

void FanoutFrontend::ShowStatus(const PlayerStatus& status) {
  for (Frontend* frontend : frontends_) frontend->ShowStatus(status);
}

void FanoutFrontend::Report(const std::string& line) {
  for (Frontend* frontend : frontends_) frontend->Report(line);
}

void FanoutFrontend::ReportFailure(const std::string& line) {
  for (Frontend* frontend : frontends_) frontend->ReportFailure(line);
}

}  // namespace zek
