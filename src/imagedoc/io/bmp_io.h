// Windows bitmaps: our own reader of BMP files and of packed bitmaps (an information header,
// its colour table and the bits, as the clipboard holds them), and the writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "imagedoc/io/raster_converters.h"

class CPixMap;

// Data that does not hold up as a bitmap.
inline constexpr int32_t kBmpBadData = 3519;

// The picture as an opaque 32-bit image. Reads 1, 4, 8, 16, 24 and 32 bits, RLE4, RLE8 and bit
// fields, both row orders, information headers of 12, 40, 108 and 124 bytes. A file's bits are
// read at the offset its header gives. Throws 3519 for data that does not hold up and 2005
// when memory runs out; null when `sizeCheck` refused the size.
std::unique_ptr<CPixMap> ReadBmpFileData(const uint8_t* data, size_t size, ImageSizeCheck sizeCheck, void* context);
// The same read from the file, its pixel rows as they are needed.
std::unique_ptr<CPixMap> ReadBmpFile(const std::string& path, ImageSizeCheck sizeCheck, void* context);
std::unique_ptr<CPixMap> ReadPackedBitmap(const uint8_t* data, size_t size, ImageSizeCheck sizeCheck, void* context);

// The file's bytes: a 1-bit image as a bottom-up 1-bit file (white, then black in the table),
// any other as a top-down 32-bit file composited over white.
std::string EncodeBmp(const CPixMap& image);
