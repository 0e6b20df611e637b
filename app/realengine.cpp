// Forwards the player's calls to the engine, holding the mix lock where the sequencer changes.
#include "app/realengine.h"

#include "engine/audiostream.h"
#include "engine/calibration.h"
#include "engine/mixlock.h"
#include "engine/sequencer.h"
#include "engine/songload.h"
#include "base/notetable.h"
#include "song/songmodel.h"

namespace zek {

bool RealEngine::StartEngine(std::string* error) {
  initaudio();
  if (audioStream == nullptr) {
    if (error != nullptr) *error = "the audio engine could not start";
    return false;
  }
  return true;
}

bool RealEngine::Load(const std::string& path, std::string* error) { return loadsong(path.c_str(), error); }

void RealEngine::GoToStart() { gotostart(); }

float RealEngine::AdjustVolume() { return adjustvolume(); }

void RealEngine::SetVolume(float gain) { sysvolume = gain; }

void RealEngine::PlaySong() { playsong(0); }

void RealEngine::FadeOut(std::uint32_t ms) { fadeout(ms); }

void RealEngine::StopSong() {
  if (theSong == nullptr) return;
  MixGuard guard;
  Stop(*theSong);
}

bool RealEngine::SongPlaying() { return songplaying(); }

std::uint32_t RealEngine::PlaySeconds() { return playseconds(); }

std::int32_t RealEngine::LoopCount() { return LoadShared(loopCount); }

SongPosition RealEngine::Position() {
  if (theSong == nullptr) return {};
  Song& song = *theSong;
  // The tempo (and so the frames per tick) may follow a knob recording inside the mix.
  return SongPosition{LoadShared(song.songTime), LoadShared(song.songEnd), song.playStart,
                      LoadShared(framesPer1600Ticks), song.loop};
}

}  // namespace zek
