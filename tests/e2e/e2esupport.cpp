// Child processes, fixture songs and WAV reading for the end-to-end tests.
#include "tests/e2e/e2esupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/tempdir.h"

#if __has_include("songfile/songwriter.h")
#include "effects/gapan/gapan.h"
#include "instruments/instrument.h"
#include "song/songmodel.h"
#include "songfile/registry.h"
#include "songfile/songwriter.h"
// This macro, defined only when the writer's header exists, chooses between the real fixture
// writers and the stubs further down, which always fail.
#define ZEK_HAVE_SONG_WRITER 1
#endif

namespace zek::e2e {

// The player binary from the build tree. Start runs it after any wrapper command.
std::string Binary() { return std::string(ZEK_BINARY_DIR) + "/zekplay"; }

#ifdef ZEK_HAVE_SONG_WRITER

// Callers test this first and skip, so the stub writers are never relied on.
bool HaveSongWriter() { return true; }

namespace {

// Empties the song model for a fixture: no instruments, effects or parts, no sparts or knobrecs.
void EmptyFixtureModel() {
  // The first call creates the model. Later calls delete whatever the previous fixture left in the
  // same process.
  if (theSong == nullptr) InitSongModel();
  // Each instrument and effect is deleted before its slot is reset. Resetting alone would leak
  // them and keep stale pointers.
  for (Gearstack& slot : gearstacks) {
    delete slot.instrument;
    for (Effect*& effect : slot.effects) {
      delete effect;
      effect = nullptr;
    }
    // The reset also clears per-slot fields such as `effectCount`.
    slot = Gearstack{};
  }
  for (Part*& part : partSlots) {
    delete part;
    part = nullptr;
  }
  // Zeroing `numSparts` matters because WriteMixedFixtureSong fills `song.parts` through
  // `numSparts++`.
  theSong->numSparts = 0;
  theSong->numKnobrecs = 0;
}

}  // namespace

bool WriteFixtureSong(const std::string& path, const FixtureSong& fixture, std::string* error,
                      const std::string& instrumentName) {
  EmptyFixtureModel();
  Song& song = *theSong;
  song.numSparts = 0;
  song.numKnobrecs = 0;
  songTempo = 0.5f;  // 120 BPM
  songVolume = 0.5f;

  // Every fixture plays through a single swave instrument in slot 0. Without that type, the model
  // stays emptied and the call fails.
  gearstacks[0].instrument = MakeInstrument("swave");
  if (gearstacks[0].instrument == nullptr) {
    *error = "no swave instrument";
    return false;
  }
  if (!instrumentName.empty()) {
    char* name = gearstacks[0].instrument->name;
    // The name buffer is cleared first, and at most kTypeNameBytes - 1 characters are copied. The
    // name always ends in NUL, and longer names are cut.
    std::memset(name, 0, kTypeNameBytes);
    instrumentName.copy(name, kTypeNameBytes - 1);
  }
  // Ticks per beat: each note lasts half a beat, 5120 ticks.
  constexpr std::int32_t kBeatTicks = 10240;
  auto* part = new Part(0);
  part->gearstackIndex = 0;
  part->gearstack = &gearstacks[0];
  PartEvent event;
  event.note = fixture.note;
  event.velocity = 1.0f;
  event.length = kBeatTicks / 2;
  event.slideLength = -1;
  if (fixture.endless) {
    // An endless fixture has one event, and its period of one beat makes the part repeat it.
    part->events.push_back(event);  // one note, repeated every beat
    part->period = kBeatTicks;
  } else {
    // A finite fixture places one event per beat. With 4 beats the times are 0, 10240, 20480 and
    // 30720.
    for (int beat = 0; beat < fixture.beats; ++beat) {
      event.time = beat * kBeatTicks;
      part->events.push_back(event);
    }
  }
  // `eventCount` must match the vector, so it is set after every event has been added.
  part->eventCount = static_cast<std::int32_t>(part->events.size());
  partSlots[0] = part;

  Spart& spart = song.parts[0];
  spart = Spart{};
  spart.part = part;
  spart.row = 1;
  spart.start = 0;
  // With a million repeats and songEnd at 2000000000 ticks, an endless fixture runs for about
  // 195,000 beats at 120 BPM, far longer than any test. The player has to be stopped from outside.
  spart.repeatCount = fixture.endless ? 1000000 : 1;
  song.numSparts = 1;
  song.playStart = 0;
  song.loop = false;
  // A finite song ends right after its last beat: 4 beats give 40960.
  song.songEnd = fixture.endless ? 2000000000 : fixture.beats * kBeatTicks;
  song.loopStart = 0;
  return WriteSong(path.c_str(), 4, error);
}

bool WriteMixedFixtureSong(const std::string& path, int count, int beats, std::string* error) {
  EmptyFixtureModel();
  Song& song = *theSong;
  songTempo = 0.5f;  // 120 BPM
  songVolume = 0.5f;
  constexpr std::int32_t kBeatTicks = 10240;
  const auto types = InstrumentTypes();
  // Every table bounds the loop, so a `count` larger than any of them is cut short silently. Slot
  // i takes type i modulo the number of types, so a `count` at least that number uses every type.
  for (int slot = 0; slot < count && slot < kGearstackSlots && slot < kPartSlots && slot < kMaxSparts; ++slot) {
    Gearstack& stack = gearstacks[slot];
    stack.instrument = MakeInstrument(types[static_cast<std::size_t>(slot) % types.size()].key);
    // A null pointer from the dynamic_cast, meaning MakeEffect gave something other than a Gapan,
    // fails the call just as a missing instrument does.
    auto* gapan = dynamic_cast<Gapan*>(MakeEffect("gapan"));
    if (stack.instrument == nullptr || gapan == nullptr) {
      *error = "an instrument type or gapan could not be made";
      return false;
    }
    gapan->params.echo = 0.3f;
    // Each slot gets its own echo time and pan. For slot 3 that is 0.08 s and pan 0.75, and the
    // pan steps 0, 0.25, and so on up to 1.0.
    gapan->params.echoTime = 0.05f + 0.01f * static_cast<float>(slot % 8);
    gapan->params.echoDensity = 0.5f;
    gapan->params.pan = static_cast<float>(slot % 5) / 4.0f;
    stack.effects[0] = gapan;
    stack.effectCount = 1;
    auto* part = new Part(slot);
    part->gearstackIndex = slot;
    part->gearstack = &stack;
    for (int beat = 0; beat < beats; ++beat) {
      for (int voice = 0; voice < 3; ++voice) {
        PartEvent event;
        // Three-note chords kept within notes 36..71. Slot 1, beat 2, voice 1 gives 36 + (5 + 4 +
        // 4) % 36 = 49.
        event.note = 36 + (slot * 5 + beat * 2 + voice * 4) % 36;
        event.time = beat * kBeatTicks;
        event.length = kBeatTicks * 3 / 4;
        event.velocity = 0.8f;
        event.slideLength = -1;
        part->events.push_back(event);
      }
    }
    part->eventCount = static_cast<std::int32_t>(part->events.size());
    partSlots[slot] = part;
    Spart& spart = song.parts[song.numSparts++];
    spart = Spart{};
    spart.part = part;
    // Rows stay within 1..57, however many slots there are.
    spart.row = slot % 57 + 1;
    spart.start = 0;
    spart.repeatCount = 1;
  }
  song.playStart = 0;
  song.loop = false;
  // All parts start at 0 and play once, so the song ends after the last beat.
  song.songEnd = beats * kBeatTicks;
  song.loopStart = 0;
  return WriteSong(path.c_str(), 4, error);
}

#else

bool HaveSongWriter() { return false; }

// The stubs keep the same signatures and fill `error`, so tests that skip no check still fail with
// a reason.
bool WriteMixedFixtureSong(const std::string&, int, int, std::string* error) {
  *error = "the song writer is not in this build";
  return false;
}

bool WriteFixtureSong(const std::string&, const FixtureSong&, std::string* error, const std::string&) {
  *error = "the song writer is not in this build";
  return false;
}

#endif

void WriteAsoundrc(const std::string& dir, bool broken) {
  std::ofstream rc(dir + "/.asoundrc");
  // The broken form names a hardware card instead, and the device tests rely on opening it
  // failing.
  if (broken) {
    rc << "pcm.!default {\n  type hw\n  card 97\n}\n";
  } else {
    // The working form writes through ALSA's file plugin over the null PCM into dir/out.raw.
    rc << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" << dir << "/out.raw\"\n  format \"raw\"\n}\n";
  }
}

Child Start(const std::vector<std::string>& args, const std::string& home, const std::string& cwd,
            const std::string& tag, const ChildSetup& setup) {
  Child child;
  // The output files are named after the tag, so two children with the same tag and home overwrite
  // each other's output.
  child.out = home + "/" + tag + ".out";
  child.err = home + "/" + tag + ".err";
  std::vector<std::string> all = setup.wrapper;
  all.push_back(Binary());
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The argv pointers point into `all`, which stays alive in the child up to execvp.
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  child.pid = fork();
  if (child.pid == 0) {
    // A failed chdir exits with 126, and a failed exec with 127, so the status tells the two
    // apart.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    // A fallback from the runtime directory stays inside the test's own directory too.
    setenv("TMPDIR", home.c_str(), 1);
    // Stdin comes from /dev/null, so the child never reads the test's terminal.
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(child.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(child.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The listed descriptors are closed only after the dup2 calls, so closing them cannot touch
    // the new 0, 1 and 2.
    for (const int fd : setup.closedFds) close(fd);
    // A negative limit means none. Otherwise the soft and hard limits are the same, so the child
    // cannot raise its own.
    if (setup.fileSizeLimitBytes >= 0) {
      const rlimit limit{static_cast<rlim_t>(setup.fileSizeLimitBytes), static_cast<rlim_t>(setup.fileSizeLimitBytes)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    setsid();  // no controlling terminal: exactly what a batch run sees
    // execvp searches PATH only when argv[0] has no slash, which lets a wrapper be a bare command
    // name.
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

int Wait(const Child& child, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int status = 0;
    // Polls every 10 ms instead of blocking, so a hung child costs at most `seconds` seconds.
    const pid_t done = waitpid(child.pid, &status, WNOHANG);
    if (done == child.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // After a waitpid error or the deadline, the child is killed and reaped, and the call returns
    // -1.
    if (done < 0 || std::chrono::steady_clock::now() > deadline) {
      kill(child.pid, SIGKILL);
      waitpid(child.pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int Run(const std::vector<std::string>& args, const std::string& home, const std::string& cwd, std::string* err,
        std::string* out) {
  // The counter gives each Run its own tag (run1, run2, and so on), so the files of earlier runs
  // in this process are not overwritten.
  static int counter = 0;
  const Child child = Start(args, home, cwd, "run" + std::to_string(++counter));
  // Run blocks for Wait's default timeout and returns -1 if the child had to be killed.
  const int status = Wait(child);
  if (err != nullptr) *err = test::ReadFile(child.err);
  if (out != nullptr) *out = test::ReadFile(child.out);
  return status;
}

bool WaitForText(const std::string& path, const std::string& text, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // Rereads the whole file every 20 ms, so text appended at any point is found. The call returns
  // false once the deadline passes.
  while (std::chrono::steady_clock::now() < deadline) {
    if (test::ReadFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(test::ReadFile(path));
  // getline drops each line's newline, and a last line without one is still kept.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool ReadWav(const std::string& path, Wav* wav) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return false;
  wav->channels = info.channels;
  wav->sampleRate = info.samplerate;
  wav->format = info.format;
  // The buffer holds frames × channels interleaved samples, while sf_readf_float counts in frames.
  wav->samples.assign(static_cast<std::size_t>(info.frames * info.channels), 0.0f);
  const sf_count_t got = sf_readf_float(file, wav->samples.data(), info.frames);
  sf_close(file);
  // A short read returns false, even though the header fields have already been filled in.
  return got == info.frames;
}

}  // namespace zek::e2e
