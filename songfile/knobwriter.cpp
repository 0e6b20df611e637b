// The song writer's byte layer: counted writes, knob entries, and the header at the start.
#include "songfile/knobwriter.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <utility>

#include "base/debuglog.h"
#include "base/leio.h"
#include "base/utf8file.h"
#include "song/songmodel.h"

namespace zek {

KnobWriter::~KnobWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

// The writer returns to its empty state. A file still open is closed without its header being
// written.
void KnobWriter::Reset() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  inMemory_ = false;
  memory_.clear();
  pos_ = 0;
  headerCount_ = 0;
  refusal_.Clear();
}

bool KnobWriter::CreateFile(const char* path) {
  Reset();
  // pos_ is set even when the open fails, so Pos still counts the header space.
  file_ = OpenUtf8File(path, "wb");
  debuglog("kfopen: skipping header");
  pos_ = kKnobHeaderBytes;
  if (file_ == nullptr) return false;
  // Data starts after the header space, which SaveKnobs fills once the data is done.
  std::fseek(file_, kKnobHeaderBytes, SEEK_SET);
  return true;
}

void KnobWriter::CreateInMemory() {
  Reset();
  inMemory_ = true;
  debuglog("kfopen: skipping header");
  pos_ = kKnobHeaderBytes;
  // In memory the header space starts as zeros and is overwritten by SaveKnobs.
  memory_.assign(kKnobHeaderBytes, 0);
}

void KnobWriter::RefuseAt(std::int64_t offset, const char* format, ...) {
  va_list args;
  va_start(args, format);
  refusal_.Record(offset, format, args);
  va_end(args);
}

// With neither a file nor memory, for example after a failed CreateFile, nothing is written and
// this returns false.
bool KnobWriter::Put(const void* src, std::size_t bytes) {
  if (file_ != nullptr) return std::fwrite(src, 1, bytes, file_) == bytes;
  if (!inMemory_) return false;
  const auto* in = static_cast<const std::uint8_t*>(src);
  memory_.insert(memory_.end(), in, in + bytes);
  return true;
}

std::size_t KnobWriter::CountedWrite(const void* src, std::size_t bytes) {
  const std::int64_t at = pos_;
  // pos_ advances even when the write fails, so later header positions still follow the layout the
  // data would have had.
  pos_ += static_cast<std::int64_t>(bytes);
  // A zero-byte write returns before Put, so it can never be refused.
  if (bytes == 0) return 0;
  if (Put(src, bytes)) return bytes;
  RefuseAt(at, "could not write %zu bytes", bytes);
  return 0;
}

std::size_t KnobWriter::WriteWatched(const void* src, std::size_t bytes) {
  if (theSong != nullptr && bytes != 0) {
    // Each knob gets one entry, with the reference of the first knobrec (by index) driving it.
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(src);
    std::vector<std::pair<std::uintptr_t, std::uint32_t>> hits;
    const std::int32_t knobrecs = std::clamp(theSong->numKnobrecs, 0, kMaxKnobrecs);
    for (std::int32_t i = 0; i < knobrecs; ++i) {
      const Knobrec& knobrec = theSong->knobrecs[i];
      const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(knobrec.knob);
      // The unsigned difference excludes addresses before src as well as those at or past its end.
      // In a 16-byte write at S, a knob at S+16 gives 16 >= 16 and is skipped.
      if (knobrec.knob == nullptr || at < start || at - start >= bytes) continue;
      // Only the first knobrec by index that drives a given float supplies that float's reference,
      // so each float gets one entry.
      const bool seen = std::any_of(hits.begin(), hits.end(), [&](const auto& hit) { return hit.first == at; });
      if (!seen) hits.emplace_back(at, knobrec.storedRef);
    }
    // Sorting by address puts this write's entries in ascending file-position order, and later
    // writes only add higher positions. That is the order the reader's watch can follow.
    std::sort(hits.begin(), hits.end());
    for (const auto& [at, ref] : hits) {
      // For example, with pos_ at 9000, a knob 8 bytes into src is recorded at file position 9008.
      const std::int64_t filePos = pos_ + static_cast<std::int64_t>(at - start);
      // A knob past the header's room refuses the writing and ends this write's entries. The bytes
      // themselves are still written below.
      if (headerCount_ >= kKnobHeaderEntries) {
        RefuseAt(filePos, "more than %d knobs to record", kKnobHeaderEntries);
        break;
      }
      // The stream stands where the count says as long as every write has succeeded.
      debuglog("kfwrite: knob %i detected at mem pos $%.8X, mapped to file pos $%.8X (actually $%.8X)",
               headerCount_, static_cast<unsigned>(at), static_cast<unsigned>(filePos),
               static_cast<unsigned>(pos_));
      headerFilePos_[headerCount_] = static_cast<std::int32_t>(filePos);
      headerRef_[headerCount_] = ref;
      ++headerCount_;
    }
  }
  return CountedWrite(src, bytes);
}

std::size_t KnobWriter::WritePlain(const void* src, std::size_t bytes) { return CountedWrite(src, bytes); }

// All kKnobHeaderEntries slots of both arrays are written whatever the count, so the header is
// always kKnobHeaderBytes long: the count, then the positions, then the references.
void KnobWriter::SaveKnobs() {
  debuglog("kfsaveknobs: writing header at file start");
  std::uint8_t header[kKnobHeaderBytes];
  PutInt32(header, headerCount_);
  for (int i = 0; i < kKnobHeaderEntries; ++i) {
    PutInt32(header + 4 + 4 * i, headerFilePos_[i]);
    PutUint32(header + 4 + 4 * kKnobHeaderEntries + 4 * i, headerRef_[i]);
  }
  if (inMemory_) {
    std::memcpy(memory_.data(), header, sizeof header);
    return;
  }
  // When this fails, the data already written stays in place without its header, and the writer is
  // refused.
  if (file_ == nullptr || std::fseek(file_, 0, SEEK_SET) != 0) {
    RefuseAt(0, "could not seek to the knob header");
    return;
  }
  if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) RefuseAt(0, "could not write the knob header");
  // Seeking back to the end makes any later write append after the data.
  std::fseek(file_, 0, SEEK_END);
}

int KnobWriter::Close() {
  // A memory writer or an already closed file gives 0.
  if (file_ == nullptr) return 0;
  const int result = std::fclose(file_);
  file_ = nullptr;
  return result;
}

// pos_ is clamped, so a stream longer than INT32_MAX reports INT32_MAX rather than wrapping.
std::int32_t KnobWriter::Pos() const { return static_cast<std::int32_t>(std::min<std::int64_t>(pos_, INT32_MAX)); }

}  // namespace zek
