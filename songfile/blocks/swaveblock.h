// The swave block: the 64-byte name, the 240-byte parameter block, then the samples of the
// twelve slots as 16-bit values, frameCount[k] of them for each slot whose count is positive.
// The stored size is not used: the block's own counts say how much follows.
//
// Main thread, while nothing renders (song load) or from a writer.
#pragma once

#include "songfile/blocks/blockframe.h"

namespace zek {

class Swave;
class KnobWriter;

// Reads the block after its stored size. False, with the file refused, when the file cannot
// hold the samples its counts announce or the load's memory budget cannot hold them. A slot
// longer than kSwaveMaxFrames keeps its first kSwaveMaxFrames frames.
bool LoadSwaveBlock(Swave& swave, SongReader& reader, const StoredBlock& stored);
// Writes key, size, name, block and the samples as 16-bit values (same in every version).
bool WriteSwaveBlock(Swave& swave, KnobWriter& writer, int versionIndex);

}  // namespace zek
