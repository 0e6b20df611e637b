// The gapan multi-tap echo.
#include "effects/gapan/gapanecho.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

#include "base/blockkernels.h"
#include "base/floatmath.h"
#include "effects/gapan/echolivetaps.h"
#include "effects/gapan/gapanstages.h"

namespace zek {

void GapanEcho::Allocate() {
  if (Allocated()) return;
  // Rings come with their pages mapped but their values unspecified (a reused ring holds what
  // its last echo left): the chunk maps zero each chunk of the ring before it is first written
  // or read, so a load does not write 512 KB per echo. Only the mirrored heads are zeroed here.
  delayLeft = TakeEchoRing();
  delayRight = TakeEchoRing();
  std::fill_n(delayLeft.get() + kEchoRingFrames, kPassFrames, 0.0f);
  std::fill_n(delayRight.get() + kEchoRingFrames, kPassFrames, 0.0f);
  writeIndex = 0;
  chunksLeft_.Reset();
  chunksRight_.Reset();
}

std::int32_t EchoLongestDelayFrames(float echoTime) {
  const float time = KnobWithin(echoTime, 0.0f, 1.0f, 0.0f);
  return kEchoMinDelayFrames + static_cast<std::int32_t>(std::lrint(static_cast<float>(kEchoDelaySpanFrames) * time));
}

void GapanEcho::BuildTaps(const float* echoTable, float echoTime, float echoDensity) {
  // The table is a pure function of these bits, and rebuilding it costs 256 exponentials.
  if (builtTapsValid_ && std::memcmp(builtTable_, echoTable, sizeof builtTable_) == 0 &&
      std::memcmp(&builtTime_, &echoTime, sizeof echoTime) == 0 &&
      std::memcmp(&builtDensity_, &echoDensity, sizeof echoDensity) == 0) {
    return;
  }
  std::memcpy(builtTable_, echoTable, sizeof builtTable_);
  builtTime_ = echoTime;
  builtDensity_ = echoDensity;
  builtTapsValid_ = true;
  const float time = KnobWithin(echoTime, 0.0f, 1.0f, 0.0f);
  const float density = KnobWithin(echoDensity, 0.0f, 1.0f, 0.0f);
  tapCount = static_cast<std::int32_t>(std::lrint(240.0f * density + 16.0f));
  const float weightScale = 200.0f / static_cast<float>(tapCount + 64);
  longestDelayFrames = kEchoMinDelayFrames;
  for (std::int32_t j = 0; j < tapCount; ++j) {
    const float place = KnobWithin(echoTable[j], 0.0f, 1.0f, 0.0f);
    const float level = KnobWithin(echoTable[kEchoMaxTaps - 1 - j], 0.0f, 1.0f, 0.0f);
    const std::int32_t delay =
        kEchoMinDelayFrames + static_cast<std::int32_t>(std::lrint(static_cast<float>(kEchoDelaySpanFrames) * time * place));
    tapDelayFrames[j] = delay;
    tapChunkOffset_[j] = (-delay) >> EchoChunkMap::kChunkShift;
    longestDelayFrames = std::max(longestDelayFrames, delay);
    // Later taps are weaker (e^0 down to e^-3), each with its own level 0.3..0.7.
    tapWeight[j] = (0.4f * level + 0.3f) * FloatExp(-3.0f * place) * weightScale;
  }
}

void GapanEcho::WriteRing(float* ring, const float* input, float before, float level, std::int32_t first,
                          std::int32_t frames) {
  // The ring holds each frame averaged with the one before, scaled by the echo level; the pass
  // goes in as one run up to the ring's end and one from its start.
  const BlockKernelSet& kernels = BlockKernels();
  const std::int32_t toEnd = std::min(frames, kEchoRingFrames - first);
  kernels.scaledPairAverages(input, before, level, toEnd, ring + first);
  if (toEnd < frames) kernels.scaledPairAverages(input + toEnd, input[toEnd - 1], level, frames - toEnd, ring);
  // The mirrored head repeats the ring's first frames as they are written.
  if (first < kPassFrames) {
    std::copy(ring + first, ring + std::min(first + toEnd, kPassFrames), ring + kEchoRingFrames + first);
  }
  if (toEnd < frames) std::copy_n(ring, std::min(frames - toEnd, kPassFrames), ring + kEchoRingFrames);
}

void GapanEcho::AddTaps(float* ring, EchoChunkMap& chunks, std::int32_t firstRead, std::int32_t frames,
                        float* sums) {
  if (chunks.AllSilent()) return;
  if (chunks.AllLive()) {
    // Every tap: the groups of four, then the fewer than four single taps after them.
    const BlockKernelSet& kernels = BlockKernels();
    const std::int32_t grouped = tapCount / 4 * 4;
    kernels.ringRuns(ring, firstRead, kEchoRingMask, tapDelayFrames, tapCount, tapRun_);
    kernels.addTapGroups(tapRun_, tapWeight, grouped / 4, frames, sums);
    kernels.addTaps(tapRun_ + grouped, tapWeight + grouped, tapCount - grouped, frames, sums);
    return;
  }
  // The sums start at +0 and the weights are finite and positive, so a tap reading +-0 adds +-0,
  // and x + (+-0) is x for every x but -0, which a sum starting at +0 never becomes. The same
  // holds within a group of four, whose products are added one after the other: leaving out its
  // silent taps changes at most the sign of a zero group, and the sum it goes into is never -0.
  // So each group keeps only its taps that read sound, in their order, and a group with none is
  // left out; the groups go into the sum in their order, so no addition is regrouped.
  // Every read run starts inside the ring and runs on into its mirrored head, so it is contiguous.
  // Runs are checked by the three chunks a full pass's run can reach, one bit test each. Only
  // untouched chunks need zeroing, and they are gone once the ring has been written round.
  const bool touch = chunks.AnyUntouched();
  std::int32_t kept = 0;
  std::int32_t groups = 0;
  const auto keep = [&](std::int32_t j) {
    const std::int32_t start = (firstRead - tapDelayFrames[j]) & kEchoRingMask;
    if (touch) chunks.Touch(ring, start, frames);
    tapRun_[kept] = ring + start;
    tapWeightKept_[kept] = tapWeight[j];
    ++kept;
  };
  // A pass from a chunk's edge (every full pass of the engine's blocks) looks all its taps up in
  // one kernel; any other checks them one by one.
  std::uint8_t live[kEchoMaxTaps / 8];
  if ((firstRead & (EchoChunkMap::kChunkFrames - 1)) == 0) {
    std::uint32_t runBits[32];
    chunks.CopyLongRunBits(runBits);
    EchoLiveTaps().liveTaps(tapChunkOffset_, tapCount, firstRead >> EchoChunkMap::kChunkShift, runBits, live);
  } else {
    std::fill(std::begin(live), std::end(live), std::uint8_t{0});
    for (std::int32_t j = 0; j < tapCount; ++j) {
      const auto bit = chunks.LongRunMayBeLive((firstRead - tapDelayFrames[j]) & kEchoRingMask);
      live[j >> 3] = static_cast<std::uint8_t>(live[j >> 3] | bit << (j & 7));
    }
  }
  static constexpr std::uint8_t kTapsIn[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
  std::int32_t j = 0;
  for (; j + 4 <= tapCount; j += 4) {
    const unsigned taps = live[j >> 3] >> (j & 4) & 0xFu;
    if (taps == 0) continue;
    for (unsigned left = taps; left != 0; left &= left - 1) keep(j + std::countr_zero(left));
    groupSizes_[groups++] = kTapsIn[taps];
  }
  // The single taps after the last group: each a group of one.
  for (; j < tapCount; ++j) {
    if ((live[j >> 3] >> (j & 7) & 1u) == 0) continue;
    keep(j);
    groupSizes_[groups++] = 1;
  }
  BlockKernels().addSizedTapGroups(tapRun_, tapWeightKept_, groupSizes_, groups, frames, sums);
}

void GapanEcho::Process(float* left, float* right, std::int32_t frames, bool mono, float level) {
  if (!Allocated()) return;
  float* ringLeft = delayLeft.get();
  float* ringRight = delayRight.get();
  // A pass may not write where one of its taps still has to read: with the longest delay d a
  // pass of up to 65536 - d frames is safe (at least 5 frames, since d <= 65531).
  const std::int32_t passFrames = std::min(kPassFrames, kEchoRingFrames - longestDelayFrames);
  for (std::int32_t done = 0; done < frames; done += passFrames) {
    const std::int32_t n = std::min(passFrames, frames - done);
    float* passLeft = left + done;
    float* passRight = right + done;
    const std::int32_t first = writeIndex;
    chunksLeft_.Touch(ringLeft, first, n);
    chunksRight_.Touch(ringRight, first, n);
    WriteRing(ringLeft, passLeft, prevInLeft, level, first, n);
    WriteRing(ringRight, passRight, prevInRight, level, first, n);
    prevInLeft = passLeft[n - 1];
    prevInRight = passRight[n - 1];
    chunksLeft_.NoteWrites(ringLeft, first, n);
    chunksRight_.NoteWrites(ringRight, first, n);
    std::fill_n(sumLeft_, n, 0.0f);
    AddTaps(ringLeft, chunksLeft_, first, n, sumLeft_);
    if (!mono) {
      std::fill_n(sumRight_, n, 0.0f);
      AddTaps(ringRight, chunksRight_, first, n, sumRight_);
    }
    float offsetLeft = echoOffsetLeft;
    float offsetRight = echoOffsetRight;
    // Each follower is a chain of dependent operations; both channels in one loop let the two
    // chains overlap.
    if (mono) {
      for (std::int32_t i = 0; i < n; ++i) {
        const float sl = sumLeft_[i];
        offsetLeft = offsetLeft + (sl - offsetLeft) * 0.001f;
        passLeft[i] = passLeft[i] + sl - offsetLeft;
        offsetRight = offsetRight + (0.0f - offsetRight) * 0.001f;
      }
    } else {
      for (std::int32_t i = 0; i < n; ++i) {
        const float sl = sumLeft_[i];
        const float sr = sumRight_[i];
        offsetLeft = offsetLeft + (sl - offsetLeft) * 0.001f;
        offsetRight = offsetRight + (sr - offsetRight) * 0.001f;
        passLeft[i] = passLeft[i] + sl - offsetLeft;
        passRight[i] = passRight[i] + sr - offsetRight;
      }
    }
    echoOffsetLeft = offsetLeft;
    echoOffsetRight = offsetRight;
    writeIndex = (first + n) & kEchoRingMask;
  }
  if (mono) std::copy_n(left, frames, right);
}

}  // namespace zek
