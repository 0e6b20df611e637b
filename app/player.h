// The player: start-up, the main loop that switches songs at their end, and shut-down.
//
// Main thread only. The loop runs on zek::clock(), so tests and the offline render drive it
// on a virtual clock.
#pragma once

#include <cstdint>
#include <string>

#include "app/engine.h"
#include "app/frontend.h"
#include "app/message.h"
#include "app/playerstate.h"

namespace zek {

constexpr std::uint32_t kPassMs = 20;          // sleep of one pass of the main loop
constexpr std::uint32_t kFadeMs = 6000;        // fade-out at a song's end
constexpr std::uint32_t kSwitchAfterMs = 6100; // from the start of the fade to the next song
constexpr std::uint32_t kLongPlaySeconds = 90; // a loop after this much play ends the song
constexpr std::int32_t kMaxLoops = 4;          // the fifth loop ends the song

struct PlayerOptions {
  float volume = 0.0f;   // above 0: fixed master gain, no calibration
  double seconds = 0.0;  // above 0: each song is cut after this much play, without a fade
};

// How the run ended, for the exit status.
enum class PlayerOutcome { Finished, LoadFailed, NoOutput };

class Player {
 public:
  Player(Engine& engine, Frontend& frontend, PlayerOptions options = {});

  // Start-up after the single-instance check: icon, playlist, engine, first song.
  void Start(const std::string& commandLine);
  // One pass of the main loop (messages, 20 ms sleep, song-end test, switch, status).
  void Pass();
  // After the loop: "Exiting", the icon goes, the engine stops.
  void Shutdown();
  // Start, the loop while running, Shutdown.
  PlayerOutcome Run(const std::string& commandLine);

  PlayerState& state() { return state_; }
  PlayerOutcome outcome() const { return outcome_; }
  bool fading() const { return fading_; }

 private:
  void Dispatch(const Message& message);
  // Loads, calibrates and starts the current entry; false (running cleared) on failure.
  bool StartSong(bool first);
  void Switch();
  const std::string& CurrentPath() const;

  Engine& engine_;
  Frontend& frontend_;
  PlayerOptions options_;
  PlayerState state_;
  MessageQueue queue_;
  PlayerOutcome outcome_ = PlayerOutcome::Finished;
  bool engineTried_ = false;    // Start was called: Shutdown must follow
  bool engineStarted_ = false;  // and it succeeded
  bool fading_ = false;
  std::uint32_t fadeStartMs_ = 0;
  std::int32_t loopsSeen_ = 0;  // loopCount as the previous pass saw it
};

// The exit status of a run: 0 finished or quit, 1 a file failed to load, 3 no output.
int ExitStatus(PlayerOutcome outcome);

}  // namespace zek
