#include "pixmap/io/pix_map_serializer.h"

#include "foundation/byte_order.h"
#include "foundation/data_packer.h"
#include "foundation/errors.h"
#include "foundation/lstream.h"
#include "foundation/packbits.h"
#include "pixmap/core/pix_map.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

[[noreturn]] void Refuse(const char* why) { throw PixMapException(ErrCode::kInternalCheck, why); }

// The content words are signed 16-bit values relative to the bounds.
constexpr int32_t kMaxSide = 0x7fff;

bool IsSupportedDepth(int d) { return d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32; }

// Pixel columns [left, right) of a row as the byte columns that hold them.
void ByteColumns(int depth, int32_t left, int32_t right, int32_t& byteLeft, int32_t& byteRight) {
  switch (depth) {
    case 1:
      byteLeft = left / 8, byteRight = (right + 7) / 8;
      break;
    case 2:
      byteLeft = left / 4, byteRight = (right + 3) / 4;
      break;
    case 4:
      byteLeft = left / 2, byteRight = (right + 1) / 2;
      break;
    default:
      byteLeft = left * (depth / 8), byteRight = right * (depth / 8);
      break;
  }
}

// Byte columns back to pixels: depths under 8 count whole bytes.
int32_t BytesToPixels(int depth, int32_t bytes) {
  return depth < 8 ? bytes * (8 / depth) : bytes / (depth / 8);
}

// The decoded 30-byte header.
struct Header {
  plat::Rect bounds;
  int32_t contentTop = 0, contentLeft = 0, contentBottom = 0, contentRight = 0;  // rows, bytes
  int32_t contentWidth = 0, contentLeftPixels = 0;
  int32_t depth = 0, rowBytes = 0, paletteCount = 0;
  uint8_t directValues = 0, standard = 0, grey = 0;

  bool HasContent() const { return contentBottom > contentTop && contentRight > contentLeft; }
  int64_t ContentBytes() const {
    return HasContent() ? int64_t{contentBottom - contentTop} * (contentRight - contentLeft) : 0;
  }
};

Header DecodeHeader(const uint8_t* h) {
  Header r;
  SShortRect b{static_cast<int16_t>(LoadUInt<uint16_t>(h, true)),
               static_cast<int16_t>(LoadUInt<uint16_t>(h + 2, true)),
               static_cast<int16_t>(LoadUInt<uint16_t>(h + 4, true)),
               static_cast<int16_t>(LoadUInt<uint16_t>(h + 6, true))};
  r.bounds = ShortRectToRect(b);
  r.contentTop = static_cast<int16_t>(LoadUInt<uint16_t>(h + 8, true));
  r.contentLeft = static_cast<int16_t>(LoadUInt<uint16_t>(h + 10, true));
  r.contentBottom = static_cast<int16_t>(LoadUInt<uint16_t>(h + 12, true));
  r.contentRight = static_cast<int16_t>(LoadUInt<uint16_t>(h + 14, true));
  r.contentWidth = static_cast<int16_t>(LoadUInt<uint16_t>(h + 16, true));
  r.contentLeftPixels = static_cast<int16_t>(LoadUInt<uint16_t>(h + 18, true));
  r.depth = static_cast<int16_t>(LoadUInt<uint16_t>(h + 20, true));
  r.rowBytes = static_cast<int16_t>(LoadUInt<uint16_t>(h + 22, true));
  r.paletteCount = static_cast<uint16_t>(static_cast<int16_t>(LoadUInt<uint16_t>(h + 24, true)));
  r.directValues = h[26];
  r.standard = h[27];
  r.grey = h[28];
  return r;
}

// Everything the reader relies on before it touches the image.
void Check(const Header& h, int32_t length) {
  if (!IsSupportedDepth(h.depth)) Refuse("image record: unsupported depth");
  if (h.paletteCount != 0 && (h.depth < 2 || h.depth > 8))
    Refuse("image record: palette at a depth without one");
  if (h.paletteCount != 0 && h.paletteCount > (1 << h.depth))
    throw LException(ErrCode::kReadError, "image record: palette beyond its depth");
  const plat::Rect& b = h.bounds;
  if (b.IsEmpty() || b.Width() > kMaxSide || b.Height() > kMaxSide) Refuse("image record: bad bounds");
  const int64_t needed = (int64_t{b.Width()} * h.depth + 7) / 8;
  if (h.rowBytes <= 0 || h.rowBytes < needed) Refuse("image record: row bytes too few for the width");
  if (int64_t{length} != CPixMapSerializer::kHeaderBytes + 4 * int64_t{h.paletteCount} + h.ContentBytes())
    Refuse("image record: length does not match its content");
  // Only the content is stored, so a few bytes may declare any page, and a sparse one is as
  // small as a bogus one. What bounds it is the largest page the program can have at the depth:
  // the widest row that New, the converters and the scanner allow, any height up to 32767.
  const int32_t widest = GetMaxRowPixels(h.depth);
  if (b.Width() > widest || h.rowBytes > RowBytesForWidth(widest, h.depth))
    throw LException(ErrCode::kReadError, "image record: a page larger than any the program has");
  if (!h.HasContent()) return;
  if (h.contentTop < 0 || h.contentBottom > b.Height() || h.contentLeft < 0 || h.contentRight > h.rowBytes)
    Refuse("image record: content outside the stored rows");
  if (h.contentWidth < 0 || int64_t{h.contentWidth} * h.depth > int64_t{h.contentRight - h.contentLeft} * 8)
    Refuse("image record: content width beyond the stored bytes");
}

// Contents from this many bytes on are packed only when packing pays.
constexpr int64_t kProbedContent = int64_t{1} << 20;

// Whether packing shrinks the content rows by an eighth or more, judged by coding eight
// stretches of them spread over it.
bool PackingPays(const CPixMap& pm, int32_t top, int32_t rows, int32_t byteLeft, int32_t rowLength) {
  constexpr int32_t kStretch = LDataPacker::kChunkSource, kProbes = 8;
  std::vector<uint8_t> stretch(kStretch), coded(LDataPacker::kChunkReadLimit);
  int64_t used = 0, made = 0;
  for (int32_t k = 0; k < kProbes; ++k) {
    int32_t n = 0;
    for (int32_t y = top + static_cast<int32_t>(int64_t{rows} * k / kProbes); y < top + rows && n < kStretch; ++y) {
      const int32_t take = std::min(rowLength, kStretch - n);
      std::memcpy(stretch.data() + n, pm.GetPixels() + static_cast<ptrdiff_t>(y) * pm.GetRowBytes() + byteLeft,
                  static_cast<size_t>(take));
      n += take;
    }
    const uint8_t* in = stretch.data();
    uint8_t* out = coded.data();
    used += PackBitsEncode(in, n, out, kStretch);
    made += out - coded.data();
  }
  return made * 8 <= used * 7;
}

}  // namespace

SShortRect RectToShortRect(const plat::Rect& r) {
  return SShortRect{static_cast<int16_t>(r.top), static_cast<int16_t>(r.left), static_cast<int16_t>(r.bottom),
                    static_cast<int16_t>(r.right)};
}

plat::Rect ShortRectToRect(const SShortRect& r) { return plat::Rect{r.left, r.top, r.right, r.bottom}; }

bool CPixMapSerializer::Holds(const plat::Rect& b) {
  const auto fits = [](int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; };
  return fits(b.left) && fits(b.top) && fits(b.right) && fits(b.bottom) && b.Width() <= kMaxSide &&
         b.Height() <= kMaxSide;
}

void CPixMapSerializer::Write(LStream& stream) {
  if (!image->HasPixels()) {
    stream.WriteInt32(0);
    return;
  }
  const CPixMap& pm = *image;
  if (!Holds(pm.GetBounds())) Refuse("image out of a record's reach");
  const int depth = pm.GetDepth();
  plat::Rect content;
  int32_t byteLeft = 0, byteRight = 0;
  SShortRect stored{};
  if (pm.GetContentBounds(content, true)) {
    content.Offset(-pm.GetBounds().left, -pm.GetBounds().top);
    ByteColumns(depth, content.left, content.right, byteLeft, byteRight);
    stored = RectToShortRect(plat::Rect{byteLeft, content.top, byteRight, content.bottom});
  }
  const bool hasContent = byteRight > byteLeft;
  const LogPalette* palette = pm.GetIndexedPalette();
  const int32_t paletteCount = palette != nullptr && !pm.HasStandardPalette() ? palette->Count() : 0;
  const int32_t rows = hasContent ? content.Height() : 0, rowLength = byteRight - byteLeft;
  const int64_t length = kHeaderBytes + 4 * int64_t{paletteCount} + int64_t{rows} * rowLength;
  if (length > INT32_MAX) Refuse("image record too long");
  // Rows go to the stream (or the packer) straight from the image: a whole-image undo state of
  // a large picture must not cost a second copy of it.
  const int64_t headLength = kHeaderBytes + 4 * int64_t{paletteCount};
  std::vector<uint8_t> block(static_cast<size_t>(headLength));

  uint8_t* h = block.data();
  const SShortRect b = RectToShortRect(pm.GetBounds());
  const int32_t words[13] = {b.top,
                             b.left,
                             b.bottom,
                             b.right,
                             stored.top,
                             stored.left,
                             stored.bottom,
                             stored.right,
                             hasContent ? BytesToPixels(depth, rowLength) : 0,
                             hasContent ? BytesToPixels(depth, byteLeft) : 0,
                             depth,
                             pm.GetRowBytes(),
                             paletteCount};
  for (int i = 0; i < 13; ++i) StoreUInt(static_cast<uint16_t>(words[i]), h + 2 * i, true);
  h[26] = static_cast<uint8_t>(pm.directValues);
  h[27] = pm.HasStandardPalette() ? 1 : 0;
  h[28] = pm.HasGrayPalette() ? 1 : 0;
  h[29] = 0;

  uint8_t* p = h + kHeaderBytes;
  for (int32_t i = 0; i < paletteCount; ++i, p += 4) {
    const PaletteEntry& e = palette->Entry(i);
    if (i == 0) {
      p[0] = p[1] = p[2] = 255, p[3] = 0;
    } else {
      p[0] = e.blue, p[1] = e.green, p[2] = e.red, p[3] = 255;
    }
  }
  // Calls put(bytes, count) for the content rows in order, whole runs of rows at once.
  const auto eachRun = [&](auto&& put) {
    if (!hasContent) return;
    if (byteLeft == 0 && rowLength == pm.GetRowBytes()) {
      put(pm.GetPixels() + static_cast<ptrdiff_t>(content.top) * rowLength, int64_t{rows} * rowLength);
    } else {
      for (int32_t y = content.top; y < content.bottom; ++y)
        put(pm.GetPixels() + static_cast<ptrdiff_t>(y) * pm.GetRowBytes() + byteLeft, int64_t{rowLength});
    }
  };

  // A noisy scan packs by a few percent and costs more to pack than its rows take to write.
  const bool packed = depth <= 8 && (int64_t{rows} * rowLength < kProbedContent ||
                                     PackingPays(pm, content.top, rows, byteLeft, rowLength));
  stream.WriteInt32(static_cast<int32_t>(length));
  stream.WriteInt8(packed ? 1 : 0);
  if (packed) {
    std::vector<LDataPacker::SPiece> pieces{{block.data(), headLength}};
    eachRun([&](const uint8_t* from, int64_t count) { pieces.push_back({from, count}); });
    LDataPacker::PackPieces(pieces, stream);
    return;
  }
  const auto put = [&](const uint8_t* from, int64_t count) {
    if (stream.WriteRaw(from, static_cast<int32_t>(count)) != 0) throw LException(ErrCode::kWriteError);
  };
  put(block.data(), headLength);
  eachRun(put);
}

void CPixMapSerializer::Read(LStream& stream) {
  int32_t length = 0;
  stream.ReadInt32(length);
  if (length == 0) {
    image->FreeData();
    return;
  }
  uint8_t packed = 0;
  stream.ReadInt8(packed);
  if (length < kHeaderBytes || packed > 1) Refuse("image record: bad length or packing");
  // A packed chunk turns n coded bytes and its 4-byte length into at most 64 n bytes, so a
  // length the rest of the stream cannot hold is refused before anything is allocated.
  const int64_t left = std::max(0, stream.GetLength() - stream.GetPosition());
  if (length > (packed ? 64 * left : left))
    throw LException(ErrCode::kReadError, "image record: stream too short");
  // An unpacked record's rows are read once its header is checked, straight into the image
  // when they fit its layout.
  std::vector<uint8_t> block;
  Header h;
  if (packed) {
    block.resize(static_cast<size_t>(length));
    LDataPacker().Unpack(stream, block.data(), length);
    h = DecodeHeader(block.data());
    Check(h, length);
  } else {
    block.resize(kHeaderBytes);
    stream.ReadRaw(block.data(), kHeaderBytes);
    h = DecodeHeader(block.data());
    Check(h, length);
    block.resize(static_cast<size_t>(kHeaderBytes + 4 * int64_t{h.paletteCount}));
    stream.ReadRaw(block.data() + kHeaderBytes, static_cast<int32_t>(block.size()) - kHeaderBytes);
  }
  bool rowsRead = packed;
  const auto readRows = [&] {
    if (rowsRead) return;
    const size_t head = block.size();
    block.resize(static_cast<size_t>(length));
    stream.ReadRaw(block.data() + head, length - static_cast<int32_t>(head));
    rowsRead = true;
  };

  const uint8_t* entries = block.data() + kHeaderBytes;
  PaletteRef palette;
  if (h.paletteCount > 0) {
    std::vector<SColorRGBA> colours(static_cast<size_t>(h.paletteCount));
    for (int32_t i = 0; i < h.paletteCount; ++i) {
      const uint8_t* e = entries + 4 * i;
      colours[static_cast<size_t>(i)] = SColorRGBA(e[3], e[2], e[1], e[0]);
    }
    palette = MakePalette(colours.data(), h.paletteCount, 0);
  } else if (h.standard) {
    palette = GetStandardPalette(h.depth, h.grey != 0);
  }

  CPixMap& pm = *image;
  const plat::Rect& b = h.bounds;
  // An image keeps its depth and takes the stored width: a row it cannot have is refused
  // here, before its pixels are given up.
  if (pm.HasPixels()) RowBytesForWidth(b.Width(), pm.GetDepth());
  const bool wholeRows = h.contentTop == 0 && h.contentBottom == b.Height() && h.contentLeft == 0 &&
                         h.contentRight == h.rowBytes;
  if (!rowsRead && !(pm.HasPixels() && pm.GetBounds() == b && pm.GetRowBytes() == h.rowBytes &&
                     pm.GetDepth() == h.depth && ComparePalettes(pm.GetPalette().get(), palette.get()) == 0))
    readRows();  // the image's layout changes: nothing of it may change before the rows are in
  if (!rowsRead && wholeRows) {
    // Same layout and every byte about to be overwritten: no clearing first.
  } else if (!pm.HasPixels()) {
    pm.Create(b, h.depth, static_cast<uint16_t>(h.rowBytes), palette);
  } else if (LimitImageBounds(b, pm.GetDepth()) == b) {
    pm.SetBounds(b.left, b.top, b.right, b.bottom, 0, false);
  } else {
    // SetBounds would shrink a stored image beyond the size limit for new images; a record
    // read back (an undo state) must come back at its own size.
    const SColorRGBA fore = pm.foreColor, back = pm.backColor;
    const int32_t coverage = pm.coverageFlag;
    pm.Create(b, pm.GetDepth(), 0, pm.GetPalette());
    pm.foreColor = fore, pm.backColor = back, pm.coverageFlag = coverage;
  }
  pm.directValues = h.directValues;
  if (!h.HasContent() || !pm.HasPixels()) {
    readRows();  // leaves the stream after the record
    return;
  }

  const int32_t rowLength = h.contentRight - h.contentLeft, rowCount = h.contentBottom - h.contentTop;
  const bool sameLayout = pm.GetRowBytes() == h.rowBytes && pm.GetDepth() == h.depth &&
                          ComparePalettes(pm.GetPalette().get(), palette.get()) == 0 &&
                          h.contentBottom <= pm.Height();
  if (sameLayout && !rowsRead && rowLength == h.rowBytes) {
    stream.ReadRaw(pm.GetPixels() + static_cast<ptrdiff_t>(h.contentTop) * h.rowBytes,
                   static_cast<int32_t>(int64_t{rowCount} * rowLength));
    return;
  }
  readRows();
  const uint8_t* rows = block.data() + kHeaderBytes + 4 * int64_t{h.paletteCount};
  if (sameLayout) {
    uint8_t* dest = pm.GetPixels() + static_cast<ptrdiff_t>(h.contentTop) * h.rowBytes;
    if (rowLength == h.rowBytes) {
      std::memcpy(dest, rows, static_cast<size_t>(rowCount) * rowLength);
    } else {
      for (int32_t k = 0; k < rowCount; ++k)
        std::memcpy(dest + static_cast<ptrdiff_t>(k) * h.rowBytes + h.contentLeft,
                    rows + static_cast<ptrdiff_t>(k) * rowLength, static_cast<size_t>(rowLength));
    }
    return;
  }

  // Other layouts take the stored rows as colours: the stored bytes seen as an image of the
  // stored depth (indexes through the stored palette, or as plain numbers without one).
  const int32_t storedWidth = BytesToPixels(h.depth, rowLength);
  CPixMap stored(plat::Rect{0, 0, storedWidth, rowCount}, h.depth, palette, static_cast<uint16_t>(rowLength),
                 const_cast<uint8_t*>(rows), false);
  stored.directValues = h.depth >= 2 && h.depth <= 8 && h.paletteCount == 0 ? 1 : 0;
  const int32_t count = std::min(h.contentWidth, pm.Width() - h.contentLeftPixels);
  if (count <= 0) return;
  std::vector<SColorRGBA> colours(static_cast<size_t>(count));
  for (int32_t k = 0; k < rowCount; ++k) {
    stored.GetRowRGBA(0, k, count, colours.data());
    pm.PutRowRGBA(h.contentLeftPixels, h.contentTop + k, count, colours.data());
  }
}

void CPixMap::WriteWithMask(LStream& stream, const CPixMap* mask) const {
  stream.WriteInt8(mask != nullptr ? 1 : 0);
  if (mask != nullptr) {
    stream.WriteInt16(static_cast<int16_t>(mask->GetDepth()));
    CPixMapSerializer(const_cast<CPixMap*>(mask)).Write(stream);
  }
  CPixMapSerializer(const_cast<CPixMap*>(this)).Write(stream);
}

void CPixMap::ReadWithMask(LStream& stream, CPixMap* mask) {
  uint8_t hasMask = 0;
  stream.ReadInt8(hasMask);
  if (hasMask > 1) Refuse("mask record: bad flag");
  if (hasMask) {
    int16_t maskDepth = 0;
    stream.ReadInt16(maskDepth);
    if (!IsSupportedDepth(maskDepth)) Refuse("mask record: unsupported depth");
    if (mask != nullptr) {
      CPixMapSerializer(mask).Read(stream);
    } else {
      CPixMap discard(plat::Rect{0, 0, 1, 1}, maskDepth);
      discard.directValues = 1;
      CPixMapSerializer(&discard).Read(stream);
    }
  } else if (mask != nullptr) {
    mask->FreeData();
  }
  CPixMapSerializer(this).Read(stream);
  if (!hasMask && mask != nullptr) mask->AddFilledRect(bounds);
}
