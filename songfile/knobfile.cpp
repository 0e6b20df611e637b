// The knob-tracking file layer: counted reads and writes, the byte-by-byte knob watch, the
// knob header, and the binding of knobrecs to live floats when a read file is closed.
#include "songfile/knobfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/debuglog.h"
#include "base/cancel.h"
#include "instruments/instrument.h"
#include "song/songmodel.h"
#include "base/leio.h"
#include "songfile/regularfile.h"
#include "songfile/loadreport.h"

namespace zek {

// Blocks are byte images of the parameter structs and knobs are bound to floats inside them.
static_assert(std::endian::native == std::endian::little, "song files are little-endian images");

namespace {

// Large reads (knob recordings, samples) go in pieces of this size, so that a cancel request
// is seen within one piece's read.
constexpr std::size_t kReadPieceBytes = std::size_t{1} << 20;

// Kind of object whose block is being read, and so what a knob found there may bind to.
enum class OwnerKind { None, Song, Instrument, Effect };

// The object whose block the current reads fill: decides what a found knob may bind to.
struct BlockOwner {
  OwnerKind kind = OwnerKind::None;
  Instrument* instrument = nullptr;
  Effect* effect = nullptr;
};

// A knob header entry matched during a read: the destination byte its value landed in, and the
// owner current at that moment.
struct FoundKnob {
  std::byte* address = nullptr;  // the live byte where the knob's stored value went
  BlockOwner owner;
};

// All state of the one file open through this layer. kfopen resets it, and every kf call reads or
// updates it.
struct Layer {
  // On a write this starts at kKnobHeaderBytes, so the file positions recorded for knobs count the
  // header region that kfsaveknobs fills in later.
  std::int64_t pos = 0;  // kfPos: bytes that have passed through the layer
  std::int64_t lastReadAt = 0;  // where the latest read began: what a refusal is about
  bool reading = false;
  // When reading, this is the count from the file's header. When writing, it is the number of
  // entries that kfwrite has recorded so far.
  std::int32_t headerCount = 0;
  std::int32_t headerFilePos[kKnobHeaderEntries] = {};
  std::uint32_t headerRef[kKnobHeaderEntries] = {};
  // Entries are matched strictly in header order, so found[i] always belongs to header entry i.
  std::int32_t foundCount = 0;
  FoundKnob found[kKnobHeaderEntries];
  BlockOwner owner;
  std::string refusal;  // empty while the file is fine
  // Name of the field being read, used in early-end messages. An empty name falls back to generic
  // text.
  char field[160] = "";
  std::string openError;  // why the latest kfopen returned none
};

Layer layer;

// Truncates a pointer to 32 bits, and is used only in log lines.
std::uint32_t Identity(const void* p) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

// ftell is called only when logging is on, since the value only appears in the log.
long StreamPos(std::FILE* file) { return debuglogon() ? std::ftell(file) : 0; }

// Only the first refusal is kept, and later ones are ignored. The message text is cut at 479
// characters before the "byte N: " prefix is added.
void RefuseVa(std::int64_t offset, const char* format, va_list args) {
  if (!layer.refusal.empty()) return;
  char text[480];
  std::vsnprintf(text, sizeof text, format, args);
  char line[512];
  std::snprintf(line, sizeof line, "byte %lld: %s", static_cast<long long>(offset), text);
  layer.refusal = line;
  debuglog("kf: file refused: %s", line);
}

void RefuseAt(std::int64_t offset, const char* format, ...) __attribute__((format(printf, 2, 3)));
void RefuseAt(std::int64_t offset, const char* format, ...) {
  va_list args;
  va_start(args, format);
  RefuseVa(offset, format, args);
  va_end(args);
}

// Reads n bytes in pieces, stopping at a cancel request; on a short read (or after a refusal)
// zero-fills what did not arrive.
std::size_t CountedRead(void* dest, std::size_t size, std::size_t count, std::FILE* file) {
  const std::size_t bytes = size * count;
  // Once the file is refused, reads no longer touch the stream: they zero the destination and
  // return 0, so callers keep running on defined bytes.
  if (!layer.refusal.empty() || bytes == 0) {
    if (bytes != 0) std::memset(dest, 0, bytes);
    return 0;
  }
  const std::int64_t at = layer.pos;
  layer.lastReadAt = at;
  // The position advances by the full request even if fewer bytes arrive, so offsets stay what
  // they would be for a complete file. lastReadAt keeps the start so that kfrefuse can point at
  // it.
  layer.pos += static_cast<std::int64_t>(bytes);
  auto* bytesOut = static_cast<std::byte*>(dest);
  std::size_t got = 0;
  bool cancelled = false;
  while (got < bytes) {
    // Cancellation is checked before each 1 MiB piece, so a 3 MiB read checks three times.
    if (CancelRequested()) {
      cancelled = true;
      break;
    }
    const std::size_t piece = std::min(kReadPieceBytes, bytes - got);
    const std::size_t arrived = std::fread(bytesOut + got, 1, piece, file);
    got += arrived;
    if (arrived < piece) break;
  }
  // Whatever did not arrive is zero-filled, and the refusal points at the read's start. The "left"
  // figure is the number of bytes that did arrive.
  if (got < bytes) {
    std::memset(bytesOut + got, 0, bytes - got);
    if (cancelled) {
      RefuseAt(at, "interrupted");
    } else {
      RefuseAt(at, "the file ends early in %s (%zu bytes needed, %zu left)",
               layer.field[0] != '\0' ? layer.field : "its data", bytes, got);
    }
  }
  // The result counts whole items, so with size 4 and 6 bytes received it returns 1.
  return got / size;
}

std::size_t CountedWrite(const void* src, std::size_t size, std::size_t count, std::FILE* file) {
  const std::size_t bytes = size * count;
  // The position advances before the write, and a failure reports pos - bytes, which is where the
  // write began.
  layer.pos += static_cast<std::int64_t>(bytes);
  if (bytes == 0) return count;
  const std::size_t put = std::fwrite(src, size, count, file);
  if (put < count) RefuseAt(layer.pos - static_cast<std::int64_t>(bytes), "could not write %zu bytes", bytes);
  return put;
}

bool InBlock(const ParamBlockView& view, const std::byte* address) {
  if (view.data == nullptr) return false;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(view.data);
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(address);
  // A negative block size counts as zero bytes, so nothing lies inside it.
  if (at < start || at - start >= static_cast<std::uintptr_t>(std::max(view.bytes, 0))) return false;
  // The address must also begin a float field as IsFloatFieldStart judges it, not merely fall
  // inside the block.
  return IsFloatFieldStart(view, static_cast<std::int32_t>(at - start));
}

// True when a knob found at this address may be driven by automation.
bool Bindable(const FoundKnob& knob) {
  switch (knob.owner.kind) {
    case OwnerKind::Song:
      // For the song, only the two song globals can be bound.
      return knob.address == reinterpret_cast<std::byte*>(&songTempo) ||
             knob.address == reinterpret_cast<std::byte*>(&songVolume);
    case OwnerKind::Instrument:
      return InBlock(knob.owner.instrument->Params(), knob.address);
    case OwnerKind::Effect:
      return InBlock(knob.owner.effect->Params(), knob.address);
    case OwnerKind::None:
      break;
  }
  return false;
}

// KnobToMemPos, telling whether a knobrec took the knob.
bool BindKnob(Song& song, std::uint32_t storedRef, float* live) {
  // The count is clamped to 0..kMaxKnobrecs, so a damaged numKnobrecs cannot index past the array.
  const std::int32_t count = std::clamp(song.numKnobrecs, 0, kMaxKnobrecs);
  for (std::int32_t i = 0; i < count; ++i) {
    Knobrec& knobrec = song.knobrecs[i];
    // The first unbound knobrec with a matching reference takes the knob. Two header entries with
    // the same reference therefore bind two different knobrecs, in index order.
    if (knobrec.knob != nullptr || knobrec.storedRef != storedRef) continue;
    debuglog("song: remapped knob %i ($%.8X -> $%.8X)", i, storedRef, Identity(live));
    knobrec.knob = live;
    return true;
  }
  debuglog("TERROR: KnobToMemPos() failed to find the correct knob ($%.8X -> $%.8X)", storedRef, Identity(live));
  return false;
}

// Each header entry ends up either bound to a knobrec or reported as a load problem, with one of
// three reasons.
void Remap() {
  debuglog("kfclose: remapping knobs");
  for (std::int32_t i = 0; i < layer.headerCount; ++i) {
    // Matching stops at the first entry that is passed, so every entry at or after foundCount was
    // never reached.
    if (i >= layer.foundCount) {
      AddLoadProblem("knob %d (byte %d) was never reached - not bound", i, layer.headerFilePos[i]);
      continue;
    }
    const FoundKnob& knob = layer.found[i];
    if (!Bindable(knob)) {
      debuglog("kfclose: knob %i at file pos %i is not a float parameter - not bound", i, layer.headerFilePos[i]);
      AddLoadProblem("knob %d (byte %d) is not a float parameter - not bound", i, layer.headerFilePos[i]);
      continue;
    }
    // Without a song, every bindable entry is reported as having no knobrec.
    if (theSong == nullptr ||
        !BindKnob(*theSong, layer.headerRef[i], reinterpret_cast<float*>(knob.address))) {
      AddLoadProblem("knob %d (byte %d): no knobrec stores its reference $%.8X - not bound", i,
                     layer.headerFilePos[i], layer.headerRef[i]);
    }
  }
}

// A regular file opened for reading as a stream; anything else is refused with its reason in
// the layer's open error.
std::FILE* OpenForReading(const char* path, const char* mode) {
  const int fd = OpenRegularFile(path, &layer.openError);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, mode);
  if (file == nullptr) {
    // errno is saved across close() so that kfopen's strerror message describes the fdopen
    // failure.
    const int saved = errno;
    ::close(fd);
    errno = saved;
  }
  return file;
}

}  // namespace

// Every field tied to the previous file is reset here, so leftover knob entries or a leftover
// refusal never carry over.
std::FILE* kfopen(const char* path, const char* mode) {
  layer.pos = 0;
  layer.lastReadAt = 0;
  layer.headerCount = 0;
  layer.foundCount = 0;
  layer.owner = BlockOwner{};
  layer.refusal.clear();
  layer.field[0] = '\0';
  layer.openError.clear();
  // Only pure read modes such as "r" or "rb" go through the regular-file check. "r+" and write
  // modes use plain fopen.
  const bool readOnly = mode[0] == 'r' && std::strchr(mode, '+') == nullptr;
  std::FILE* file = readOnly ? OpenForReading(path, mode) : std::fopen(path, mode);
  // A reason already left by OpenForReading is kept, and the generic errno text is used only when
  // there is none.
  if (file == nullptr && layer.openError.empty()) {
    layer.openError = std::string("cannot open the file: ") + std::strerror(errno);
  }
  layer.reading = true;
  // For a write, the header region is skipped and pos starts at its end. kfsaveknobs fills the
  // header in once every knob is known.
  if (mode[0] == 'w') {
    debuglog("kfopen: skipping header");
    layer.reading = false;
    layer.pos = kKnobHeaderBytes;
    if (file != nullptr) std::fseek(file, kKnobHeaderBytes, SEEK_SET);
  }
  return file;
}

const char* kfopenerror() { return layer.openError.c_str(); }

void kfsaveknobs(std::FILE* file) {
  std::uint8_t bytes[4 * kKnobHeaderEntries];
  if (layer.reading) {
    debuglog("kfsaveknobs: loading header");
    // All three arrays are read even when the count is bad, so the position stays aligned with the
    // file.
    kffield("the knob header");
    CountedRead(bytes, 1, 4, file);
    const std::int32_t count = GetInt32(bytes);
    CountedRead(bytes, 1, sizeof bytes, file);
    for (int i = 0; i < kKnobHeaderEntries; ++i) layer.headerFilePos[i] = GetInt32(bytes + 4 * i);
    CountedRead(bytes, 1, sizeof bytes, file);
    for (int i = 0; i < kKnobHeaderEntries; ++i) layer.headerRef[i] = GetUint32(bytes + 4 * i);
    if (count < 0 || count > kKnobHeaderEntries) {
      // Offset 0 is where the count sits, since the header opens the file.
      RefuseAt(0, "headerCount is %d (must be 0..%d)", count, kKnobHeaderEntries);
    }
    // After any refusal the count is 0, so kfread matches no knobs.
    layer.headerCount = layer.refusal.empty() ? count : 0;
    layer.field[0] = '\0';
    return;
  }
  debuglog("kfsaveknobs: writing header at file start");
  // The header is written at the file start with raw fwrite, so pos does not grow again; kfopen
  // already counted these bytes. It stores only the entries recorded so far, so it has to come
  // after the last kfwrite.
  if (std::fseek(file, 0, SEEK_SET) != 0) {
    RefuseAt(0, "could not seek to the knob header");
    return;
  }
  PutInt32(bytes, layer.headerCount);
  bool ok = std::fwrite(bytes, 1, 4, file) == 4;
  for (int i = 0; i < kKnobHeaderEntries; ++i) PutInt32(bytes + 4 * i, layer.headerFilePos[i]);
  ok = ok && std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
  for (int i = 0; i < kKnobHeaderEntries; ++i) PutUint32(bytes + 4 * i, layer.headerRef[i]);
  ok = ok && std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
  if (!ok) RefuseAt(0, "could not write the knob header");
  // The stream is returned to the end of the file.
  std::fseek(file, 0, SEEK_END);
}

// Knob entries are matched against the bytes about to be read. If the next entry sits at 1000 and
// 8 bytes are read from 996, the knob's address is dest + 4.
std::size_t kfread(void* dest, std::size_t size, std::size_t count, std::FILE* file) {
  const std::int64_t start = layer.pos;
  const std::int64_t end = start + static_cast<std::int64_t>(size * count);
  // Only the next entry is compared at each byte, and a byte finds at most one entry: an entry
  // whose position has been passed is never found, and nor is any entry after it.
  std::int64_t next = start;
  while (layer.refusal.empty() && layer.foundCount < layer.headerCount) {
    const std::int64_t at = layer.headerFilePos[layer.foundCount];
    if (at < next || at >= end) break;
    std::byte* address = static_cast<std::byte*>(dest) + (at - start);
    debuglog("kfread: knob %i detected at file pos $%.8X (actually $%.8X), mapped to mem pos $%.8X",
             layer.foundCount, static_cast<unsigned>(at), static_cast<unsigned>(StreamPos(file)),
             Identity(address));
    // The owner is captured when the knob is found and checked only at close, in Remap.
    layer.found[layer.foundCount] = FoundKnob{address, layer.owner};
    ++layer.foundCount;
    next = at + 1;
  }
  return CountedRead(dest, size, count, file);
}

std::size_t kfwrite(const void* src, std::size_t size, std::size_t count, std::FILE* file) {
  const std::size_t bytes = size * count;
  // When writing, any knobrec whose knob pointer lies inside the bytes being written becomes a
  // header entry.
  if (theSong != nullptr && bytes != 0) {
    // Each knob gets one entry, with the reference of the first knobrec (by index) driving it.
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(src);
    std::vector<std::pair<std::uintptr_t, std::uint32_t>> hits;
    const std::int32_t knobrecs = std::clamp(theSong->numKnobrecs, 0, kMaxKnobrecs);
    for (std::int32_t i = 0; i < knobrecs; ++i) {
      const Knobrec& knobrec = theSong->knobrecs[i];
      const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(knobrec.knob);
      if (knobrec.knob == nullptr || at < start || at - start >= bytes) continue;
      const bool seen = std::any_of(hits.begin(), hits.end(), [&](const auto& hit) { return hit.first == at; });
      if (!seen) hits.emplace_back(at, knobrec.storedRef);
    }
    // Sorting by address puts the entries in rising file position, which is the order that
    // kfread's in-order matching needs.
    std::sort(hits.begin(), hits.end());
    for (const auto& [at, ref] : hits) {
      // For example, with pos at 5000 and a knob 12 bytes into the data, the entry records
      // position 5012.
      const std::int64_t filePos = layer.pos + static_cast<std::int64_t>(at - start);
      // Once the table is full, the file is refused and no further entries are recorded.
      if (layer.headerCount >= kKnobHeaderEntries) {
        RefuseAt(filePos, "more than %d knobs to record", kKnobHeaderEntries);
        break;
      }
      debuglog("kfwrite: knob %i detected at mem pos $%.8X, mapped to file pos $%.8X (actually $%.8X)",
               layer.headerCount, static_cast<unsigned>(at), static_cast<unsigned>(filePos),
               static_cast<unsigned>(StreamPos(file)));
      layer.headerFilePos[layer.headerCount] = static_cast<std::int32_t>(filePos);
      layer.headerRef[layer.headerCount] = ref;
      ++layer.headerCount;
    }
  }
  return CountedWrite(src, size, count, file);
}

std::size_t kfreadplain(void* dest, std::size_t size, std::size_t count, std::FILE* file) {
  return CountedRead(dest, size, count, file);
}

std::size_t kfwriteplain(const void* src, std::size_t size, std::size_t count, std::FILE* file) {
  return CountedWrite(src, size, count, file);
}

void kfskip(std::FILE* file, std::int32_t n) {
  // A skip of zero bytes, or any skip after a refusal, does nothing.
  if (!layer.refusal.empty() || n == 0) return;
  if (n < 0) {
    kfrefuse("%s: block size %d is negative", layer.field[0] != '\0' ? layer.field : "skipped block", n);
    return;
  }
  const std::int64_t left = kfbytesleft(file);
  if (n > left) {
    kfrefuse("the file ends early in %s (a block of %d bytes to skip, %lld left)",
             layer.field[0] != '\0' ? layer.field : "a skipped block", n, static_cast<long long>(left));
    return;
  }
  // The bytes pass through CountedRead, not kfread, so pos and cancellation are kept. However,
  // knob entries inside the skipped bytes are never found, and by the in-order rule neither is any
  // entry after them.
  std::uint8_t scratch[4096];
  while (n > 0 && layer.refusal.empty()) {
    const std::int32_t piece = std::min<std::int32_t>(n, sizeof scratch);
    CountedRead(scratch, 1, static_cast<std::size_t>(piece), file);
    n -= piece;
  }
}

int kfclose(std::FILE* file) {
  // Knobs are bound only when closing a read file that was not refused. Write files and refused
  // loads skip Remap.
  if (layer.reading && layer.refusal.empty()) Remap();
  layer.reading = false;
  layer.owner = BlockOwner{};
  return std::fclose(file);
}

// A public form of BindKnob that discards whether the knob was bound.
void KnobToMemPos(Song& song, std::uint32_t storedRef, float* live) { BindKnob(song, storedRef, live); }

std::int32_t kfpos() {
  // The 64-bit position is clamped to INT32_MAX for callers that use 32-bit offsets.
  return static_cast<std::int32_t>(std::min<std::int64_t>(layer.pos, INT32_MAX));
}

std::int64_t kfbytesleft(std::FILE* file) {
  struct stat info {};
  // If fstat or ftell fails, this reports 0 bytes left, so any size check against it refuses the
  // file.
  if (fstat(fileno(file), &info) != 0) return 0;
  const long at = std::ftell(file);
  if (at < 0) return 0;
  return std::max<std::int64_t>(0, static_cast<std::int64_t>(info.st_size) - at);
}

void kfrefuse(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // While reading, a refusal points at where the latest read began. While writing, it points at
  // the current position.
  RefuseVa(layer.reading ? layer.lastReadAt : layer.pos, format, args);
  va_end(args);
}

void kfrefuseat(std::int64_t offset, const char* format, ...) {
  va_list args;
  va_start(args, format);
  RefuseVa(offset, format, args);
  va_end(args);
}

bool kfrefused() { return !layer.refusal.empty(); }
const char* kfrefusal() { return layer.refusal.c_str(); }

void kffield(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The field name is cut at 159 characters.
  std::vsnprintf(layer.field, sizeof layer.field, format, args);
  va_end(args);
}

const char* kffieldname() { return layer.field; }

void kfknobowner(Instrument* instrument) {
  // A null owner resets to no owner, and knobs found then are never bound.
  layer.owner = instrument != nullptr ? BlockOwner{OwnerKind::Instrument, instrument, nullptr} : BlockOwner{};
}
void kfknobowner(Effect* effect) {
  layer.owner = effect != nullptr ? BlockOwner{OwnerKind::Effect, nullptr, effect} : BlockOwner{};
}
void kfknobownersong() { layer.owner = BlockOwner{OwnerKind::Song, nullptr, nullptr}; }
void kfknobownernone() { layer.owner = BlockOwner{}; }

// Clears the owner from found entries and from the current owner, so Remap never dereferences an
// object that has gone. Such entries are then reported as not float parameters.
void kfforget(const void* object) {
  if (object == nullptr) return;
  for (std::int32_t i = 0; i < layer.foundCount; ++i) {
    const BlockOwner& owner = layer.found[i].owner;
    if (owner.instrument == object || owner.effect == object) layer.found[i].owner = BlockOwner{};
  }
  if (layer.owner.instrument == object || layer.owner.effect == object) layer.owner = BlockOwner{};
}

std::int32_t kfheadercount() { return layer.headerCount; }
std::int32_t kffoundcount() { return layer.foundCount; }

}  // namespace zek
