// Several front ends serving one player (the terminal and the desktop bus): each delivers its
// messages into the same queue and shows the same icon, status and reports.
//
// Main thread only.
#pragma once

#include <vector>

#include "app/frontend.h"

namespace zek {

class FanoutFrontend final : public Frontend {
 public:
  // Polled and told in this order; none may be null, and all outlive this.
  explicit FanoutFrontend(std::vector<Frontend*> frontends) : frontends_(std::move(frontends)) {}

  void Poll(MessageQueue& queue) override;
  // Asked of each; a hand-over's sender belongs to one of them, and the others do not know it.
  bool SenderWaiting(const Message& message) override;
  void Acknowledge(const Message& message) override;
  // True when every front end showed it.
  bool NotifyIcon(IconOp op, const std::string& tooltip) override;
  // The first command chosen on a menu that one of them shows itself.
  int TrackMenu() override;
  void ShowStatus(const PlayerStatus& status) override;
  void Report(const std::string& line) override;
  void ReportFailure(const std::string& line) override;

 private:
  std::vector<Frontend*> frontends_;
};

}  // namespace zek
