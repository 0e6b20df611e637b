// The gapan effect: high-pass, resonant low-pass, drive, multi-tap echo, gain and pan, in that
// order, processing a gearstack's block in place, with a tail after the instrument falls silent.
//
// Threads: construction, Params, AllocateEchoRings, PrepareForAutomation and destruction on the
// main thread while nothing renders (song load) or from a writer. Process inside the mix
// (audio thread, or main thread while calibrating); it never allocates.
#pragma once

#include <cstdint>
#include <memory>

#include "effects/gapan/gapanecho.h"
#include "effects/gapan/gapanparams.h"
#include "effects/gapan/gapanstages.h"
#include "instruments/instrument.h"

namespace zek {

// Frames of the silence buffers lent to empty blocks during a tail. The mixer's blocks are
// 128 frames; a first block longer than this lends tail blocks of this length.
constexpr std::int32_t kGapanSilenceCapacity = 1024;

class Gapan final : public Effect {
 public:
  Gapan();

  // Processes block.left and block.right in place (drive and echo work on left and copy it to
  // right when block.mono). An empty block gets the effect's zeroed silence buffers while a tail
  // is owed. Returns 0 when the block stays empty, else the per-frame stage steps performed.
  int Process(AudioBlock& block) override;
  // The block as the loaded version stores it (1068 bytes before any load).
  ParamBlockView Params() override;

  // Allocates the echo rings now. The loader (or the engine) calls it when a knobrec is bound to
  // a knob of this effect, since automation may switch the echo on while playing; Process never
  // allocates, and with no rings the echo stage stays off whatever `echo` holds.
  bool PrepareForAutomation() override;
  // Allocates the echo rings, which the caller has taken from the load's memory budget (a
  // loaded block whose echo is on).
  void AllocateEchoRings() { echo_.Allocate(); }
  bool HasEchoRings() const { return echo_.Allocated(); }
  // The echo stage with the tap table of the last block (tests, benchmarks).
  const GapanEcho& echo() const { return echo_; }

  GapanParams params;
  std::int32_t blockBytes = kGapanBlockBytesV4;  // the size the block was loaded with
  float filterTarget = 0.0f;  // filter and pan are pulled toward these at every block
  float panTarget = 0.5f;

  HighPassState highPass[2];
  LowPassState lowPass[2];
  std::int32_t quietFrames = 0;  // frames of lent silence the low-pass has processed
  std::int32_t tailFrames = 0;   // frames of echo tail still owed
  std::int32_t silenceFrames = 0;  // frames of a lent silent block; 0 until the first real block

 private:
  GapanEcho echo_;
  std::unique_ptr<float[]> silenceLeft_;
  std::unique_ptr<float[]> silenceRight_;
};

}  // namespace zek
