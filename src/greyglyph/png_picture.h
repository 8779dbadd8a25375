// Pictures embedded in Greyglyph files: PNG data through libpng, carried as base64 MIME parts
// in an element's text. Pixels are 0xAARRGGBB, rows from the top.
#pragma once

#include "greyglyph/gg_stream.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gg {

// Bytes in memory: written into a buffer of its own, or read from the caller's bytes.
class MemFile : public InputStream, public OutputStream {
public:
  MemFile() = default;
  // Reads the caller's bytes, which must outlive the stream.
  MemFile(const uint8_t* data, size_t size) : view_(data), limit_(size) {}

  int32_t Write(const void* source, int32_t n) override;
  int32_t Read(void* destination, int32_t n) override;
  bool AtEnd() override { return position_ >= limit_; }
  int64_t Available() override { return static_cast<int64_t>(limit_ - std::min(position_, limit_)); }

  // What was written so far.
  std::string_view Written() const { return {owned_.data(), position_}; }
  // What was written, taken out; the stream is empty afterwards.
  std::string Take() {
    std::string out = std::move(owned_);
    out.resize(position_);
    owned_.clear();
    position_ = limit_ = 0;
    return out;
  }
  size_t Position() const { return position_; }

private:
  std::string owned_;
  const uint8_t* view_ = nullptr;
  size_t limit_ = 0;
  size_t position_ = 0;
};

inline constexpr int32_t kMaxPictureSide = 32767;
// A glyph's picture at 4096 pixels per em: 64 MB of pixels.
inline constexpr uint64_t kMaxPicturePixels = uint64_t{4096} * 4096;

// False, with no pixels, for anything libpng refuses, a side over 32,767 pixels or more pixels
// than maxPixels (never more than kMaxPicturePixels); tested before the pixels are allocated.
bool DecodePngStream(InputStream& stream, int32_t& width, int32_t& height, std::vector<uint32_t>& pixels,
                     uint64_t maxPixels = kMaxPicturePixels);
bool EncodePngStream(OutputStream& stream, int32_t width, int32_t height, const uint32_t* pixels);
bool DecodePngFile(const std::string& path, int32_t& width, int32_t& height, std::vector<uint32_t>& pixels);
// Replaces the file whole, or leaves it as it was and answers false.
bool EncodePngFile(const std::string& path, int32_t width, int32_t height, const uint32_t* pixels);

// Token characters of MIME headers: letters, digits and - . / \ _ ~.
void CutAtNonToken(char* text);
// 0-63 for the base64 alphabet, -2 for '=', -1 for anything else.
int Base64Value(char c);

// Produces one picture's MIME part line by line.
class ggMimeWriter {
public:
  ggMimeWriter(const uint8_t* bytes, size_t count, std::string name = {});
  // The next line, or null when the part is complete. Valid until the next call.
  const char* NextLine();

private:
  const uint8_t* source_;
  size_t count_;
  size_t next_ = 0;
  std::string name_;
  std::string line_;
  int32_t lineNumber_ = 0;
};

// Turns the lines of a MIME part back into bytes.
class ggMimeReader {
public:
  // 0 to go on, -1 to stop (the end of the body, or a character base64 has not).
  int FeedLine(std::string_view line);
  const std::vector<uint8_t>& Output() const { return output_; }

private:
  void Header(std::string_view line);
  int Decode(std::string_view line);

  int state_ = 0;
  bool notBase64_ = false;
  bool continuation_ = false;
  uint32_t bits_ = 0;
  int bitCount_ = 0;
  std::vector<uint8_t> output_;
};

}  // namespace gg
