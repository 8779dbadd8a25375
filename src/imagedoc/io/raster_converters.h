// The PNG, JPEG and TIFF converters of the image-converter registry, and the JPEG and TIFF
// readers and writers they use. Files are recognised by their content whatever their name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imagedoc/io/image_file_converter.h"

class CPixMap;
class LStream;

// Whether an image of the header's size may be made (the converter's size check).
using ImageSizeCheck = bool (*)(void* context, int32_t width, int32_t height, int32_t depth);

class CPNGFileConverter : public CImageFileConverter {
public:
  CPNGFileConverter();
  int32_t Identify(const std::string& path) override;

protected:
  std::unique_ptr<CPixMap> ReadBody() override;
  void WriteBody(const CPixMap& image) override;
};

class CJPEGFileConverter : public CImageFileConverter {
public:
  CJPEGFileConverter();
  int32_t Identify(const std::string& path) override;

protected:
  void OpenRead(const std::string& path) override;
  std::unique_ptr<CPixMap> ReadBody() override;
  void WriteBody(const CPixMap& image) override;
};

class CTIFFFileConverter : public CImageFileConverter {
public:
  CTIFFFileConverter();
  int32_t Identify(const std::string& path) override;

protected:
  void OpenRead(const std::string& path) override;
  std::unique_ptr<CPixMap> ReadBody() override;
  void WriteBody(const CPixMap& image) override;
};

// Windows bitmaps, tried only for files named ".bmp" (in any case).
class CPictFileConverter : public CImageFileConverter {
public:
  CPictFileConverter();
  int32_t Identify(const std::string& path) override;
  int32_t RequiresExtension() const override { return 1; }

protected:
  void OpenRead(const std::string& path) override;
  std::unique_ptr<CPixMap> ReadBody() override;
  void WriteBody(const CPixMap& image) override;
};

// The first image of GIF files.
class CGIFFileConverter : public CImageFileConverter {
public:
  CGIFFileConverter();
  int32_t Identify(const std::string& path) override;

protected:
  void OpenRead(const std::string& path) override;
  std::unique_ptr<CPixMap> ReadBody() override;
};

// The first image of GIF data as an 8-bit image of the logical screen's size, white at index
// 0 (exchanged with the index it had, or added when the map has room); pixels outside the
// image's rectangle are white. Null when there is no image, giflib failed or the size was
// refused.
std::unique_ptr<CPixMap> ReadGifData(const uint8_t* data, size_t size, ImageSizeCheck sizeCheck, void* context);

// What a JPEG read did: the scans it began, the blocks those scans covered (a scan of every
// block of a picture counts them all) and the rows it decoded.
struct JpegReadWork {
  int32_t scans = 0;
  int64_t scannedBlocks = 0;
  int64_t rows = 0;
};

// A 32-bit image from JPEG data (grey files have equal red, green and blue), or null after
// libjpeg's message. Files of other than one or three components give null, and so, without a
// message, do files cut short, progressions that repeat or skip a step, scans past a writer's
// and data too short for the blocks it must hold.
std::unique_ptr<CPixMap> ReadJpegData(const uint8_t* data, size_t size, ImageSizeCheck sizeCheck, void* context,
                                      JpegReadWork* work = nullptr);
std::unique_ptr<CPixMap> ReadJpegFile(const std::string& path, ImageSizeCheck sizeCheck, void* context);
// The image as a JPEG (colour: RGB, else grey from 0.299 R + 0.587 G + 0.114 B), or false.
bool WriteJpegData(const CPixMap& image, bool colour, int quality, LStream& out);

// An image from TIFF data, or null; a failed row read throws 0x61737274. Messages of libtiff
// are not shown.
std::unique_ptr<CPixMap> ReadTiffData(const uint8_t* data, size_t size, ImageSizeCheck sizeCheck, void* context);
std::unique_ptr<CPixMap> ReadTiffFile(const std::string& path, ImageSizeCheck sizeCheck, void* context);
// The image as a TIFF; false when libtiff failed.
bool WriteTiffData(const CPixMap& image, LStream& out);
