// Knob automation: playback of recorded knob values, the opening of recording stretches, and
// the splice that merges a stretch into the record.
#include "engine/knobautomation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/debuglog.h"
#include "engine/gearevents.h"
#include "song/songmodel.h"

namespace zek {
namespace {

constexpr std::uint32_t kNoValueBits = 0xBF800000u;  // -1.0f: the entry carries no value
constexpr float kNoValue = -1.0f;

bool IsNoValue(float value) { return std::bit_cast<std::uint32_t>(value) == kNoValueBits; }

std::int32_t KnobrecCount(const Song& song) { return std::clamp(song.numKnobrecs, 0, kMaxKnobrecs); }

// Entries that may be read: never more than the arrays hold.
std::int32_t ReadableEntries(const Knobrec& knobrec) {
  if (knobrec.times == nullptr || knobrec.values == nullptr) return 0;
  return std::clamp(knobrec.numEntries, 0, knobrec.capacity);
}

void WriteEntry(Knobrec& knobrec, std::int32_t k, std::int32_t time, float value) {
  EnsureKnobrecRoom(knobrec, k);
  knobrec.times[static_cast<std::size_t>(k)] = time;
  knobrec.values[static_cast<std::size_t>(k)] = value;
}

// Writes the value for the knobrec's current entry. A value that is not finite is treated like
// an entry without a value; if the base value is not finite either, the knob keeps its value.
void ApplyValue(Knobrec& knobrec, std::int32_t entries) {
  float value = knobrec.baseValue;
  if (knobrec.cursor < entries) {
    const float recorded = knobrec.values[static_cast<std::size_t>(knobrec.cursor)];
    if (!IsNoValue(recorded) && std::isfinite(recorded)) value = recorded;
  }
  if (std::isfinite(value)) SendKnob(knobrec.knob, value);
}

void Playback(Knobrec& knobrec, int i, std::int32_t songTime) {
  const std::int32_t entries = ReadableEntries(knobrec);
  if (knobrec.cursor < 0) knobrec.cursor = 0;
  while (knobrec.cursor < entries) {
    if (knobrec.times[static_cast<std::size_t>(knobrec.cursor)] > songTime) {
      if (knobrec.cursor > 0) --knobrec.cursor;
      break;
    }
    ++knobrec.cursor;
    if (knobrec.cursor == entries) debuglog("knobrec: knob %i end of record @ time=%i", i, songTime);
  }
  ApplyValue(knobrec, entries);
}

void Record(Knobrec& knobrec, int i, std::int32_t songTime) {
  const float value = *knobrec.knob;
  if (value == knobrec.values[static_cast<std::size_t>(knobrec.cursor)]) return;  // NaN differs
  ++knobrec.cursor;
  WriteEntry(knobrec, knobrec.cursor, songTime, value);
  debuglog("knobrec: knob %i=%.2f @ time=%i", i, static_cast<double>(value), songTime);
}

// The splice scratch arrays hold at least `entries`; grown in whole steps, contents not kept.
void EnsureScratch(Song& song, std::int32_t entries) {
  if (entries <= song.scratchCapacity && song.scratchTimes != nullptr && song.scratchValues != nullptr) return;
  std::int32_t capacity = std::max(song.scratchCapacity, 0);
  while (entries > capacity) capacity += kKnobScratchGrowEntries;
  song.scratchTimes.reset(new std::int32_t[static_cast<std::size_t>(capacity)]);
  song.scratchValues.reset(new float[static_cast<std::size_t>(capacity)]);
  song.scratchCapacity = capacity;
}

}  // namespace

void EnsureKnobrecRoom(Knobrec& knobrec, std::int32_t k) {
  if (k + 2 < knobrec.capacity && knobrec.times != nullptr && knobrec.values != nullptr) return;
  const std::int32_t old = (knobrec.times != nullptr && knobrec.values != nullptr) ? std::max(knobrec.capacity, 0) : 0;
  std::int32_t capacity = old;
  while (k + 2 >= capacity) capacity += kKnobrecGrowEntries;
  auto times = std::make_unique<std::int32_t[]>(static_cast<std::size_t>(capacity));
  auto values = std::make_unique<float[]>(static_cast<std::size_t>(capacity));
  if (old > 0) {
    std::copy_n(knobrec.times.get(), old, times.get());
    std::copy_n(knobrec.values.get(), old, values.get());
  }
  knobrec.times = std::move(times);
  knobrec.values = std::move(values);
  knobrec.capacity = capacity;
}

void PrepareKnobrecs(Song& song) {
  const std::int32_t count = KnobrecCount(song);
  for (std::int32_t i = 0; i < count; ++i) {
    Knobrec& knobrec = song.knobrecs[i];
    if (knobrec.knob == nullptr) continue;
    if (!knobrec.armed) {
      knobrec.cursor = 0;
      continue;
    }
    if (ReadableEntries(knobrec) != knobrec.numEntries) knobrec.numEntries = ReadableEntries(knobrec);
    if (knobrec.numEntries == 0) {
      WriteEntry(knobrec, 0, 0, kNoValue);
      knobrec.numEntries = 1;
    }
    knobrec.cursor = knobrec.numEntries;
    WriteEntry(knobrec, knobrec.cursor, song.songTime, *knobrec.knob);
    knobrec.stretchOpen = true;
  }
}

void PlayKnobrecs(Song& song) {
  if (!song.playing) return;
  const std::int32_t count = KnobrecCount(song);
  for (std::int32_t i = 0; i < count; ++i) {
    Knobrec& knobrec = song.knobrecs[i];
    if (knobrec.knob == nullptr) continue;
    if (knobrec.armed && song.recording && knobrec.stretchOpen) {
      Record(knobrec, i, song.songTime);
    } else {
      Playback(knobrec, i, song.songTime);
    }
  }
}

void SpliceKnobrec(Song& song, int i) {
  if (i < 0 || i >= KnobrecCount(song)) return;
  Knobrec& knobrec = song.knobrecs[i];
  // Only a stretch that PlayFrom opened is spliced; an armed knobrec that never played keeps
  // its record as it is.
  if (knobrec.knob == nullptr || !knobrec.stretchOpen) return;
  const std::int32_t numold = knobrec.numEntries;
  if (numold < 1 || knobrec.cursor < numold || ReadableEntries(knobrec) != numold) return;
  debuglog("song: splicing knobrec %i", i);
  std::int32_t* times = knobrec.times.get();
  float* values = knobrec.values.get();

  // The value of the old record in effect at the stop hands back to it.
  float closing = kNoValue;
  for (std::int32_t j = 0; j < numold; ++j) {
    if (times[j] > song.songTime) {
      closing = values[j == 0 ? 0 : j - 1];
      break;
    }
  }
  ++knobrec.cursor;
  WriteEntry(knobrec, knobrec.cursor, song.songTime, closing);
  times = knobrec.times.get();
  values = knobrec.values.get();

  const std::int32_t stretchStart = times[numold];
  const std::int32_t numnew = knobrec.cursor - numold + 1;
  std::int32_t splicepos = numold;
  std::int32_t numremoved = 0;
  for (std::int32_t j = 0; j < numold; ++j) {
    if (times[j] >= stretchStart) {
      if (numremoved == 0) splicepos = j;
      ++numremoved;
    }
    if (times[j] >= song.songTime) {
      if (numremoved > 0) --numremoved;
      break;
    }
  }
  const std::int32_t offset = numnew - numremoved;
  debuglog("song: numold=%i numnew=%i numremoved=%i offset=%i splicepos=%i -> expected postsplice numentries=%i",
           numold, numnew, numremoved, offset, splicepos, numold + offset);

  const std::int32_t tail = numold - splicepos - numremoved;  // old entries kept after the stretch
  if (offset > 0) {
    debuglog("song: gained some");
    EnsureScratch(song, numold + numnew);
    std::int32_t* newTimes = song.scratchTimes.get();
    float* newValues = song.scratchValues.get();
    std::copy_n(times, splicepos, newTimes);
    std::copy_n(values, splicepos, newValues);
    std::copy_n(times + numold, numnew, newTimes + splicepos);
    std::copy_n(values + numold, numnew, newValues + splicepos);
    std::copy_n(times + splicepos + numremoved, tail, newTimes + splicepos + numnew);
    std::copy_n(values + splicepos + numremoved, tail, newValues + splicepos + numnew);
    std::copy_n(newTimes, numold + offset, times);
    std::copy_n(newValues, numold + offset, values);
  } else {
    debuglog("song: lost some");
    // Every entry moves to a lower or equal index, so a front-to-back copy is safe.
    std::copy(times + numold, times + numold + numnew, times + splicepos);
    std::copy(values + numold, values + numold + numnew, values + splicepos);
    std::copy(times + splicepos + numremoved, times + numold, times + splicepos + numnew);
    std::copy(values + splicepos + numremoved, values + numold, values + splicepos + numnew);
  }
  knobrec.numEntries = numold + offset;
  knobrec.stretchOpen = false;
  debuglog("song: postsplice numentries=%i", knobrec.numEntries);
}

void ReserveKnobSpace(Song& song) {
  std::int32_t scratchNeeded = 0;
  const std::int32_t count = KnobrecCount(song);
  for (std::int32_t i = 0; i < count; ++i) {
    Knobrec& knobrec = song.knobrecs[i];
    if (knobrec.knob == nullptr || !knobrec.armed) continue;
    // PlayFrom writes at index n (after a first entry when the record is empty), the splice at
    // n + 1; the splice's scratch takes the old record plus the two-entry stretch.
    const std::int32_t entries = std::max(ReadableEntries(knobrec), 1);
    EnsureKnobrecRoom(knobrec, entries + 1);
    scratchNeeded = std::max(scratchNeeded, entries + 2);
  }
  EnsureScratch(song, scratchNeeded);
}

}  // namespace zek
