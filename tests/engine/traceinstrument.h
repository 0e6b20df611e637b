// An instrument that writes what happens to it into a shared trace, in order: note-ons (with
// the block in which they came), releases, silences and, for a chosen instrument, each render.
#pragma once

#include <string>
#include <vector>

#include "instruments/instrument.h"

namespace zek::test {

struct Trace {
  std::vector<std::string> lines;
  int block = 0;  // the block the test is rendering, set by the test
  void Add(std::string line) { lines.push_back(std::move(line)); }
};

class TraceVoice final : public Voice {
 public:
  TraceVoice(Trace& trace, int id, bool logRenders) : trace_(trace), id_(id), logRenders_(logRenders) {}
  int Render(AudioBlock& buffers, int frames) override {
    if (logRenders_) trace_.Add("render");
    if (!sounding || level == 0.0f) return 0;
    for (int i = 0; i < frames; ++i) buffers.left[i] += level;
    return 1;
  }
  void NoteOn(int newNote, float) override {
    sounding = true;
    trace_.Add("block " + std::to_string(trace_.block) + ": on " + std::to_string(id_) + " note " +
               std::to_string(newNote));
  }
  void Release() override {
    sounding = false;
    trace_.Add("release " + std::to_string(id_));
  }
  void SlideTo(int newNote, int frames) override {
    trace_.Add("slide " + std::to_string(id_) + " to " + std::to_string(newNote) + " over " + std::to_string(frames));
  }
  float level = 0.0f;

 private:
  Trace& trace_;
  int id_;
  bool logRenders_;
};

class TraceInstrument final : public Instrument {
 public:
  // One voice; `id` names the instrument in the trace.
  TraceInstrument(Trace& trace, int id, bool logRenders = false) : trace_(trace), id_(id) {
    SetTypeName("trace");
    voiceCount = 1;
    voices[0] = new TraceVoice(trace, id, logRenders);
  }
  void Silence() override {
    trace_.Add("silence " + std::to_string(id_));
    Instrument::Silence();
  }
  TraceVoice& voice() { return *static_cast<TraceVoice*>(voices[0]); }

 private:
  Trace& trace_;
  int id_;
};

}  // namespace zek::test
