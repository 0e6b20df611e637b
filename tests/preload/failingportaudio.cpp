// A stand-in for the audio library's start-up, loaded into zekplay with LD_PRELOAD by the
// end-to-end tests: PortAudio cannot initialise, as on a machine without any audio system.
// Each call is recorded in the file that ZEK_TEST_PA_CALLS names, so that a test can tell
// whether the program tried at all.
#include <portaudio.h>

#include <cstdio>
#include <cstdlib>

extern "C" PaError Pa_Initialize(void) {
  if (const char* path = std::getenv("ZEK_TEST_PA_CALLS")) {
    if (std::FILE* calls = std::fopen(path, "a")) {
      std::fputs("Pa_Initialize\n", calls);
      std::fclose(calls);
    }
  }
  return paInternalError;
}
