// The player's start-up order, the main loop's pass and the switch between songs.
#include "app/player.h"

#include "base/debuglog.h"
#include "app/tray.h"
#include "base/cancel.h"
#include "base/clock.h"

namespace zek {

Player::Player(Engine& engine, Frontend& frontend, PlayerOptions options)
    : engine_(engine), frontend_(frontend), options_(options) {}

const std::string& Player::CurrentPath() const {
  return state_.playlist.entries[static_cast<std::size_t>(state_.playlist.playlistpos)];
}

void Player::Start(const std::string& commandLine) {
  settrayicon(frontend_, state_, TrayMode::Add, nullptr);
  for (const std::string& line : AppendFiles(state_.playlist, commandLine)) frontend_.Report(line);
  state_.running = true;
  if (state_.playlist.count() == 0) {
    state_.running = false;
  } else {
    std::string error;
    engineTried_ = true;
    if (!engine_.Start(&error)) {
      frontend_.ReportFailure(error);
      outcome_ = PlayerOutcome::NoOutput;
      state_.running = false;
    } else {
      engineStarted_ = true;
      StartSong(true);
    }
  }
  debuglog("Main loop go!");
}

bool Player::StartSong(bool first) {
  const Playlist& list = state_.playlist;
  const std::string& path = CurrentPath();
  debuglog("Loading song %i/%i \"%s\"", list.playlistpos + 1, list.count(), path.c_str());
  std::string error;
  if (!engine_.Load(path, &error)) {
    if (CancelRequested()) {
      // A quit arrived during the load, which gave up for it: the player ends as for the quit.
      debuglog("Load interrupted by a quit");
      state_.running = false;
      return false;
    }
    debuglog("Failed to load song");
    frontend_.ReportFailure("cannot load \"" + path + "\": " + error);
    outcome_ = PlayerOutcome::LoadFailed;
    state_.running = false;
    return false;
  }
  if (first) debuglog("gotostart()");
  engine_.GoToStart();
  if (options_.volume > 0.0f) {
    engine_.SetVolume(options_.volume);
    debuglog("sysvolume=%.2f", static_cast<double>(options_.volume));
  } else {
    const std::uint32_t before = clock().NowMs();
    if (first) debuglog("adjustvolume()");
    const float volume = engine_.AdjustVolume();
    if (first) debuglog("adjustvolume took %i msec", static_cast<int>(clock().NowMs() - before));
    debuglog("sysvolume=%.2f", static_cast<double>(volume));
  }
  if (first) debuglog("playsong()");
  engine_.PlaySong();
  if (options_.seconds > 0.0) engine_.ArmCut(options_.seconds);
  settrayicon(frontend_, state_, TrayMode::Modify, path.c_str());
  return true;
}

void Player::Dispatch(const Message& message) {
  if (message.kind == MessageKind::TogglePause || message.kind == MessageKind::Pause ||
      message.kind == MessageKind::Play) {
    if (!engineStarted_) return;
    const bool paused = engine_.Paused();
    const bool wanted = message.kind == MessageKind::TogglePause ? !paused : message.kind == MessageKind::Pause;
    if (wanted != paused) engine_.SetPaused(wanted);
    return;
  }
  if (message.kind == MessageKind::CopyData && !frontend_.SenderWaiting(message)) {
    // Its user may try again; appending now would put the files on the list twice.
    debuglog("WM_COPYDATA dropped: its sender stopped waiting");
    frontend_.Report("dropped a hand-over whose sender had stopped waiting");
    return;
  }
  WindowProc(frontend_, state_, queue_, message);
  if (message.kind == MessageKind::CopyData) frontend_.Acknowledge(message);
}

void Player::Pass() {
  // 1. Every pending message; the quit message ends the handling and, after this pass, the loop.
  frontend_.Poll(queue_);
  while (!queue_.empty()) {
    const Message message = std::move(queue_.front());
    queue_.pop_front();
    if (message.kind == MessageKind::Quit) {
      state_.running = false;
      break;
    }
    Dispatch(message);
  }

  // 2. The sleep; then what the audio thread logged meanwhile reaches the file, in order.
  clock().SleepMs(kPassMs);
  drainlog();

  // 3. Song-end test: stopped or silent at its end, looped after long play, or looped five times.
  const std::int32_t loops = engine_.LoopCount();
  bool cut = false;
  if (engineStarted_) {
    if (!fading_) {
      const bool ended = !engine_.SongPlaying() ||
                         (engine_.PlaySeconds() > kLongPlaySeconds && loops > loopsSeen_) || loops > kMaxLoops;
      if (ended) {
        debuglog("Next song");
        fading_ = true;
        fadeStartMs_ = clock().NowMs();
        engine_.FadeOut(kFadeMs);
        if (!engine_.SongPlaying()) {
          debuglog("Skip fade");
          fadeStartMs_ -= kSwitchAfterMs;
        }
      }
    }
    // A song cut after its allotted seconds switches at once, whether fading or not.
    if (options_.seconds > 0.0 && engine_.CutReached()) {
      if (!fading_) debuglog("Next song");
      debuglog("Skip fade");
      cut = true;
    }
  }

  // 4.
  loopsSeen_ = loops;

  // 5. Next (dropped on the last song), a cut, or the end of the fade.
  bool switchNow = false;
  if (state_.nextrequest && !state_.playlist.atLast()) {
    switchNow = true;
  } else {
    state_.nextrequest = false;
    // Compared as a signed difference so that the wrap of the 32-bit clock cannot switch early.
    const auto sinceSwitchDue =
        static_cast<std::int32_t>(clock().NowMs() - (fadeStartMs_ + kSwitchAfterMs));
    switchNow = cut || (fading_ && sinceSwitchDue > 0);
  }
  // After a quit the loop ends with this pass: loading another song would only delay the exit.
  if (switchNow && state_.running) Switch();

  PlayerStatus status;
  if (engineStarted_ && state_.running) {
    status.playing = true;
    status.playSeconds = engine_.PlaySeconds();
    status.loopCount = engine_.LoopCount();
    const SongPosition position = engine_.Position();
    status.songTime = position.songTime;
    status.songEnd = position.songEnd;
    status.playStart = position.playStart;
    status.framesPer1600Ticks = position.framesPer1600Ticks;
    status.loops = position.loops;
    status.paused = engine_.Paused();
    status.path = CurrentPath();
  }
  status.playlistpos = state_.playlist.playlistpos;
  status.playlistcount = state_.playlist.count();
  frontend_.ShowStatus(status);
}

void Player::Switch() {
  state_.nextrequest = false;
  engine_.StopSong();
  ++state_.playlist.playlistpos;
  fading_ = false;
  if (state_.playlist.playlistpos >= state_.playlist.count()) {
    state_.running = false;
    return;
  }
  StartSong(false);
}

void Player::Shutdown() {
  debuglog("Exiting");
  removetrayicon(frontend_);
  if (engineTried_) engine_.Shutdown();
  engineTried_ = false;
  engineStarted_ = false;
}

PlayerOutcome Player::Run(const std::string& commandLine) {
  Start(commandLine);
  while (state_.running) Pass();
  Shutdown();
  return outcome_;
}

int ExitStatus(PlayerOutcome outcome) {
  switch (outcome) {
    case PlayerOutcome::Finished:
      return 0;
    case PlayerOutcome::LoadFailed:
      return 1;
    case PlayerOutcome::NoOutput:
      return 3;
  }
  return 0;
}

}  // namespace zek
