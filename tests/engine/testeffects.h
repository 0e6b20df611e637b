// Small effects for the mixer's tests: each does one visible thing to the block.
#pragma once

#include <algorithm>
#include <vector>

#include "instruments/instrument.h"

namespace zek::test {

// Multiplies both channels by `factor`, then adds `offset`.
class AffineEffect final : public Effect {
 public:
  AffineEffect(float factor, float offset) : factor_(factor), offset_(offset) { SetTypeName("affine"); }
  int Process(AudioBlock& block) override {
    for (int i = 0; i < block.frames; ++i) {
      block.left[i] = block.left[i] * factor_ + offset_;
      block.right[i] = block.right[i] * factor_ + offset_;
    }
    return 0;
  }

 private:
  float factor_;
  float offset_;
};

// Leaves the block as it is: the cost of a chain entry without the cost of an effect.
class PassEffect final : public Effect {
 public:
  PassEffect() { SetTypeName("pass"); }
  int Process(AudioBlock&) override { return 0; }
};

// Silences the right channel: the block becomes stereo with sound on the left only.
class LeftOnlyEffect final : public Effect {
 public:
  LeftOnlyEffect() { SetTypeName("leftonly"); }
  int Process(AudioBlock& block) override {
    std::fill_n(block.right, block.frames, 0.0f);
    block.mono = false;
    return 0;
  }
};

// A tail: a silent block becomes `frames` frames of `level` from the effect's own buffers.
class TailEffect final : public Effect {
 public:
  TailEffect(int frames, float level) : buffer_(static_cast<std::size_t>(frames), level), frames_(frames) {
    SetTypeName("tail");
  }
  int Process(AudioBlock& block) override {
    if (block.frames != 0) return 0;
    block.left = buffer_.data();
    block.right = buffer_.data();
    block.mono = true;
    block.frames = frames_;
    return 1;
  }

 private:
  std::vector<float> buffer_;
  int frames_;
};

}  // namespace zek::test
