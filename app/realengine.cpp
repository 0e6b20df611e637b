// Forwards the player's calls to the engine, holding the mix lock where the sequencer changes.
#include "app/realengine.h"

#include "audio/audiostream.h"
#include "audio/calibration.h"
#include "audio/mixlock.h"
#include "audio/offline.h"
#include "base/notetable.h"
#include "song/sequencer.h"
#include "song/songmodel.h"
#include "songfile/loader.h"

namespace zek {

bool RealEngine::StartWithoutDevice(std::string* error) {
  outputDeviceIndex = 1 << 30;
  initaudio();
  outputDeviceIndex = -1;
  if (audioStream == nullptr) {
    if (error != nullptr) *error = "the audio engine could not start";
    return false;
  }
  if (audioStream->allocatedFrames < kStreamFrames) allocateworkbuffers(*audioStream, kStreamFrames);
  return true;
}

bool RealEngine::Load(const std::string& path, std::string* error) {
  StopSong();
  return LoadSong(path.c_str(), error);
}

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
