// The two output options of chip and vsmp: the 5-bit delta modulator ("crush") and the
// smoothing filter, and the tail that ends a voice 501 frames after its sound has died.
//
// Any thread (plain data); each voice owns its own.
#pragma once

#include <cmath>
#include <cstdint>

#include "instruments/common/knobs.h"

namespace zek {

// The modulator's clock runs at 103.412544 / period ticks per frame.
constexpr float kCrushClock = 103.412544f;

// A level in sixteenths that moves one step per clock tick toward the target.
struct DeltaCrusher {
  std::int32_t level = 0;  // sixteenths; 31 after note-on, so the first tick brings it to 15
  float phase = 0.0f;      // clock accumulator

  void Restart() {
    level = 31;
    phase = 0.0f;
  }
  // One frame. `target` is called (at most once) only when the clock ticks. Returns the output
  // value level / 16.
  template <typename Target>
  float Next(float clockPerFrame, Target&& target) {
    phase += clockPerFrame;
    if (phase >= 1.0f) {
      phase -= 1.0f;
      if (phase >= 1.0f) phase -= std::floor(phase);  // a clock faster than the frames: one tick
      const float goal = target();
      level += goal > static_cast<float>(level) / 16.0f ? 1 : -1;
      if (level < -16) level = -16;
      if (level > 15) level = 15;
    }
    return static_cast<float>(level) / 16.0f;
  }
};

// A damped follower of the output; pos holds the previous output value.
struct Smoother {
  float pos = 0.0f;
  float vel = 0.0f;

  float Next(float o, bool on) {
    if (on) {
      pos = ClampOr(pos, -2.0f, 2.0f, 0.0f);
      vel = ClampOr(vel + (o - (3.0f * vel + pos)) * 0.05f, -0.5f, 0.5f, 0.0f);
      o = vel + pos;
    } else {
      vel = 0.0f;
    }
    pos = o;
    return o;
  }
};

// Frames a voice goes on after its sound has ended before it stops (it stops on the 501st).
constexpr std::int32_t kTailFrames = 500;

struct Tail {
  std::int32_t frames = 0;

  // One frame; true when the voice must stop now. Counting resets whenever the sound is live.
  bool Tick(bool counting) {
    if (!counting) {
      frames = 0;
      return false;
    }
    return ++frames > kTailFrames;
  }
};

}  // namespace zek
