// The photo glyph kind: pictures with an alpha channel, embedded in the file as PNG or kept
// outside it under a name, and the shape that places one of them.
#pragma once

#include "greyglyph/font.h"
#include "greyglyph/gg_stream.h"
#include "greyglyph/png_picture.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gg {

// Pixels 0xAARRGGBB, rows from the top.
struct ggPixelBuffer {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;

  bool Empty() const { return pixels.empty(); }
  void Release();
  void Assign(int32_t w, int32_t h, const uint32_t* source);
  void Fill(uint8_t value);
  bool DecodePng(InputStream& stream, uint64_t maxPixels = kMaxPicturePixels);
  void MoveTo(ggPixelBuffer& target);
};

struct ggPhotoImage {
  enum Status : int32_t { kNothing = 0, kWaiting1 = 1, kWaiting2 = 2, kPresent = 3, kSupplied = 4 };
  bool embedded = true;
  std::string name;
  std::string publicId;
  std::string sourceKey;
  ggPixelBuffer pixels;
  int32_t status = kNothing;
  int32_t supplyValues[3] = {0, 0, 0};
  // Fills the pixels of a status-4 picture while the file is written.
  std::function<void(ggPixelBuffer&, int32_t, int32_t, int32_t)> supply;
};

class ggPhotoGlyphManager;

class ggPhotoGlyph : public ggFontGlyph {
public:
  explicit ggPhotoGlyph(ggPhotoGlyphManager& manager) : manager_(&manager) {}
  void Write(ggXmlWriter& writer) const override;
  void Read(ggXmlReader& reader) override;

  ggPhotoGlyphManager& Manager() const { return *manager_; }
  int32_t picture = -1;
  int32_t ppm = 0;
  int32_t bboxX = 0, bboxY = 0, bboxWidth = 0, bboxHeight = 0;
  int32_t baseX = 0, baseY = 0;
  int32_t deltaX = 0, deltaY = 0;

private:
  ggPhotoGlyphManager* manager_;
};

class ggPhotoGlyphManager : public ggGlyphManager {
public:
  enum class LoadResult { loaded, noneMatched, notDecodable };
  // code 2 with (0, count) before the pictures, code 1 with (i, 0) after every tenth; a
  // non-zero answer to code 1 cancels the writing.
  using Progress = std::function<int32_t(int32_t code, int32_t first, int32_t second)>;

  // A read may decode a 2048 x 2048 picture's pixels and 128 more for every byte of its
  // document, however many pictures and sections they come in. Files this kind writes hold
  // glyph pictures at a few pixels per byte.
  static int64_t PixelAllowance(int64_t documentBytes);

  std::unique_ptr<ggFontGlyph> CreateForReading(ggFont& font, int32_t typeIndex) override;
  std::unique_ptr<ggFontGlyph> Create(ggFont& font, int32_t typeIndex) override;
  void WriteData(ggXmlWriter& writer) override;
  void ReadData(ggXmlReader& reader) override;
  void BeginReading(int64_t documentBytes) override;

  LoadResult LoadPicture(const char* publicId, InputStream& stream);
  bool AttachPixels(const char* sourceKey, ggPixelBuffer& buffer);
  // Index of the first picture of that name and kind, -1 when none.
  int32_t FindPicture(const std::string& name, bool embedded) const;
  int32_t AddPicture(const std::string& name, bool embedded);

  // Of the read begun last: the pixels it may decode and those it decoded.
  int64_t PixelsGranted() const { return pixelsGranted_; }
  int64_t PixelsDecoded() const { return pixelsDecoded_; }

  std::vector<ggPhotoImage> pictures;
  Progress progress;

private:
  void WritePicture(ggXmlWriter& writer, ggPhotoImage& picture);
  void ReadPicture(ggXmlReader& reader, ggPhotoImage& picture);

  int64_t pixelsGranted_ = PixelAllowance(0);
  int64_t pixelsDecoded_ = 0;
};

}  // namespace gg
