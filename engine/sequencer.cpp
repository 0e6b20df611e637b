// The sequencer: tempo, song clock, spart scan, catch-up after a play-from, and the pass logic
// that hands out each part's due events.
#include "engine/sequencer.h"

#include <algorithm>
#include <climits>

#include "base/debuglog.h"
#include "instruments/instrument.h"
#include "base/notetable.h"
#include "engine/gearevents.h"
#include "engine/knobautomation.h"
#include "song/activeparts.h"
#include "song/songmodel.h"

namespace zek {

namespace {

constexpr int kFirstSilentRow = 58;  // sparts on rows 58.. never play

std::int32_t Saturate(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

std::int32_t SpartCount(const Song& song) { return std::clamp(song.numSparts, 0, kMaxSparts); }

std::int32_t EventCount(const Part& part) {
  return std::clamp(part.eventCount, 0, static_cast<std::int32_t>(part.events.size()));
}

// Rows below 1 count as muted; rows 1..60 follow rowMute.
bool RowMuted(const Song& song, std::int32_t row) {
  if (row < 1 || row > kRows) return true;
  return song.rowMute[row - 1] != 0;
}

// Due when the song clock is at least 20 ticks past the spart's start.
bool SpartDue(const Song& song, const Spart& spart) {
  return static_cast<std::int64_t>(spart.start) <= static_cast<std::int64_t>(song.songTime) - kSpartLatenessTicks;
}

void StartPart(Part& part, const Spart& spart, std::int32_t clockTicks) {
  part.repeatsLeft = Saturate(static_cast<std::int64_t>(spart.repeatCount) - 1);
  part.pass = 0;
  part.cursor = 0;
  part.active = true;
  part.clock = clockTicks;
}

// Jumps over the passes (all but the last) that are wholly due at part time t, as handing out
// their events one by one would, so that catching up deep inside a long repetition of a short
// pattern costs no more than one pass. A pass other than the last hands out events 0..last,
// where `last` ends at the first event timed beyond the period; it is complete once the latest
// of those events is due.
void SkipCompletedPasses(Part& part, std::int64_t t) {
  const std::int32_t count = EventCount(part);
  if (count <= 0 || part.repeatsLeft <= 0 || part.period <= 0 || part.cursor != 0 || part.pass != 0) return;
  std::int32_t last = 0;
  std::int64_t latest = part.events[0].time;
  while (last + 1 < count && part.events[static_cast<std::size_t>(last) + 1].time <= part.period) {
    ++last;
    latest = std::max<std::int64_t>(latest, part.events[static_cast<std::size_t>(last)].time);
  }
  if (t < latest) return;
  const std::int64_t complete = std::min<std::int64_t>(part.repeatsLeft, (t - latest) / part.period + 1);
  part.pass = static_cast<std::int32_t>(complete);
  part.repeatsLeft -= static_cast<std::int32_t>(complete);
}

// The tick scan: starts the due sparts from nextSpart on, stopping at the first that is not due.
void StartDueSparts(Song& song) {
  const std::int32_t count = SpartCount(song);
  for (std::int32_t i = std::max(song.nextSpart, 0); i < count; ++i) {
    Spart& spart = song.parts[i];
    if (spart.row >= kFirstSilentRow) continue;
    if (spart.part == nullptr) debuglog("ERROR: parts[%i].part==NULL", i);
    if (spart.started || !SpartDue(song, spart)) break;
    StoreShared(song.nextSpart, i + 1);
    if (spart.part == nullptr || RowMuted(song, spart.row)) continue;
    spart.started = true;
    StartPart(*spart.part, spart, Saturate(static_cast<std::int64_t>(spart.start) - song.songTime));
    playpart(song, spart.part);
  }
}

}  // namespace

Instrument* PartInstrument(const Part& part) {
  if (part.gearstack != nullptr) return part.gearstack->instrument;
  if (part.gearstackIndex >= 0 && part.gearstackIndex < kGearstackSlots) {
    return gearstacks[part.gearstackIndex].instrument;
  }
  return nullptr;
}

std::int32_t BlockTicks() {
  return framesPer1600Ticks > 0 ? kTicksTimesFramesPerBlock / framesPer1600Ticks : 0;
}

void PlayFrom(Song& song, std::int32_t t) {
  debuglog("song: ---- playing from %i", t);
  StoreShared(song.songTime, t);
  StoreShared(song.nextSpart, 0);
  for (Spart& spart : song.parts) spart.started = false;
  StoreShared(song.playing, true);
  song.caughtUp = false;
  PrepareKnobrecs(song);
}

void Stop(Song& song) {
  debuglog("song: ---- stop");
  const std::int32_t count = SpartCount(song);
  for (std::int32_t i = 0; i < count; ++i) {
    Part* part = song.parts[i].part;
    if (part == nullptr) continue;
    part->cursor = 0;
    part->active = false;
    if (Instrument* instrument = PartInstrument(*part)) SendReleaseAll(*instrument);
  }
  StoreShared(song.playing, false);
  song.recording = false;
  const std::int32_t knobrecs = std::clamp(song.numKnobrecs, 0, kMaxKnobrecs);
  for (std::int32_t i = 0; i < knobrecs; ++i) {
    if (song.knobrecs[i].armed) SpliceKnobrec(song, i);
  }
  for (Knobrec& knobrec : song.knobrecs) {
    knobrec.armed = false;
    knobrec.stretchOpen = false;
  }
}

void Tick(Song& song, std::int32_t step) {
  const std::int64_t reached = static_cast<std::int64_t>(song.songTime) + step;
  if (song.playing && reached >= song.songEnd) {
    const bool wasRecording = song.recording;
    Stop(song);
    if (song.loop && !wasRecording && song.loopStart < song.songEnd) {
      debuglog("song: looped - error=%i, deltatime=%i", Saturate(reached - song.songEnd), step);
      PlayFrom(song, song.loopStart);  // the overshoot is dropped
      StoreShared(loopCount, loopCount + 1);
    }
  }
  if (!song.caughtUp) CatchUp(song);
  if (!song.playing) return;
  StartDueSparts(song);
  StoreShared(song.songTime, Saturate(static_cast<std::int64_t>(song.songTime) + step));
  PlayKnobrecs(song);
}

void CatchUp(Song& song) {
  const std::int32_t count = SpartCount(song);
  for (std::int32_t i = std::max(song.nextSpart, 0); i < count; ++i) {
    Spart& spart = song.parts[i];
    if (spart.row >= kFirstSilentRow) continue;
    if (spart.part == nullptr) debuglog("ERROR: parts[%i].part==NULL", i);
    if (spart.started || !SpartDue(song, spart)) continue;
    StoreShared(song.nextSpart, i + 1);
    spart.started = true;
    if (spart.part == nullptr) continue;
    Part& part = *spart.part;
    const std::int64_t end = static_cast<std::int64_t>(spart.start) +
                             static_cast<std::int64_t>(part.period) * spart.repeatCount + PartLength(part);
    if (end <= static_cast<std::int64_t>(song.songTime) - kSpartLatenessTicks) continue;  // already over
    if (RowMuted(song, spart.row)) continue;
    const std::int32_t clockTicks = Saturate(static_cast<std::int64_t>(song.songTime) - spart.start);
    StartPart(part, spart, clockTicks);
    // Everything before the part's current position passes without sound.
    const std::int32_t before = clockTicks - 1;  // clockTicks >= 20 here
    SkipCompletedPasses(part, before);
    while (NextDueEvent(part, before) != nullptr) {
    }
    playpart(song, &part);
  }
  song.caughtUp = true;
}

PartEvent* NextDueEvent(Part& part, std::int32_t t) {
  const std::int32_t count = EventCount(part);
  if (!part.active || part.cursor >= count || count <= 0) return nullptr;
  if (part.cursor < 0) part.cursor = 0;
  PartEvent& event = part.events[static_cast<std::size_t>(part.cursor)];
  const std::int64_t due = static_cast<std::int64_t>(part.pass) * part.period + event.time;
  if (t < due) return nullptr;
  ++part.cursor;
  if (part.repeatsLeft > 0 && part.period > 0) {
    if (part.cursor < count && part.events[static_cast<std::size_t>(part.cursor)].time <= part.period) return &event;
    --part.repeatsLeft;  // the pass is over
    ++part.pass;
    part.cursor = 0;
    return &event;
  }
  if (part.cursor >= count) part.active = false;
  return &event;
}

}  // namespace zek
