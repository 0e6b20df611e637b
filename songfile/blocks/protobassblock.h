// The protobass block: a 104-byte block (the 64-byte name, then the 40-byte parameter block)
// in every file version.
//
// Main thread, while nothing renders (song load) or from a writer.
#pragma once

#include "songfile/blocks/blockframe.h"

namespace zek {

class Protobass;
class KnobWriter;

// Reads the block after its stored size. A size other than 104 is logged and its bytes
// skipped (false); a negative size or a block cut short refuses the file (false).
bool LoadProtobassBlock(Protobass& protobass, SongReader& reader, const StoredBlock& stored);
// Writes type key, block size 104, name and parameter block (the same image for every file
// version); knobs are entered by the writer.
bool WriteProtobassBlock(Protobass& protobass, KnobWriter& writer, int versionIndex);
// What the instrument's own save writes: the same block.
bool SaveProtobassBlock(Protobass& protobass, KnobWriter& writer);

}  // namespace zek
