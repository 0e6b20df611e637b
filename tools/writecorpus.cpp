// writecorpus: writes song files of every version with the song writer, as the seed corpus of
// the loader fuzzer and as examples: the sample song, an empty song, and one small song per
// instrument type (with a gapan effect and knob recordings on both).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <string>

#include "instruments/instrument.h"
#include "base/notetable.h"
#include "song/songmodel.h"
#include "songfile/registry.h"
#include "songfile/samplesong.h"
#include "songfile/songreset.h"
#include "songfile/songwriter.h"

namespace {

constexpr const char* kInstrumentTypes[] = {"xnes", "chip", "protobass", "swave", "vsmp"};

// One gearstack of the type with a gapan, one part, one spart, and a knob on each block.
void BuildOneTypeSong(const char* type) {
  zek::ResetSongModel();
  zek::Gearstack& slot = zek::gearstacks[1];
  slot.instrument = zek::MakeInstrument(type);
  slot.effects[0] = zek::MakeEffect("gapan");
  slot.effectCount = 1;
  zek::Part* part = new zek::Part(0);
  zek::partSlots[0] = part;
  part->gearstackIndex = 1;
  part->gearstack = &slot;
  part->events.push_back(zek::PartEvent{60, 0, 5120, 1.0f, 60, -1, 0});
  part->eventCount = 1;
  zek::Song& song = *zek::theSong;
  song.parts[0].part = part;
  song.parts[0].row = 1;
  song.parts[0].repeatCount = 2;
  song.numSparts = 1;
  const zek::ParamBlockView views[] = {slot.instrument->Params(), slot.effects[0]->Params()};
  for (const zek::ParamBlockView& view : views) {
    if (view.floats.empty()) continue;
    zek::Knobrec& knobrec = song.knobrecs[song.numKnobrecs++];
    knobrec = zek::Knobrec{};
    knobrec.knob = reinterpret_cast<float*>(view.data + view.floats[0].offset);
    knobrec.numEntries = 2;
    knobrec.capacity = 2;
    knobrec.times.reset(new std::int32_t[2]{0, 10240});
    knobrec.values.reset(new float[2]{0.25f, 0.75f});
  }
}

bool Write(const std::filesystem::path& dir, const std::string& name, int version) {
  const std::string path = (dir / (name + "-v" + std::to_string(version + 1) + ".zek")).string();
  std::string error;
  if (zek::WriteSong(path.c_str(), version, &error)) return true;
  std::fprintf(stderr, "writecorpus: %s: %s\n", path.c_str(), error.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"writecorpus: writes example song files of every version (the fuzzing seed corpus)"};
  std::string directory;
  app.add_option("directory", directory, "Where to write the files (created when missing)")->required();
  CLI11_PARSE(app, argc, argv);
  std::error_code failure;
  std::filesystem::create_directories(directory, failure);
  if (failure) {
    std::fprintf(stderr, "writecorpus: %s: %s\n", directory.c_str(), failure.message().c_str());
    return 1;
  }
  zek::BuildNoteTables();
  zek::InitSongModel();
  bool ok = true;
  for (int version = 0; version < 5; ++version) {
    zek::BuildSampleSong();
    ok = Write(directory, "sample", version) && ok;
    zek::ResetSongModel();
    ok = Write(directory, "empty", version) && ok;
    for (const char* type : kInstrumentTypes) {
      BuildOneTypeSong(type);
      ok = Write(directory, type, version) && ok;
    }
  }
  zek::ResetSongModel();
  return ok ? 0 : 1;
}
