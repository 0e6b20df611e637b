// The icon image: "icon.ico" read through the ICO loader into ARGB, refused when it is not an
// icon, and the built-in icon otherwise; what the item shows of each.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/debuglog.h"
#include "platform/desktop/builticon.h"
#include "platform/desktop/iconfile.h"
#include "support/tempdir.h"

namespace zek {
namespace {

void PutLe(std::vector<unsigned char>& bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A 2 x 2 icon of 32 bits per pixel; `argbTopDown` holds its four pixels as A R G B.
std::vector<unsigned char> TwoByTwoIco(const unsigned char (&argbTopDown)[16]) {
  std::vector<unsigned char> ico;
  PutLe(ico, 0, 2);  // reserved
  PutLe(ico, 1, 2);  // an icon
  PutLe(ico, 1, 2);  // one image
  const std::uint32_t imageBytes = 40 + 16 + 8;  // header, pixels, the AND mask's two 32-bit rows
  ico.insert(ico.end(), {2, 2, 0, 0});
  PutLe(ico, 1, 2);   // planes
  PutLe(ico, 32, 2);  // bits per pixel
  PutLe(ico, imageBytes, 4);
  PutLe(ico, 22, 4);  // offset of the image
  PutLe(ico, 40, 4);  // BITMAPINFOHEADER
  PutLe(ico, 2, 4);
  PutLe(ico, 4, 4);  // twice the height: the colour and the mask
  PutLe(ico, 1, 2);
  PutLe(ico, 32, 2);
  for (int i = 0; i < 6; ++i) PutLe(ico, 0, 4);
  for (const int row : {1, 0}) {  // bottom row first
    for (int x = 0; x < 2; ++x) {
      const unsigned char* p = &argbTopDown[(row * 2 + x) * 4];
      ico.insert(ico.end(), {p[3], p[2], p[1], p[0]});  // B G R A
    }
  }
  PutLe(ico, 0, 4);
  PutLe(ico, 0, 4);
  return ico;
}

void Write(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

const unsigned char kPixels[16] = {0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00, 0xFF, 0x00,
                                   0xFF, 0x00, 0x00, 0xFF, 0x40, 0xFF, 0xFF, 0xFF};

TEST(IconFile, IcoImageBecomesItsArgbPixelsTopDown) {
  test::TempDir dir;
  Write(dir.file("icon.ico"), TwoByTwoIco(kPixels));
  Pixmap pixmap;
  std::string error;
  ASSERT_EQ(ReadIconFile(dir.file("icon.ico"), &pixmap, &error), IconFileResult::Loaded) << error;
  EXPECT_EQ(pixmap.width, 2);
  EXPECT_EQ(pixmap.height, 2);
  EXPECT_EQ(pixmap.argb, std::vector<unsigned char>(std::begin(kPixels), std::end(kPixels)));
}

TEST(IconFile, WhatIsNoReadableIconIsMissingOrBad) {
  test::TempDir dir;
  std::vector<unsigned char> cut = TwoByTwoIco(kPixels);
  cut.resize(30);
  Write(dir.file("cut.ico"), cut);
  Write(dir.file("png.ico"), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
  Write(dir.file("empty.ico"), {});
  std::filesystem::create_directory(dir.file("dir.ico"));
  ASSERT_EQ(mkfifo(dir.file("fifo.ico").c_str(), 0600), 0);
  {
    std::ofstream big(dir.file("big.ico"), std::ios::binary);
    big.seekp(static_cast<std::streamoff>(kMaxIconFileBytes));
    big.put('\0');
  }
  struct Case {
    const char* name;
    IconFileResult result;
    const char* reason;  // part of the error for a bad file
  };
  const Case cases[] = {
      {"none.ico", IconFileResult::Missing, ""},
      {"cut.ico", IconFileResult::Bad, "not an ICO image"},
      {"png.ico", IconFileResult::Bad, "not an ICO image"},
      {"empty.ico", IconFileResult::Bad, "empty"},
      {"dir.ico", IconFileResult::Bad, ""},
      {"fifo.ico", IconFileResult::Bad, "not a regular file"},
      {"big.ico", IconFileResult::Bad, "larger than"},
  };
  for (const Case& c : cases) {
    Pixmap pixmap;
    std::string error;
    EXPECT_EQ(ReadIconFile(dir.file(c.name), &pixmap, &error), c.result) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

TEST(IconFile, BuiltInIconHasItsFourSizes) {
  int count = 0;
  const IconPixmap* pixmaps = BuiltinIconPixmaps(&count);
  ASSERT_EQ(count, 4);
  const int sizes[] = {16, 22, 32, 48};
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(pixmaps[i].width, sizes[i]);
    EXPECT_EQ(pixmaps[i].height, sizes[i]);
    ASSERT_NE(pixmaps[i].argb, nullptr);
  }
}

// The source runs in the current directory, as the player does.
class IconInDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    setdebuglog(dir.file("trace.log").c_str());
  }
  void TearDown() override {
    disabledebuglog();
    EXPECT_EQ(chdir(previous_), 0);
  }
  int Warnings() {
    const std::string log = test::ReadFile(dir.file("trace.log"));
    int count = 0;
    for (std::size_t at = 0; (at = log.find("Bad icon.ico", at)) != std::string::npos; ++at) ++count;
    return count;
  }
  test::TempDir dir;
  IconSource source;

 private:
  char previous_[4096] = {};
};

TEST_F(IconInDirectory, IconFileIsShownAndABadOneFallsBackWithOneWarning) {
  EXPECT_EQ(source.Load().size(), 4u) << "no icon.ico: the built-in sizes";
  EXPECT_EQ(Warnings(), 0);

  Write("icon.ico", TwoByTwoIco(kPixels));
  const std::vector<Pixmap> icon = source.Load();
  ASSERT_EQ(icon.size(), 1u);
  EXPECT_EQ(icon[0].width, 2);

  Write("icon.ico", {'n', 'o', 'p', 'e'});
  EXPECT_EQ(source.Load().size(), 4u);
  EXPECT_EQ(source.Load().size(), 4u);
  EXPECT_EQ(Warnings(), 1) << "the same bad file is told once";
}

}  // namespace
}  // namespace zek
