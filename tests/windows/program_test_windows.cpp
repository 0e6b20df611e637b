// The Windows programs end to end, run as Windows processes (under Wine on Linux): a render
// equal to the Linux build's, a player without an audio device, and the hand-over from a
// second zekplay.exe started in another directory.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "songfile/samplesong.h"
#include "support/songfixture.h"
#include "support/tempdir.h"

namespace zek {
namespace {

// The build directory as Windows sees it: Wine maps the Linux root to drive Z:.
std::string WindowsPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  std::string windows = "Z:" + path;
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return windows;
}

std::wstring Wide(const std::string& utf8) {
  const int units = ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units > 0 ? units - 1 : 0), L'\0');
  if (units > 1) ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), units);
  return wide;
}

std::string Program(const char* name) { return WindowsPath(ZEK_BINARY_DIR) + "\\" + name; }

// This process's environment with `extra` ("NAME=value") set over it, as CreateProcessW takes it.
std::wstring Environment(const std::vector<std::string>& extra) {
  std::wstring block;
  wchar_t* strings = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::wstring line(entry);
    bool replaced = false;
    for (const std::string& setting : extra) {
      const std::wstring name = Wide(setting.substr(0, setting.find('=') + 1));
      if (::_wcsnicmp(line.c_str(), name.c_str(), name.size()) == 0) replaced = true;
    }
    if (!replaced) block += line + L'\0';
  }
  ::FreeEnvironmentStringsW(strings);
  for (const std::string& setting : extra) block += Wide(setting) + L'\0';
  return block + L'\0';
}

struct Started {
  PROCESS_INFORMATION process{};
  std::string outputPath;
};

// Starts `program` with `arguments` in `dir`; its stdout and stderr go to a file in `dir`.
Started Start(const std::string& program, const std::string& arguments, const std::string& dir,
              const std::vector<std::string>& environment, const std::string& outputName) {
  Started started;
  started.outputPath = dir + "\\" + outputName;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE output = ::CreateFileW(Wide(started.outputPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = output;
  startup.hStdError = output;
  std::wstring commandLine = Wide("\"" + program + "\" " + arguments);
  std::wstring env = Environment(environment);
  const BOOL made = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                     env.data(), Wide(dir).c_str(), &startup, &started.process);
  if (!made) ADD_FAILURE() << "cannot start " << program << " (Windows error " << ::GetLastError() << ")";
  ::CloseHandle(output);
  return started;
}

// Waits at most `ms` for the process; its exit status, or -1 when it did not end (it is then
// ended).
int Finish(Started& started, DWORD ms) {
  if (started.process.hProcess == nullptr) return -1;
  int status = -1;
  if (::WaitForSingleObject(started.process.hProcess, ms) == WAIT_OBJECT_0) {
    DWORD code = 0;
    ::GetExitCodeProcess(started.process.hProcess, &code);
    status = static_cast<int>(code);
  } else {
    ::TerminateProcess(started.process.hProcess, 99);
    ::WaitForSingleObject(started.process.hProcess, 5000);
  }
  ::CloseHandle(started.process.hProcess);
  ::CloseHandle(started.process.hThread);
  started.process = {};
  return status;
}

int RunProgram(const std::string& program, const std::string& arguments, const std::string& dir,
        const std::vector<std::string>& environment, std::string* output, DWORD ms = 60000) {
  Started started = Start(program, arguments, dir, environment, "output.txt");
  const int status = Finish(started, ms);
  *output = test::ReadFile(started.outputPath);
  return status;
}

// The ALSA configuration of the players started here: ALSA's default device, which Wine's ALSA
// driver offers as the audio device. A process started under Wine inherits the Linux
// environment of the one that started it, so the file goes into this test's own Linux HOME,
// which tests/CMakeLists.txt sets to this folder of the build directory (drive Z: to Wine).
void WriteAlsaConfiguration(const std::string& defaultPcm) {
  const std::string unixHome = std::string(ZEK_BINARY_DIR) + "/wine-alsa-home";
  std::filesystem::create_directories(std::filesystem::path(Wide(WindowsPath(unixHome))));
  const std::string rc = "pcm.!default {\n" + defaultPcm + "}\n";
  HANDLE file = ::CreateFileW(Wide(WindowsPath(unixHome + "/.asoundrc")).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  ::WriteFile(file, rc.data(), static_cast<DWORD>(rc.size()), &written, nullptr);
  ::CloseHandle(file);
}

// ALSA's file plugin over its null device: the player plays without sound hardware, as the
// Linux end-to-end tests do.
void UseAlsaFileDevice() {
  WriteAlsaConfiguration("  type file\n  slave.pcm \"null\"\n  file \"" + std::string(ZEK_BINARY_DIR) +
                         "/wine-alsa-home/out.raw\"\n  format \"raw\"\n");
}

// A default device that cannot be opened (a sound card that is not there).
void UseNoAlsaDevice() { WriteAlsaConfiguration("  type hw\n  card 99\n"); }


class WindowsProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildSampleSong();
    test::WriteModel(dir, "a.zek", 4);
  }
  std::string DirPath() const { return dir.path().string(); }
  test::TempDir dir;
};

TEST_F(WindowsProgram, WithoutAnAudioDeviceThePlayerEndsWithStatusThreeAndSaysWhy) {
  UseNoAlsaDevice();
  std::string output;
  EXPECT_EQ(RunProgram(Program("zekplay-cli.exe"), "--quiet a.zek", DirPath(), {}, &output), 3) << output;
  EXPECT_NE(output.find("no audio output device could be opened (PortAudio: "), std::string::npos) << output;
}

// The renders of the Linux build (tools/windows/test makes them): ZEK_LINUX_RENDERS names a
// folder holding <song>.zek and <song>.linux.wav for each song.
TEST_F(WindowsProgram, RendersEqualTheLinuxBuildsWithinATenThousandthPerSample) {
  const char* linux = std::getenv("ZEK_LINUX_RENDERS");
  if (linux == nullptr || *linux == '\0') GTEST_SKIP() << "no Linux renders (ZEK_LINUX_RENDERS)";
  const std::string renders = WindowsPath(linux);
  const char* seconds = std::getenv("ZEK_LINUX_RENDER_SECONDS");
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(Wide(renders)))) {
    if (entry.path().extension() != L".zek") continue;
    const std::string song = entry.path().string();
    const std::string stem = entry.path().stem().string();
    const std::string linuxWav = renders + "\\" + stem + ".linux.wav";
    const std::string windowsWav = DirPath() + "\\" + stem + ".windows.wav";
    std::string output;
    std::string arguments = "--render \"" + windowsWav + "\" --seed 1 --quiet ";
    if (seconds != nullptr) arguments += "--seconds " + std::string(seconds) + " ";
    ASSERT_EQ(RunProgram(Program("zekplay-cli.exe"), arguments + "\"" + song + "\"", DirPath(), {}, &output, 600000), 0)
        << output;
    SF_INFO linuxInfo{};
    SF_INFO windowsInfo{};
    SNDFILE* a = sf_open(linuxWav.c_str(), SFM_READ, &linuxInfo);
    SNDFILE* b = sf_open(windowsWav.c_str(), SFM_READ, &windowsInfo);
    ASSERT_NE(a, nullptr) << linuxWav;
    ASSERT_NE(b, nullptr) << windowsWav;
    EXPECT_EQ(linuxInfo.frames, windowsInfo.frames) << stem;
    std::vector<float> x(4096 * 2), y(4096 * 2);
    double worst = 0.0;
    sf_count_t at = 0;
    for (;;) {
      const sf_count_t got = sf_readf_float(a, x.data(), 4096);
      const sf_count_t got2 = sf_readf_float(b, y.data(), 4096);
      const sf_count_t both = std::min(got, got2);
      for (sf_count_t i = 0; i < both * 2; ++i) worst = std::max(worst, std::fabs(double(x[i]) - double(y[i])));
      at += both;
      if (both < 4096) break;
    }
    sf_close(a);
    sf_close(b);
    EXPECT_LE(worst, 1e-4) << stem << ": the largest difference per sample over " << at << " frames";
    ++compared;
  }
  EXPECT_GE(compared, 4);  // the four demo songs
}

// The player's window, once it is there.
HWND WaitForPlayerWindow(DWORD ms) {
  for (DWORD waited = 0; waited < ms; waited += 50) {
    if (HWND window = ::FindWindowW(L"ZEKPlayClass__", nullptr)) return window;
    ::Sleep(50);
  }
  return nullptr;
}

bool WaitForText(const std::string& path, const std::string& text, DWORD ms) {
  for (DWORD waited = 0; waited < ms; waited += 100) {
    if (test::ReadFile(path).find(text) != std::string::npos) return true;
    ::Sleep(100);
  }
  return false;
}

// Two instances, one player: the second, started in another directory with a relative path,
// hands its file over and ends with 0; the player's log names it with its absolute path. A
// left click on the icon then skips to it, and the window's end quits the player.
TEST_F(WindowsProgram, ASecondInstanceHandsItsFilesToThePlayerWithAbsolutePaths) {
  const std::string other = DirPath() + "\\other";
  std::filesystem::create_directory(std::filesystem::path(Wide(other)));
  std::filesystem::copy_file(std::filesystem::path(Wide(DirPath() + "\\a.zek")),
                             std::filesystem::path(Wide(other + "\\b.zek")));
  const std::string log = DirPath() + "\\player.log";
  UseAlsaFileDevice();
  // --volume skips the calibration; --seconds keeps the songs from ending during the test.
  Started player =
      Start(Program("zekplay.exe"), "--log \"" + log + "\" --volume 1 --seconds 60 a.zek", DirPath(), {}, "player.txt");
  HWND window = WaitForPlayerWindow(20000);
  ASSERT_NE(window, nullptr) << test::ReadFile(player.outputPath);
  ASSERT_TRUE(WaitForText(log, "Main loop go!", 20000)) << test::ReadFile(log);
  ::Sleep(500);
  ASSERT_EQ(::WaitForSingleObject(player.process.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the player ended: " << test::ReadFile(player.outputPath);

  std::string output;
  EXPECT_EQ(RunProgram(Program("zekplay.exe"), "b.zek", other, {}, &output, 30000), 0) << output;
  const std::string absolute = "<" + other + "\\b.zek>";
  EXPECT_TRUE(WaitForText(log, absolute, 10000)) << test::ReadFile(log);
  EXPECT_EQ(::FindWindowW(L"ZEKPlayClass__", nullptr), window) << "still one player";

  // The icon's left click: the next song, now b.zek.
  ::PostMessageW(window, WM_USER, 2, WM_LBUTTONUP);
  EXPECT_TRUE(WaitForText(log, "Loading song 2/2", 10000)) << test::ReadFile(log);
  // WM_CLOSE ends the window, as the menu's "Quit" does: the player quits.
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(Finish(player, 20000), 0) << test::ReadFile(log);
  EXPECT_NE(test::ReadFile(log).find("Exiting"), std::string::npos);
}

// A right click on the icon opens the menu; its "Quit", chosen with the keys, ends the player.
TEST_F(WindowsProgram, TheMenusQuitEndsThePlayer) {
  const std::string log = DirPath() + "\\player.log";
  UseAlsaFileDevice();
  Started player =
      Start(Program("zekplay.exe"), "--log \"" + log + "\" --volume 1 --seconds 60 a.zek", DirPath(), {}, "player.txt");
  HWND window = WaitForPlayerWindow(20000);
  ASSERT_NE(window, nullptr) << test::ReadFile(player.outputPath);
  ASSERT_TRUE(WaitForText(log, "Main loop go!", 20000)) << test::ReadFile(log);

  ::PostMessageW(window, WM_USER, 2, WM_RBUTTONUP);
  HWND menu = nullptr;
  for (int tries = 0; tries < 100 && menu == nullptr; ++tries) {
    ::Sleep(50);
    menu = ::FindWindowW(L"#32768", nullptr);  // the class of popup menus
  }
  ASSERT_NE(menu, nullptr) << "no menu opened";
  // The menu's loop takes the keys of its thread: the first item, the second ("Quit"), choose.
  for (const WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN}) {
    ::PostMessageW(menu, WM_KEYDOWN, key, 0);
    ::PostMessageW(menu, WM_KEYUP, key, 0);
  }
  EXPECT_EQ(Finish(player, 20000), 0) << test::ReadFile(log);
  EXPECT_NE(test::ReadFile(log).find("Exiting"), std::string::npos) << test::ReadFile(log);
}

}  // namespace
}  // namespace zek
