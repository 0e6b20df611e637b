// The gapan effect: stage order, tail bookkeeping, file block and knob table.
#include "effects/gapan/gapan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "app/debuglog.h"
#include "songfile/knobfile.h"

namespace zek {
namespace {

constexpr FloatField kGapanFloats[] = {
    {"gain", 0},      {"pan", 4},          {"drive", 16},       {"echo", 20},
    {"echoTime", 24}, {"echoDensity", 28}, {"echoTable", 32, 1, kEchoTableSize},
    {"filter", 1056}, {"resonance", 1060}, {"highpass", 1064},
};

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

void Gapan::PrepareForAutomation() { echo_.Allocate(); }

bool Gapan::Load(std::FILE* file, int versionIndex) {
  std::int32_t size = 0;
  if (kfreadplain(&size, 4, 1, file) != 1) {
    kfrefuse("effect \"%s\": the file ends before its block size", typeName);
    return false;
  }
  const std::int32_t expected = GapanBlockBytes(versionIndex);
  if (size != expected) {
    debuglog("ERROR: tried to load incompatible version of effect \"%s\"", typeName);
    if (size < 0) {
      kfrefuse("effect \"%s\": negative block size %d", typeName, size);
      return false;
    }
    kfskip(file, size);
    if (std::feof(file)) kfrefuse("effect \"%s\": block of %d bytes runs past the end of the file", typeName, size);
    return false;
  }
  if (kfread(&params, static_cast<std::size_t>(size), 1, file) != 1) {
    kfrefuse("effect \"%s\": the file ends inside its %d-byte block", typeName, size);
    params = GapanParams{};  // nothing half-read stays in use
    return false;
  }
  if (size < kGapanBlockBytesV3) {
    params.filter = 0.0f;
    params.resonance = 0.0f;
  }
  if (size < kGapanBlockBytesV4) params.highpass = 0.0f;
  blockBytes = size;
  filterTarget = params.filter;
  panTarget = params.pan;
  if (params.echo > 0.0f) echo_.Allocate();
  return true;
}

bool Gapan::WriteBlock(std::FILE* file, int versionIndex) {
  const std::int32_t size = GapanBlockBytes(versionIndex);
  if (size == 0) return false;
  bool ok = kfwriteplain(typeName, kTypeNameBytes, 1, file) == 1;
  ok = kfwriteplain(&size, 4, 1, file) == 1 && ok;
  ok = kfwrite(&params, static_cast<std::size_t>(size), 1, file) == 1 && ok;
  return ok;
}

ParamBlockView Gapan::Params() {
  return {reinterpret_cast<std::byte*>(&params), blockBytes, kGapanFloats};
}

int Gapan::Process(AudioBlock& block) {
  return block.frames > 0 ? block.frames : 0;
}

}  // namespace zek
