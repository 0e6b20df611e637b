// Helpers for the song-file tests: an empty model to build songs in, instruments and effects
// of types the registry does not know, file patching, and a text dump of the whole model.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "instruments/instrument.h"
#include "song/songmodel.h"
#include "songfile/songwriter.h"
#include "support/tempdir.h"

namespace zek::test {

// An instrument whose type key the registry does not know; its parameter block is `payload`,
// which the writer stores as its block.
class RawInstrument final : public Instrument {
 public:
  RawInstrument(const char* key, std::vector<std::uint8_t> payload = {1, 2, 3, 4, 5});
  ParamBlockView Params() override;
  std::vector<std::uint8_t> payload;
};

class RawEffect final : public Effect {
 public:
  RawEffect(const char* key, std::vector<std::uint8_t> payload = {9, 8, 7});
  int Process(AudioBlock& block) override;
  ParamBlockView Params() override;
  std::vector<std::uint8_t> payload;
};

// Empties the global model (creating it the first time), resets tempo and volume.
void FreshModel();

// Puts an instrument (owned by the slot from now on) and effects into a gearstack slot.
Gearstack& SetGearstack(int slot, Instrument* instrument, std::vector<Effect*> effects = {});
// A new part in `slot` played by gearstack `gearstack`, with events (note, time, length).
Part& AddPart(int slot, int gearstack, std::vector<std::pair<int, int>> noteTimes = {});
// Appends a spart for the part with `id`, or an unresolved one when part is null.
Spart& AddSpart(Part* part, std::int32_t start, std::int32_t row = 1, std::int32_t repeats = 1);
// Appends a knobrec bound to `knob` (none: unbound) with entries (time, value).
Knobrec& AddKnobrec(float* knob, std::vector<std::pair<std::int32_t, float>> entries = {{0, 0.25f}});

// Writes the model as `name` in the directory; fails the test when the writer fails.
std::string WriteModel(const TempDir& dir, const std::string& name, int version, SongLayout* layout = nullptr);

void PatchInt32(const std::string& path, std::int64_t offset, std::int32_t value);
void PatchBytes(const std::string& path, std::int64_t offset, const std::string& bytes);
void Truncate(const std::string& path, std::int64_t size);
std::int64_t FileSize(const std::string& path);

// Every field of the model that a file stores, one per line. With `version` the fields that
// version does not store are left out (view size before ZEK02, row mutes and the instrument
// extra value before ZEK05); songTempo is always left out (see the tempo tests). Without
// `blocks` the parameter blocks are left out (their stored size depends on the version).
std::string DumpModel(int version = 4, bool blocks = true);

// The lines in which two dumps differ ("" when they are equal), for readable failures.
std::string DiffLines(const std::string& expected, const std::string& actual);

// The float at `offset` bytes into a parameter block.
float* FieldAt(const ParamBlockView& view, std::int32_t offset);

// True when no slot holds anything and the song has no sparts and no knobrecs.
bool ModelIsEmpty();

}  // namespace zek::test
