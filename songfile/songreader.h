// The one reader of a song file, over a file or over bytes in memory: it counts every byte
// that passes (the knob-tracking layer's kfPos), knows how many are left from the size taken
// when it was opened, watches the bytes of knob reads for the positions the knob header lists,
// and records the first fault that makes the file unreadable.
//
// Main thread, while nothing renders (song load), or in tools and tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/printfformat.h"
#include "songfile/filerefusal.h"
#include "songfile/knobwatch.h"

namespace zek {

class Instrument;
class Effect;

class SongReader {
 public:
  SongReader() = default;
  // Closes what is still open without binding any knob.
  ~SongReader();
  SongReader(const SongReader&) = delete;
  SongReader& operator=(const SongReader&) = delete;

  // Starts over on the regular file at `path`, taking its size once (kfopen). A FIFO or a
  // device is refused without ever waiting in the open. False, with the reason in OpenError()
  // ("not a regular file (a FIFO)", "cannot open the file: ..."), when it cannot be opened.
  bool OpenFile(const char* path);
  // Starts over on `bytes` bytes at `data`, which the caller keeps until Close.
  void OpenMemory(const void* data, std::size_t bytes);
  const char* OpenError() const { return openError_.c_str(); }

  // Reads the knob header (kfsaveknobs when reading).
  void ReadKnobHeader();
  // A read during which knob positions are watched, byte by byte (kfread). Returns the bytes
  // that arrived.
  std::size_t ReadWatched(void* dest, std::size_t bytes);
  // A read that only counts its bytes (kfreadplain). Returns the bytes that arrived.
  // Every read stops at a cancel request (base/cancel.h) and refuses the file as
  // "interrupted"; large reads go in pieces of 1 MiB and look for a request before each.
  std::size_t ReadPlain(void* dest, std::size_t bytes);
  // Reads and discards n bytes (kfskip). A negative n, or one that runs past the end, refuses
  // the file.
  void Skip(std::int32_t n);
  // Binds the found knobs (when the file has not been refused) and closes (kfclose). Returns
  // fclose's result, 0 for memory.
  int Close();

  // The running byte position (bytes that have passed through the reader since the start).
  std::int32_t Pos() const;
  // Bytes between the current position and the end of the source, by the size taken at the
  // open.
  std::int64_t BytesLeft() const;

  // Bad input: records the first reason that makes the file unreadable, prefixed with the byte
  // offset of the start of the latest read (the field just read). The loader refuses the file
  // once anything is recorded. Every read after a refusal reads nothing and zero-fills its
  // destination, so that no value the file did not hold is ever used; a short read also
  // zero-fills what did not arrive.
  void Refuse(const char* format, ...) ZEK_PRINTF_FORMAT(2, 3);
  // As Refuse, naming `offset` (the first byte of the offending field).
  void RefuseAt(std::int64_t offset, const char* format, ...) ZEK_PRINTF_FORMAT(3, 4);
  bool Refused() const { return refusal_.Recorded(); }
  const char* Refusal() const { return refusal_.Text(); }

  // Names what the next reads hold ("numStacks", "block of instrument \"chip\" of slot 3"), so
  // that an early end names the field it cut. Kept until the next call.
  void Field(const char* format, ...) ZEK_PRINTF_FORMAT(2, 3);
  // The name Field gave ("" when none).
  const char* FieldName() const { return field_; }

  // The knob watch: where found knobs may bind, and the header's progress.
  KnobWatch& knobs() { return watch_; }
  const KnobWatch& knobs() const { return watch_; }

 private:
  void Reset();
  // Counts the read and fills dest in pieces; see ReadPlain.
  std::size_t CountedRead(void* dest, std::size_t bytes);
  // Takes up to `bytes` bytes from the source.
  std::size_t Fetch(std::byte* dest, std::size_t bytes);

  std::FILE* file_ = nullptr;              // the file, when reading one
  const std::byte* memory_ = nullptr;      // the bytes, when reading memory
  bool open_ = false;                      // opened and not yet closed
  std::int64_t sizeBytes_ = 0;             // the source's size when it was opened
  std::int64_t consumedBytes_ = 0;         // bytes taken from the source so far
  std::int64_t pos_ = 0;                   // kfPos: bytes that have passed through the reader
  std::int64_t lastReadAt_ = 0;            // where the latest read began: what a refusal is about
  FileRefusal refusal_;
  char field_[160] = "";
  std::string openError_;
  KnobWatch watch_;
};

}  // namespace zek
