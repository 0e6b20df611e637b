// The abstract instrument, voice and effect, with voice allocation and per-voice note timing.
//
// Threads: construction, Params and destruction run on the main thread while nothing renders
// (song load; the song-file layer reads and writes the blocks). Everything else runs inside
// the mix: on the audio thread, or on the main thread during calibration, never both at once.
#pragma once

#include <cstdint>

#include "instruments/audioblock.h"
#include "instruments/paramblock.h"

namespace zek {

constexpr int kMaxVoices = 64;
constexpr int kTypeNameBytes = 64;

class Voice {
 public:
  virtual ~Voice() = default;

  // Adds `frames` frames of sound into buffers.left (and .right), on top of what is there.
  // Returns 0 when silent (wrote nothing), 1 when it wrote left only, 2 when it wrote both.
  virtual int Render(AudioBlock& buffers, int frames) = 0;
  // Starts a note; velocity is a gain, 1.0 for full level.
  virtual void NoteOn(int note, float velocity) = 0;
  // Lets the current note die away.
  virtual void Release() = 0;
  // Glides the pitch from where it is now to `note` over `frames` output frames.
  virtual void SlideTo(int note, int frames) = 0;

  // Sets the timing fields and calls NoteOn. Lengths in ticks; negative: none.
  void Trigger(int note, float velocity, std::int32_t length, int slideNote, std::int32_t slideLength);
  // Render plus the countdowns, which act after the block: a release or slide falling due in
  // this block takes effect from the next one (release first when both fall due).
  int RenderBlock(AudioBlock& buffers, int frames);

  bool lengthActive = false;
  std::int32_t lengthLeft = 0;   // ticks until the voice releases its note by itself
  bool slidePending = false;
  std::int32_t slideWait = 0;    // ticks until the scheduled slide starts
  std::int32_t slideNote = 0;
  std::int32_t slideLength = 0;  // ticks of the scheduled slide
  std::int32_t age = 0;          // RenderBlock calls since the last note-on
  bool sounding = false;
  // Set by a type whose Render returns 0 at once while the voice is not sounding: the instrument
  // then leaves out the call for such a voice with no countdown running, and only ages it.
  bool idleWhileSilent = false;
  std::int32_t note = -1;        // the note held for the sequencer, -1 when none
  void* params = nullptr;        // the owning instrument's parameter block
};

class Instrument {
 public:
  Instrument() = default;
  Instrument(const Instrument&) = delete;
  Instrument& operator=(const Instrument&) = delete;

  // Frees the buffer pair and destroys the voices.
  virtual ~Instrument();
  // Stops everything at once: ReleaseAll(false), then no voice sounds.
  virtual void Silence();
  // True while any voice in use sounds.
  virtual bool IsSounding();
  // The live parameter block and its float fields (for knob binding and reports).
  virtual ParamBlockView Params() { return {}; }

  // Allocates a voice (the first silent one, else the oldest) and triggers it.
  void NoteOn(int note, float velocity, std::int32_t length, int slideNote, std::int32_t slideLength);
  // force: Release every voice in use; otherwise only those that hold a note.
  void ReleaseAll(bool force);
  // Renders all voices into the shared buffer pair; the block is valid until the next call.
  AudioBlock Render(int frames);
  // Makes the buffer pair hold `frames` floats per channel. Allocates only when the size changes.
  void PrepareBuffers(int frames);

  AudioBlock buffers;
  Voice* voices[kMaxVoices] = {};
  std::int32_t voiceCount = 0;
  char typeName[kTypeNameBytes] = {};
  char name[kTypeNameBytes] = {};
  float auxValue = 0.6f;  // stored per instrument by ZEK05 files; playback does not use it

 protected:
  // Sets typeName and name; called by each type's constructor.
  void SetTypeName(const char* type);
  // Before and after the voices' renders of a block in Render: a type whose voices hold part of
  // a block's work back, to do two voices' at once, finishes it in VoicesRendered.
  virtual void VoicesRendering() {}
  virtual void VoicesRendered() {}
};

class Effect {
 public:
  Effect() = default;
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;
  virtual ~Effect() = default;

  // Processes the block in place; may point an empty block at buffers of its own (a tail).
  virtual int Process(AudioBlock& block) = 0;
  // The live parameter block and its float fields (for knob binding and reports).
  virtual ParamBlockView Params() { return {}; }

  // A knobrec has been bound to one of this effect's knobs: take now whatever memory automation
  // could make Process need (Process never allocates). False, taking nothing, when the memory
  // budget of the load under way (base/loadmemory.h) cannot hold it. Main thread, while nothing
  // renders.
  virtual bool PrepareForAutomation() { return true; }

  char typeName[kTypeNameBytes] = {};

 protected:
  void SetTypeName(const char* type);
};

}  // namespace zek
