// The stream forms of the cell list: the "Shps" payload and the values-only body.

#include <cstring>

#include "engine/core/points.h"
#include "foundation/errors.h"
#include "foundation/lstream.h"
#include "imagedoc/separation/shapes_list.h"
#include "pixmap/core/pix_map.h"

namespace {

// Written at the head of the list and again at the head of every cell record. Load decides by the
// list's number what to expect: row bounds from 2 on, colour bytes and the present threshold mode
// numbers from 3 on.
constexpr uint8_t kVersion = 3;
// The smallest cell record (no image) and values block.
constexpr int64_t kCellRecordBytes = 1 + 4 * 2 + 1 + 4 * 4;
// Row, baseline, scale and width, 32 bits each, so 16 bytes a cell.
constexpr int64_t kValuesBytes = 4 * 4;
// Row bounds lie in images of at most 32767 rows.
constexpr int32_t kMaxRowBounds = 2 * 32768;
// Upper limit for the capacity Load accepts, 131072 entries, so a payload cannot ask for an
// arbitrarily large row list.
constexpr int32_t kMaxRowCapacity = 2 * kMaxRowBounds;

// Fixed point with 15 fraction bits: 1.5 is stored as 49152, and steps finer than 1/32768 are
// lost. An int32 covers values from -65536 to just under 65536.
int32_t ToFixed(double v) { return RoundToInt32(v * 32768.0); }
double FromFixed(int32_t v) { return v / 32768.0; }

int64_t BytesLeft(const LStream& s) { return int64_t{s.GetLength()} - s.GetPosition(); }

[[noreturn]] void BadPayload(const char* why) { throw LException(ErrCode::kBadFormat, why); }

// Shifting the unsigned copy gives negative numbers their two's complement bytes: -2 becomes FE FF
// FF FF, which GetLE32 turns back into -2.
void PutLE32(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(u >> (8 * k));
}
int32_t GetLE32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

// Older payloads numbered the threshold modes differently.
int32_t TranslateOldMode(int32_t m) {
  // Modes outside 0 to 7 also fall back to 1, through the last return.
  if (m >= 0 && m <= 4) return 1;
  if (m == 5) return 2;
  if (m == 6) return 5;
  if (m == 7) return 6;
  return 1;
}

// One cell's values, already converted from fixed point. LoadBody collects these before it touches
// a cell.
struct SValues {
  int32_t row;
  double baseline, scale, width;
};

// The order of the four reads must match WriteValues.
SValues ReadValuesBlock(LStream& s) {
  int32_t row = 0, b = 0, sc = 0, w = 0;
  s.ReadInt32(row).ReadInt32(b).ReadInt32(sc).ReadInt32(w);
  return {row, FromFixed(b), FromFixed(sc), FromFixed(w)};
}

}  // namespace

void CShapesInfo::WriteValues(LStream& s) const {
  s.WriteInt32(row).WriteInt32(ToFixed(baseline)).WriteInt32(ToFixed(scale)).WriteInt32(ToFixed(width));
}

void CShapesInfo::ReadValues(LStream& s) {
  const SValues v = ReadValuesBlock(s);
  row = v.row;
  baseline = v.baseline;
  scale = v.scale;
  width = v.width;
}

void CShapesInfo::Write(LStream& s) const {
  s.WriteInt8(kVersion);
  // The stream order is left, right, top, bottom, unlike the rectangle's left, top, right, bottom;
  // Read reorders them when it sets the bounds. Each edge is cut to 16 bits.
  s.WriteInt16(static_cast<int16_t>(bounds.left)).WriteInt16(static_cast<int16_t>(bounds.right));
  s.WriteInt16(static_cast<int16_t>(bounds.top)).WriteInt16(static_cast<int16_t>(bounds.bottom));
  // An image object without pixels is written as no image, so the flag is 1 only when image data
  // follows.
  const bool hasImage = image && image->HasPixels();
  s.WriteInt8(hasImage ? 1 : 0);
  if (hasImage) image->WriteWithMask(s, nullptr);
  WriteValues(s);
}

// Members are assigned only after the image and the values have been read, so a read that throws
// leaves the cell as it was.
void CShapesInfo::Read(LStream& s) {
  uint8_t version = 0, hasImage = 0;
  int16_t left = 0, right = 0, top = 0, bottom = 0;
  s.ReadInt8(version);
  s.ReadInt16(left).ReadInt16(right).ReadInt16(top).ReadInt16(bottom);
  s.ReadInt8(hasImage);
  std::unique_ptr<CPixMap> read;
  if (hasImage) {
    read = std::make_unique<CPixMap>();
    read->ReadWithMask(s, nullptr);
    if (!read->HasPixels()) {
      read.reset();
    } else if (read->GetDepth() != 1) {
      BadPayload("cell image of another depth than 1 bit");
    }
  }
  ReadValues(s);
  bounds = {left, top, right, bottom};
  SetImage(std::move(read));
}

void CShapesList::Save(LStream& s) const {
  s.WriteInt8(kVersion);
  s.WriteInt32(ToFixed(scale));
  s.WriteInt16(static_cast<int16_t>(threshold)).WriteInt16(static_cast<int16_t>(thresholdMode));
  s.WriteInt8(static_cast<uint8_t>(inverted));
  s.WriteInt32(GetCount());
  for (const CShapesInfo* cell : cells_) cell->Write(s);
  s.WriteInt32(rows_.GetCount()).WriteInt32(rows_.GetCapacity()).WriteInt32(rows_.GetGrowth());
  // The bounds go in the program's own order, whatever the stream's.
  std::vector<uint8_t> raw(static_cast<size_t>(rows_.GetCount()) * 4);
  for (int32_t i = 0; i < rows_.GetCount(); ++i) PutLE32(raw.data() + 4 * i, rows_[i]);
  // An empty row list writes no block at all, just as Load reads none when the count is 0.
  if (!raw.empty()) s.WriteCounted(raw.data(), static_cast<int32_t>(raw.size()));
  // Only the low three bytes are stored, lowest first: 0x123456 goes out as 56 34 12. Load keeps
  // the top byte the list already has.
  const auto c = static_cast<uint32_t>(thresholdColor);
  const uint8_t colour[3] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)};
  s.WriteCounted(colour, 3);
}

// The old cells go first, so a failed load leaves the list without cells, not with its former
// ones.
void CShapesList::Load(LStream& s) {
  DeleteAllCells();
  try {
    uint8_t version = 0, inv = 0;
    int32_t fixedScale = 0, count = 0;
    int16_t thr = 0, mode = 0;
    s.ReadInt8(version).ReadInt32(fixedScale).ReadInt16(thr).ReadInt16(mode).ReadInt8(inv).ReadInt32(count);
    // Checked before anything is reserved: a cell takes at least 26 bytes, so 10 cells need 260
    // bytes left. The constant is 64-bit, which keeps the product from overflowing.
    if (count < 0 || count * kCellRecordBytes > BytesLeft(s)) BadPayload("cell count past the payload");
    std::vector<std::unique_ptr<CShapesInfo>> read;
    read.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      read.push_back(std::make_unique<CShapesInfo>());
      read.back()->Read(s);
    }
    std::vector<int32_t> bounds;
    int32_t capacity = 0, growth = 10;
    if (version >= 2) {
      int32_t n = 0;
      s.ReadInt32(n).ReadInt32(capacity).ReadInt32(growth);
      if (n < 0 || n > kMaxRowBounds || int64_t{n} * 4 > BytesLeft(s)) BadPayload("row count past the payload");
      if (capacity < n || capacity > kMaxRowCapacity || growth < 0 || growth > 0x7fff)
        BadPayload("row list capacity or growth out of range");
      std::vector<uint8_t> raw(static_cast<size_t>(n) * 4);
      if (n > 0) s.ReadRaw(raw.data(), n * 4);
      bounds.resize(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) bounds[static_cast<size_t>(i)] = GetLE32(raw.data() + 4 * i);
    }
    uint8_t colour[3] = {};
    if (version >= 3) s.ReadRaw(colour, 3);

    scale = FromFixed(fixedScale);
    threshold = thr;
    thresholdMode = version < 3 ? TranslateOldMode(mode) : mode;
    inverted = inv;
    for (std::unique_ptr<CShapesInfo>& cell : read) AddCell(std::move(cell));
    // Assigned after the cells are added, so the stored bounds are the ones that remain.
    if (version >= 2) rows_.Assign(std::move(bounds), capacity, growth);
    if (version >= 3)
      thresholdColor = static_cast<int32_t>((static_cast<uint32_t>(thresholdColor) & 0xff000000u) | colour[0] |
                                            uint32_t{colour[1]} << 8 | uint32_t{colour[2]} << 16);
  } catch (...) {
    DeleteAllCells();
    throw;
  }
  Touch();
}

// Carries no version, cell bounds, images or rows, so it can only be loaded into a list that
// already has its cells. The colour keeps all 32 bits here.
void CShapesList::SaveBody(LStream& s) const {
  s.WriteInt32(ToFixed(scale));
  uint8_t raw[12];
  PutLE32(raw, threshold);
  PutLE32(raw + 4, thresholdMode);
  PutLE32(raw + 8, thresholdColor);
  s.WriteCounted(raw, 12);
  s.WriteInt8(static_cast<uint8_t>(inverted));
  s.WriteInt32(GetCount());
  for (const CShapesInfo* cell : cells_) cell->WriteValues(s);
}

void CShapesList::LoadBody(LStream& s) {
  int32_t fixedScale = 0, count = 0;
  uint8_t raw[12], inv = 0;
  s.ReadInt32(fixedScale);
  s.ReadRaw(raw, 12);
  s.ReadInt8(inv).ReadInt32(count);
  // Fewer values than cells are accepted: 3 values for 5 cells change the first three and leave
  // the other two alone.
  if (count < 0 || count > GetCount() || count * kValuesBytes > BytesLeft(s))
    BadPayload("values for cells the list does not have");
  std::vector<SValues> values(static_cast<size_t>(count));
  for (SValues& v : values) v = ReadValuesBlock(s);
  // Nothing changes until the whole body has been read.
  scale = FromFixed(fixedScale);
  threshold = GetLE32(raw);
  thresholdMode = GetLE32(raw + 4);
  thresholdColor = GetLE32(raw + 8);
  inverted = inv;
  for (int32_t i = 0; i < count; ++i) {
    CShapesInfo* cell = cells_[static_cast<size_t>(i)];
    const SValues& v = values[static_cast<size_t>(i)];
    cell->row = v.row;
    cell->baseline = v.baseline;
    cell->scale = v.scale;
    cell->width = v.width;
  }
  Touch();
}
