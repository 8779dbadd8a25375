/*
 * Fills a process-wide store with 24 x 24 glyph pictures and converts the packed template format
 * to and from memory. LoadTemplateFont chooses a path, clears the store and, going by extension or
 * leading bytes, hands the file to one of three loaders. A loader appends 72-byte cells with
 * AddCell and ends with Finish, which puts the wide codes in order. BDF and packed glyphs are
 * drawn into a cell by PlaceGlyphInCell, while raw cells are copied as they stand.
 * STemplateFont::Read and Write must stay mirror images: big-endian header fields, then a
 * compressed block of metrics and one of bitmap rows.
 */
#include "fontfiles/type1/template_font.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string_view>
#include <memory>

#include "engine/core/engine_prefs.h"
#include "fontfiles/type1/bdf_reader.h"
#include "foundation/compression.h"
#include "foundation/errors.h"
#include "foundation/lfile.h"
#include "foundation/text_utils.h"
#include "platform/core/file.h"
#include "platform/core/user_prompt.h"

namespace {

constexpr char kMagic[8] = {'K', 'V', 'N', 'w', 'T', 'm', 'p', 'l'};
constexpr uint32_t kMessageTemplate = 555;
// Bit of optionFlags that makes templatePath replace the default file.
constexpr int32_t kTemplateFlag = 0x4;
constexpr int32_t kCellSide = 24;
constexpr int32_t kBaselineRow = 19;
constexpr size_t kMostFileBytes = size_t{256} << 20;
constexpr uint32_t kNoCode = 0xFFFF;
// A two-byte code followed by its cell, 74 bytes in all.
constexpr int32_t kRawRecordBytes = 2 + CTemplateStore::kCellBytes;

// Reads big-endian values from a buffer it does not own. Bytes and Skip compare the length with
// what is left before moving, so p_ cannot pass end_. A Text that fails may already have consumed
// its length field, so give up after a false.
class Cursor {
public:
  Cursor(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  size_t Left() const { return static_cast<size_t>(end_ - p_); }
  bool Bytes(uint8_t* out, size_t n) {
    if (Left() < n) return false;
    // memcpy must not be given a null pointer, even for zero bytes.
    if (n) std::memcpy(out, p_, n);
    p_ += n;
    return true;
  }
  // Points into the buffer instead of copying, so at is good only while the buffer lives.
  bool Skip(size_t n, const uint8_t*& at) {
    if (Left() < n) return false;
    at = p_;
    p_ += n;
    return true;
  }
  bool U32(uint32_t& v) {
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    v = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    return true;
  }
  bool U16(uint16_t& v) {
    uint8_t b[2];
    if (!Bytes(b, 2)) return false;
    v = static_cast<uint16_t>(b[0] << 8 | b[1]);
    return true;
  }
  bool Text(std::string& s) {
    uint16_t n;
    const uint8_t* at;
    if (!U16(n) || !Skip(n, at)) return false;
    s.assign(reinterpret_cast<const char*>(at), n);
    return true;
  }

private:
  const uint8_t* p_;
  const uint8_t* end_;
};

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void PutText(std::vector<uint8_t>& out, const std::string& s) {
  // The length field has 16 bits, so longer text is cut to 65535 bytes.
  const size_t n = std::min<size_t>(s.size(), 0xFFFF);
  PutU16(out, static_cast<uint32_t>(n));
  out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
}
// Stores the packed size but not the unpacked one. GetBlock's caller has to derive that: ten bytes
// per glyph for the metrics, the sum of height * bytesPerRow for the rows.
void PutBlock(std::vector<uint8_t>& out, const std::vector<uint8_t>& plain) {
  CStCompression coder;
  const std::vector<uint8_t> packed = coder.Encode(plain.data(), static_cast<int32_t>(plain.size()));
  PutU32(out, static_cast<uint32_t>(packed.size()));
  out.insert(out.end(), packed.begin(), packed.end());
}

// Reads a compressed block of known unpacked size, refusing sizes the block cannot describe
// before anything is allocated.
bool GetBlock(Cursor& in, uint64_t unpacked, std::vector<uint8_t>& out) {
  uint32_t size;
  const uint8_t* at;
  if (!in.U32(size) || !in.Skip(size, at)) return false;
  out.clear();
  // The packed bytes are already skipped, so the cursor stands behind the block even when there is
  // nothing to decode.
  if (!unpacked) return true;
  // Requires at least one bit per unpacked byte plus one byte: 8 glyphs have 80 metric bytes, so
  // the block needs 11. This ties the allocation to the bytes really present.
  if (unpacked > INT32_MAX || size < 1 + (unpacked + 7) / 8) return false;
  out.resize(static_cast<size_t>(unpacked));
  try {
    CStCompression().Decode(at, static_cast<int32_t>(size), out.data(), static_cast<int32_t>(unpacked));
  } catch (const LException&) {
    return false;
  }
  return true;
}

void ShowMessage(const std::string& text) { plat::ShowMessageDlg(kMessageTemplate, text, 0, plat::MB_OK); }

bool ReadFile(const std::string& path, std::string& bytes) { return ReadWholeFile(path, bytes, kMostFileBytes); }

bool HasBdfExtension(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".bdf";
}

std::string DefaultTemplatePath() {
  std::string path;
  return FindDataFile(path, "data", "template.dat") ? path : std::string();
}

// 1 when the store was filled; 0 after the message was shown.
int32_t LoadBdfTemplate(const std::string& path) {
  // Stays in force when the stream is over the size limit and ReadBDF is not called.
  int32_t result = kBdfNoHeader;
  std::unique_ptr<BDFFONT> font;
  // A block at a time rather than the whole text beside the glyphs: a big font may be read
  // only for its point size to refuse it.
  try {
    LFileStream stream(path);
    stream.Open(1);
    if (stream.GetLength() <= static_cast<int64_t>(kMostFileBytes)) font = ReadBDF(stream, result);
  } catch (const LException&) {
    result = kBdfNoHeader;
  }
  if (result != kBdfOk) {
    ShowMessage(BDFMessage(result));
    return 0;
  }
  // Points to pixels, rounded down: 18 points at 96 dpi give 24 and pass, 24 points at 100 dpi
  // give 33 and are refused. The product is 64-bit so that large header values cannot overflow.
  if (int64_t{font->pointSize} * font->yResolution / 72 > kCellSide) {
    ShowMessage("Point size of the template BDF font is too big.");
    return 0;
  }
  CTemplateStore& store = TemplateStore();
  uint8_t cell[CTemplateStore::kCellBytes];
  char name[256];
  for (const BDFGLYPH& g : font->glyphs) {
    if (g.bitmap.empty() || (g.code == 0 && g.name.empty())) continue;
    // A code spelled out in the glyph's name takes precedence over its encoded one.
    const int32_t code = ParseGlyphCode(g.name.c_str(), g.code, name, sizeof name);
    if (code == -1 || code == static_cast<int32_t>(kNoCode)) continue;
    PlaceGlyphInCell(g.width, g.height, g.bytesPerRow, g.yOffset, g.bitmap.data(), cell);
    store.AddCell(code, cell);
  }
  FreeBDFFont(*font);
  store.Finish();
  return 1;
}

// Codes are little-endian here, unlike in the packed format. A tail shorter than a record is
// ignored: 150 bytes hold two cells and 2 unused bytes.
int32_t LoadRawTemplate(const std::string& path) {
  std::string bytes;
  if (!ReadFile(path, bytes) || bytes.empty()) return 0;
  CTemplateStore& store = TemplateStore();
  store.Reserve(bytes.size() / kRawRecordBytes + 16);
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t at = 0; at + kRawRecordBytes <= bytes.size(); at += kRawRecordBytes) {
    const uint32_t code = p[at] | uint32_t{p[at + 1]} << 8;
    // A 16-bit code is within AddCell's range, so false means the store is full.
    if (!store.AddCell(code, p + at + 2)) break;
  }
  store.Finish();
  return 1;
}

int32_t LoadCompressedTemplate(const std::string& path) {
  STemplateFont font;
  if (!font.Load(path)) {
    ShowMessage("Template file in comressed format cannot be open. Select another template in Options dialog box.");
    return 0;
  }
  CTemplateStore& store = TemplateStore();
  store.Reserve(font.glyphs.size());
  uint8_t cell[CTemplateStore::kCellBytes];
  for (const TEMPLATEGLYPH& g : font.glyphs) {
    // rows is null for a glyph with zero bytesPerRow. Codes above INT32_MAX would not fit the
    // signed code of a wide pair.
    if (!g.rows || g.code == 0xFFFFFFFFu || g.code == kNoCode || g.code > INT32_MAX) continue;
    PlaceGlyphInCell(g.width, g.height, g.bytesPerRow, g.yOffset, g.rows, cell);
    store.AddCell(g.code, cell);
  }
  store.Finish();
  return 1;
}

}  // namespace

bool STemplateFont::Read(const uint8_t* data, size_t size) {
  Cursor in(data, size);
  uint8_t magic[8];
  uint16_t listCount;
  uint32_t count;
  // Emptied first so that a second Read does not mix two fonts; after a failure the fields may be
  // partly filled.
  texts = {};
  list.clear();
  glyphs.clear();
  bitmaps.clear();
  if (!in.Bytes(magic, 8) || std::memcmp(magic, kMagic, 8) != 0) return false;
  if (!in.U32(version) || !in.Text(texts[0]) || !in.Text(texts[1]) || !in.Text(texts[2])) return false;
  if (!in.Bytes(bytes2.data(), 2) || !in.U16(listCount)) return false;
  // The count is signed, so 0x8000 and above reads no strings.
  for (int32_t i = 0; i < static_cast<int16_t>(listCount); ++i) {
    if (!in.Text(list.emplace_back())) return false;
  }
  if (!in.U32(count) || !count || !in.Bytes(bytes4.data(), 4)) return false;
  std::vector<uint8_t> metrics;
  // Comes before AllocGlyphs so that a glyph count the block cannot back allocates no records. It
  // also keeps count * 10 within int32, so the 32-bit plane offsets below cannot wrap.
  if (!GetBlock(in, uint64_t{count} * 10, metrics)) return false;
  CStCompression::XorUndelta(metrics.data(), static_cast<int32_t>(metrics.size()));
  AllocGlyphs(count);
  uint64_t rowBytes = 0;
  const uint8_t* plane = metrics.data();
  for (uint32_t i = 0; i < count; ++i) {
    TEMPLATEGLYPH& g = glyphs[i];
    // Metrics lie in ten planes of count bytes, byte k of glyph i at k * count + i. With 3 glyphs,
    // the code of glyph 1 is at 1, 4, 7 and 10 and its yOffset at 19.
    g.code = uint32_t{plane[i]} << 24 | uint32_t{plane[count + i]} << 16 | uint32_t{plane[2 * count + i]} << 8 |
             plane[3 * count + i];
    g.bytesPerRow = plane[4 * count + i];
    g.metric2 = plane[5 * count + i];
    g.yOffset = static_cast<int8_t>(plane[6 * count + i]);
    g.width = plane[7 * count + i];
    g.height = plane[8 * count + i];
    g.metric6 = plane[9 * count + i];
    if (g.bytesPerRow) rowBytes += uint64_t{g.height} * g.bytesPerRow;
  }
  // The glyphs' rows will point into bitmaps, so it must not be resized afterwards.
  if (!GetBlock(in, rowBytes, bitmaps)) return false;
  size_t at = 0;
  for (TEMPLATEGLYPH& g : glyphs) {
    if (!g.bytesPerRow) continue;
    uint8_t* rows = bitmaps.data() + at;
    // Goes top down because a row needs the restored row above it: stored F0 00 60 becomes F0 F0
    // 90.
    for (int32_t r = 1; r < g.height; ++r) {
      for (int32_t b = 0; b < g.bytesPerRow; ++b) rows[r * g.bytesPerRow + b] ^= rows[(r - 1) * g.bytesPerRow + b];
    }
    g.rows = rows;
    at += size_t{g.height} * g.bytesPerRow;
  }
  return true;
}

std::vector<uint8_t> STemplateFont::Write() const {
  std::vector<uint8_t> out(kMagic, kMagic + 8);
  PutU32(out, version);
  for (const std::string& t : texts) PutText(out, t);
  out.insert(out.end(), bytes2.begin(), bytes2.end());
  // Keeps the count positive when Read takes it as signed.
  const size_t listCount = std::min<size_t>(list.size(), INT16_MAX);
  PutU16(out, static_cast<uint32_t>(listCount));
  for (size_t i = 0; i < listCount; ++i) PutText(out, list[i]);
  const auto count = static_cast<uint32_t>(glyphs.size());
  PutU32(out, count);
  out.insert(out.end(), bytes4.begin(), bytes4.end());

  std::vector<uint8_t> metrics(size_t{count} * 10);
  std::vector<uint8_t> rows;
  for (uint32_t i = 0; i < count; ++i) {
    const TEMPLATEGLYPH& g = glyphs[i];
    const uint8_t values[10] = {static_cast<uint8_t>(g.code >> 24), static_cast<uint8_t>(g.code >> 16),
                                static_cast<uint8_t>(g.code >> 8),  static_cast<uint8_t>(g.code),
                                g.bytesPerRow,                      g.metric2,
                                static_cast<uint8_t>(g.yOffset),    g.width,
                                g.height,                           g.metric6};
    for (size_t k = 0; k < 10; ++k) metrics[k * count + i] = values[k];
    if (!g.bytesPerRow) continue;
    const size_t first = rows.size(), n = size_t{g.height} * g.bytesPerRow;
    // A glyph without rows still gets its full share of zeros, since Read finds later glyphs by
    // adding up the metrics.
    if (g.rows) rows.insert(rows.end(), g.rows, g.rows + n);
    else rows.resize(first + n, 0);
    // Goes bottom up so that the row above is still unchanged when it is used.
    for (size_t b = first + n; b-- > first + g.bytesPerRow;) rows[b] ^= rows[b - g.bytesPerRow];
  }
  CStCompression::XorDelta(metrics.data(), static_cast<int32_t>(metrics.size()));
  PutBlock(out, metrics);
  PutBlock(out, rows);
  return out;
}

int32_t STemplateFont::Load(const std::string& path) {
  std::string bytes;
  if (!ReadFile(path, bytes)) return 0;
  return Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) ? 1 : 0;
}

int32_t STemplateFont::Save(const std::string& path) const {
  const std::vector<uint8_t> bytes = Write();
  try {
    plat::ReplaceFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                0644);
  } catch (const std::exception&) {
    return 0;
  }
  return 1;
}

// A file that is missing or shorter than the magic gives false, and LoadTemplateFont then treats
// it as raw.
bool HasTemplateMagic(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[sizeof kMagic];
  if (!in.read(magic, sizeof magic)) return false;
  return std::memcmp(magic, kMagic, sizeof kMagic) == 0;
}

// Tries the suffix first, then the body, which wins: "uni0041.42" gives 0x41, "a.42" gives 0x42
// and "C65" gives 65.
int32_t ParseGlyphCode(const char* name, int32_t defaultCode, char* buffer, size_t size) {
  if (!buffer || !size) return defaultCode;
  std::snprintf(buffer, size, "%s", name ? name : "");
  auto standardName = [&](int32_t code) {
    if (const GLYPHNAMETABLE* table = GetGlyphNameTable()) {
      const std::string standard = table->NameFromUnicode(code);
      if (!standard.empty()) std::snprintf(buffer, size, "%s", standard.c_str());
    }
  };
  if (!*buffer) {
    if (defaultCode != -1 && defaultCode != static_cast<int32_t>(kNoCode)) standardName(defaultCode);
    return defaultCode;
  }
  int32_t code = defaultCode;
  // The last suffix is cut off even when it is not hexadecimal: "a.alt" leaves "a" and
  // defaultCode.
  if (char* dot = std::strrchr(buffer, '.')) {
    *dot = '\0';
    const char* suffix = dot + 1;
    if (*suffix && std::all_of(suffix, suffix + std::strlen(suffix), [](char c) { return HexDigitValue(c) >= 0; })) {
      int64_t v = 0;
      if (ScanInteger(suffix, 16, v)) code = static_cast<int32_t>(v);
    }
  }
  const size_t length = std::strlen(buffer);
  const char* digits = nullptr;
  int base = 16;
  if (buffer[0] == '0' && (buffer[1] == 'x' || buffer[1] == 'X')) {
    digits = buffer + 2;
  } else if (length == 7 && std::strncmp(buffer, "uni", 3) == 0) {
    digits = buffer + 3;
  } else if (buffer[0] == 'C' && length > 1 &&
             std::all_of(buffer + 1, buffer + length, [](char c) { return c >= '0' && c <= '9'; })) {
    digits = buffer + 1;
    base = 10;
  }
  int64_t v = 0;
  if (digits && ScanInteger(digits, base, v)) {
    code = static_cast<int32_t>(v);
    standardName(code);
  }
  return code;
}

// Null for an index out of range. AddCell and Finish may move the cells, so do not hold the
// pointer across them.
const uint8_t* CTemplateStore::Picture(int32_t index) const {
  return index >= 0 && index < CellCount() ? cells_.data() + static_cast<size_t>(index) * kCellBytes : nullptr;
}

void CTemplateStore::Clear() {
  cells_.clear();
  cells_.shrink_to_fit();
  index_.fill(0xFFFF);
  wide_.Clear();
}

void CTemplateStore::Reserve(size_t cells) {
  cells_.reserve(std::min<size_t>(cells, 0xFFFF) * kCellBytes);
}

// Cells are numbered in order of arrival. A repeated code below 0x10000 leads to the newer cell,
// while the older one stays in storage; repeated wide codes keep both pairs.
bool CTemplateStore::AddCell(int64_t code, const uint8_t* cell) {
  const int32_t number = CellCount();
  // 0xFFFF in the index means "no cell".
  if (code < 0 || code > INT32_MAX || number >= 0xFFFF) return false;
  if (code < 0x10000) {
    index_[static_cast<size_t>(code)] = static_cast<uint16_t>(number);
  } else {
    UNICODEPAIR pair;
    pair.entry = number;
    pair.code = static_cast<int32_t>(code);
    wide_.Append(&pair, 1);
  }
  cells_.insert(cells_.end(), cell, cell + kCellBytes);
  return true;
}

void CTemplateStore::Finish() {
  cells_.shrink_to_fit();
  // Stable, so equal codes stay in the order they were added.
  std::stable_sort(wide_.Data(), wide_.Data() + wide_.Count(),
                   [](const UNICODEPAIR& a, const UNICODEPAIR& b) { return a.code < b.code; });
}

CTemplateStore& TemplateStore() {
  static CTemplateStore store;
  return store;
}

// The cell starts blank, all bits 1, and ink clears bits. A 10 x 14 glyph with yOffset 0 gets x0 =
// 7 and y0 = 5, filling rows 5 to 18.
void PlaceGlyphInCell(int32_t width, int32_t height, int32_t bytesPerRow, int32_t yOffset, const uint8_t* rows,
                      uint8_t* cell) {
  std::memset(cell, 0xFF, CTemplateStore::kCellBytes);
  if (!rows || width <= 0 || height <= 0 || bytesPerRow <= 0) return;
  const int32_t x0 = std::max(0, (kCellSide - width) / 2);
  const int32_t y0 = kBaselineRow - yOffset - height;
  // Limited by the glyph, its row data and the room in the cell; a glyph wider than 24 loses its
  // right side.
  const int32_t columns = std::min({width, bytesPerRow * 8, kCellSide - x0});
  // A negative y0 skips the rows above the cell: with y0 = -3, drawing starts at r = 3.
  for (int32_t r = std::max(0, -y0); r < height && y0 + r < kCellSide; ++r) {
    const uint8_t* src = rows + static_cast<size_t>(r) * static_cast<size_t>(bytesPerRow);
    uint8_t* dst = cell + (y0 + r) * 3;
    for (int32_t c = 0; c < columns; ++c) {
      if (src[c >> 3] & (0x80 >> (c & 7))) {
        const int32_t x = x0 + c;
        dst[x >> 3] = static_cast<uint8_t>(dst[x >> 3] & ~(0x80 >> (x & 7)));
      }
    }
  }
}

int32_t LoadTemplateFont() {
  ENGINEPREFS& prefs = EnginePrefs();
  const std::string defaultPath = DefaultTemplatePath();
  std::string path = defaultPath;
  if (prefs.optionFlags & kTemplateFlag) {
    // strnlen bounds the copy should the path fill its array without a terminator.
    path.assign(prefs.templatePath, strnlen(prefs.templatePath, sizeof prefs.templatePath));
  }
  // Returns before Clear, so a missing file leaves the earlier cells in place.
  if (path.empty() || !FileExists(path)) return 0;
  TemplateStore().Clear();
  if (HasBdfExtension(path)) {
    if (LoadBdfTemplate(path)) return 1;
    TemplateStore().Clear();
    // Later calls go straight to the default file unless the flag is set again.
    prefs.optionFlags &= ~kTemplateFlag;
    path = defaultPath;
    if (path.empty() || !FileExists(path)) return 0;
  }
  return HasTemplateMagic(path) ? LoadCompressedTemplate(path) : LoadRawTemplate(path);
}
