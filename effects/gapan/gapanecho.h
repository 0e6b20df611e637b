// The gapan echo: a feed-forward multi-tap delay over two 65536-frame input rings, its taps
// placed and weighted by the stored echo table.
//
// Threads: Allocate on the main thread while nothing renders; BuildTaps and Process inside the
// mix. Process never allocates; it does nothing until Allocate has run.
#pragma once

#include <cstdint>
#include <memory>

#include "effects/gapan/echochunkmap.h"
#include "effects/gapan/echoringstore.h"

namespace zek {

constexpr std::int32_t kEchoRingFrames = 65536;  // a power of two: read positions are masked
constexpr std::int32_t kEchoRingMask = kEchoRingFrames - 1;
constexpr std::int32_t kEchoMaxTaps = 256;
constexpr std::int32_t kEchoMinDelayFrames = 100;
constexpr std::int32_t kEchoDelaySpanFrames = 65431;  // echoTime 1 gives taps up to 65531 frames

static_assert(EchoChunkMap::kRingFrames == kEchoRingFrames);

class GapanEcho {
 private:
  // Frames handled per pass: the block's ring writes come first, then each tap adds its run of
  // contiguous ring values over the pass, which is the same as frame-by-frame as long as no
  // write of the pass lands on a position a tap of the pass still has to read.
  static constexpr std::int32_t kPassFrames = 128;
  static_assert(kPassFrames <= EchoChunkMap::kMaxRunFrames);
  static_assert(kEchoRingFrames + kPassFrames == kEchoRingStoreFrames);

 public:
  // What Allocate takes: both rings with their mirrored heads (525312 bytes).
  static constexpr std::int64_t kAllocationBytes =
      2 * static_cast<std::int64_t>(kEchoRingFrames + kPassFrames) * static_cast<std::int64_t>(sizeof(float));

  // Takes both rings once (from the store of rings kept for reuse, or fresh; zeroed as they are
  // first used); later calls keep them.
  void Allocate();
  bool Allocated() const { return delayLeft != nullptr; }

  // Tap table of one block. echoTime, echoDensity and every table value are taken within 0..1
  // (NaN as 0), so every delay lies in 100..65531 frames and the count in 16..256. Inputs whose
  // bits equal those of the last build keep the table as it is.
  void BuildTaps(const float* echoTable, float echoTime, float echoDensity);

  // Writes the input into the rings and adds the tap sums, in place. `level` is the echo knob
  // (above 0). A mono block is echoed from left only, then left is copied into right.
  void Process(float* left, float* right, std::int32_t frames, bool mono, float level);

  // The tap table, written only by BuildTaps.
  std::int32_t tapCount = 0;
  std::int32_t tapDelayFrames[kEchoMaxTaps] = {};
  float tapWeight[kEchoMaxTaps] = {};
  std::int32_t longestDelayFrames = kEchoMinDelayFrames;

  // Echo input rings of 65536 frames, allocated once; each is followed by a copy of its first
  // 128 frames so that a run of reads crossing the end stays contiguous. Written only by Process,
  // which keeps their silent-chunk maps.
  EchoRing delayLeft;
  EchoRing delayRight;
  std::int32_t writeIndex = 0;          // next write position, 0..65535
  float prevInLeft = 0.0f;              // echo input of the previous frame
  float prevInRight = 0.0f;
  float echoOffsetLeft = 0.0f;          // slow followers of the tap sums (DC removal)
  float echoOffsetRight = 0.0f;

 private:
  void WriteRing(float* ring, const float* input, float before, float level, std::int32_t first, std::int32_t frames);
  void AddTaps(float* ring, EchoChunkMap& chunks, std::int32_t firstRead, std::int32_t frames, float* sums);
  // The runs the kernels read for the taps of a pass that read something other than silence, in
  // table order, with their weights and how many of them make up each group that is summed as one.
  // Each points into the ring at the position the tap reads at the pass's first frame.
  const float* tapRun_[kEchoMaxTaps] = {};
  float tapWeightKept_[kEchoMaxTaps] = {};
  std::uint8_t groupSizes_[kEchoMaxTaps] = {};  // of the kept taps: 1..4 runs a group
  // Per tap, floor(-delay / 64): the chunk a tap's run starts in is the pass's first chunk plus
  // this, when the pass starts on a chunk's edge.
  std::int32_t tapChunkOffset_[kEchoMaxTaps] = {};
  EchoChunkMap chunksLeft_;
  EchoChunkMap chunksRight_;
  // The inputs of the last BuildTaps; builtTapsValid_ is false until the first.
  bool builtTapsValid_ = false;
  float builtTable_[kEchoMaxTaps] = {};
  float builtTime_ = 0.0f;
  float builtDensity_ = 0.0f;
  float sumLeft_[kPassFrames] = {};
  float sumRight_[kPassFrames] = {};
};

// Longest tap delay for an echoTime (within 0..1, NaN as 0): 100 + round(65431 x echoTime).
std::int32_t EchoLongestDelayFrames(float echoTime);

}  // namespace zek
