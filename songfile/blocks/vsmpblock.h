// The vsmp block: the 64-byte name, the 2296-byte parameter block, then sampleCount samples
// as 16-bit values when the count is positive. The stored size is not used: every version has
// the same layout.
//
// Main thread, while nothing renders (song load) or from a writer.
#pragma once

#include "songfile/blocks/blockframe.h"

namespace zek {

class Vsmp;
class KnobWriter;

// Reads the block after its stored size. False, with the file refused, when the file cannot
// hold the block or its sample, or the load's memory budget cannot hold the sample. A count of
// 0 or less means no sample.
bool LoadVsmpBlock(Vsmp& vsmp, SongReader& reader, const StoredBlock& stored);
// Writes type key, size, name, block and sample as the loader reads them (any version). The
// stored count becomes the sample's; a count of 0 or less without a sample is kept as it is.
bool WriteVsmpBlock(Vsmp& vsmp, KnobWriter& writer, int versionIndex);

}  // namespace zek
