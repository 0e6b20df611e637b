// The gapan effect: stage order, tail bookkeeping and knob table.
#include "effects/gapan/gapan.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "base/loadmemory.h"

namespace zek {
namespace {

constexpr std::int32_t kLowPassRingOutFrames = 1000;

}  // namespace

Gapan::Gapan() {
  SetTypeName("gapan");
  // Multiples of 0.0001 in 0..1. Every song file stores its own table, so these only matter for
  // an effect whose block was refused; a private generator keeps the program's sequence intact.
  std::minstd_rand generator(0x6761u);
  std::uniform_int_distribution<int> steps(0, 10000);
  for (float& value : params.echoTable) value = static_cast<float>(steps(generator)) * 0.0001f;
  filterTarget = params.filter;
  panTarget = params.pan;
  silenceLeft_ = std::make_unique<float[]>(kGapanSilenceCapacity);
  silenceRight_ = std::make_unique<float[]>(kGapanSilenceCapacity);
}

bool Gapan::PrepareForAutomation() {
  if (echo_.Allocated()) return true;
  if (!TakeLoadMemory(GapanEcho::kAllocationBytes)) return false;
  echo_.Allocate();
  return true;
}

ParamBlockView Gapan::Params() {
  return {reinterpret_cast<std::byte*>(&params), blockBytes, kGapanFloatFields};
}

int Gapan::Process(AudioBlock& block) {
  const bool realInput = block.frames > 0;

  // filter and pan are pulled toward their loaded values; automation writes them before every
  // block, so what sounds is 0.9 x the automated value + 0.1 x the loaded one. A NaN written by
  // automation would stay forever, so it gives way to the target.
  float filter = 0.9f * params.filter + 0.1f * filterTarget;
  if (filter < 0.001f || filter != filter) filter = 0.0f;
  params.filter = filter;
  float pan = 0.9f * params.pan + 0.1f * panTarget;
  if (std::fabs(pan - 0.5f) < 0.01f || pan != pan) pan = 0.5f;
  params.pan = pan;

  if (realInput && silenceFrames == 0) silenceFrames = std::min(block.frames, kGapanSilenceCapacity);

  // The echo sounds only with its rings, which are allocated at load or for automation.
  const float echoLevel = echo_.Allocated() ? KnobWithin(params.echo, 0.0f, 16.0f, 0.0f) : 0.0f;
  const bool echoOn = echoLevel > 0.0f;
  if (echoOn || quietFrames < kLowPassRingOutFrames) {
    if (!realInput && silenceFrames > 0) {
      if (tailFrames > 0 || quietFrames < kLowPassRingOutFrames) {
        std::fill_n(silenceLeft_.get(), silenceFrames, 0.0f);
        std::fill_n(silenceRight_.get(), silenceFrames, 0.0f);
        block.left = silenceLeft_.get();
        block.right = silenceRight_.get();
        block.frames = silenceFrames;
        tailFrames -= silenceFrames;
      }
    } else {
      // The longest delay a tap can have; with the echo off no echo tail is owed, and only the
      // low-pass ring-out keeps the block going.
      tailFrames = echoOn ? block.frames + EchoLongestDelayFrames(params.echoTime) : 0;
    }
  }

  const std::int32_t frames = block.frames;
  if (frames <= 0) {
    highPass[0] = highPass[1] = HighPassState{};
    lowPass[0] = lowPass[1] = LowPassState{};
    return 0;
  }
  float* channels[2] = {block.left, block.right};
  std::int32_t steps = 0;

  const float highpass = KnobWithin(params.highpass, 0.0f, 1.0f, 0.0f);
  const float k = 0.5f * (highpass * highpass);
  if (highpass <= 0.0f) {
    highPass[0] = highPass[1] = HighPassState{};
  } else if (filter <= 0.0f) {
    HighPassPair(channels[0], channels[1], frames, k, highPass[0], highPass[1]);
  }
  if (highpass > 0.0f) steps += 2 * frames;

  if (filter <= 0.0f) {
    lowPass[0] = lowPass[1] = LowPassState{};
    quietFrames = kLowPassRingOutFrames;
  } else {
    const LowPassCoefficients coefficients =
        MakeLowPass(std::min(filter, 1.0f), KnobWithin(params.resonance, 0.0f, 1.2f, 0.0f));
    if (highpass > 0.0f) {
      HighLowPassPair(channels[0], channels[1], frames, k, coefficients, highPass, lowPass);
    } else {
      LowPassPair(channels[0], channels[1], frames, coefficients, lowPass[0], lowPass[1]);
    }
    steps += 2 * frames;
    quietFrames = realInput ? 0 : std::min(quietFrames + frames, kLowPassRingOutFrames);
  }

  if (params.driveOn != 0) {
    const float drive = 4.0f * KnobWithin(params.drive, -16.0f, 16.0f, 0.25f);
    const float driveGain = drive * drive * drive;
    const DriveShape shape = ToDriveShape(params.driveMode);
    Drive(block.left, frames, driveGain, shape);
    if (block.mono) {
      std::copy_n(block.left, frames, block.right);
    } else {
      Drive(block.right, frames, driveGain, shape);
    }
    steps += 2 * frames;
  }

  if (echoOn) {
    echo_.BuildTaps(params.echoTable, params.echoTime, params.echoDensity);
    echo_.Process(block.left, block.right, frames, block.mono, echoLevel);
    steps += echo_.tapCount * frames * (block.mono ? 1 : 2);
  }

  const PanGains gains =
      MakePanGains(KnobWithin(params.gain, -16.0f, 16.0f, 0.5f), KnobWithin(pan, 0.0f, 1.0f, 0.5f));
  ScaleSamples(block.left, frames, gains.left);
  ScaleSamples(block.right, frames, gains.right);
  steps += 2 * frames;
  return steps;
}

}  // namespace zek
