// Writes the song model as a song file of any of the five versions, through the knob-tracking
// layer, with a knob header entry for every knob that a bound knobrec drives. The player never
// saves; tests, tools and demo songs do.
//
// Main thread, while nothing renders.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zek {

struct Part;
struct Song;

// Byte offsets of named fields in the file last written ("numStacks", "stack[0].slot",
// "stack[0].effectCount", "part[1].eventCount", "knobrec[2].numEntries", ...), so that tests
// can build bad files by patching a good one.
struct SongLayout {
  std::map<std::string, std::int64_t> at;
  std::int64_t bytes = 0;  // size of the whole file
};

// Writes gearstacks (slots with an instrument or effects, ascending), stacklist, parts
// (ascending slots), the song block and the knob header, as `version` (0..4 for
// ZEK01..ZEK05) lays them out. songTempo is written as it stands; versions before ZEK05 are
// read back with their tempo correction. A slot without an instrument, and a chain entry
// without an effect, are written as a block with an empty type key, which loads as none; an
// object of a type the registry does not know writes its parameter block as a raw block.
// False (with the reason in *error) when a type cannot write its block, more than 1024 knobs
// are driven, or the file cannot be written.
bool WriteSong(const char* path, int version, std::string* error = nullptr, SongLayout* layout = nullptr);
// WriteSong into memory: *bytes receives the whole file when it returns true.
bool WriteSongToMemory(std::vector<std::uint8_t>* bytes, int version, std::string* error = nullptr,
                       SongLayout* layout = nullptr);

// Gives each knob driven by a bound knobrec a reference unique within the file, stored in the
// storedRef of every knobrec that drives it (unbound knobrecs keep theirs, and no bound knob
// takes one of them). WriteSong calls it.
void AssignKnobRefs(Song& song);

}  // namespace zek
