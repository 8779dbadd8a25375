// PNG files built chunk by chunk: a picture of raw rows with chunks of any kind around its
// image data, and the text chunks whose compressed text inflates far beyond its bytes.
// Header-only: the includer links zlib.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lumitest {

using PngBytes = std::vector<uint8_t>;
using PngChunkList = std::vector<std::pair<std::string, PngBytes>>;

inline void PutPngBE32(PngBytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

inline void PutPngChunk(PngBytes& out, const std::string& type, const PngBytes& body) {
  PutPngBE32(out, static_cast<uint32_t>(body.size()));
  PngBytes typed(type.begin(), type.begin() + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  PutPngBE32(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

inline PngBytes Deflated(const PngBytes& raw, int level = Z_DEFAULT_COMPRESSION) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  PngBytes z(size);
  compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level);
  z.resize(size);
  return z;
}

// A PNG of raw rows (filter type 0 prepended here) deflated at `level`; `before` goes between
// IHDR and IDAT, `after` between IDAT and IEND.
inline PngBytes MakePng(uint32_t width, uint32_t height, int bitDepth, int colourType,
                        const std::vector<PngBytes>& rows, const PngChunkList& before = {},
                        const PngChunkList& after = {}, int level = Z_DEFAULT_COMPRESSION) {
  PngBytes out = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
  PngBytes ihdr;
  PutPngBE32(ihdr, width);
  PutPngBE32(ihdr, height);
  ihdr.insert(ihdr.end(), {static_cast<uint8_t>(bitDepth), static_cast<uint8_t>(colourType), 0, 0, 0});
  PutPngChunk(out, "IHDR", ihdr);
  for (const auto& [type, body] : before) PutPngChunk(out, type, body);
  PngBytes raw;
  for (const PngBytes& r : rows) {
    raw.push_back(0);
    raw.insert(raw.end(), r.begin(), r.end());
  }
  PutPngChunk(out, "IDAT", Deflated(raw, level));
  for (const auto& [type, body] : after) PutPngChunk(out, type, body);
  PutPngChunk(out, "IEND", {});
  return out;
}

// A text of `bytes` letters deflated as hard as zlib can (about a thousandth of its size).
inline PngBytes InflatingTo(size_t bytes) { return Deflated(PngBytes(bytes, 'x'), Z_BEST_COMPRESSION); }

// The body of a compressed text chunk ("zTXt" or "iTXt") whose text is `deflated`; for
// "iCCP" the profile, for any other type the deflated bytes after a keyword.
inline PngBytes CompressedTextBody(const std::string& type, const std::string& keyword,
                                   const PngBytes& deflated) {
  PngBytes body(keyword.begin(), keyword.end());
  body.push_back(0);
  if (type == "iTXt") {
    body.insert(body.end(), {1, 0});            // compressed, by deflate
    body.insert(body.end(), {'e', 'n', 0, 0});  // language, no translated keyword
  } else {
    body.push_back(0);  // deflate
  }
  body.insert(body.end(), deflated.begin(), deflated.end());
  return body;
}

// Just under the 8,000,000 bytes libpng inflates a text to at most: the longest text it keeps.
inline constexpr size_t kLongestKeptText = 7990000;

// `count` chunks of `type` ("zTXt", "iTXt" or "iCCP") whose compressed text is `deflated`.
inline PngChunkList CompressedTexts(const std::string& type, int count, const PngBytes& deflated) {
  PngChunkList chunks;
  for (int i = 0; i < count; ++i) chunks.emplace_back(type, CompressedTextBody(type, "Comment", deflated));
  return chunks;
}

struct NamedPng {
  std::string what;
  PngBytes png;
};

// A 1 x 1 grey picture (sample 0x80) beside compressed texts that each inflate to the longest a
// reader of texts keeps: 1 MB of file asking for a gigabyte, and the like.
inline std::vector<NamedPng> GreyPixelBesideTexts() {
  const PngBytes text = InflatingTo(kLongestKeptText);
  return {{"128 zTXt of 8 MB each", MakePng(1, 1, 8, 0, {{0x80}}, CompressedTexts("zTXt", 128, text))},
          {"500 zTXt of 8 MB each", MakePng(1, 1, 8, 0, {{0x80}}, CompressedTexts("zTXt", 500, text))},
          {"50 iTXt of 8 MB each", MakePng(1, 1, 8, 0, {{0x80}}, CompressedTexts("iTXt", 50, text))},
          {"64 zTXt after the picture", MakePng(1, 1, 8, 0, {{0x80}}, {}, CompressedTexts("zTXt", 64, text))}};
}

// A 3 x 1 picture of palette entries 0, 1 and 2 (red, green, blue; green fully transparent by
// tRNS) after a profile inflating to 8 MB, and followed by eight suggested palettes of 10,000
// colours each.
inline PngBytes PaletteAmongProfileAndSuggestedPalettes() {
  PngChunkList chunks = CompressedTexts("iCCP", 1, InflatingTo(kLongestKeptText));
  chunks.emplace_back("PLTE", PngBytes{255, 0, 0, 0, 255, 0, 0, 0, 255});
  chunks.emplace_back("tRNS", PngBytes{255, 0});
  for (int p = 0; p < 8; ++p) {
    PngBytes body = {static_cast<uint8_t>('a' + p), 0, 8};
    for (int i = 0; i < 10000; ++i) body.insert(body.end(), {static_cast<uint8_t>(i), 1, 2, 255, 0, 1});
    chunks.emplace_back("sPLT", body);
  }
  return MakePng(3, 1, 8, 3, {{0, 1, 2}}, chunks);
}

}  // namespace lumitest
