/*
 * Turns a multiple-master font into the bytes of an MMM file and back. For writing, Classify first
 * fixes codes, pairs and instances in a Layout; MmmBytes then lays out header, names, pairs, axis
 * records, master records and instance names, and fills in the header's offsets last. Widths and
 * kerning values carry no keys and are matched by position, so WriteMaster must follow the
 * Layout's order exactly. ReadMmmBytes takes the parts its bits ask for: 1 kerning and instances,
 * 2 advances, 4 axes and master coordinates, 8 header fields and vertical metrics.
 */
#include "fontfiles/metrics/mmm.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "engine/core/cstrings.h"
#include "engine/core/points.h"
#include "engine/glyph/glyph.h"
#include "fontfiles/metrics/metrics_writing.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/mm_design.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/tables/name_text.h"

using metrics_writing::ByteWriter;

namespace {

// Sizes of the fixed parts, used by writer and reader alike. The variable data of a record follows
// its fixed part, so a change here moves the offsets on both sides.
constexpr uint32_t kHeaderSize = 376;
constexpr uint32_t kAxisRecordSize = 108;
constexpr uint32_t kMasterHeaderSize = 152;

// Saturating: a blend of hostile weights can lie far outside any integer.
int32_t Round(double v) { return RoundToInt32(v); }

// Fields set at their offsets once the sizes are known.
void Put16(std::string& b, size_t at, uint32_t v) {
  // Low byte first: 0x0178 is stored as 78 01. The bytes must already exist, since this overwrites
  // and does not append.
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

int32_t GlyphByName(const FONT& font, const char* name) {
  int32_t g = -1;
  // A null or empty name and a name the font lacks all give -1, which the tables below use for "no
  // glyph".
  return name && *name && font.FindGlyphByName(name, &g, false) ? g : -1;
}

// Holds what decides the file's order, worked out once before any byte is written. Codes and
// unencoded positions are separate numberings, and a glyph has at most one of them. Unnamed
// glyphs, ".notdef" and a glyph that lost its code to a later one have neither.
struct Layout {
  ENCODING working;
  std::vector<int32_t> glyphOfCode = std::vector<int32_t>(256, -1);
  std::vector<int32_t> codeOfGlyph;
  std::vector<int32_t> unencoded;           // glyph indices
  std::vector<int32_t> positionOfGlyph;     // in the unencoded list, -1
  // These starting values form an empty range, so loops from first to last do nothing when no
  // glyph has a code.
  int32_t first = 0, last = -1;
  struct Pair {
    int32_t left, right;  // codes, or positions in the unencoded list
    // kernPosition is the index in the left glyph's own kerning list, from which WriteMaster
    // fetches the value for each master.
    int32_t leftGlyph, kernPosition;
  };
  std::vector<Pair> encodedPairs, unencodedPairs;
  std::vector<std::vector<double>> instances;
};

// The names codes stand for in the file, writing and reading alike: a font-specific
// encoding's own, else the default code page's.
void WorkingEncoding(const FONT& font, ENCODING& out) {
  // The saved encoding goes before the current one when both exist. Reader and writer must agree
  // here, or a code would stand for different glyphs on the two sides.
  if (font.encodingMode == 0 && (font.savedEncoding || font.encoding))
    out.CopyFrom(font.savedEncoding ? font.savedEncoding.get() : font.encoding.get());
  else
    metrics_writing::FillFromDefaultCodePage(out);
}

bool Classify(FONT& font, Layout& l) {
  // A font without an encoding cannot be laid out, and MmmBytes turns this into -2.
  if (!font.encoding) return false;
  WorkingEncoding(font, l.working);
  const int32_t n = font.GlyphCount();
  l.codeOfGlyph.assign(static_cast<size_t>(n), -1);
  l.positionOfGlyph.assign(static_cast<size_t>(n), -1);
  for (int32_t g = 0; g < n; ++g) {
    const GLYPH* glyph = font.GetGlyph(g);
    if (!glyph || !glyph->Name() || metrics_writing::IsNotdef(glyph->Name())) continue;
    int32_t code = -1;
    // A name found at code 0 or above 255 counts as having no code, and its glyph goes to the
    // unencoded list.
    if (FindStringInArray(l.working.Names(), glyph->Name(), code) && code > 0 && code < 256) {
      // When two glyphs claim one code, the later takes it and the earlier is unlinked, so
      // glyphOfCode and codeOfGlyph remain exact inverses.
      if (const int32_t old = l.glyphOfCode[static_cast<size_t>(code)]; old >= 0) l.codeOfGlyph[static_cast<size_t>(old)] = -1;
      l.glyphOfCode[static_cast<size_t>(code)] = g;
      l.codeOfGlyph[static_cast<size_t>(g)] = code;
    } else {
      l.positionOfGlyph[static_cast<size_t>(g)] = static_cast<int32_t>(l.unencoded.size());
      l.unencoded.push_back(g);
    }
  }
  for (int32_t c = 0; c < 256; ++c)
    if (l.glyphOfCode[static_cast<size_t>(c)] >= 0) {
      // last is still -1 at the first code in use, so first is set just once. Codes 32, 65 and 126
      // give the range 32 to 126, gaps included.
      if (l.last < 0) l.first = c;
      l.last = c;
    }
  for (int32_t c = l.first; c <= l.last; ++c) {
    const int32_t g = l.glyphOfCode[static_cast<size_t>(c)];
    const GLYPH* glyph = font.GetGlyph(g);
    // Unused codes inside the range arrive here as glyph -1, and this test is what passes over
    // them.
    if (!glyph) continue;
    for (int32_t k = 0; k < glyph->KerningCount(); ++k) {
      const int32_t right = glyph->kernKeys.Data()[k];
      // Both glyphs need a code, because the pair is written as two code bytes. A pair of a coded
      // and an uncoded glyph goes into neither list.
      if (right >= 0 && right < n && l.codeOfGlyph[static_cast<size_t>(right)] >= 0)
        l.encodedPairs.push_back({c, l.codeOfGlyph[static_cast<size_t>(right)], g, k});
    }
  }
  for (size_t p = 0; p < l.unencoded.size(); ++p) {
    // No null test is needed: glyphs entered the unencoded list only after they were found to
    // exist and to have a name.
    const GLYPH* glyph = font.GetGlyph(l.unencoded[p]);
    for (int32_t k = 0; k < glyph->KerningCount(); ++k) {
      const int32_t right = glyph->kernKeys.Data()[k];
      if (right >= 0 && right < n && l.positionOfGlyph[static_cast<size_t>(right)] >= 0)
        l.unencodedPairs.push_back({static_cast<int32_t>(p), l.positionOfGlyph[static_cast<size_t>(right)], l.unencoded[p], k});
    }
  }
  // The current weights' design vector first, then each stored instance not listed yet.
  const int32_t axes = font.design ? font.design->AxisCount() : 0;
  if (font.design) {
    double design[4] = {};
    font.design->BlendDesignVector(font.weights, design);
    l.instances.emplace_back();
    // The current vector is rounded but stored instances are not. A current 400.4 becomes 400 and
    // hides a stored instance at exactly 400, while one at 400.4 is listed as well.
    for (int32_t a = 0; a < axes; ++a) l.instances.back().push_back(Round(design[a]));
    for (int32_t i = 0; i < font.instances.Count(); ++i) {
      std::vector<double> v;
      for (int32_t a = 0; a < axes; ++a) v.push_back(font.instances.Data()[i].coordinates[a]);
      if (std::find(l.instances.begin(), l.instances.end(), v) == l.instances.end()) l.instances.push_back(v);
    }
  }
  return true;
}

int32_t DefaultCharacter(FONT& font, const Layout& l) {
  int32_t g = GlyphByName(font, font.referenceGlyphName);
  for (const char* name : {"space", "bullet", "middot", "periodcentered"})
    if (g < 0) g = GlyphByName(font, name);
  // Only the first glyph found counts: if it has no code, the answer is 0 and no further name is
  // tried.
  if (g < 0 || g >= static_cast<int32_t>(l.codeOfGlyph.size()) || l.codeOfGlyph[static_cast<size_t>(g)] < 0) return 0;
  // The result is relative to the first code: with first 32, "space" at 32 gives 0 and "bullet" at
  // 149 gives 117.
  return l.codeOfGlyph[static_cast<size_t>(g)] - l.first;
}

void WriteAxis(ByteWriter& w, const MMDESIGN& d, int32_t a) {
  const MMAXIS& axis = *d.Axis(a);
  const int32_t points = std::clamp(d.designMapCounts[a], 0, MMDESIGN::kMaxDesignPoints);
  const DESIGNPOINT* map = d.designMaps[a];
  const size_t start = w.Size();
  // The record states its own length: two map points of 8 bytes each make 108 + 16 = 124.
  w.U16(kAxisRecordSize + 8 * static_cast<uint32_t>(points));
  w.Text(axis.label, 32);
  w.Text(axis.name, 32);
  // The tag is lowercased and set between blanks, so "WT" becomes " wt ". Four letters leave no
  // room for the closing blank, since the field of 6 keeps its last byte for the terminator.
  char tag[6] = {' '};
  size_t n = 1;
  for (size_t k = 0; k < 4 && k < sizeof axis.tag && axis.tag[k]; ++k)
    tag[n++] = static_cast<char>(std::tolower(static_cast<unsigned char>(axis.tag[k])));
  if (n < 5) tag[n++] = ' ';
  w.Text(std::string_view(tag, n), 6);
  // The ends of the axis range are repeated outside the map. The reader falls back on them when
  // the map has fewer than two points.
  w.I16(points ? static_cast<int32_t>(map[0].design) : 0);
  w.I16(points ? static_cast<int32_t>(map[points - 1].design) : 0);
  w.I16(points);
  // 78 bytes are written by now, so 22 zeros bring the record to offset 100. Any new field must
  // come out of this padding.
  w.Zeros(start + 100 - w.Size());
  // Offset of the map from the start of the record: the points follow directly after the fixed
  // part.
  w.I32(kAxisRecordSize);
  w.I32(0);
  for (int32_t p = 0; p < points; ++p) {
    w.I16(static_cast<int32_t>(map[p].design));
    w.I16(0);
    // Normal values are 16.16 fixed point, so 0.5 is stored as 32768.
    w.I32(FixedFromDouble(map[p].normal));
  }
}

void WriteMaster(ByteWriter& w, FONT& font, const Layout& l, int32_t m, int32_t axes) {
  const MASTERINFO& mi = font.masterInfo[m];
  const int32_t upm = font.info.unitsPerEm ? font.info.unitsPerEm : 1000;
  const size_t start = w.Size();
  // The corners are sorted, so a box stored with its ends swapped still comes out with the smaller
  // values first.
  w.I16(std::min(mi.bbox.xMin, mi.bbox.xMax));
  w.I16(std::min(mi.bbox.yMin, mi.bbox.yMax));
  w.I16(std::max(mi.bbox.xMin, mi.bbox.xMax));
  w.I16(std::max(mi.bbox.yMin, mi.bbox.yMax));
  for (double v : mi.fontMatrix) w.I32(FixedFromDouble(v));
  const int32_t yMax = std::max(mi.bbox.yMin, mi.bbox.yMax), yMin = std::min(mi.bbox.yMin, mi.bbox.yMax);
  w.I16(mi.ascender);
  // What the box height has beyond the em, in thousandths of the em. With 2000 units, yMax 1900
  // and yMin -500 the excess is 400, giving 200. A box wholly above the baseline is measured from
  // the baseline, and a small box gives 0.
  w.I16(Round(std::max(0, yMax - std::min(yMin, 0) - upm) * 1000.0 / upm));
  w.I16(mi.forceBold ? 800 : 400);
  w.I16(mi.avgWidth);
  w.I16(mi.maxWidth);
  w.I16(mi.capHeight);
  w.I16(mi.xHeight);
  w.I16(mi.ascender);
  // Stored with the sign turned, so a descender of -200 becomes 200. The reader turns it back.
  w.I16(-mi.descender);
  w.I16(0);
  w.I16(mi.stemWidthV);
  w.I16(0);
  w.I16(mi.stemWidthH);
  w.I16(0);
  for (int32_t v : {-500, 250, 500, 500}) w.I16(v);
  w.I16(-font.info.underlinePosition);
  w.I16(font.info.underlineThickness);
  for (int32_t v : {50, 100, 25, 25}) w.I16(v);
  // Half of what the x-height leaves beyond the line thickness: 500 and 50 give 225.
  w.I16(Round((mi.xHeight - font.info.underlineThickness) * 0.5));
  w.I16(font.info.underlineThickness);
  // The offsets must start at byte 124 of the record, where the reader looks for them.
  w.Zeros(start + 124 - w.Size());
  // Offsets count from the start of this master record. With two axes, codes 32 to 126, three
  // unencoded glyphs and ten encoded pairs they are 160 for the short coordinates, 164 and 354 for
  // the widths, and 360 and 380 for the kerning.
  const uint32_t coords16 = kMasterHeaderSize + 4 * static_cast<uint32_t>(axes);
  const uint32_t encodedWidths = coords16 + 2 * static_cast<uint32_t>(axes);
  const uint32_t codeCount = l.last >= l.first ? static_cast<uint32_t>(l.last - l.first + 1) : 0;
  const uint32_t unencodedWidths = encodedWidths + 2 * codeCount;
  const uint32_t encodedKerns = unencodedWidths + 2 * static_cast<uint32_t>(l.unencoded.size());
  const uint32_t unencodedKerns = encodedKerns + 2 * static_cast<uint32_t>(l.encodedPairs.size());
  w.I32(kMasterHeaderSize);
  w.U32(coords16);
  w.U32(encodedWidths);
  // Offset 0 marks a table that is absent, and the reader tests for it before it fetches a value.
  w.U32(l.unencoded.empty() ? 0 : unencodedWidths);
  w.U32(l.encodedPairs.empty() ? 0 : encodedKerns);
  w.U32(l.unencodedPairs.empty() ? 0 : unencodedKerns);
  w.I32(0);
  // Requires a design, so MmmBytes calls this function only when the font has one.
  const double* coordinates = font.design->masters[m].coordinates;
  for (int32_t a = 0; a < axes; ++a) w.I32(FixedFromDouble(coordinates[a]));
  for (int32_t a = 0; a < axes; ++a) w.I16(Round(coordinates[a]));
  auto advance = [&](int32_t g) {
    const GLYPH* glyph = font.GetGlyph(g);
    // A glyph without metrics for this master gets the master's average width, so its place in the
    // column is still filled.
    return glyph && m < glyph->MetricsCount() ? glyph->metrics[m].x : mi.avgWidth;
  };
  for (int32_t c = l.first; c <= l.last; ++c) {
    // Gaps are written too, with the average width, because a width is found by its distance from
    // the first code.
    const int32_t g = l.glyphOfCode[static_cast<size_t>(c)];
    w.I16(g >= 0 ? advance(g) : mi.avgWidth);
  }
  for (int32_t g : l.unencoded) w.I16(advance(g));
  // The same two lists in the same order as the pair tables in MmmBytes: value number p belongs to
  // pair number p.
  for (const auto* pairs : {&l.encodedPairs, &l.unencodedPairs})
    for (const Layout::Pair& p : *pairs) w.I16(font.GetGlyph(p.leftGlyph)->GetKerningValue(p.kernPosition, m, nullptr));
}

}  // namespace

int32_t MmmBytes(FONT& font, std::string_view baseName, std::string& out) {
  Layout l;
  if (!Classify(font, l)) return -2;
  const FONTINFO& info = font.info;
  MMDESIGN* d = font.design.get();
  const int32_t masters = d ? d->MasterCount() : 1;
  const int32_t axes = d ? d->AxisCount() : 0;

  std::string nameBlock;
  // Names stand in the order of the unencoded list, so the reader finds a glyph's position by
  // counting terminators. The block is then padded to an even length: a lone "ff" takes 3 bytes
  // and gets a fourth.
  for (int32_t g : l.unencoded) {
    nameBlock += font.GetGlyph(g)->Name();
    nameBlock += '\0';
  }
  if (nameBlock.size() % 2) nameBlock += '\0';

  ByteWriter w;
  w.U16(263);
  uint32_t fileFlags = info.isFixedPitch ? 11 : 3;
  if (info.classification[1] == 4 || info.classification[1] == 5) fileFlags += 4;
  w.U16(fileFlags);
  w.Text(TruncateAtWordBreak(info.copyright, 72), 73);
  w.bytes.pop_back();  // 72 bytes: a full field needs no terminator
  char version[32];
  // Version 1 and 5 give "001.005", which with its terminator just fills the 8 bytes.
  std::snprintf(version, sizeof version, "%.3u.%.3u", static_cast<unsigned>(info.versionMajor),
                static_cast<unsigned>(info.versionMinor));
  w.Text(version, 8);
  w.Text(metrics_writing::PostScriptName(info), 80);
  w.U8((info.classification[2] >= 2 && info.classification[2] <= 10 ? 4 : 0) | (info.styleFlags & 1 ? 1 : 0));
  uint32_t axisBits = 0;
  if (d) {
    if (d->FindAxis("weight") >= 0) axisBits |= 2;
    if (d->FindAxis("serif") >= 0) axisBits |= 4;
    if (d->FindAxis("italic") >= 0) axisBits |= 1;
  }
  w.U8(axisBits);
  const int32_t familyClass = info.infoIndex3;
  // The class sits in the upper four bits, so 3 is written as 0x30. Values outside 0 to 5 become
  // 0.
  w.U8(familyClass >= 0 && familyClass <= 5 ? static_cast<uint32_t>(familyClass) << 4 : 0);
  w.U8(0);
  w.U16(info.windowsCharSet);
  w.U16(l.last >= 0 ? static_cast<uint32_t>(l.first) : 0);
  w.U16(l.last >= 0 ? static_cast<uint32_t>(l.last) : 0);
  w.U16(static_cast<uint32_t>(DefaultCharacter(font, l)));
  w.U16(0);
  w.U16(static_cast<uint32_t>(l.encodedPairs.size()));
  w.U16(0);
  w.U16(static_cast<uint32_t>(l.unencoded.size()));
  w.U16(static_cast<uint32_t>(nameBlock.size()));
  w.U16(static_cast<uint32_t>(l.unencodedPairs.size()));
  w.U16(info.unitsPerEm);
  w.U16(info.unitsPerEm);
  w.U32(644);
  w.U16(static_cast<uint32_t>(axes));
  w.U16(static_cast<uint32_t>(masters));
  w.U16(static_cast<uint32_t>(l.instances.size()));
  w.Text(baseName.substr(0, 5), 6);
  w.Text(metrics_writing::MenuName(info, masters == 1 ? 27 : 7), 32);
  w.Zeros(80);
  // This is byte 320. The slots stay zero up to the end of the header until the tables have been
  // placed, and those not filled in below remain zero.
  const size_t offsets = w.Size();  // filled in below
  w.Zeros(kHeaderSize - offsets);

  const uint32_t nameOffset = l.unencoded.empty() ? 0 : kHeaderSize;
  w.bytes += nameBlock;
  const uint32_t encodedPairOffset = l.encodedPairs.empty() ? 0 : static_cast<uint32_t>(w.Size());
  // Codes fit in one byte each, while positions in the unencoded list can pass 255 and so take two
  // bytes in the table further down.
  for (const Layout::Pair& p : l.encodedPairs) w.U8(static_cast<uint32_t>(p.left)), w.U8(static_cast<uint32_t>(p.right));
  // Brings the next table to a multiple of four: a size of 390 gets 2 zeros, and one of 392 gets
  // none.
  w.Zeros((4 - w.Size() % 4) % 4);
  const uint32_t unencodedPairOffset = l.unencodedPairs.empty() ? 0 : static_cast<uint32_t>(w.Size());
  for (const Layout::Pair& p : l.unencodedPairs) w.U16(static_cast<uint32_t>(p.left)), w.U16(static_cast<uint32_t>(p.right));

  const uint32_t axisTable = static_cast<uint32_t>(w.Size());
  {
    const size_t table = w.Size();
    w.Zeros(4 * static_cast<size_t>(axes));
    for (int32_t a = 0; a < axes; ++a) {
      // Slots are reserved first and filled as each record begins, counted from the table's own
      // start. With two axes the first record is at 8, and if it has two points, 124 bytes long,
      // the second is at 132.
      Put32(w.bytes, table + 4 * static_cast<size_t>(a), static_cast<uint32_t>(w.Size() - table));
      WriteAxis(w, *d, a);
    }
  }
  const uint32_t masterTable = static_cast<uint32_t>(w.Size());
  {
    const size_t table = w.Size();
    w.Zeros(4 * static_cast<size_t>(masters));
    for (int32_t m = 0; m < masters; ++m) {
      Put32(w.bytes, table + 4 * static_cast<size_t>(m), static_cast<uint32_t>(w.Size() - table));
      if (d) WriteMaster(w, font, l, m, axes);
    }
  }
  const uint32_t instanceNames = static_cast<uint32_t>(w.Size());
  for (const std::vector<double>& v : l.instances) {
    double design[4] = {};
    std::copy(v.begin(), v.end(), design);
    MASTERWEIGHTS weights;
    // The list of instances is empty without a design, so d is not null inside this loop. Each
    // entry has one value per axis, and the rest of the array stays zero.
    d->WeightVectorFromDesign(design, weights);
    std::string name = d->MakeInstanceName(nullptr, weights, " ");
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    w.Text(name, 32);
  }
  // The header's offsets count from the start of the file, unlike those inside the axis and master
  // tables. They are written last because the table positions are known only now.
  Put32(w.bytes, 320, nameOffset);
  Put32(w.bytes, 324, encodedPairOffset);
  Put32(w.bytes, 328, unencodedPairOffset);
  Put32(w.bytes, 340, axisTable);
  Put32(w.bytes, 344, masterTable);
  Put32(w.bytes, 348, instanceNames);
  // The caller's string is replaced only here, so a refusal by Classify leaves it as it was.
  out = std::move(w.bytes);
  return 0;
}

int32_t WriteMmm(FONT& font, const std::string& path) {
  std::string bytes;
  if (const int32_t r = MmmBytes(font, std::filesystem::path(path).stem().string(), bytes)) return r;
  return metrics_writing::WriteWhole(path, bytes);
}

namespace {

using metrics_writing::ByteReader;

// Whether [at, at + n) lies inside the file.
bool Inside(const ByteReader& b, uint64_t at, uint64_t n) { return at <= b.Size() && n <= b.Size() - at; }

double Fixed(const ByteReader& b, size_t at) {
  const int32_t v = b.I32(at);
  // The upper half is signed and the fraction is added to it: 0x00018000 gives 1.5, and 0xFFFF8000
  // gives -1 + 0.5 = -0.5.
  return (v >> 16) + (v & 0xFFFF) / 65536.0;
}

}  // namespace

int32_t ReadMmmBytes(FONT& font, std::string_view data, int32_t parts) {
  if (data.empty()) return -1;
  const ByteReader b(data);
  if (!Inside(b, 0, kHeaderSize)) return -1;
  FONTINFO& info = font.info;
  if (parts & 8) {
    AssignString(&info.menuName, b.Text(208, 31).c_str());
    info.windowsCharSet = static_cast<uint16_t>(b.U16(168));
    const uint32_t nibble = b.U8(166) >> 4;
    info.infoIndex3 = nibble >= 1 && nibble <= 5 ? static_cast<int32_t>(nibble) : 0;
  }
  const int32_t masters = font.design ? font.design->MasterCount() : 1;
  // Master data goes into the font's existing masters by number, so the counts must agree. The
  // number of axes may differ, since part 4 can replace the axes.
  if (static_cast<int32_t>(b.U16(198)) != masters || !font.design) return -1;

  // Every table the counts describe must lie inside the file before anything is taken.
  const uint32_t first = b.U16(170), last = b.U16(172);
  // A reversed range or a last code above 255 gives no codes at all, and coded widths and pairs
  // are then passed over. Codes 32 to 126 give 95.
  const uint32_t codeCount = last >= first && last < 256 ? last - first + 1 : 0;
  const uint32_t encodedPairs = b.U16(178), unencodedCount = b.U16(182), unencodedPairs = b.U16(186);
  const uint32_t axes = b.U16(196), instances = b.U16(200);
  const uint32_t nameBlock = b.U32(320), encodedTable = b.U32(324), unencodedTable = b.U32(328);
  const uint32_t axisTable = b.U32(340), masterTable = b.U32(344), instanceNames = b.U32(348);
  // Keeps the loops over axes within the arrays of the design.
  if (axes > MMDESIGN::kMaxAxes) return -1;
  // The products are made in 64 bits, so a large count cannot wrap round and look small enough.
  // Tables whose count is zero are not checked for the optional kinds.
  if ((unencodedCount && !Inside(b, nameBlock, b.U16(184))) || (encodedPairs && !Inside(b, encodedTable, 2ull * encodedPairs)) ||
      (unencodedPairs && !Inside(b, unencodedTable, 4ull * unencodedPairs)) || !Inside(b, axisTable, 4ull * axes) ||
      !Inside(b, masterTable, 4ull * static_cast<uint32_t>(masters)) || !Inside(b, instanceNames, 32ull * instances))
    return -1;
  std::vector<size_t> axisRecords, masterRecords;
  for (uint32_t a = 0; a < axes; ++a) {
    const uint64_t at = uint64_t{axisTable} + b.U32(axisTable + 4 * a);
    // The fixed part is tested first, so the point count at offset 76 is read from inside the file
    // before the map length is worked out from it.
    if (!Inside(b, at, kAxisRecordSize) || !Inside(b, at + kAxisRecordSize, 8ull * b.U16(at + 76))) return -1;
    axisRecords.push_back(static_cast<size_t>(at));
  }
  for (int32_t m = 0; m < masters; ++m) {
    const uint64_t at = uint64_t{masterTable} + b.U32(masterTable + 4 * static_cast<size_t>(m));
    if (!Inside(b, at, kMasterHeaderSize)) return -1;
    const uint64_t coords = at + b.U32(at + 124), widths = at + b.U32(at + 132), unencodedWidths = at + b.U32(at + 136),
                   encodedKerns = at + b.U32(at + 140), unencodedKerns = at + b.U32(at + 144);
    // Coordinates and coded widths must be there for each master. The other three tables are
    // checked only when they have entries and an offset other than 0, the same condition under
    // which they are read.
    if (!Inside(b, coords, 4ull * axes) || !Inside(b, widths, 2ull * codeCount) ||
        (unencodedCount && b.U32(at + 136) && !Inside(b, unencodedWidths, 2ull * unencodedCount)) ||
        (encodedPairs && b.U32(at + 140) && !Inside(b, encodedKerns, 2ull * encodedPairs)) ||
        (unencodedPairs && b.U32(at + 144) && !Inside(b, unencodedKerns, 2ull * unencodedPairs)))
      return -1;
    masterRecords.push_back(static_cast<size_t>(at));
  }

  std::vector<int32_t> glyphOfCode(codeCount, -1), glyphOfName;
  {
    ENCODING names;
    WorkingEncoding(font, names);
    // Indexed from the first code, so entry 0 belongs to code first. Glyphs this font lacks stay
    // -1 and are skipped when values are applied.
    for (uint32_t c = 0; c < codeCount; ++c) glyphOfCode[c] = GlyphByName(font, names.NameAt(static_cast<int32_t>(first + c)));
    size_t at = nameBlock;
    const size_t end = size_t{nameBlock} + b.U16(184);
    for (uint32_t k = 0; k < unencodedCount; ++k) {
      // Text is cut at the end of the name block. Once that is reached, the remaining names are
      // empty and give -1, so the list still has one entry per position.
      const std::string name = at < end ? b.Text(at, end - at) : std::string();
      glyphOfName.push_back(GlyphByName(font, name.c_str()));
      at += name.size() + 1;
    }
  }

  MMDESIGN& d = *font.design;
  if ((parts & 4) && axes > 0) {
    // The new design is built apart, starting as a copy so that what the file does not hold is
    // kept, and moves into the font only when all its axes are ready.
    auto design = std::make_unique<MMDESIGN>();
    design->CopyFrom(d);
    for (auto& axis : design->axes) axis.reset();
    design->axisCount = static_cast<int32_t>(axes);
    for (uint32_t a = 0; a < axes; ++a) {
      const size_t at = axisRecords[a];
      // The offsets mirror WriteAxis: label at 2, name at 34, tag at 66, range ends at 72 and 74,
      // point count at 76.
      auto axis = std::make_unique<MMAXIS>(b.Text(at + 34, 31).c_str());
      const std::string label = b.Text(at + 2, 31);
      std::snprintf(axis->label, sizeof axis->label, "%s", label.c_str());
      std::string tag = b.Text(at + 66, 6);
      // Removes the blanks the writer puts around the tag, so " wt " is "wt" again.
      tag.erase(std::remove(tag.begin(), tag.end(), ' '), tag.end());
      std::snprintf(axis->tag, sizeof axis->tag, "%s", tag.substr(0, 4).c_str());
      design->axes[a] = std::move(axis);
      std::vector<DESIGNPOINT> map;
      const uint32_t points = std::min<uint32_t>(b.U16(at + 76), MMDESIGN::kMaxDesignPoints);
      for (uint32_t p = 0; p < points; ++p)
        map.push_back({static_cast<double>(b.I16(at + kAxisRecordSize + 8 * p)), Fixed(b, at + kAxisRecordSize + 8 * p + 4)});
      // With fewer than two points the range ends from the record become the map, at normal values
      // 0 and 1.
      if (map.size() < 2) map = {{static_cast<double>(b.I16(at + 72)), 0.0}, {static_cast<double>(b.I16(at + 74)), 1.0}};
      // A map that SetDesignMap refuses is replaced by a straight line from 0 to 1000, so the axis
      // has a usable map in any case.
      if (!design->SetDesignMap(static_cast<int32_t>(a), map.data(), static_cast<int32_t>(map.size()))) {
        design->designMapCounts[a] = 2;
        design->designMaps[a][0] = {0, 0};
        design->designMaps[a][1] = {1000, 1};
      }
    }
    font.design = std::move(design);
  }
  // Taken anew, because the move above ends the life of the old design and d may no longer refer
  // to anything.
  MMDESIGN& design = *font.design;
  for (int32_t m = 0; m < masters; ++m) {
    const size_t at = masterRecords[static_cast<size_t>(m)];
    if (parts & 8) {
      MASTERINFO& mi = font.masterInfo[m];
      mi.ascender = b.I16(at + 32);
      mi.capHeight = b.I16(at + 42);
      mi.xHeight = b.I16(at + 44);
      mi.descender = -b.I16(at + 48);
    }
    if (parts & 4)
      for (uint32_t a = 0; a < axes; ++a) design.masters[m].coordinates[a] = Fixed(b, at + b.U32(at + 124) + 4 * a);
    if (parts & 2) {
      auto setAdvance = [&](int32_t g, int32_t value) {
        // Glyphs the font lacks and glyphs without metrics for this master are passed over, and
        // the others change just their horizontal advance.
        if (GLYPH* glyph = font.GetGlyph(g); glyph && m < glyph->MetricsCount())
          glyph->metrics[m].x = static_cast<int16_t>(value);
      };
      for (uint32_t c = 0; c < codeCount; ++c) setAdvance(glyphOfCode[c], b.I16(at + b.U32(at + 132) + 2 * c));
      if (b.U32(at + 136))
        for (uint32_t k = 0; k < unencodedCount; ++k) setAdvance(glyphOfName[k], b.I16(at + b.U32(at + 136) + 2 * k));
    }
  }
  if (parts & 1) {
    // The file replaces the font's kerning and does not add to it, so pairs it does not list are
    // gone afterwards. The instances are treated the same way below.
    font.ClearAllKerning();
    auto kern = [&](int32_t left, int32_t right, size_t kernField, uint32_t index) {
      GLYPH* glyph = font.GetGlyph(left);
      if (!glyph || right < 0) return;
      for (int32_t m = 0; m < masters; ++m) {
        const size_t at = masterRecords[static_cast<size_t>(m)];
        // An offset of 0 means that this master brings no values for this kind of pair, so nothing
        // is set for it.
        if (const uint32_t values = b.U32(at + kernField)) glyph->SetKerning(right, b.I16(at + values + 2 * index), m, false, nullptr);
      }
    };
    for (uint32_t p = 0; p < encodedPairs; ++p) {
      const uint32_t left = b.U8(encodedTable + 2 * p), right = b.U8(encodedTable + 2 * p + 1);
      // The comparisons with first come before the subtractions, since unsigned values would wrap
      // below zero. A pair outside the range is dropped, but p still counts it, so later pairs
      // keep their own values.
      if (left < first || right < first || left - first >= codeCount || right - first >= codeCount) continue;
      kern(glyphOfCode[left - first], glyphOfCode[right - first], 140, p);
    }
    for (uint32_t p = 0; p < unencodedPairs; ++p) {
      const uint32_t left = b.U16(unencodedTable + 4 * p), right = b.U16(unencodedTable + 4 * p + 2);
      if (left >= unencodedCount || right >= unencodedCount) break;
      kern(glyphOfName[left], glyphOfName[right], 144, p);
    }
    font.instances.Clear();
    for (uint32_t i = 0; i < instances; ++i) {
      std::istringstream tokens(b.Text(instanceNames + 32 * i, 32));
      MMINSTANCE instance{};
      // "400 WT 600 WD": a number, then its axis tag.
      std::vector<std::string> words;
      for (std::string word; tokens >> word;) words.push_back(word);
      // Steps over number and tag together, so "400 WT 600 WD" gives 400 and 600. The tags are not
      // compared with the axes, so the order of the numbers decides.
      for (size_t k = 0, a = 0; k < words.size() && a < MMDESIGN::kMaxAxes; k += 2, ++a)
        instance.coordinates[a] = std::atoi(words[k].c_str());
      MASTERWEIGHTS weights;
      design.WeightVectorFromDesign(instance.coordinates, weights);
      // The stored name is made again from the coordinates through the design, not copied from the
      // file's text.
      std::snprintf(instance.name, sizeof instance.name, "%s", design.MakeInstanceName(nullptr, weights, " ").c_str());
      font.instances.Append(&instance, 1);
    }
  }
  font.SetModified(1);
  return 0;
}

// Gives -1 when the file cannot be opened or is empty, 1 when reading breaks off, and otherwise
// the result of ReadMmmBytes.
int32_t ReadMmm(FONT& font, const std::string& path, int32_t parts) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return -1;
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return 1;
  return ReadMmmBytes(font, data, parts);
}
