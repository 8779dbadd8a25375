/*
 * Builds the fixed palettes, reads and writes single tables, and sorts tables into one list per
 * depth. Load shares each built-in palette with its table by reference, so code can later
 * recognise a standard palette by its address alone. It then appends the tables that
 * ReadPaletteFile accepts from the data folder. Indexes handed out are 1-based with 0 for "none",
 * and they depend on the order of appending, so that order must stay stable. The grey flag is
 * worked out at the first request unless SetGrey fixed it beforehand.
 */
#include "bitmapfont/tables/color_tables.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "bitmapfont/model/stream_checks.h"
#include "foundation/data_folders.h"
#include "foundation/larray.h"
#include "foundation/lstream.h"
#include "foundation/text_utils.h"
#include "platform/core/file.h"
#include "platform/core/string_table.h"

namespace {

ColorTableArray* gTables = nullptr;

// The levels array must hold at least n values, and each becomes an entry with equal red, green
// and blue.
PaletteRef MakeGreyRamp(int32_t n, const uint8_t* levels) {
  PaletteRef p = NewPalette(n);
  for (int32_t i = 0; i < n; ++i) SetPaletteEntryRGB(p.get(), i, levels[i], levels[i], levels[i]);
  return p;
}

struct BuiltInPalettes {
  PaletteRef blackWhite, fourGrays, fourColors, grays16, colors16, grays256, colors256;

  BuiltInPalettes() {
    const uint8_t bw[2] = {255, 0};
    blackWhite = MakeGreyRamp(2, bw);
    const uint8_t g4[4] = {255, 170, 85, 0};
    fourGrays = MakeGreyRamp(4, g4);
    const uint8_t c4[4] = {255, 127, 85, 0};
    fourColors = MakeGreyRamp(4, c4);
    uint8_t g16[16];
    // Steps of 17 span the whole range exactly: entry 0 is 255, entry 1 is 238 and entry 15 is 0.
    for (int i = 0; i < 16; ++i) g16[i] = static_cast<uint8_t>(255 - 17 * i);
    grays16 = MakeGreyRamp(16, g16);
    static const uint8_t c16[16][3] = {{255, 255, 255}, {126, 124, 65}, {255, 100, 2}, {221, 8, 6},
                                       {242, 8, 132},   {70, 0, 165},   {0, 0, 212},   {2, 171, 234},
                                       {31, 183, 20},   {0, 100, 17},   {86, 44, 5},   {144, 113, 58},
                                       {192, 192, 192}, {128, 128, 128}, {64, 64, 64}, {0, 0, 0}};
    colors16 = NewPalette(16);
    for (int i = 0; i < 16; ++i) SetPaletteEntryRGB(colors16.get(), i, c16[i][0], c16[i][1], c16[i][2]);
    uint8_t g256[256];
    for (int i = 0; i < 256; ++i) g256[i] = static_cast<uint8_t>(255 - i);
    grays256 = MakeGreyRamp(256, g256);
    colors256 = NewPalette(256);
    static const uint8_t cube[6] = {255, 204, 153, 102, 51, 0};
    // The cube has 6 * 6 * 6 = 216 colours, with blue changing fastest, so steps r, g, b land at
    // 36r + 6g + b. The limit of 215 leaves out only the last one, black, which is set at entry
    // 255 instead.
    int k = 0;
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b)
          if (k < 215) SetPaletteEntryRGB(colors256.get(), k++, cube[r], cube[g], cube[b]);
    // These are the multiples of 17 that the cube levels (multiples of 51) lack, so no ramp colour
    // repeats a cube colour. Four ramps of ten fill entries 215 to 254.
    static const uint8_t ramp[10] = {238, 221, 187, 170, 136, 119, 85, 68, 34, 17};
    for (int i = 0; i < 10; ++i) {
      SetPaletteEntryRGB(colors256.get(), 215 + i, ramp[i], 0, 0);
      SetPaletteEntryRGB(colors256.get(), 225 + i, 0, ramp[i], 0);
      SetPaletteEntryRGB(colors256.get(), 235 + i, 0, 0, ramp[i]);
      SetPaletteEntryRGB(colors256.get(), 245 + i, ramp[i], ramp[i], ramp[i]);
    }
    SetPaletteEntryRGB(colors256.get(), 255, 0, 0, 0);
  }
};

// The palettes are built on the first call and then stay at the same addresses, which the pointer
// comparisons in IsStandardPalette and FindByPalette rely on.
const BuiltInPalettes& BuiltIns() {
  static const BuiltInPalettes palettes;
  return palettes;
}

// The palette is a pointer to member rather than a palette, so the constant table below can exist
// before any palette has been built.
struct BuiltInTable {
  int32_t stringId;
  const char* name;
  uint16_t depth;
  bool grey;
  PaletteRef BuiltInPalettes::*palette;  // null: no palette
  bool defaultGrey, defaultColour;
};

// Row order matters: within one depth it decides the index. At 8 bits "256 Grays" gets 1 and "256
// Colors" gets 2, and moving a row would make stored indexes point to another table.
const BuiltInTable kBuiltIns[] = {
    {51791, "Black&White", 1, true, &BuiltInPalettes::blackWhite, true, true},
    {51792, "Four Grays", 2, true, &BuiltInPalettes::fourGrays, true, false},
    {51793, "Four Colors", 2, false, &BuiltInPalettes::fourColors, false, true},
    {51794, "16 Grays", 4, true, &BuiltInPalettes::grays16, true, false},
    {51795, "16 Colors", 4, false, &BuiltInPalettes::colors16, false, true},
    {51798, "256 Grays", 8, true, &BuiltInPalettes::grays256, true, false},
    {50315, "256 Colors", 8, false, &BuiltInPalettes::colors256, false, true},
    {51796, "Thousand Colors", 16, false, nullptr, true, true},
    {50319, "Million Colors", 32, false, nullptr, true, true},
};

PaletteRef CopyPalette(const LogPalette* source) {
  if (!source) return nullptr;
  PaletteRef p = NewPalette(source->Count());
  for (int i = 0; i < source->Count(); ++i) p->SetEntry(i, source->Entry(i));
  return p;
}

// Base 0 accepts decimal, 0x hexadecimal and leading-zero octal, so "010" is 8. Only a token
// without any leading number fails; "12abc" gives 12.
int64_t ScanInt(const char* token, bool& ok) {
  char* end = nullptr;
  const long long v = std::strtoll(token, &end, 0);
  ok = end != token;
  return v;
}

}  // namespace

// ---- CColorTable ----

CColorTable::CColorTable(const char* name, uint16_t depth, PaletteRef palette, bool copy) : depth_(depth) {
  SetName(name);
  if (depth_ < 9 && palette) palette_ = copy ? CopyPalette(palette.get()) : palette;
}

// The palette is copied entry by entry, so changes to one table's palette don't reach the other.
// The classification comes along, which keeps a flag fixed by SetGrey.
CColorTable::CColorTable(const CColorTable& other)
    : depth_(other.depth_), classified_(other.classified_), grey_(other.grey_) {
  std::memcpy(name_, other.name_, sizeof name_);
  if (depth_ <= 8) palette_ = CopyPalette(other.palette_.get());
}

// Names are cut to 255 characters, and the cleared last byte ends the string. The buffer is
// cleared before the copy, so the argument must not point into this table's own name.
void CColorTable::SetName(const char* name) {
  std::memset(name_, 0, sizeof name_);
  if (name) std::strncpy(name_, name, kNameSize - 1);
}

void CColorTable::Reset() {
  palette_.reset();
  SetName(nullptr);
  depth_ = 0;
  classified_ = grey_ = false;
}

// One entry with unequal components makes the whole table a colour table. Tables above 8 bits or
// without a palette count as not grey.
void CColorTable::Classify() {
  classified_ = true;
  grey_ = false;
  if (depth_ > 8 || !palette_) return;
  grey_ = true;
  for (int i = 0; i < palette_->Count(); ++i) {
    const PaletteEntry& e = palette_->Entry(i);
    if (e.red != e.green || e.green != e.blue) {
      grey_ = false;
      break;
    }
  }
}

// Marking the table as classified keeps IsGreyClassified from replacing this value with the result
// of a scan.
void CColorTable::SetGrey(bool grey) {
  classified_ = true;
  grey_ = grey;
}

bool CColorTable::IsGreyClassified() {
  if (!classified_) Classify();
  return grey_;
}

// The format is a header line with the name, a line with the depth, then one line per entry.
// Because the table is reset first, a rejected file doesn't leave the old contents in place.
bool CColorTable::ReadPaletteFile(const std::string& path) {
  Reset();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  constexpr int32_t kLine = 2046;  // characters a line may hold; one more is an overlong line
  // There is room for one character beyond the limit plus the terminator, so that a line of 2047
  // characters can be told from one of exactly 2046.
  std::vector<char> line(kLine + 2);
  ReadTextLine(in, line.data(), kLine + 1);
  static const char kHeader[] = "%%KORVANE PALETTE";
  // A file that ends inside its first line holds no table.
  if (std::strncmp(line.data(), kHeader, 17) != 0 || !in) return false;
  const char* name = line.data() + 17;
  while (*name && static_cast<signed char>(*name) <= 32) ++name;
  SetName(std::string(name, std::min<size_t>(std::strlen(name), kNameSize - 1)).c_str());

  int32_t expected = -1;
  std::vector<PaletteEntry> entries;
  // Until the depth is known, expected is -1 and reading goes on. Afterwards the loop ends at
  // 2^depth entries, so further lines are ignored, or at the end of the file with the entries
  // found so far.
  while (in && (expected < 0 || static_cast<int32_t>(entries.size()) < expected)) {
    ReadTextLine(in, line.data(), kLine + 1);
    if (static_cast<int32_t>(std::strlen(line.data())) > kLine) break;  // an overlong line ends the file
    if (line[0] == '%') continue;
    char* tokens[3] = {};
    int32_t n = 0;
    // strtok cuts the line in place, so the tokens point into the buffer and are valid only until
    // the next line is read. Tokens after the third are ignored.
    for (char* t = std::strtok(line.data(), " \t/"); t && n < 3; t = std::strtok(nullptr, " \t/")) tokens[n++] = t;
    bool ok;
    if (n == 0) continue;
    const int64_t first = ScanInt(tokens[0], ok);
    if (!ok) continue;
    // The first line that starts with a number gives the depth, not a colour. A depth of 4 sets
    // expected to 16.
    if (expected < 0) {
      if (first < 2 || first > 8) return false;
      depth_ = static_cast<uint16_t>(first);
      expected = 1 << first;
      continue;
    }
    // Missing components are filled in from those given: "85" becomes (85, 85, 85), and "221 0"
    // becomes (221, 0, 0) because blue then takes the green value. WritePaletteFile shortens its
    // lines by the same rule.
    int64_t c[3] = {first, first, first};
    int32_t numbers = 1;
    for (int32_t k = 1; k < n; ++k) {
      const int64_t v = ScanInt(tokens[k], ok);
      if (!ok) break;
      c[k] = v;
      ++numbers;
    }
    if (numbers == 2) c[2] = c[1];
    entries.push_back(PaletteEntry{static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]),
                                   static_cast<uint8_t>(c[2]), 0});
  }
  if (expected < 0) return false;  // no depth: no table
  palette_ = NewPalette(static_cast<int>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) palette_->SetEntry(static_cast<int>(i), entries[i]);
  return true;
}

bool CColorTable::WritePaletteFile(const std::string& path) const {
  if (!palette_) return false;
  std::ostringstream out;
  // The depth must come before the entries, since the reader takes the first number as the depth.
  out << "%%KORVANE PALETTE " << name_ << "\n" << depth_ << "\n";
  for (int i = 0; i < palette_->Count(); ++i) {
    const PaletteEntry& e = palette_->Entry(i);
    out << int{e.red};
    // Trailing components equal to the one before are dropped: (64, 64, 64) is written as "64" and
    // (255, 0, 0) as "255 0", while (0, 0, 212) needs all three numbers.
    if (e.red != e.green || e.green != e.blue) {
      out << ' ' << int{e.green};
      if (e.green != e.blue) out << ' ' << int{e.blue};
    }
    out << '\n';
  }
  // The whole text is ready before the file is touched, and a failed replacement is reported as
  // false instead of an exception.
  try {
    plat::ReplaceFileAtomically(path, out.str());
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// The field order must match Read. The name goes out as a length and its characters without a
// terminator, and a table above 8 bits ends after its depth, without a palette flag.
void CColorTable::Write(LStream& stream) const {
  const int32_t n = static_cast<int32_t>(std::strlen(name_));
  stream.WriteInt32(n);
  if (stream.WriteRaw(name_, n) != 0) throw LException(ErrCode::kWriteError);
  stream.WriteInt16(static_cast<int16_t>(depth_));
  if (depth_ > 8) return;
  stream.WriteInt16(palette_ ? 1 : 0);
  if (!palette_) return;
  stream.WriteInt32(palette_->Count());
  for (int i = 0; i < palette_->Count(); ++i) {
    const PaletteEntry& e = palette_->Entry(i);
    const uint8_t b[4] = {e.red, e.green, e.blue, e.flags};
    if (stream.WriteRaw(b, 4) != 0) throw LException(ErrCode::kWriteError);
  }
}

void CColorTable::Read(LStream& stream) {
  Reset();
  int32_t n;
  stream.ReadInt32(n);
  // The length is checked against the stream before the string is allocated, so a damaged length
  // can't ask for a huge buffer.
  RequireItems(stream, n, 1);
  std::string name(static_cast<size_t>(n), '\0');
  stream.ReadRaw(name.data(), n);
  SetName(name.c_str());  // longer names are cut to 255 characters
  stream.ReadInt16(depth_);
  if (depth_ > 8) return;
  int16_t flag;
  stream.ReadInt16(flag);
  if (flag == 0) return;
  int32_t count;
  stream.ReadInt32(count);
  // The count is not bounded by the depth: a font's property text may give a custom table
  // more entries than its depth can show, and the font writes such a table as it is.
  if (count > 0xFFFF) throw LException(ErrCode::kReadError);
  RequireItems(stream, count, 4);
  PaletteRef p = NewPalette(count);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t b[4];
    stream.ReadRaw(b, 4);
    p->SetEntry(i, PaletteEntry{b[0], b[1], b[2], b[3]});
  }
  // The palette is stored only once all entries are in, so an exception during the loop leaves the
  // table without one rather than with a half-filled one.
  palette_ = std::move(p);
}

// ---- free functions ----

bool IsStandardPalette(const LogPalette* palette) {
  if (!palette) return false;
  const BuiltInPalettes& b = BuiltIns();
  for (const PaletteRef* p : {&b.blackWhite, &b.fourGrays, &b.fourColors, &b.grays16, &b.colors16, &b.grays256,
                              &b.colors256})
    if (p->get() == palette) return true;
  return false;
}

// The size is rounded up to a depth that has its own list in DepthSlot, so 5 entries give 4 and 17
// give 8.
int32_t DepthForPaletteSize(const LogPalette* palette) {
  const int n = palette ? palette->Count() : 0;
  if (n <= 2) return 1;
  if (n <= 4) return 2;
  if (n <= 16) return 4;
  if (n <= 256) return 8;
  return 32;
}

// The result shares the built-in palette and is not a copy. The 16- and 32-bit ids are in the
// table but have no palette, so they also give null.
PaletteRef StandardPaletteForName(int32_t stringId) {
  for (const BuiltInTable& t : kBuiltIns)
    if (t.stringId == stringId && t.palette) return BuiltIns().*(t.palette);
  return nullptr;
}

// ---- ColorTableArray ----

ColorTableArray* GetColorTableArray() { return gTables; }

// Only the first array becomes the global one. A second works on its own and does not take over
// when the first is destroyed.
ColorTableArray::ColorTableArray() {
  if (!gTables) gTables = this;
}

ColorTableArray::~ColorTableArray() {
  Clear();
  if (gTables == this) gTables = nullptr;
}

// This destroys the tables, so pointers obtained from FindStandard or FindByPalette are invalid
// afterwards. The defaults go back to 0, meaning none.
void ColorTableArray::Clear() {
  for (auto& list : lists_) list.clear();
  std::fill(std::begin(defaultColour_), std::end(defaultColour_), 0);
  std::fill(std::begin(defaultGrey_), std::end(defaultGrey_), 0);
}

// Depths without a case share the 8-bit list. A palette file may have a depth of 3, for instance,
// and its table then lands in slot 3.
int32_t ColorTableArray::DepthSlot(int32_t depth) {
  switch (depth) {
    case 1:
      return 0;
    case 2:
      return 1;
    case 4:
      return 2;
    case 16:
      return 4;
    case 32:
      return 5;
    default:
      return 3;
  }
}

// Ownership passes to the list. The size after adding is the 1-based index of the new table.
int32_t ColorTableArray::Append(CColorTable* table) {
  auto& list = lists_[DepthSlot(table->Depth())];
  list.emplace_back(table);
  return static_cast<int32_t>(list.size());
}

void ColorTableArray::Load(const std::string& folder) {
  Clear();
  for (const BuiltInTable& t : kBuiltIns) {
    // The string resource takes precedence, and the name in the built-in table is the fallback.
    const auto text = plat::LoadStringResource(static_cast<uint32_t>(t.stringId));
    const std::string name = text ? *text : t.name;
    PaletteRef palette = t.palette ? BuiltIns().*(t.palette) : PaletteRef();
    auto* table = new CColorTable(name.c_str(), t.depth, palette, false);
    if (palette) {
      // The flag must be set by hand: "Four Colors" holds only grey levels, and a scan by Classify
      // would file it under the greys.
      table->SetGrey(t.grey);
      SetStandardPalette(palette, t.depth, t.grey);
    }
    const int32_t index = Append(table);
    const int32_t slot = DepthSlot(t.depth);
    // At 2, 4 and 8 bits the grey default becomes index 1 and the colour default index 2. At 1, 16
    // and 32 bits a single table serves as both.
    if (t.defaultGrey) defaultGrey_[slot] = index;
    if (t.defaultColour) defaultColour_[slot] = index;
  }
  const std::string dir = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + "color tables/";
  std::vector<FOLDERENTRY> files = ListFolder(dir, "*.dat", true);
  // Fonts keep the index of their table: the order must not depend on letter case.
  std::stable_sort(files.begin(), files.end(), [](const FOLDERENTRY& a, const FOLDERENTRY& b) {
    return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
  });
  for (const FOLDERENTRY& file : files) {
    if (file.isFolder) continue;
    auto table = std::make_unique<CColorTable>();
    // A rejected file is freed by the unique_ptr and uses up no index.
    if (table->ReadPaletteFile(dir + file.name)) Append(table.release());
  }
}

// Only depths 2 to 8 are served. The conversion to 16 bits unsigned also turns a negative depth
// such as -1 into 65535, which is refused.
CColorTable* ColorTableArray::FindStandard(int32_t depth, int32_t index) const {
  const uint16_t d = static_cast<uint16_t>(depth);
  if (index <= 0 || d <= 1 || d > 8) return nullptr;
  const auto& list = lists_[DepthSlot(d)];
  return index <= static_cast<int32_t>(list.size()) ? list[static_cast<size_t>(index - 1)].get() : nullptr;
}

std::string ColorTableArray::NameAt(int32_t depth, int32_t index) const {
  if (depth > 8) return {};
  const auto& list = lists_[DepthSlot(depth)];
  if (index < 1 || index > static_cast<int32_t>(list.size())) return {};
  return list[static_cast<size_t>(index - 1)]->Name();
}

// Of several tables with the same name, the first wins. Unlike NameAt, this also searches the 16-
// and 32-bit lists.
int32_t ColorTableArray::IndexOfName(int32_t depth, const char* name) const {
  const auto& list = lists_[DepthSlot(depth)];
  for (size_t i = 0; i < list.size(); ++i)
    if (name && std::strcmp(list[i]->Name(), name) == 0) return static_cast<int32_t>(i) + 1;
  return 0;
}

// Compares addresses, so a font's own copy of a standard table gives 0.
int32_t ColorTableArray::IndexOf(int32_t depth, const CColorTable* table) const {
  const auto& list = lists_[DepthSlot(depth)];
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == table) return static_cast<int32_t>(i) + 1;
  return 0;
}

CColorTable* ColorTableArray::FindByPalette(int32_t depth, const LogPalette* palette) const {
  if (static_cast<int16_t>(depth) >= 9) return nullptr;
  for (const auto& t : lists_[DepthSlot(depth)])
    if (t->Palette().get() == palette) return t.get();
  return nullptr;
}

int32_t ColorTableArray::Count(int32_t depth) const {
  return static_cast<int32_t>(lists_[DepthSlot(depth)].size());
}

int32_t ColorTableArray::DefaultIndex(int32_t depth, bool grey) const {
  const int32_t slot = DepthSlot(depth);
  return grey ? defaultGrey_[slot] : defaultColour_[slot];
}

// Row r of items belongs to entry r of indexList. The index counts the skipped tables too: for
// 8-bit colour the first row is "256 Colors" with index 2. Extra texts follow at the end and have
// no entry in indexList.
void ColorTableArray::FillComboBox(std::vector<std::string>& items, int32_t depth, bool grey, bool addExtra,
                                   const std::vector<std::string>& extraStrings, LArray& indexList) {
  items.clear();
  if (indexList.GetCount() > 0) indexList.RemoveItems(indexList.GetCount(), 1);
  const auto& list = lists_[DepthSlot(depth)];
  for (size_t i = 0; i < list.size(); ++i) {
    if (depth != 1 && list[i]->IsGreyClassified() != grey) continue;
    items.push_back(list[i]->Name());
    const int32_t index = static_cast<int32_t>(i) + 1;
    indexList.Append(&index);
  }
  if (addExtra) items.insert(items.end(), extraStrings.begin(), extraStrings.end());
}
