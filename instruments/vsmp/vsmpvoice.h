// One voice of the vsmp instrument: the stored sample pitched against the root note, with its
// loop, the drawn envelope and the crush and smooth output options. Steps, chords, glide,
// drift and vibrato are the chip-style core's, under vsmp's rules.
//
// Threads: NoteOn, Release, SlideTo and Render run inside the mix (audio thread, or the main
// thread during calibration); construction with the instrument on the main thread.
#pragma once

#include <cstdint>

#include "instruments/common/chipstylecore.h"
#include "instruments/common/chipstyletone.h"
#include "instruments/common/heldoutput.h"
#include "instruments/common/outputstage.h"
#include "instruments/instrument.h"
#include "instruments/vsmp/vsmpparams.h"

namespace zek {

// The instrument's sample as the voices read it: owned by the instrument, fixed after load.
struct VsmpSample {
  const float* data = nullptr;
  std::int32_t frames = 0;  // 0: no sample
};

struct VsmpRules {
  // Only a mono note that follows a held one glides: after a release the voice is fresh.
  static constexpr bool kGlideAfterRelease = false;
  // A step that opens the gate lets the sample play on from where it is.
  static constexpr bool kPhaseRestartsWithGate = false;
  static constexpr bool kFailedSlideEndsGlide = false;
  static constexpr PeriodRange kPeriodRange = PeriodRange::kMotionThenSafety;
  // Drift and vibrato keep the periods here once the pitch delay has passed.
  static constexpr float kPeriodMin = 0.01f;
  static constexpr float kPeriodMax = 100.0f;
  // Always, so that a frame reads at most 256 sample frames and nothing divides by 0: beyond
  // what any note, step or chord reaches except eight octaves above the root.
  static constexpr float kSafePeriodMin = 1.0f / 256.0f;
  static constexpr float kSafePeriodMax = 4096.0f;
};

// Frames a voice works out at a time: a stretch of its render.
constexpr int kVsmpStretchFrames = 128;

class VsmpVoice;

// The last stretch of a voice's render under crush or smoothing, held back for the next voice's
// (so nothing of the voice takes its crusher or smoother meanwhile). A voice that adds to the
// output any other way first settles what is held, so every frame's sum keeps its order.
using VsmpHeldOutput = HeldOutput<VsmpVoice, kVsmpStretchFrames>;

class VsmpVoice final : public Voice, public ChipStyleTone, public ChipStyleCore<VsmpRules> {
 public:
  VsmpVoice(VsmpParams* block, const VsmpSample* sample);

  int Render(AudioBlock& buffers, int frames) override;
  void NoteOn(int newNote, float newVelocity) override;
  void Release() override;
  void SlideTo(int newNote, int frames) override;

  // ChipStyleTone: position is the playback position as a fraction of the sample, the sample
  // advances 1 / pitchPeriod frames per output frame, and a rest closes the gate at the sample's
  // next zero crossing.
  float velocity = 0.0f;
  float lastValue = 0.0f;     // sample value of the previous frame
  DeltaCrusher crusher;
  Smoother smoother;
  Tail tail;                  // frames since the release envelope finished
  bool ending = false;        // the release envelope has finished

  // Stretches are held in `held` (null: never) from now on. Main thread, at the voice's
  // construction.
  void HoldOutputIn(VsmpHeldOutput* held) { held_ = held; }

 private:
  VsmpParams& block_;
  const VsmpSample& sample_;
  VsmpHeldOutput* held_ = nullptr;
};

}  // namespace zek
