// A small instrument for tests and benchmarks: each voice adds a constant level while it sounds
// and records what it was asked to do, so that allocation, timing and the mix can be checked
// without any synthesis.
#pragma once

#include <vector>

#include "instruments/instrument.h"

namespace zek::test {

struct TestVoiceCall {
  enum class Kind { NoteOn, Release, SlideTo } kind;
  int note = 0;
  float value = 0.0f;  // velocity for NoteOn, frames for SlideTo
};

class TestVoice final : public Voice {
 public:
  int Render(AudioBlock& buffers, int frames) override;
  void NoteOn(int newNote, float velocity) override;
  void Release() override;
  void SlideTo(int newNote, int frames) override;

  float baseLevel = 0.0f;   // level of a note at velocity 1
  float level = 0.0f;       // added to every frame while sounding (baseLevel x velocity)
  bool stereo = false;      // write left and right (returns 2) instead of left only (returns 1)
  bool stopOnRelease = true;
  std::vector<TestVoiceCall> calls;  // reserved up front: no allocation while rendering
};

class TestInstrument final : public Instrument {
 public:
  // `level` is added per sounding voice and frame (times the note's velocity).
  explicit TestInstrument(int voices = 4, float level = 0.25f);
  TestVoice& voice(int i) { return *static_cast<TestVoice*>(voices[i]); }
};

}  // namespace zek::test
