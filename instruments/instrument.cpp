// Voice allocation, note timing and the shared render of every instrument type.
#include "instruments/instrument.h"

#include <algorithm>
#include <cstring>

#include "base/notetable.h"

namespace zek {

void Voice::Trigger(int newNote, float velocity, std::int32_t length, int newSlideNote,
                    std::int32_t newSlideLength) {
  // A fresh age makes this voice the youngest, so NoteOn's oldest-voice search passes it over
  // until other voices have aged past it.
  age = 0;
  note = newNote;
  // A negative length means no countdown: the note sounds until a release comes from outside.
  if (length >= 0) {
    lengthLeft = length;
    lengthActive = true;
  } else {
    lengthActive = false;
  }
  if (newSlideLength < 0) {
    slidePending = false;
  } else {
    // The slide waits out the note's own length in ticks, then runs for slideLength more ticks
    // before the countdown releases the note.
    slideWait = length;
    lengthLeft += newSlideLength;  // the note is released when the slide has run
    slideNote = newSlideNote;
    slideLength = newSlideLength;
    slidePending = true;
  }
  NoteOn(newNote, velocity);
}

int Voice::RenderBlock(AudioBlock& buffers, int frames) {
  ++age;
  // Only the first voice to render in a block clears the shared buffers; later voices add to what
  // it left.
  if (buffers.clearPending) {
    std::fill_n(buffers.left, frames, 0.0f);
    std::fill_n(buffers.right, frames, 0.0f);
    buffers.clearPending = false;
  }
  // Render returns the voice's width: 0 for nothing written, 1 for mono in left only, 2 for both
  // channels.
  const int result = Render(buffers, frames);
  // Only the countdowns need the block's ticks, and most voices run none: the division is left
  // out for them.
  if (lengthActive) {
    // The countdowns run after the render, so a release or slide due in this block takes effect
    // from the next one.
    lengthLeft -= FramesToTicks(frames);
    if (lengthLeft <= 0) {
      // The note is cleared first, so a later ReleaseAll(false) skips this voice instead of
      // releasing it twice.
      note = -1;
      Release();
      lengthActive = false;
    }
  }
  if (slidePending) {
    slideWait -= FramesToTicks(frames);
    if (slideWait <= 0) {
      SlideTo(slideNote, TicksToFrames(slideLength));
      slidePending = false;
    }
  }
  return result;
}

Instrument::~Instrument() {
  delete[] buffers.left;
  delete[] buffers.right;
  for (int i = 0; i < kMaxVoices; ++i) delete voices[i];
}

void Instrument::SetTypeName(const char* type) {
  std::memset(typeName, 0, sizeof typeName);
  // The memset and the size less one keep typeName terminated even when `type` fills it.
  std::strncpy(typeName, type, sizeof typeName - 1);
  std::memcpy(name, typeName, sizeof name);
}

void Effect::SetTypeName(const char* type) {
  std::memset(typeName, 0, sizeof typeName);
  std::strncpy(typeName, type, sizeof typeName - 1);
}

void Instrument::Silence() {
  ReleaseAll(false);
  for (int i = 0; i < voiceCount; ++i) voices[i]->sounding = false;
}

bool Instrument::IsSounding() {
  for (int i = 0; i < voiceCount; ++i) {
    if (voices[i]->sounding) return true;
  }
  return false;
}

void Instrument::NoteOn(int note, float velocity, std::int32_t length, int slideNote,
                        std::int32_t slideLength) {
  if (voiceCount <= 0) return;
  int chosen = -1;
  // A lone voice is always retaken, even while it sounds.
  if (voiceCount == 1) {
    chosen = 0;
  } else {
    for (int i = 0; i < voiceCount; ++i) {
      if (!voices[i]->sounding) {
        chosen = i;
        break;
      }
    }
  }
  // With every voice sounding, the oldest is taken; on equal ages the first wins, and with all
  // ages 0 voice 0 does.
  if (chosen < 0) {
    chosen = 0;
    std::int32_t oldest = 0;
    for (int i = 0; i < voiceCount; ++i) {
      if (voices[i]->age > oldest) {
        oldest = voices[i]->age;
        chosen = i;
      }
    }
  }
  voices[chosen]->Trigger(note, velocity, length, slideNote, slideLength);
}

void Instrument::ReleaseAll(bool force) {
  for (int i = 0; i < voiceCount; ++i) {
    Voice* voice = voices[i];
    // A forced release reaches voices already released; otherwise only voices that still hold a
    // note are released.
    if (force) {
      voice->Release();
    } else if (voice->note != -1) {
      voice->note = -1;
      voice->Release();
    }
  }
}

void Instrument::PrepareBuffers(int frames) {
  // The buffers are reallocated only when the block size changes, and their old contents are not
  // kept.
  if (buffers.frames == frames) return;
  delete[] buffers.left;
  delete[] buffers.right;
  buffers.left = new float[static_cast<std::size_t>(frames)];
  buffers.right = new float[static_cast<std::size_t>(frames)];
  buffers.frames = frames;
}

AudioBlock Instrument::Render(int frames) {
  AudioBlock result;
  result.mono = true;
  // With no voice rendering, the result stays mono with no buffers and zero frames.
  if (voiceCount <= 0) return result;
  PrepareBuffers(frames);
  buffers.clearPending = true;
  int widest = 0;
  VoicesRendering();
  for (int i = 0; i < voiceCount; ++i) {
    Voice& voice = *voices[i];
    // Most voices of a song are idle most of the time; for them the whole RenderBlock comes down
    // to the ageing. The buffers are cleared by the first voice that does render.
    if (voice.idleWhileSilent && !voice.sounding && !voice.lengthActive && !voice.slidePending) {
      ++voice.age;
      continue;
    }
    widest = std::max(widest, voice.RenderBlock(buffers, frames));
  }
  VoicesRendered();
  // When no voice rendered, the buffers may still hold the last block, so none are handed out.
  if (widest == 0) return result;
  // A mono block is copied into right, so both buffers returned hold the full signal.
  if (widest == 1) std::copy_n(buffers.left, frames, buffers.right);
  result.left = buffers.left;
  result.right = buffers.right;
  result.mono = widest == 1;
  result.frames = frames;
  return result;
}

}  // namespace zek
