// Opening, handling and closing the session bus connection.
#include "platform/desktop/busconnection.h"

#include <chrono>
#include <cstdint>

#include "platform/desktop/sdbus.h"

namespace zek {

BusConnection::~BusConnection() { Close(); }

// Any earlier connection is closed first, so Open may be called again; on failure bus_ stays null.
bool BusConnection::Open(std::string* error) {
  Close();
  sd_bus* bus = nullptr;
  const int r = sd_bus_open_user(&bus);
  if (r < 0) {
    if (error != nullptr) *error = BusErrorText(r);
    return false;
  }
  bus_ = bus;
  return true;
}

bool BusConnection::Process(std::string* error) {
  if (bus_ == nullptr) return false;
  // sd_bus_process returns 0 when nothing more is ready without waiting; the cap of
  // kBusProcessPerPass keeps a flood of messages from holding up the main loop.
  for (int handled = 0; handled < kBusProcessPerPass; ++handled) {
    const int r = sd_bus_process(bus_, nullptr);
    if (r == 0) break;
    if (r < 0) {
      if (error != nullptr) *error = BusErrorText(r);
      Close();
      return false;
    }
  }
  return true;
}

// Handles everything ready, then returns once nothing is queued for writing and busy is empty or
// answers false, or the deadline has passed, or any call fails; otherwise sd_bus_wait blocks for
// the time left.
void BusConnection::Settle(int ms, const std::function<bool()>& busy) {
  if (bus_ == nullptr) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const int r = sd_bus_process(bus_, nullptr);
    if (r < 0) return;
    if (r > 0) continue;
    std::uint64_t queued = 0;
    const bool writing = sd_bus_get_n_queued_write(bus_, &queued) >= 0 && queued > 0;
    if (!writing && !(busy && busy())) return;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return;
    const auto leftUs = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
    if (sd_bus_wait(bus_, static_cast<std::uint64_t>(leftUs)) < 0) return;
  }
}

// Once bus_ is null, bus() reports not open and Process and Settle return at once.
void BusConnection::Close() {
  if (bus_ == nullptr) return;
  sd_bus_close(bus_);
  sd_bus_unref(bus_);
  bus_ = nullptr;
}

}  // namespace zek
