// Loudness calibration with silent test notes, the song start, fades, and the song-end queries.
#include "engine/calibration.h"

#include <algorithm>
#include <limits>

#include "engine/audiostream.h"
#include "engine/denormals.h"
#include "engine/mixer.h"
#include "engine/mixlock.h"
#include "instruments/instrument.h"
#include "base/clock.h"
#include "engine/knobautomation.h"
#include "base/random.h"
#include "engine/sequencer.h"
#include "song/songmodel.h"

namespace zek {
namespace {

constexpr float kSecondsPerBlock = 0.0029069767f;  // 1/344: 128-frame blocks taken as 344 a second
constexpr float kMaxSysvolume = 1.3f;
constexpr int kNotesPerGroup = 3;
constexpr int kMixesPerMeasurement = 3;
constexpr int kFirstTestNote = 49;
constexpr int kTestNoteChoices = 3;
constexpr std::uint32_t kSettleMs = 150;
constexpr std::int32_t kSilenceEndsSongMs = 1000;
constexpr int kLastSpartsChecked = 10;

std::uint32_t playStartMs = 0;  // clock time of the last playsong

void MixSilently(AudioStream* stream) {
  if (stream == nullptr) return;
  for (int i = 0; i < kMixesPerMeasurement; ++i) mixbuffer(*stream, nullptr, stream->buffersize);
}

void SilenceSlots(int lastSlot) {
  for (int slot = 0; slot <= lastSlot && slot < kGearstackSlots; ++slot) {
    if (Instrument* instrument = gearstacks[slot].instrument) instrument->Silence();
  }
}

// Everything a playing song writes is allocated here, before it starts: the instruments'
// buffer pairs and the knobrec and splice space. The audio thread then never allocates.
void PrepareForPlay(Song& song, AudioStream* stream) {
  ReserveKnobSpace(song);
  if (stream == nullptr) return;
  const std::int32_t count = stream->listedGearstacks();
  for (std::int32_t g = 0; g < count; ++g) {
    Gearstack* gearstack = stream->gearstackList[g];
    if (gearstack != nullptr && gearstack->instrument != nullptr) gearstack->instrument->PrepareBuffers(kBlockFrames);
  }
}

}  // namespace

void gotostart() {
  if (theSong == nullptr) return;
  MixGuard guard;
  Song& song = *theSong;
  if (song.numSparts > 0 && song.parts[0].start > song.songEnd / 5) song.playStart = song.parts[0].start;
}

float adjustvolume() {
  MixGuard guard;  // held throughout: the callback writes silence, and nothing else mixes
  ScopedFlushToZero flushToZero;
  calibrating.store(true);
  sysvolume.store(1.0f);
  calibrationlevel = kMaxSysvolume;
  AudioStream* stream = audioStream;
  int notes = 0;
  for (int slot = 0; slot < kGearstackSlots;) {
    Instrument* instrument = gearstacks[slot].instrument;
    if (instrument == nullptr) {
      ++slot;
      continue;
    }
    instrument->NoteOn(kFirstTestNote + rand() % kTestNoteChoices, 1.0f, -1, -1, -1);
    if (++notes < kNotesPerGroup) {
      ++slot;
      continue;
    }
    MixSilently(stream);
    SilenceSlots(slot);
    notes = 0;  // this slot starts the next group: groups overlap by one instrument
  }
  MixSilently(stream);
  SilenceSlots(kGearstackSlots - 1);
  clock().SleepMs(kSettleMs);
  calibrating.store(false);
  sysvolume.store(calibrationlevel);
  return calibrationlevel;
}

void playsong(std::uint32_t fadeInMs) {
  MixGuard guard;
  AudioStream* stream = audioStream;
  if (stream != nullptr && fadeInMs != 0) {
    LevelBlock& level = stream->level;
    level.currentLevel.store(0.0f);
    level.fadeStep.store(level.targetLevel.load() * kSecondsPerBlock / (static_cast<float>(fadeInMs) * 0.001f));
  }
  if (Song* song = theSong) {
    if (song->playing) {
      Stop(*song);
    } else {
      PrepareForPlay(*song, stream);
      PlayFrom(*song, song->playStart);
    }
  }
  StoreShared(loopCount, 0);
  playStartMs = clock().NowMs();
  silencems.store(0);
}

void fadeout(std::uint32_t ms) {
  AudioStream* stream = audioStream;
  if (stream == nullptr) return;
  LevelBlock& level = stream->level;
  const float seconds = static_cast<float>(ms) * 0.001f;
  // A fade of 0 ms cuts the sound at the next block.
  const float step = seconds > 0.0f ? -(level.targetLevel.load() * kSecondsPerBlock) / seconds
                                    : -std::numeric_limits<float>::infinity();
  level.fadeStep.store(step);
}

bool songplaying() {
  Song* song = theSong;
  if (song == nullptr || !LoadShared(song->playing)) return false;
  if (silencems.load() <= kSilenceEndsSongMs) return true;
  // Sparts and parts change only on this thread (song load); the sequencer's position is read
  // with atomic loads.
  const std::int32_t count = std::clamp(song->numSparts, 0, kMaxSparts);
  const std::int32_t next = LoadShared(song->nextSpart);
  if (next < count - 1) return true;
  if (next >= count) return false;
  const std::int64_t songTime = LoadShared(song->songTime);
  for (std::int32_t i = std::max(count - kLastSpartsChecked, 0); i < count; ++i) {
    const Spart& spart = song->parts[i];
    if (spart.part == nullptr) continue;
    if (songTime < static_cast<std::int64_t>(spart.start) + PartLength(*spart.part)) return true;
  }
  return false;
}

std::uint32_t playseconds() { return (clock().NowMs() - playStartMs) / 1000u; }

}  // namespace zek
