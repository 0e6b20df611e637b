// The gapan block through the song reader and the knob writer.
#include "songfile/blocks/gapanblock.h"

#include "effects/gapan/gapan.h"
#include "songfile/knobwriter.h"
#include "songfile/reserve.h"
#include "songfile/songreader.h"

namespace zek {

bool LoadGapanBlock(Gapan& gapan, SongReader& reader, const StoredBlock& stored) {
  // The accepted size depends on the file version, so both accepted entries hold it.
  const std::int32_t versionBytes = GapanBlockBytes(stored.versionIndex);
  // Unnamed, with paramBytes 0, so the whole stored size is parameter block.
  const BlockShape shape = {.kind = "effect", .acceptedSizes = {versionBytes, versionBytes}, .named = false};
  BlockFrame frame(reader, gapan, gapan.params);
  if (!frame.Read(shape, stored)) return false;
  GapanParams& params = gapan.params;
  // A shorter block leaves the later fields with the values held before the load. They are zeroed
  // so an older file plays without filter, resonance or highpass.
  if (frame.paramBytes() < kGapanBlockBytesV3) {
    params.filter = 0.0f;
    params.resonance = 0.0f;
  }
  if (frame.paramBytes() < kGapanBlockBytesV4) params.highpass = 0.0f;
  // Rings are taken only when echo is on and none exist yet. A failing reservation returns before
  // Commit, so the parameters are restored.
  if (params.echo > 0.0f && !gapan.HasEchoRings()) {
    if (!kfreserve(reader, GapanEcho::kAllocationBytes, "the echo rings (%lld bytes) of %s",
                   static_cast<long long>(GapanEcho::kAllocationBytes), reader.FieldName())) {
      return false;
    }
    gapan.AllocateEchoRings();
  }
  // blockBytes records the size read. The targets start at the loaded filter and pan values.
  gapan.blockBytes = frame.paramBytes();
  gapan.filterTarget = params.filter;
  gapan.panTarget = params.pan;
  frame.Commit();
  return true;
}

bool WriteGapanBlock(Gapan& gapan, KnobWriter& writer, int versionIndex) {
  const std::int32_t size = GapanBlockBytes(versionIndex);
  // GapanBlockBytes gives 0 for a version index outside the known ones, and nothing is written.
  if (size == 0) return false;
  WriteBlockFrame(writer, gapan.typeName, size, nullptr, &gapan.params, size);
  return !writer.Refused();
}

}  // namespace zek
