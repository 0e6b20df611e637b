// The built-in icon's pixmaps in the byte order and alpha form that a StatusNotifierItem's
// IconPixmap carries, drawn from the project's icon (their sizes: iconfile_test.cpp).
#include "platform/desktop/builticon.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/command.h"
#include "support/tempdir.h"

namespace zek {
namespace {

struct Argb {
  int a, r, g, b;
};

// The pixel that covers the point (x, y) of the icon's 48-unit drawing.
Argb PixelAt(const IconPixmap& pixmap, int x, int y) {
  const int column = x * pixmap.width / 48;
  const int row = y * pixmap.height / 48;
  const unsigned char* p = pixmap.argb + 4 * (row * pixmap.width + column);
  return Argb{p[0], p[1], p[2], p[3]};
}

std::vector<IconPixmap> Pixmaps() {
  int count = 0;
  const IconPixmap* pixmaps = BuiltinIconPixmaps(&count);
  return std::vector<IconPixmap>(pixmaps, pixmaps + count);
}

// Read as A, R, G, B, the drawing's known places have their colours: a byte order of R, G,
// B, A (or B, G, R, A) would read the amber play sign and the blue face as other colours.
TEST(BuiltinIcon, PixelsAreAlphaRedGreenBlueInThatOrder) {
  for (const IconPixmap& pixmap : Pixmaps()) {
    SCOPED_TRACE(std::to_string(pixmap.width) + " px");
    const Argb corner = PixelAt(pixmap, 0, 0);  // outside the rounded square
    EXPECT_EQ(corner.a, 0);
    const Argb play = PixelAt(pixmap, 23, 22);  // the play sign's middle: amber #ffb52e
    EXPECT_EQ(play.a, 255);
    EXPECT_GE(play.r, 0xf0);
    EXPECT_GE(play.g, 0xa0);
    EXPECT_LE(play.g, 0xc8);
    EXPECT_LE(play.b, 0x50);
    const Argb face = PixelAt(pixmap, 36, 14);  // the blue face between the sign and the corner
    EXPECT_EQ(face.a, 255);
    EXPECT_GT(face.b, face.r + 40);
    EXPECT_GT(face.g, face.r);
  }
}

// The build tool that makes the pixmaps names the file at fault and leaves no half-written
// source behind.
TEST(IconPixmapsTool, RefusesInputItCannotUseNamingTheFile) {
  test::TempDir dir;
  const std::string text = dir.file("text.png");
  {
    std::FILE* file = std::fopen(text.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("not an image\n", file);
    std::fclose(file);
  }
  const std::string tool = std::string(ZEK_BINARY_DIR) + "/iconpixmaps";
  const std::string goodPng = std::string(ZEK_BINARY_DIR) + "/icon/16x16/zekplay.png";
  struct Case {
    std::string output;
    std::string input;
    std::string named;  // the file the message must name
  };
  const Case cases[] = {
      {dir.file("a.inc"), dir.file("missing.png"), dir.file("missing.png")},
      {dir.file("b.inc"), text, text},
      {dir.file("no/such/dir/c.inc"), goodPng, dir.file("no/such/dir/c.inc")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + " -> " + c.output);
    const test::CommandResult result = test::RunCommand({tool, c.output, c.input});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("iconpixmaps: " + c.named + ": ", 0), 0u) << result.err;
    EXPECT_FALSE(std::filesystem::exists(c.output));
  }
}

// The drawing's renderer keeps premultiplied pixels; the tool must hand on straight alpha, in
// the order alpha, red, green, blue. A drawing of two pixels, one opaque and one half
// transparent, of the same colour.
TEST(IconPixmapsTool, WritesEachPixelAsStraightAlphaRedGreenBlue) {
  test::TempDir dir;
  const std::string svg = dir.file("two.svg");
  {
    std::FILE* file = std::fopen(svg.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\" height=\"1\">"
               "<rect width=\"1\" height=\"1\" fill=\"#c86432\"/>"
               "<rect x=\"1\" width=\"1\" height=\"1\" fill=\"#c86432\" fill-opacity=\"0.5\"/></svg>\n",
               file);
    std::fclose(file);
  }
  const std::string png = dir.file("two.png");
  const test::CommandResult drawn = test::RunCommand({"rsvg-convert", "--output", png, svg});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  const std::string source = dir.file("two.inc");
  const test::CommandResult made = test::RunCommand({std::string(ZEK_BINARY_DIR) + "/iconpixmaps", source, png});
  ASSERT_EQ(made.status, 0) << made.err;

  const std::string text = test::ReadFile(source);
  EXPECT_NE(text.find("{2, 1, "), std::string::npos) << text;
  std::vector<int> bytes;
  for (std::size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2)) {
    bytes.push_back(std::stoi(text.substr(at + 2, 2), nullptr, 16));
  }
  ASSERT_EQ(bytes.size(), 8u) << text;
  EXPECT_EQ(bytes[0], 0xff);
  EXPECT_EQ(bytes[1], 0xc8);
  EXPECT_EQ(bytes[2], 0x64);
  EXPECT_EQ(bytes[3], 0x32);
  // Half transparent: the alpha halves, the colour stays (within the renderer's 8-bit rounding).
  EXPECT_NEAR(bytes[4], 0x80, 1);
  EXPECT_NEAR(bytes[5], 0xc8, 2);
  EXPECT_NEAR(bytes[6], 0x64, 2);
  EXPECT_NEAR(bytes[7], 0x32, 2);
}

}  // namespace
}  // namespace zek
