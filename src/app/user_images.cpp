/*
 * Finds the user's button strip and turns it into a picture with transparency. The path prefers
 * the user's copy; loading checks the file, reads it with a size limit and converts it pixel by
 * pixel. Failures the code foresees give null.
 */
#include "app/user_images.h"

#include <vector>

#include "foundation/data_folders.h"
#include "foundation/errors.h"
#include "imagedoc/io/bmp_io.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/file.h"
#include "platform/gdi/picture.h"

namespace {

constexpr const char* kFileName = "UserImages.bmp";

// A strip is one row of buttons; anything taller or wider than a few hundred of them is not.
bool StripSized(void*, int32_t width, int32_t height, int32_t) { return height <= 64 && width <= 16 * 1024; }

}  // namespace

std::string UserImagesPath() {
  const DATAFOLDERS& folders = DataFolders();
  const std::string user = folders.applicationPathUser + "data/" + kFileName;
  // The fallback path is returned unchecked; LoadUserImages tests whether it exists.
  return plat::IsRegularFile(user) ? user : folders.applicationPathPC + "data/" + kFileName;
}

std::shared_ptr<const plat::Picture> LoadUserImages(const std::string& path) {
  if (!plat::IsRegularFile(path)) return nullptr;
  std::unique_ptr<CPixMap> image;
  try {
    image = ReadBmpFile(path, StripSized, nullptr);
  } catch (const LException&) {
    return nullptr;
  }
  if (!image || image->Width() < 1 || image->Height() < 1) return nullptr;
  auto colour = std::make_unique<plat::Surface>(image->Width(), image->Height());
  // Starts fully opaque; only grey pixels are cleared below.
  std::vector<uint8_t> alpha(static_cast<size_t>(image->Width()) * static_cast<size_t>(image->Height()), 255);
  for (int32_t y = 0; y < image->Height(); ++y)
    for (int32_t x = 0; x < image->Width(); ++x) {
      const SColorRGBA c = image->GetPixelColor(x, y);
      // Packs as 0x00RRGGBB: red 255, green 128, blue 0 becomes 0xFF8000.
      colour->At(x, y) = (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue;
      // Only the exact grey counts; 191, 192, 192 stays opaque.
      if (c.red == 192 && c.green == 192 && c.blue == 192) alpha[static_cast<size_t>(y) * image->Width() + x] = 0;
    }
  return std::make_shared<const plat::Picture>(std::move(colour), std::move(alpha));
}
