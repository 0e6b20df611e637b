// The Debian package: made by CPack from this build, installed with dpkg into a fresh root
// directory, and its files checked where Debian puts them, with the programs that read them.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "songfile/magic.h"
#include "support/command.h"
#include "support/tempdir.h"

namespace zek {
namespace {

namespace fs = std::filesystem;
using test::CommandResult;
using test::RunCommand;

// Every song file carries its version magic right after the 8196-byte knob header.
constexpr std::size_t kMagicOffsetBytes = 8196;

std::string Describe(const CommandResult& result) {
  return "status " + std::to_string(result.status) + "\nstdout: " + result.out + "\nstderr: " + result.err;
}

// The package, built and installed once for all the cases of this file.
struct Installation {
  test::TempDir dir;
  std::string deb;    // the package file
  std::string root;   // the fresh root it was installed into
  std::string error;  // why there is no installation; empty when there is one
};

class Package : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    installation_ = new Installation;
    Installation& in = *installation_;
    const std::string out = in.dir.file("out");
    const CommandResult built = RunCommand({ZEK_CPACK, "--config", std::string(ZEK_BINARY_DIR) + "/CPackConfig.cmake", "-B", out});
    if (built.status != 0) {
      in.error = "cpack failed: " + Describe(built);
      return;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
      if (entry.path().extension() == ".deb") in.deb = entry.path().string();
    }
    if (in.deb.empty()) {
      in.error = "cpack made no .deb in " + out;
      return;
    }
    // An empty dpkg database makes a root that holds nothing but this package. Its
    // dependencies are not in that root, hence --force-depends; --force-not-root lets a
    // developer who is not root run the test.
    in.root = in.dir.file("root");
    fs::create_directories(in.root + "/var/lib/dpkg/info");
    fs::create_directories(in.root + "/var/lib/dpkg/updates");
    std::ofstream(in.root + "/var/lib/dpkg/status").close();
    const CommandResult installed = RunCommand(
        {"dpkg", "--root=" + in.root, "--log=/dev/null", "--force-depends", "--force-not-root", "--install", in.deb});
    if (installed.status != 0) in.error = "dpkg --install failed: " + Describe(installed);
  }
  static void TearDownTestSuite() {
    delete installation_;
    installation_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(installation_->error.empty()) << installation_->error; }

  static std::string Installed(const std::string& path) { return installation_->root + path; }
  static const std::string& Deb() { return installation_->deb; }
  static std::string Scratch(const std::string& name) { return installation_->dir.file(name); }

  // The long options that the installed program's --help lists.
  static std::set<std::string> HelpOptions() {
    const CommandResult help = RunCommand({Installed("/usr/bin/zekplay"), "--help"});
    EXPECT_EQ(help.status, 0) << Describe(help);
    std::set<std::string> options;
    const std::regex option(R"(--[a-z][a-z-]*)");
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option); it != std::sregex_iterator(); ++it) {
      options.insert(it->str());
    }
    EXPECT_GE(options.size(), 10u) << help.out;
    return options;
  }

 private:
  static Installation* installation_;
};

Installation* Package::installation_ = nullptr;

TEST_F(Package, PutsEachFileInItsDebianPlace) {
  struct Expected {
    std::string path;
    fs::perms mode;
  };
  const fs::perms file = fs::perms(0644);
  const std::vector<Expected> expected = {
      {"/usr/bin/zekplay", fs::perms(0755)},
      {"/usr/share/applications/zekplay.desktop", file},
      {"/usr/share/bash-completion/completions/zekplay", file},
      {"/usr/share/icons/hicolor/16x16/apps/zekplay.png", file},
      {"/usr/share/icons/hicolor/22x22/apps/zekplay.png", file},
      {"/usr/share/icons/hicolor/32x32/apps/zekplay.png", file},
      {"/usr/share/icons/hicolor/48x48/apps/zekplay.png", file},
      {"/usr/share/icons/hicolor/scalable/apps/zekplay.svg", file},
      {"/usr/share/man/man1/zekplay.1.gz", file},
      {"/usr/share/mime/packages/zekplay.xml", file},
  };
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Installed("/usr"))) {
    if (!entry.is_directory()) found.push_back(entry.path().string().substr(Installed("").size()));
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (const Expected& e : expected) paths.push_back(e.path);
  EXPECT_EQ(found, paths);
  for (const Expected& e : expected) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(Installed(e.path), error);
    if (error) continue;  // reported by the list above
    EXPECT_TRUE(fs::is_regular_file(status)) << e.path;
    EXPECT_EQ(status.permissions(), e.mode) << e.path;
  }
}

TEST_F(Package, ControlFieldsNameThisBuildAndTheLibrariesItLinks) {
  const CommandResult arch = RunCommand({"dpkg", "--print-architecture"});
  ASSERT_EQ(arch.status, 0) << Describe(arch);
  const CommandResult fields = RunCommand({"dpkg-deb", "--field", Deb(), "Package", "Version", "Architecture", "Section"});
  ASSERT_EQ(fields.status, 0) << Describe(fields);
  EXPECT_EQ(fields.out, "Package: zekplay\nVersion: " ZEK_VERSION "-1\nArchitecture: " + arch.out + "Section: sound\n");

  // dpkg-shlibdeps turned the program's shared libraries into packages.
  const CommandResult depends = RunCommand({"dpkg-deb", "--field", Deb(), "Depends"});
  ASSERT_EQ(depends.status, 0) << Describe(depends);
  for (const char* library : {"libc6 ", "libstdc++6 ", "libportaudio2 ", "libsndfile1 "}) {
    EXPECT_NE(depends.out.find(library), std::string::npos) << library << "missing from: " << depends.out;
  }

  const CommandResult status = RunCommand({"dpkg", "--root=" + Installed(""), "--status", "zekplay"});
  EXPECT_NE(status.out.find("Status: install ok installed\n"), std::string::npos) << Describe(status);
}

TEST_F(Package, InstalledProgramRunsAndTellsItsVersion) {
  const CommandResult version = RunCommand({Installed("/usr/bin/zekplay"), "--version"});
  EXPECT_EQ(version.status, 0) << Describe(version);
  EXPECT_EQ(version.out, "zekplay " ZEK_VERSION "\n");
}

TEST_F(Package, ManualPageRendersWithoutWarnings) {
  const CommandResult page =
      RunCommand({"man", "--warnings", "--local-file", Installed("/usr/share/man/man1/zekplay.1.gz")}, {"MANWIDTH=80"});
  EXPECT_EQ(page.status, 0) << Describe(page);
  EXPECT_EQ(page.err, "");
  for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "DESKTOP", "EXIT STATUS",
                              "ENVIRONMENT", "FILES"}) {
    EXPECT_NE(page.out.find(std::string("\n") + heading + "\n"), std::string::npos) << heading;
  }
  EXPECT_NE(page.out.find("zekplay " ZEK_VERSION), std::string::npos) << "the page's footer names the version";
}

// An option added to the program but not to its manual page fails here.
TEST_F(Package, ManualPageDescribesEveryOptionOfHelp) {
  const CommandResult source = RunCommand({"zcat", Installed("/usr/share/man/man1/zekplay.1.gz")});
  ASSERT_EQ(source.status, 0) << Describe(source);
  // The options that head an entry: the line after each ".TP", where the source spells
  // --list-devices as "\-\-list\-devices".
  const std::string text = std::regex_replace(source.out, std::regex(R"(\\-)"), "-");
  std::set<std::string> described;
  const std::regex tag(R"(\.TP\n([^\n]*))");
  const std::regex option(R"(--[a-z][a-z-]*)");
  for (auto t = std::sregex_iterator(text.begin(), text.end(), tag); t != std::sregex_iterator(); ++t) {
    const std::string line = (*t)[1];
    for (auto o = std::sregex_iterator(line.begin(), line.end(), option); o != std::sregex_iterator(); ++o) {
      described.insert(o->str());
    }
  }
  for (const std::string& helped : HelpOptions()) EXPECT_EQ(described.count(helped), 1u) << helped << " has no entry";
}

// The desktop entry passes the validator and points at what the package installs: the
// program, the icon in the theme and the MIME type of the shared-mime-info entry.
TEST_F(Package, DesktopEntryIsValidAndOpensSongFilesWithTheProgram) {
  const std::string entry = Installed("/usr/share/applications/zekplay.desktop");
  const CommandResult valid = RunCommand({"desktop-file-validate", entry});
  EXPECT_EQ(valid.status, 0) << Describe(valid);
  EXPECT_EQ(valid.out + valid.err, "");

  std::map<std::string, std::string> keys;
  std::istringstream lines(test::ReadFile(entry));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  // %F: several files chosen together open as one playlist.
  EXPECT_EQ(keys["Exec"], "zekplay %F");
  EXPECT_TRUE(fs::exists(Installed("/usr/bin/" + keys["Exec"].substr(0, keys["Exec"].find(' ')))));
  // The player without files does nothing, so it has no place in the applications menu.
  EXPECT_EQ(keys["NoDisplay"], "true");
  EXPECT_TRUE(fs::exists(Installed("/usr/share/icons/hicolor/scalable/apps/" + keys["Icon"] + ".svg"))) << keys["Icon"];
  EXPECT_EQ(keys["MimeType"], "audio/x-zekplay;");
  const std::string mime = test::ReadFile(Installed("/usr/share/mime/packages/zekplay.xml"));
  EXPECT_NE(mime.find("<mime-type type=\"audio/x-zekplay\">"), std::string::npos);
}

// The shared-mime-info entry, compiled by update-mime-database and read by GLib's MIME
// sniffing, tells every version of song file by its magic, whatever its name, and a *.zek
// file by its name.
TEST_F(Package, MimeDatabaseKnowsSongFilesByMagicAndName) {
  // The fresh root's database alone, for update-mime-database and for this process. GLib
  // reads these on its first use, which is here: no other case of this file asks it anything.
  const std::string share = Installed("/usr/share");
  const std::string userData = Scratch("no-user-data");
  const CommandResult update =
      RunCommand({"update-mime-database", share + "/mime"}, {"XDG_DATA_DIRS=" + share, "XDG_DATA_HOME=" + userData});
  ASSERT_EQ(update.status, 0) << Describe(update);
  EXPECT_EQ(update.err, "");
  ASSERT_EQ(setenv("XDG_DATA_DIRS", share.c_str(), 1), 0);
  ASSERT_EQ(setenv("XDG_DATA_HOME", userData.c_str(), 1), 0);

  struct Case {
    std::string magic;
    std::size_t offset;
    bool song;
  };
  std::vector<Case> cases;
  for (const char* magic : kSongMagics) cases.push_back({magic, kMagicOffsetBytes, true});
  cases.push_back({"ZEK06", kMagicOffsetBytes, false});       // a version that does not exist
  cases.push_back({"ZEK05", kMagicOffsetBytes - 1, false});   // a byte early
  cases.push_back({"ZEK05", kMagicOffsetBytes + 1, false});   // a byte late
  cases.push_back({"ZEK05", 0, false});                       // at the start, where no song has it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magic + " at byte " + std::to_string(c.offset));
    std::string data(kMagicOffsetBytes + 64, '\0');
    data.replace(c.offset, c.magic.size(), c.magic);
    gboolean uncertain = FALSE;
    std::unique_ptr<gchar, decltype(&g_free)> type(
        g_content_type_guess(nullptr, reinterpret_cast<const guchar*>(data.data()), data.size(), &uncertain), g_free);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(std::string(type.get()) == "audio/x-zekplay", c.song) << type.get();
  }
  std::unique_ptr<gchar, decltype(&g_free)> byName(g_content_type_guess("Some Song.zek", nullptr, 0, nullptr), g_free);
  ASSERT_NE(byName, nullptr);
  EXPECT_STREQ(byName.get(), "audio/x-zekplay");
}

// bash completion, as bash-completion loads it: options after "-", nothing to offer for a
// number, any file after --render, and song files and directories as the songs to play.
TEST_F(Package, BashCompletionOffersOptionsAndSongFiles) {
  const std::string cwd = Scratch("completion");
  fs::create_directories(cwd + "/songs");
  for (const char* name : {"a.zek", "B.ZEK", "notes.txt"}) std::ofstream(cwd + "/" + name).close();

  struct Case {
    std::string line;  // what was typed; a trailing space starts a new word
    std::set<std::string> offered;
  };
  const std::vector<Case> cases = {
      {"zekplay --", HelpOptions()},
      {"zekplay --ren", {"--render"}},
      {"zekplay --seed ", {}},
      {"zekplay --render ", {"a.zek", "B.ZEK", "notes.txt", "songs"}},
      {"zekplay ", {"a.zek", "B.ZEK", "songs"}},
      {"zekplay --info a.zek ", {"a.zek", "B.ZEK", "songs"}},
  };
  // The words as bash hands them to a completion function.
  const std::string script = R"(
    source /usr/share/bash-completion/bash_completion || exit 3
    source "$2" || exit 4
    cd "$3" || exit 5
    COMP_LINE=$1 COMP_POINT=${#1}
    read -ra COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _zekplay zekplay "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}")";
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.line + "\"");
    const CommandResult result = RunCommand(
        {"bash", "-c", script, "complete", c.line, Installed("/usr/share/bash-completion/completions/zekplay"), cwd});
    ASSERT_EQ(result.status, 0) << Describe(result);
    std::set<std::string> offered;
    std::istringstream words(result.out);
    for (std::string word; std::getline(words, word);) {
      if (!word.empty()) offered.insert(word);
    }
    offered.erase("-h");  // --help's short form, which --help lists apart
    EXPECT_EQ(offered, c.offered);
  }
}

}  // namespace
}  // namespace zek
