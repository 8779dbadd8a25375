// The run-length packed form of a 1-bit IMAGE, as glyph records store their bitmaps.
//
// Packets open with a signed header byte h: 0..127 copies the next h + 1 bytes, -1..-128
// repeats the next byte 1 - h times, so -128 means 129 repeats (no stock PackBits codec
// reads that). The packed bytes cover every row whole, spare bits included.
#pragma once

#include <cstdint>

class CODEDBUFFER;
class IMAGE;

class PACKEDIMAGE {
public:
  PACKEDIMAGE() = default;
  explicit PACKEDIMAGE(const IMAGE& image) { Pack(image); }
  ~PACKEDIMAGE();
  PACKEDIMAGE(const PACKEDIMAGE&) = delete;
  PACKEDIMAGE& operator=(const PACKEDIMAGE&) = delete;

  // Wraps the caller's packed bytes, which are never freed here.
  void Attach(int32_t w, int32_t h, uint8_t* data, int32_t n);
  // Packs into an owned buffer; an empty image, or a failed allocation, leaves no bytes.
  void Pack(const IMAGE& image);
  void Assign(const IMAGE& image) { Pack(image); }
  // Packs n bytes; width and height stay as they are.
  void PackBytes(const uint8_t* data, int32_t n);
  // Allocates the image at the stored size (throws 2005 when memory runs out) and decodes
  // into it; a truncated or oversized stream stops the decoding and the bytes it did not
  // reach read as paper. Nothing without packed bytes.
  void Unpack(IMAGE* image) const;

  // The stored form: numbers width, height and length, then the packed bytes.
  void Save(CODEDBUFFER& buffer) const;

  int32_t owns = 0;
  uint8_t* bytes = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t length = 0;

private:
  void Release();
};

// Writes the stored form of an image (numbers width, height, packed length, then the bytes).
void SavePackedImage(CODEDBUFFER& buffer, const IMAGE& image);
// Reads a stored form into the image. False, with the image left empty, when the stored values
// cannot describe a packed image: negative sides, a length past the data, or a size the
// packed bytes could not fill.
bool LoadPackedImage(CODEDBUFFER& buffer, IMAGE* image);
