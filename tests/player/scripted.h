// Test doubles for the player: a virtual clock, an engine whose songs follow a script in
// virtual time, and a front end that delivers scheduled messages and records what it shows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/engine.h"
#include "app/frontend.h"
#include "base/cancel.h"
#include "base/clock.h"

namespace zek::test {

class VirtualClock final : public Clock {
 public:
  std::uint32_t NowMs() override { return now; }
  void SleepMs(std::uint32_t ms) override { now += ms; }
  std::uint32_t now = 1000;
};

// How a scripted song behaves, in ms of play since PlaySong.
struct ScriptedSong {
  std::int64_t stopsAfterMs = -1;  // the sequencer stops by itself; -1: never
  std::int64_t loopEveryMs = -1;   // loopCount grows by one each period; -1: no loops
  bool loadFails = false;
  bool quitDuringLoad = false;  // a quit signal arrives while it loads, and the load gives up
};

struct EngineCall {
  std::string what;
  std::uint32_t atMs = 0;
};

class ScriptedEngine final : public Engine {
 public:
  explicit ScriptedEngine(Clock& clock) : clock_(clock) {}

  bool Start(std::string* error) override {
    Record("Start");
    if (!startWorks && error != nullptr) *error = "no device here";
    return startWorks;
  }
  bool Load(const std::string& path, std::string* error) override {
    Record("Load " + path);
    playing_ = false;
    current_ = songs[path];
    if (current_.quitDuringLoad) {
      RequestCancel();
      if (error != nullptr) *error = "byte 0: interrupted";
      return false;
    }
    if (current_.loadFails && error != nullptr) *error = "scripted failure";
    return !current_.loadFails;
  }
  void GoToStart() override { Record("GoToStart"); }
  float AdjustVolume() override {
    Record("AdjustVolume");
    clock_.SleepMs(150);  // as the real calibration waits
    return 0.75f;
  }
  void SetVolume(float gain) override { Record("SetVolume " + std::to_string(gain)); }
  void PlaySong() override {
    Record("PlaySong");
    playing_ = true;
    startMs_ = clock_.NowMs();
  }
  void FadeOut(std::uint32_t ms) override { Record("FadeOut " + std::to_string(ms)); }
  void StopSong() override {
    Record("StopSong");
    playing_ = false;
  }
  bool SongPlaying() override {
    return playing_ && (current_.stopsAfterMs < 0 || PlayedMs() < current_.stopsAfterMs);
  }
  std::uint32_t PlaySeconds() override { return static_cast<std::uint32_t>(PlayedMs() / 1000); }
  std::int32_t LoopCount() override {
    if (!playing_ || current_.loopEveryMs <= 0) return 0;
    return static_cast<std::int32_t>(PlayedMs() / current_.loopEveryMs);
  }
  SongPosition Position() override { return SongPosition{static_cast<std::int32_t>(PlayedMs()), 100000}; }
  void SetPaused(bool paused) override {
    Record(paused ? "Pause" : "Resume");
    paused_ = paused;
  }
  bool Paused() const override { return paused_; }
  void ArmCut(double seconds) override {
    Record("ArmCut");
    cutAtMs_ = PlayedMs() + static_cast<std::int64_t>(seconds * 1000.0);
  }
  bool CutReached() override { return cutAtMs_ >= 0 && PlayedMs() >= cutAtMs_; }
  void Shutdown() override { Record("Shutdown"); }

  // The first call whose text starts with `prefix`, or null.
  const EngineCall* Find(const std::string& prefix, std::size_t from = 0) const {
    for (std::size_t i = from; i < calls.size(); ++i) {
      if (calls[i].what.rfind(prefix, 0) == 0) return &calls[i];
    }
    return nullptr;
  }
  int Count(const std::string& prefix) const {
    int count = 0;
    for (const EngineCall& call : calls) count += call.what.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
  }

  std::map<std::string, ScriptedSong> songs;
  std::vector<EngineCall> calls;
  bool startWorks = true;

 private:
  std::int64_t PlayedMs() const { return playing_ ? static_cast<std::int64_t>(clock_.NowMs() - startMs_) : 0; }
  void Record(const std::string& what) { calls.push_back(EngineCall{what, clock_.NowMs()}); }

  Clock& clock_;
  ScriptedSong current_;
  bool playing_ = false;
  bool paused_ = false;
  std::uint32_t startMs_ = 0;
  std::int64_t cutAtMs_ = -1;
};

class ScriptedFrontend final : public Frontend {
 public:
  explicit ScriptedFrontend(Clock& clock) : clock_(clock) {}

  // Delivers `message` at the first Poll at or after `atMs`.
  void At(std::uint32_t atMs, Message message) { scheduled.emplace_back(atMs, std::move(message)); }

  void Poll(MessageQueue& queue) override {
    for (auto it = scheduled.begin(); it != scheduled.end();) {
      if (it->first <= clock_.NowMs()) {
        queue.push_back(it->second);
        it = scheduled.erase(it);
      } else {
        ++it;
      }
    }
  }
  bool SenderWaiting(const Message& message) override {
    return std::find(goneSenders.begin(), goneSenders.end(), message.sender) == goneSenders.end();
  }
  void Acknowledge(const Message& message) override { acknowledged.push_back(message.sender); }
  bool NotifyIcon(IconOp op, const std::string& tooltip) override {
    icon.emplace_back(op, tooltip);
    return iconWorks;
  }
  int TrackMenu() override { return menuChoice; }
  void ShowStatus(const PlayerStatus& status) override { lastStatus = status; }
  void Report(const std::string& line) override { reports.push_back(line); }

  std::vector<std::pair<std::uint32_t, Message>> scheduled;
  std::vector<std::pair<IconOp, std::string>> icon;
  std::vector<int> goneSenders;  // hand-overs from these senders find them gone
  std::vector<int> acknowledged;
  std::vector<std::string> reports;
  PlayerStatus lastStatus;
  bool iconWorks = true;
  int menuChoice = 0;

 private:
  Clock& clock_;
};

}  // namespace zek::test
