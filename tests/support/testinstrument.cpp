// The test instrument: constant-level voices that log their calls.
#include "support/testinstrument.h"

namespace zek::test {

// Returns how many channels it wrote: 0 while silent, 1 for left only, 2 when stereo also adds the
// level to the right channel.
int TestVoice::Render(AudioBlock& buffers, int frames) {
  if (!sounding) return 0;
  for (int i = 0; i < frames; ++i) buffers.left[i] += level;
  if (!stereo) return 1;
  for (int i = 0; i < frames; ++i) buffers.right[i] += level;
  return 2;
}

void TestVoice::NoteOn(int newNote, float velocity) {
  sounding = true;
  level = baseLevel * velocity;
  // Logs only while the reserved room lasts, so push_back never reallocates; calls beyond the 256
  // reserved in the constructor are dropped.
  if (calls.size() < calls.capacity()) calls.push_back({TestVoiceCall::Kind::NoteOn, newNote, velocity});
}

void TestVoice::Release() {
  // Without stopOnRelease the voice keeps sounding after a release, which is then only logged.
  if (stopOnRelease) sounding = false;
  if (calls.size() < calls.capacity()) calls.push_back({TestVoiceCall::Kind::Release, note, 0.0f});
}

void TestVoice::SlideTo(int newNote, int frames) {
  if (calls.size() < calls.capacity()) {
    calls.push_back({TestVoiceCall::Kind::SlideTo, newNote, static_cast<float>(frames)});
  }
}

TestInstrument::TestInstrument(int voiceTotal, float level) {
  SetTypeName("test");
  voiceCount = voiceTotal;
  for (int i = 0; i < voiceTotal; ++i) {
    auto* voice = new TestVoice();
    voice->baseLevel = level;
    voice->level = level;
    voice->calls.reserve(256);
    voices[i] = voice;
  }
}

}  // namespace zek::test
