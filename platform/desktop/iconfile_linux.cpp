// Reading "icon.ico" with gdk-pixbuf, and the built-in fallback.
#include "platform/desktop/iconfile.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/debuglog.h"
#include "platform/desktop/builticon.h"

namespace zek {
namespace {

// Closes the descriptor when the scope ends, so every early return in ReadBytes releases it. The
// -1 of a failed open is skipped.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

// Deleters let unique_ptr release the loader and any GError on every return path.
struct GObjectFree {
  void operator()(void* object) const { g_object_unref(object); }
};

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

// The file's bytes, read without waiting on a FIFO or a device.
IconFileResult ReadBytes(const std::string& path, std::vector<unsigned char>* bytes, std::string* error) {
  // O_NONBLOCK keeps open from waiting on a FIFO with no writer. O_NOCTTY keeps a terminal from
  // becoming the controlling one. O_CLOEXEC keeps the descriptor out of child processes.
  const FdCloser file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.fd < 0) {
    // These errno values mean "not there or not readable" and stay silent; any other open failure
    // is reported as Bad.
    if (errno == ENOENT || errno == EACCES || errno == ENOTDIR || errno == EPERM) return IconFileResult::Missing;
    *error = std::strerror(errno);
    return IconFileResult::Bad;
  }
  struct stat info{};
  // fstat works on the opened descriptor, so the type and size checked are those of the file
  // actually read.
  if (fstat(file.fd, &info) != 0) {
    *error = std::strerror(errno);
    return IconFileResult::Bad;
  }
  if (!S_ISREG(info.st_mode)) {
    *error = "not a regular file";
    return IconFileResult::Bad;
  }
  // Example: a 5,000,000-byte file exceeds 4u << 20 = 4,194,304 bytes and is refused before
  // anything is read.
  if (info.st_size < 0 || static_cast<std::size_t>(info.st_size) > kMaxIconFileBytes) {
    *error = "larger than " + std::to_string(kMaxIconFileBytes) + " bytes";
    return IconFileResult::Bad;
  }
  bytes->resize(static_cast<std::size_t>(info.st_size));
  std::size_t got = 0;
  // Reads until the size from fstat is filled, retrying when a signal interrupts a read.
  while (got < bytes->size()) {
    const ssize_t n = read(file.fd, bytes->data() + got, bytes->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::strerror(errno);
      return IconFileResult::Bad;
    }
    if (n == 0) break;  // it shrank meanwhile: what is there is decoded
    got += static_cast<std::size_t>(n);
  }
  bytes->resize(got);
  if (bytes->empty()) {
    *error = "empty";
    return IconFileResult::Bad;
  }
  return IconFileResult::Loaded;
}

}  // namespace

IconFileResult ReadIconFile(const std::string& path, Pixmap* pixmap, std::string* error) {
  std::vector<unsigned char> bytes;
  const IconFileResult read = ReadBytes(path, &bytes, error);
  if (read != IconFileResult::Loaded) return read;

  // Only the ICO loader: whatever the bytes claim to be, no other image parser sees them.
  GError* rawError = nullptr;
  std::unique_ptr<GdkPixbufLoader, GObjectFree> loader(gdk_pixbuf_loader_new_with_type("ico", &rawError));
  std::unique_ptr<GError, GErrorFree> loadError(rawError);
  if (!loader) {
    *error = std::string("no ICO image loader: ") + (loadError ? loadError->message : "unknown");
    return IconFileResult::Bad;
  }
  // The write's error is kept first. Close is still called after a failed write, but it is asked
  // for its own error only when the write succeeded, and that error is kept only if none is held.
  // So the message names the first failure.
  const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &rawError);
  loadError.reset(rawError);
  rawError = nullptr;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &rawError : nullptr);
  if (!loadError) loadError.reset(rawError);
  // The loader lives until return, so the pixbuf and its pixels stay valid through the copy below.
  GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!written || !closed || image == nullptr) {
    *error = std::string("not an ICO image") + (loadError ? std::string(" (") + loadError->message + ")" : "");
    return IconFileResult::Bad;
  }
  const int width = gdk_pixbuf_get_width(image);
  const int height = gdk_pixbuf_get_height(image);
  const int channels = gdk_pixbuf_get_n_channels(image);
  if (width <= 0 || height <= 0 || width > kMaxIconPixels || height > kMaxIconPixels) {
    *error = "an image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    return IconFileResult::Bad;
  }
  // Only 8-bit RGB with 3 or 4 channels fits the conversion loop.
  if (gdk_pixbuf_get_colorspace(image) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(image) != 8 ||
      (channels != 3 && channels != 4)) {
    *error = "an image in an unexpected pixel layout";
    return IconFileResult::Bad;
  }
  // A row can be longer than width * channels, so each row starts at y * stride rather than where
  // the previous one ended.
  const int stride = gdk_pixbuf_get_rowstride(image);
  const guchar* pixels = gdk_pixbuf_read_pixels(image);
  pixmap->width = width;
  pixmap->height = height;
  pixmap->argb.resize(static_cast<std::size_t>(width) * height * 4);
  unsigned char* out = pixmap->argb.data();
  for (int y = 0; y < height; ++y) {
    const guchar* in = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x, in += channels, out += 4) {
      // Example: an RGBA pixel (10, 20, 30, 128) becomes 128, 10, 20, 30. A 3-channel pixel gets
      // alpha 0xFF.
      out[0] = channels == 4 ? in[3] : 0xFF;
      out[1] = in[0];
      out[2] = in[1];
      out[3] = in[2];
    }
  }
  return IconFileResult::Loaded;
}

std::vector<Pixmap> BuiltinPixmaps() {
  int count = 0;
  const IconPixmap* builtin = BuiltinIconPixmaps(&count);
  std::vector<Pixmap> pixmaps;
  for (int i = 0; i < count; ++i) {
    const IconPixmap& icon = builtin[i];
    // Each built-in pixmap is width * height * 4 bytes, copied into its own vector.
    const std::size_t bytes = static_cast<std::size_t>(icon.width) * icon.height * 4;
    pixmaps.push_back(Pixmap{icon.width, icon.height, std::vector<unsigned char>(icon.argb, icon.argb + bytes)});
  }
  return pixmaps;
}

// Reads the file again on every call. lastWarning_ is overwritten each time, so a Missing or
// Loaded result clears it. A bad file then warns again: Bad, Bad, Missing, Bad logs twice.
std::vector<Pixmap> IconSource::Load() {
  Pixmap pixmap;
  std::string error;
  const IconFileResult result = ReadIconFile(kIconFileName, &pixmap, &error);
  std::string warning;
  if (result == IconFileResult::Bad) warning = error;
  if (!warning.empty() && warning != lastWarning_) {
    debuglog("Bad %s (%s): the built-in icon instead", kIconFileName, warning.c_str());
  }
  lastWarning_ = warning;
  if (result == IconFileResult::Loaded) return {std::move(pixmap)};
  return BuiltinPixmaps();
}

}  // namespace zek
