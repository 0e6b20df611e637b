// The --info report: what a song file holds once loaded, as text or JSON lines.
#include "app/songinfo.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string_view>

#include "app/terminaltext.h"
#include "app/utf8.h"
#include "base/printfformat.h"
#include "instruments/instrument.h"
#include "base/notetable.h"
#include "song/songmodel.h"
#include "songfile/knobtarget.h"
#include "songfile/loader.h"
#include "songfile/loadreport.h"
#include "songfile/magic.h"

namespace zek {
namespace {

// Dividing this by framesPer1600Ticks gives beats per minute: for 3445 it is 413437.5 / 3445 ≈
// 120.01, which Bpm rounds to 120; a framesPer1600Ticks of zero or less gives 0 instead of a
// division.
constexpr double kFramesPerMinuteOver6_4 = 44100.0 * 60.0 / 6.4;  // framesPer1600Ticks x bpm

// The whole-number tempo the sequencer plays at, from framesPer1600Ticks (one beat is 6.4 x
// framesPer1600Ticks frames; SetTempo rounds to whole beats per minute, so this is exact).
int Bpm() { return framesPer1600Ticks > 0 ? static_cast<int>(std::lround(kFramesPerMinuteOver6_4 / framesPer1600Ticks)) : 0; }

// A fixed-size text field up to its first NUL.
std::string_view Text(const char* bytes, std::size_t size) { return {bytes, strnlen(bytes, size)}; }

std::string Json(std::string_view s) { return JsonString(s.data(), s.size()); }

struct SongSummary {
  int gearstacks = 0;
  int parts = 0;
  int events = 0;
  int unresolvedSparts = 0;
  int boundKnobrecs = 0;
};

SongSummary Summarise() {
  SongSummary summary;
  // A slot counts when it holds an instrument or any effect, the same test both reports use to
  // skip empty slots; the bool adds as 0 or 1.
  for (const Gearstack& slot : gearstacks) summary.gearstacks += slot.instrument != nullptr || slot.effectCount > 0;
  for (const Part* part : partSlots) {
    if (part == nullptr) continue;
    ++summary.parts;
    summary.events += part->eventCount;
  }
  // A spart whose part is still null after loading counts as unresolved; a knobrec counts as bound
  // when its knob is set.
  for (int i = 0; i < theSong->numSparts; ++i) summary.unresolvedSparts += theSong->parts[i].part == nullptr;
  for (int i = 0; i < theSong->numKnobrecs; ++i) summary.boundKnobrecs += theSong->knobrecs[i].knob != nullptr;
  return summary;
}

// Song targets carry only the field; instrument targets add the slot and byte offset, and effect
// targets also add the effect index.
std::string KnobJson(const KnobTarget& target) {
  switch (target.owner) {
    case KnobOwner::Song:
      return "{\"owner\":\"song\",\"field\":" + Json(target.field) + "}";
    case KnobOwner::Instrument:
    case KnobOwner::Effect: {
      std::string text = target.owner == KnobOwner::Instrument ? "{\"owner\":\"instrument\"" : "{\"owner\":\"effect\"";
      text += ",\"slot\":" + std::to_string(target.slot);
      if (target.owner == KnobOwner::Effect) text += ",\"effect\":" + std::to_string(target.effect);
      text += ",\"offset\":" + std::to_string(target.offset) + ",\"field\":" + Json(target.field) + "}";
      return text;
    }
    case KnobOwner::None:
      break;
  }
  return "null";
}

std::string WarningsJson() {
  std::string text = "[";
  for (std::size_t i = 0; i < LoadProblems().size(); ++i) {
    if (i > 0) text += ',';
    text += Json(LoadProblems()[i]);
  }
  return text + "]";
}

// Writes one object on one line: a failed load stops after error and warnings without reading
// theSong, while a loaded one adds the song's fields in a fixed order, with warnings last.
void PrintJson(std::FILE* out, const std::string& file, bool ok, const std::string& error) {
  std::string text = "{\"file\":" + Json(file) + ",\"ok\":" + (ok ? "true" : "false");
  if (!ok) {
    text += ",\"error\":" + Json(error) + ",\"warnings\":" + WarningsJson() + "}";
    std::fprintf(out, "%s\n", text.c_str());
    return;
  }
  const Song& song = *theSong;
  const SongSummary summary = Summarise();
  text += ",\"version\":\"" + std::string(kSongMagics[versionIndex]) + "\"";
  text += ",\"songTempo\":" + JsonFloat(songTempo) + ",\"bpm\":" + std::to_string(Bpm());
  text += ",\"framesPer1600Ticks\":" + std::to_string(framesPer1600Ticks);
  text += ",\"songVolume\":" + JsonFloat(songVolume);
  text += ",\"playStart\":" + std::to_string(song.playStart) + ",\"songEnd\":" + std::to_string(song.songEnd);
  text += ",\"loopStart\":" + std::to_string(song.loopStart) + ",\"loop\":" + (song.loop ? "true" : "false");
  text += ",\"gearstacks\":[";
  // first keeps a leading comma off the array; empty slots are skipped, so the slot numbers
  // written may have gaps.
  bool first = true;
  for (int s = 0; s < kGearstackSlots; ++s) {
    const Gearstack& slot = gearstacks[s];
    if (slot.instrument == nullptr && slot.effectCount == 0) continue;
    text += first ? "{" : ",{";
    first = false;
    text += "\"slot\":" + std::to_string(s);
    if (slot.instrument != nullptr) {
      // Text stops at the first NUL or at kTypeNameBytes, so a name that fills its field without a
      // NUL is still read within it.
      text += ",\"instrument\":" + Json(Text(slot.instrument->typeName, kTypeNameBytes));
      text += ",\"name\":" + Json(Text(slot.instrument->name, kTypeNameBytes));
    } else {
      text += ",\"instrument\":null,\"name\":null";
    }
    text += ",\"effects\":[";
    for (int k = 0; k < slot.effectCount; ++k) {
      const Effect* effect = slot.effects[k];
      text += k ? "," : "";
      // A null effect among the counted ones is written as null, so each effect keeps its
      // position.
      text += effect != nullptr ? Json(Text(effect->typeName, kTypeNameBytes)) : "null";
    }
    text += "]}";
  }
  text += "],\"parts\":" + std::to_string(summary.parts) + ",\"events\":" + std::to_string(summary.events);
  text += ",\"sparts\":" + std::to_string(song.numSparts);
  text += ",\"unresolvedSparts\":" + std::to_string(summary.unresolvedSparts);
  text += ",\"stacklist\":" + std::to_string(stacklistCount);
  text += ",\"mutedRows\":[";
  first = true;
  for (int r = 0; r < kRows; ++r) {
    if (song.rowMute[r] == 0) continue;
    if (!first) text += ',';
    // Rows are written 1-based: muted row index 0 appears as 1.
    text += std::to_string(r + 1);
    first = false;
  }
  text += "],\"songTexts\":[";
  // Every song text is written, empty ones as "", so the array has kSongTexts items.
  for (int t = 0; t < kSongTexts; ++t) text += (t ? "," : "") + Json(Text(song.songTexts[t], kSongTextBytes));
  text += "],\"knobrecs\":[";
  for (int i = 0; i < song.numKnobrecs; ++i) {
    const Knobrec& knobrec = song.knobrecs[i];
    text += (i ? ",{" : "{") + std::string("\"index\":") + std::to_string(i);
    text += ",\"bound\":" + std::string(knobrec.knob != nullptr ? "true" : "false");
    text += ",\"entries\":" + std::to_string(knobrec.numEntries);
    text += ",\"armed\":" + std::string(knobrec.armed ? "true" : "false");
    if (knobrec.knob != nullptr) text += ",\"knob\":" + KnobJson(FindKnobTarget(knobrec.knob));
    text += "}";
  }
  text += "],\"warnings\":" + WarningsJson() + "}";
  std::fprintf(out, "%s\n", text.c_str());
}

// One line of the text report, formatted as printf would and escaped for the terminal as a
// whole: names and paths from the files may hold anything.
ZEK_PRINTF_FORMAT(2, 3) void ShowLine(std::FILE* out, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  // The first vsnprintf only measures and writes nothing through its null buffer; it consumes
  // args, hence the copy for the second call.
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string line(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  // The size plus one lets vsnprintf put its NUL in the slot std::string keeps past its end: a
  // 12-character line is written with 13 bytes and nothing is cut.
  if (length > 0) std::vsnprintf(line.data(), line.size() + 1, format, again);
  va_end(again);
  std::fprintf(out, "%s\n", TerminalText(line).c_str());
}

// The text report's counterpart of KnobJson, with the byte offset in parentheses; a target with no
// owner gives "?".
std::string KnobText(const KnobTarget& target) {
  switch (target.owner) {
    case KnobOwner::Song:
      return "song " + target.field;
    case KnobOwner::Instrument:
      return "instrument of slot " + std::to_string(target.slot) + ", " + target.field + " (byte " +
             std::to_string(target.offset) + ")";
    case KnobOwner::Effect:
      return "effect " + std::to_string(target.effect) + " of slot " + std::to_string(target.slot) + ", " +
             target.field + " (byte " + std::to_string(target.offset) + ")";
    case KnobOwner::None:
      break;
  }
  return "?";
}

// A failed load gets one line and never reads theSong; a loaded one gets a header, a line per
// non-empty gearstack, a summary, one line per knobrec and one per warning.
void PrintText(std::FILE* out, const std::string& file, bool ok, const std::string& error) {
  if (!ok) {
    ShowLine(out, "%s: not loaded: %s", file.c_str(), error.c_str());
    return;
  }
  const Song& song = *theSong;
  const SongSummary summary = Summarise();
  ShowLine(out, "%s: %s, tempo %s (%d bpm, framesPer1600Ticks %d), volume %s", file.c_str(), kSongMagics[versionIndex],
           JsonFloat(songTempo).c_str(), Bpm(), framesPer1600Ticks, JsonFloat(songVolume).c_str());
  ShowLine(out, "  play from %d, end %d, loop %s (from %d)", song.playStart, song.songEnd, song.loop ? "on" : "off",
           song.loopStart);
  for (int s = 0; s < kGearstackSlots; ++s) {
    const Gearstack& slot = gearstacks[s];
    if (slot.instrument == nullptr && slot.effectCount == 0) continue;
    // For example, an instrument with two effects reads `type "name" -> fx1, fx2`: the arrow
    // precedes the first effect and commas the rest; a slot with only effects starts with (no
    // instrument).
    std::string line = slot.instrument != nullptr
                           ? std::string(Text(slot.instrument->typeName, kTypeNameBytes)) + " \"" +
                                 std::string(Text(slot.instrument->name, kTypeNameBytes)) + "\""
                           : std::string("(no instrument)");
    for (int k = 0; k < slot.effectCount; ++k) {
      line += k ? ", " : " -> ";
      line += slot.effects[k] != nullptr ? std::string(Text(slot.effects[k]->typeName, kTypeNameBytes)) : "(none)";
    }
    ShowLine(out, "  gearstack %d: %s", s, line.c_str());
  }
  ShowLine(out, "  %d parts (%d events), %d sparts (%d unresolved), %d knobrecs (%d bound)", summary.parts,
           summary.events, song.numSparts, summary.unresolvedSparts, song.numKnobrecs, summary.boundKnobrecs);
  for (int i = 0; i < song.numKnobrecs; ++i) {
    const Knobrec& knobrec = song.knobrecs[i];
    ShowLine(out, "  knobrec %d: %d %s, %s", i, knobrec.numEntries, knobrec.numEntries == 1 ? "entry" : "entries",
             knobrec.knob != nullptr ? KnobText(FindKnobTarget(knobrec.knob)).c_str() : "not bound");
  }
  for (const std::string& problem : LoadProblems()) ShowLine(out, "  warning: %s", problem.c_str());
}

}  // namespace

std::string JsonString(const char* bytes, std::size_t size) {
  const std::string_view s(bytes, size);
  std::string text = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Char c = Utf8At(s, i);
    if (c.bytes == 0) {
      text += "\\uFFFD";
      ++i;
      continue;
    }
    if (c.codePoint == '"' || c.codePoint == '\\') {
      text += '\\';
      text += static_cast<char>(c.codePoint);
    } else if (c.codePoint < 0x20 || (c.codePoint >= 0x7F && c.codePoint <= 0x9F)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c.codePoint));
      text += escape;
    } else {
      // Any other character is copied as its own c.bytes bytes of UTF-8.
      text.append(s.substr(i, c.bytes));
    }
    i += c.bytes;
  }
  return text + "\"";
}

std::string JsonFloat(float value) {
  // NaN and the infinities have no JSON form, hence null.
  if (!std::isfinite(value)) return "null";
  char text[32];
  // to_chars writes no NUL, so the string is cut at result.ptr.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

void ReportLoad(const std::string& file, bool ok, const std::string& error, bool json, std::FILE* out,
                std::FILE* err) {
  // A failure is written to err as well as into the report on out, with the same escaping as the
  // text lines.
  if (!ok) std::fprintf(err, "zekplay: %s\n", TerminalText(file + ": " + error).c_str());
  if (json) {
    PrintJson(out, file, ok, error);
  } else {
    PrintText(out, file, ok, error);
  }
}

int RunInfo(const std::vector<std::string>& files, bool json, std::FILE* out, std::FILE* err,
            SongReceiver* receiver) {
  BuildNoteTables();
  // The song model is made only when theSong is null, so a later call reuses it.
  if (theSong == nullptr) InitSongModel();
  int status = 0;
  for (const std::string& file : files) {
    std::string error;
    const bool ok = LoadSong(file.c_str(), &error, receiver);
    // status turns to 1 at the first failure and stays so, while later files are still loaded and
    // reported.
    if (!ok) status = 1;
    ReportLoad(file, ok, error, json, out, err);
  }
  return status;
}

}  // namespace zek
