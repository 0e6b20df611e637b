// The song reader: counted, piecewise reads from a file or memory, the knob header and skips.
#include "songfile/songreader.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "base/cancel.h"
#include "base/debuglog.h"
#include "base/leio.h"
#include "songfile/regularfile.h"

namespace zek {

// Blocks are byte images of the parameter structs and knobs are bound to floats inside them.
static_assert(std::endian::native == std::endian::little, "song files are little-endian images");

namespace {

// Large reads (knob recordings, samples) go in pieces of this size, so that a cancel request
// is seen within one piece's read.
constexpr std::size_t kReadPieceBytes = std::size_t{1} << 20;
// What a skip reads at a time.
constexpr std::int32_t kSkipPieceBytes = 4096;

}  // namespace

// Closing here does not go through Close, so the knob watch is never remapped and no found knob is
// bound.
SongReader::~SongReader() {
  if (file_ != nullptr) std::fclose(file_);
}

// Puts every field back to its never-opened state, so that OpenFile and OpenMemory start from zero
// counts, no refusal and no field name. A file still open from before is closed first.
void SongReader::Reset() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  memory_ = nullptr;
  open_ = false;
  sizeBytes_ = 0;
  consumedBytes_ = 0;
  pos_ = 0;
  lastReadAt_ = 0;
  refusal_.Clear();
  field_[0] = '\0';
  openError_.clear();
  watch_.Reset();
}

bool SongReader::OpenFile(const char* path) {
  Reset();
  std::int64_t size = 0;
  // OpenRegularFile returns a descriptor, negative on failure, and may fill openError_ with a
  // reason and size with the file's length.
  const int fd = OpenRegularFile(path, &openError_, &size);
  if (fd >= 0) {
    file_ = ::fdopen(fd, "rb");
    if (file_ == nullptr) {
      // close can overwrite errno, so the fdopen error is kept and restored for the message below.
      const int saved = errno;
      ::close(fd);
      errno = saved;
    }
  }
  if (file_ == nullptr) {
    // A reason from OpenRegularFile wins; errno only describes the failure when no reason was
    // given.
    if (openError_.empty()) openError_ = std::string("cannot open the file: ") + std::strerror(errno);
    return false;
  }
  sizeBytes_ = size;
  open_ = true;
  return true;
}

void SongReader::OpenMemory(const void* data, std::size_t bytes) {
  Reset();
  memory_ = static_cast<const std::byte*>(data);
  // A null data pointer opens an empty source, so the first read comes back short and refuses the
  // file instead of copying from null.
  sizeBytes_ = data != nullptr ? static_cast<std::int64_t>(bytes) : 0;
  open_ = true;
}

// The one place bytes leave the source. consumedBytes_ counts only what actually arrived, and both
// BytesLeft and the memory copy offset depend on it.
std::size_t SongReader::Fetch(std::byte* dest, std::size_t bytes) {
  std::size_t got = 0;
  if (file_ != nullptr) {
    got = std::fread(dest, 1, bytes, file_);
  } else if (memory_ != nullptr) {
    // From memory the piece is cut to what is left: with 10 bytes left and 4096 asked, 10 are
    // copied; with none left, 0.
    got = static_cast<std::size_t>(std::clamp<std::int64_t>(sizeBytes_ - consumedBytes_, 0,
                                                            static_cast<std::int64_t>(bytes)));
    if (got > 0) std::memcpy(dest, memory_ + consumedBytes_, got);
  }
  consumedBytes_ += static_cast<std::int64_t>(got);
  return got;
}

std::size_t SongReader::CountedRead(void* dest, std::size_t bytes) {
  // After a refusal a read takes nothing from the source but still zeroes its destination.
  if (Refused() || bytes == 0) {
    if (bytes != 0) std::memset(dest, 0, bytes);
    return 0;
  }
  // pos_ advances by the whole request even when fewer bytes arrive, so it follows the file layout
  // while consumedBytes_ follows the source. lastReadAt_ is the offset a later Refuse names.
  const std::int64_t at = pos_;
  lastReadAt_ = at;
  pos_ += static_cast<std::int64_t>(bytes);
  auto* out = static_cast<std::byte*>(dest);
  std::size_t got = 0;
  bool cancelled = false;
  // Cancel is checked before each piece of at most 1 MiB, so a 3.5 MiB read checks four times.
  while (got < bytes) {
    if (CancelRequested()) {
      cancelled = true;
      break;
    }
    const std::size_t piece = std::min(kReadPieceBytes, bytes - got);
    const std::size_t arrived = Fetch(out + got, piece);
    got += arrived;
    // A short piece means the source has nothing more, so the loop stops instead of asking again.
    if (arrived < piece) break;
  }
  // The missing tail is zero-filled, and the refusal names this read's first byte, with the field
  // name when one was set.
  if (got < bytes) {
    std::memset(out + got, 0, bytes - got);
    if (cancelled) {
      RefuseAt(at, "interrupted");
    } else {
      RefuseAt(at, "the file ends early in %s (%zu bytes needed, %zu left)", field_[0] != '\0' ? field_ : "its data",
               bytes, got);
    }
  }
  return got;
}

void SongReader::ReadKnobHeader() {
  debuglog("kfsaveknobs: loading header");
  Field("the knob header");
  std::uint8_t bytes[4 * kKnobHeaderEntries];
  // The header is a count followed by two arrays of kKnobHeaderEntries little-endian 32-bit
  // values: file positions, then references. The buffer holds one whole array, and its first 4
  // bytes also take the count.
  CountedRead(bytes, 4);
  const std::int32_t count = GetInt32(bytes);
  std::int32_t filePos[kKnobHeaderEntries];
  std::uint32_t refs[kKnobHeaderEntries];
  CountedRead(bytes, sizeof bytes);
  for (int i = 0; i < kKnobHeaderEntries; ++i) filePos[i] = GetInt32(bytes + 4 * i);
  CountedRead(bytes, sizeof bytes);
  for (int i = 0; i < kKnobHeaderEntries; ++i) refs[i] = GetUint32(bytes + 4 * i);
  // The count is checked only after all three reads, so the header's full size is consumed either
  // way. A bad count is reported at offset 0.
  if (count < 0 || count > kKnobHeaderEntries) {
    RefuseAt(0, "headerCount is %d (must be 0..%d)", count, kKnobHeaderEntries);
  }
  // After any refusal the watch gets a count of 0, so none of the listed positions is watched.
  watch_.SetHeader(Refused() ? 0 : count, filePos, refs);
  // Clears the name so that a later early end is not blamed on the header.
  field_[0] = '\0';
}

std::size_t SongReader::ReadWatched(void* dest, std::size_t bytes) {
  if (!Refused()) {
    // The watch gets the layout range of this read and the source count before the bytes arrive in
    // dest, so it can match the header's positions against them.
    watch_.Watch(static_cast<std::byte*>(dest), pos_, pos_ + static_cast<std::int64_t>(bytes), consumedBytes_);
  }
  return CountedRead(dest, bytes);
}

std::size_t SongReader::ReadPlain(void* dest, std::size_t bytes) { return CountedRead(dest, bytes); }

void SongReader::Skip(std::int32_t n) {
  if (Refused() || n == 0) return;
  if (n < 0) {
    Refuse("%s: block size %d is negative", field_[0] != '\0' ? field_ : "skipped block", n);
    return;
  }
  // The skip is checked against what is left before anything is read, so a skip that is too large
  // refuses the file without consuming any bytes.
  const std::int64_t left = BytesLeft();
  if (n > left) {
    Refuse("the file ends early in %s (a block of %d bytes to skip, %lld left)",
           field_[0] != '\0' ? field_ : "a skipped block", n, static_cast<long long>(left));
    return;
  }
  // Discards through a fixed 4 KiB buffer. Each piece goes through CountedRead, so it is counted
  // and checks for cancel, and a refusal partway stops the loop.
  std::uint8_t scratch[kSkipPieceBytes];
  while (n > 0 && !Refused()) {
    const std::int32_t piece = std::min(n, kSkipPieceBytes);
    CountedRead(scratch, static_cast<std::size_t>(piece));
    n -= piece;
  }
}

int SongReader::Close() {
  // Knobs bind only for a source that was opened and not refused; ClearOwner runs in every case.
  if (open_ && !Refused()) watch_.Remap();
  watch_.ClearOwner();
  open_ = false;
  memory_ = nullptr;
  if (file_ == nullptr) return 0;
  const int result = std::fclose(file_);
  file_ = nullptr;
  return result;
}

// Clamped at INT32_MAX for callers that keep positions in 32 bits.
std::int32_t SongReader::Pos() const { return static_cast<std::int32_t>(std::min<std::int64_t>(pos_, INT32_MAX)); }

// Measured against the size taken at the open and never negative.
std::int64_t SongReader::BytesLeft() const { return std::max<std::int64_t>(0, sizeBytes_ - consumedBytes_); }

void SongReader::Refuse(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Refuse ties the reason to where the latest read began; RefuseAt takes the offset explicitly.
  refusal_.Record(lastReadAt_, format, args);
  va_end(args);
}

void SongReader::RefuseAt(std::int64_t offset, const char* format, ...) {
  va_list args;
  va_start(args, format);
  refusal_.Record(offset, format, args);
  va_end(args);
}

void SongReader::Field(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // vsnprintf cuts a long name to the 160-byte buffer and always terminates it.
  std::vsnprintf(field_, sizeof field_, format, args);
  va_end(args);
}

}  // namespace zek
