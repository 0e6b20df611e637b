// The protobass voice (silent until its synthesis lands).
#include "instruments/protobass/protobassvoice.h"

namespace zek {

ProtobassVoice::ProtobassVoice(ProtobassParams* block, const ProtobassTables* tables)
    : knobs_(block), tables_(tables) {
  params = block;
}

int ProtobassVoice::Render(AudioBlock&, int) {
  sounding = false;
  return 0;
}

void ProtobassVoice::NoteOn(int, float newVelocity) {
  velocity = newVelocity;
  sounding = true;
}

void ProtobassVoice::Release() { releasePending = true; }

void ProtobassVoice::SlideTo(int, int) {}

void ProtobassVoice::StartNote() {}

}  // namespace zek
