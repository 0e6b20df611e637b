// The chip block: the 64-byte name, then the parameter block of 3316 bytes, or of 3312 in
// blocks from before its last field.
//
// Main thread, while nothing renders (song load) or from a writer.
#pragma once

#include "songfile/blocks/blockframe.h"

namespace zek {

class Chip;
class KnobWriter;

// Reads a 3380- or 3376-byte block after its stored size; any other size is skipped, logged,
// and gives false. Mono mode leaves one voice in use.
bool LoadChipBlock(Chip& chip, SongReader& reader, const StoredBlock& stored);
// Writes type key, size, name and block in the size that was loaded (3380 for a new one).
bool WriteChipBlock(Chip& chip, KnobWriter& writer, int versionIndex);
// What the instrument's own save writes: type key, 3380, name and the whole 3316-byte block.
bool SaveChipBlock(Chip& chip, KnobWriter& writer);

}  // namespace zek
