// The gapan multi-tap echo.
#include "effects/gapan/gapanecho.h"

#include <algorithm>
#include <cmath>

#include "effects/gapan/gapanstages.h"

namespace zek {

void GapanEcho::Allocate() {
  if (Allocated()) return;
  delayLeft = std::make_unique<float[]>(kEchoRingFrames);  // value-initialised: zeroed
  delayRight = std::make_unique<float[]>(kEchoRingFrames);
  writeIndex = 0;
}

std::int32_t EchoLongestDelayFrames(float echoTime) {
  const float time = KnobWithin(echoTime, 0.0f, 1.0f, 0.0f);
  return kEchoMinDelayFrames + static_cast<std::int32_t>(std::lrint(static_cast<float>(kEchoDelaySpanFrames) * time));
}

void GapanEcho::BuildTaps(const float* echoTable, float echoTime, float echoDensity) {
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
    longestDelayFrames = std::max(longestDelayFrames, delay);
    // Later taps are weaker (e^0 down to e^-3), each with its own level 0.3..0.7.
    tapWeight[j] = (0.4f * level + 0.3f) * std::exp(-3.0f * place) * weightScale;
  }
}

void GapanEcho::AddTaps(const float* ring, std::int32_t firstRead, std::int32_t frames, float* sums) const {
  for (std::int32_t j = 0; j < tapCount; ++j) {
    const float weight = tapWeight[j];
    const std::int32_t start = (firstRead - tapDelayFrames[j]) & kEchoRingMask;
    const std::int32_t straight = std::min(frames, kEchoRingFrames - start);  // frames before the wrap
    const float* __restrict run = ring + start;
    float* __restrict out = sums;
    for (std::int32_t i = 0; i < straight; ++i) out[i] += run[i] * weight;
    for (std::int32_t i = straight; i < frames; ++i) out[i] += ring[i - straight] * weight;
  }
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
    // The ring holds each frame averaged with the one before, scaled by the echo level.
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t w = (first + i) & kEchoRingMask;
      ringLeft[w] = (passLeft[i] + prevInLeft) * level * 0.5f;
      ringRight[w] = (passRight[i] + prevInRight) * level * 0.5f;
      prevInLeft = passLeft[i];
      prevInRight = passRight[i];
    }
    std::fill_n(sumLeft_, n, 0.0f);
    AddTaps(ringLeft, first, n, sumLeft_);
    if (!mono) {
      std::fill_n(sumRight_, n, 0.0f);
      AddTaps(ringRight, first, n, sumRight_);
    }
    float offsetLeft = echoOffsetLeft;
    float offsetRight = echoOffsetRight;
    for (std::int32_t i = 0; i < n; ++i) {
      const float sl = sumLeft_[i];
      offsetLeft = offsetLeft + (sl - offsetLeft) * 0.001f;
      passLeft[i] = passLeft[i] + sl - offsetLeft;
    }
    if (mono) {
      for (std::int32_t i = 0; i < n; ++i) offsetRight = offsetRight + (0.0f - offsetRight) * 0.001f;
    } else {
      for (std::int32_t i = 0; i < n; ++i) {
        const float sr = sumRight_[i];
        offsetRight = offsetRight + (sr - offsetRight) * 0.001f;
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
