// Whole fonts imported into the outline font, against what fontTools reads from them.
#include "cff_oracle.h"
#include "child_cost.h"
#include "ot_test_support.h"
#include "platform/test/support/test_support.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/named_points.h"
#include "engine/image/image.h"
#include "engine/image/image_pieces.h"
#include "foundation/ttf_file.h"
#include "opentype/ot_data.h"
#include "opentype/sfnt/otf_font.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/mm_design.h"
#include "truetype/import/tt_importer.h"
#include "truetype/sfnt/bitmap_tables.h"
#include "truetype/sfnt/ttf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
    "/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf",
    "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf",
};

// Per font: "font <path>", "glyphs n", "class gid c", "attach gid p...", "caret gid format
// value...", "feature tag", "classkern 0|1"; then "compiled" and the feature tags feaLib built
// from the feature file argv[2] for the glyph names of argv[3], or "refused" and why.
constexpr const char* kGdefOracle = R"PY(
import sys
from fontTools.ttLib import TTFont
from fontTools.feaLib.builder import addOpenTypeFeatures
from fontTools.fontBuilder import FontBuilder
path = sys.argv[1]
f = TTFont(path, lazy=True)
order = f.getGlyphOrder()
gid = {n: i for i, n in enumerate(order)}
print("font", path)
print("glyphs", len(order))
if "GDEF" in f:
    g = f["GDEF"].table
    if g.GlyphClassDef:
        for n, c in sorted(g.GlyphClassDef.classDefs.items(), key=lambda x: gid[x[0]]):
            if c: print("class", gid[n], c)
    if g.AttachList:
        for n, a in zip(g.AttachList.Coverage.glyphs, g.AttachList.AttachPoint):
            print("attach", gid[n], *a.PointIndex)
    if g.LigCaretList:
        for n, lig in zip(g.LigCaretList.Coverage.glyphs, g.LigCaretList.LigGlyph):
            vals = []
            for c in lig.CaretValue:
                vals += [c.Format, c.CaretValuePoint if c.Format == 2 else c.Coordinate]
            print("caret", gid[n], *vals)
tags = set()
classKern = 0
for t in ("GPOS", "GSUB"):
    if t in f and f[t].table.FeatureList:
        for r in f[t].table.FeatureList.FeatureRecord:
            if r.Feature.LookupListIndex: tags.add(r.FeatureTag)
if "GPOS" in f:
    gpos = f["GPOS"].table
    for r in gpos.FeatureList.FeatureRecord:
        if r.FeatureTag != "kern": continue
        for i in r.Feature.LookupListIndex:
            for s in gpos.LookupList.Lookup[i].SubTable:
                s = getattr(s, "ExtSubTable", s)
                if getattr(s, "Format", 0) == 2 and s.LookupType == 2: classKern = 1
for t in sorted(tags): print("feature", t.replace(" ", "_"))
print("classkern", classKern)
# The feature file names the glyphs as the import did: a font of those names takes it.
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(open(sys.argv[3]).read().split())
f = fb.font
try:
    addOpenTypeFeatures(f, sys.argv[2], tables=["GSUB", "GPOS"])
    built = {r.FeatureTag for t in ("GSUB", "GPOS") if t in f for r in f[t].table.FeatureList.FeatureRecord}
    print("compiled", *sorted(t.replace(" ", "") for t in built))
except Exception as e:
    print("refused", str(e).replace("\n", " "))
)PY";

struct Expected {
  int32_t glyphs = 0;
  std::map<int32_t, int32_t> classes;
  std::map<int32_t, std::vector<int32_t>> attach;
  std::map<int32_t, std::vector<int32_t>> carets;  // format, value pairs
  std::set<std::string> features;
  bool classKern = false;
  std::string compiled;  // "compiled" and the tags, or "refused" and why
};

// What fontTools reads from the font and builds from the feature file; ctest runs each font
// in a process of its own.
std::map<std::string, Expected> Oracle(const char* path, const std::string& featureFile, const std::string& glyphNames) {
  std::map<std::string, Expected> out;
  const auto text = lumitest::RunPython(kGdefOracle, {path, featureFile, glyphNames});
  if (!text) return out;
  std::istringstream in(*text);
  std::string line;
  Expected* current = nullptr;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "font") {
      std::string path;
      fields >> path;
      current = &out[path];
      continue;
    }
    if (!current) continue;
    if (kind == "compiled" || kind == "refused") current->compiled = line;
    if (kind == "glyphs") fields >> current->glyphs;
    if (kind == "feature") {
      std::string tag;
      fields >> tag;
      current->features.insert(tag);
    }
    int32_t v = 0;
    if (kind == "classkern") fields >> v, current->classKern = v != 0;
    if (kind == "class") {
      int32_t id, c;
      fields >> id >> c;
      current->classes[id] = c;
    }
    if (kind == "attach" || kind == "caret") {
      int32_t id;
      fields >> id;
      auto& list = kind == "attach" ? current->attach[id] : current->carets[id];
      while (fields >> v) list.push_back(v);
    }
  }
  return out;
}

struct Imported {
  int32_t result = 0;
  std::unique_ptr<FONT> font = std::make_unique<FONT>(0);
  OT_DATA layout;
  int32_t glyphCount = 0;
  std::vector<std::pair<OT_TAG, int32_t>> failedTables;
};

void ImportBytes(Imported& out, const std::vector<uint8_t>& bytes, uint32_t flags = 0) {
  TTF_FILE_RAM file(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  OTF_FONT otf;
  otf.layout = &out.layout;
  out.result = otf.Import(&file, out.font.get(), nullptr, nullptr, flags);
  out.glyphCount = otf.glyphCount;
  out.failedTables = otf.failedTables;
}

// The feature infos' tags in order.
std::string InfoTags(const OT_DATA& d) {
  std::string tags;
  for (int32_t i = 0; i < d.featureInfos.Count(); ++i) tags += (i ? " " : "") + OT_TAG::ToString(d.FeatureInfoAt(i)->tag);
  return tags;
}

// A two-axis font whose tuples sit at the corners (1, 0), (0, 1) and (1, 1) and list every
// point, saved to argv[1]; then per corner (0 the default) and glyph: the advance and the
// points fontTools' instancer gives there.
constexpr const char* kCornerFont = R"PY(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables.TupleVariation import TupleVariation
from fontTools.varLib import instancer
from fontTools.ttLib import TTFont
path = sys.argv[1]
def poly(pts):
    p = TTGlyphPen(None)
    p.moveTo(pts[0])
    for q in pts[1:]: p.lineTo(q)
    p.closePath()
    return p.glyph()
shapes = {".notdef": [(50, 0), (50, 700), (450, 700), (450, 0)],
          "A": [(10, 0), (300, 700), (590, 0)],
          "B": [(60, 0), (60, 700), (400, 700), (500, 350), (400, 0)]}
order = [".notdef", "A", "B"]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(order)
fb.setupCharacterMap({65: "A", 66: "B"})
glyphs = {n: poly(shapes[n]) for n in order}
fb.setupGlyf(glyphs)
fb.setupHorizontalMetrics({n: (600, min(x for x, y in shapes[n])) for n in order})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Corners", "styleName": "Regular"})
fb.setupOS2()
fb.setupPost()
fb.setupFvar([("wght", 100, 400, 900, "Weight"), ("wdth", 50, 100, 200, "Width")],
             [dict(location=dict(wght=900, wdth=100), stylename="Bold"),
              dict(location=dict(wght=400, wdth=200), stylename="Wide")])
def deltas(n, k, name):
    # every point listed, phantoms too; different per tuple and glyph
    return [((i * 7 + k * 13 + len(name)) % 23 - 11, (i * 5 + k * 3) % 17 - 8) if i < n else
            ((0, 0) if i != n + 1 else (k * 10 + 5, 0)) for i in range(n + 4)]
variations = {}
for n in order:
    count = len(shapes[n])
    variations[n] = [TupleVariation({"wght": (0, 1, 1)}, deltas(count, 1, n)),
                     TupleVariation({"wdth": (0, 1, 1)}, deltas(count, 2, n)),
                     TupleVariation({"wght": (0, 1, 1), "wdth": (0, 1, 1)}, deltas(count, 3, n))]
fb.setupGvar(variations)
fb.save(path)
default = TTFont(path)
for i, n in enumerate(order):
    coords = default["glyf"][n].getCoordinates(default["glyf"])[0]
    print(0, i, default["hmtx"][n][0], *[v for p in coords for v in p])
for corner, loc in ((1, dict(wght=900, wdth=100)), (2, dict(wght=400, wdth=200)), (3, dict(wght=900, wdth=200))):
    inst = instancer.instantiateVariableFont(TTFont(path), loc)
    glyf = inst["glyf"]
    for i, n in enumerate(order):
        coords = glyf[n].getCoordinates(glyf)[0]
        print(corner, i, inst["hmtx"][n][0], *[v for p in coords for v in p])
)PY";

// Rows of "corner glyph advance x y ...": the glyph's master at that corner (bit a: 1 on axis
// a) has that advance and those points. The first row that differs is told.
void ExpectCorners(const FONT& font, const std::vector<std::vector<double>>& rows) {
  const int32_t masters = font.design->MasterCount();
  int32_t wrong = 0;
  for (const auto& row : rows) {
    const int32_t master = static_cast<int32_t>(row[0]);
    const GLYPH* g = font.GetGlyph(static_cast<int32_t>(row[1]));
    std::vector<double> points;
    const uint8_t* node = g && g->Masters() == masters ? g->Nodes() : nullptr;
    for (int32_t i = 0; node && i < g->NodeCount(); ++i, node = NODE::Next(node, masters)) {
      const PACKEDPOINT p = NODE::Point(node, masters, 0, master);
      points.insert(points.end(), {static_cast<double>(p.x), static_cast<double>(p.y)});
    }
    const std::vector<double> want(row.begin() + 3, row.end());
    if (g && g->Masters() == masters && g->GetAdvance(master, nullptr).x == row[2] && points == want) continue;
    if (wrong++ == 0)
      ADD_FAILURE() << "master " << master << " glyph " << row[1] << ": " << testing::PrintToString(points)
                    << " for " << testing::PrintToString(want) << ", advance "
                    << (g ? g->GetAdvance(master, nullptr).x : -1) << " for " << row[2];
  }
  EXPECT_EQ(wrong, 0) << "of " << rows.size();
}

TEST(OpenTypeImport, VariableFontCornersMatchTheInstancer) {
  LUMI_REQUIRE_PYTHON("fontTools");
  lumitest::TempDir dir;
  const auto text = lumitest::RunPython(kCornerFont, {(dir / "corners.ttf").string()});
  ASSERT_TRUE(text.has_value());
  Imported got;
  ImportBytes(got, lumitest::ReadFileBytes(dir / "corners.ttf"));
  ASSERT_EQ(got.result, 0);
  FONT& font = *got.font;
  ASSERT_TRUE(font.design);
  ASSERT_EQ(font.design->AxisCount(), 2);
  EXPECT_STREQ(font.design->Axis(0)->name, "wght");
  EXPECT_STREQ(font.design->Axis(1)->name, "wdth");
  EXPECT_EQ(font.design->MasterCount(), 4);
  EXPECT_EQ(font.instances.Count(), 2);
  const auto rows = lumitest::NumberRows(*text);
  EXPECT_EQ(rows.size(), 12u);
  ExpectCorners(font, rows);
  // The variation tables are skipped on request.
  Imported plain;
  ImportBytes(plain, lumitest::ReadFileBytes(dir / "corners.ttf"), 0x02);
  EXPECT_EQ(plain.result, 0);
  EXPECT_EQ(plain.font->GetGlyph(1)->Masters(), 1);
}

std::vector<uint8_t> LayoutFont() {
  return lumitest::ReadFileBytes(lumitest::SourceDir() / "tests/opentype/data/layout.ttf");
}

uint32_t Big32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The offset of a table of the font, found through its directory.
size_t TableOffset(const std::vector<uint8_t>& font, const char* tag) {
  const size_t count = size_t{font[4]} << 8 | font[5];
  for (size_t i = 0; i < count; ++i)
    if (std::memcmp(font.data() + 12 + 16 * i, tag, 4) == 0) return Big32(font, 12 + 16 * i + 8);
  ADD_FAILURE() << "no table " << tag;
  return 0;
}

TEST(OpenTypeImport, SmallLayoutFontAndItsDamagedForms) {
  ottest::ScopedNameTable names(false);
  const std::vector<uint8_t> good = LayoutFont();
  {
    Imported got;
    ImportBytes(got, good);
    ASSERT_EQ(got.result, 0);
    EXPECT_EQ(got.glyphCount, 6);
    const GLYPH* ligature = got.font->GetGlyph(5);
    ASSERT_TRUE(ligature->namedPoints);
    EXPECT_EQ(ligature->namedPoints->kind, 2);
    ASSERT_EQ(ligature->namedPoints->positions.Count(), 1);
    EXPECT_EQ(ligature->namedPoints->positions.Data()[0].count, 300);
    // The GPOS pair reached the glyph; the 'kern' table then cleared the layout, keeping
    // the infos.
    EXPECT_EQ(got.font->GetGlyph(1)->FindKerning(2) >= 0, true);
    EXPECT_EQ(got.layout.lookups.Count(), 0);
    EXPECT_GE(got.layout.FindFeatureInfo("liga"), 0);
    EXPECT_GE(got.layout.FindFeatureInfo("kern"), 0);
  }
  // A layout table that fails is left out whole; the others are read and finished all the
  // same, and the import answers the failure.
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    int32_t result;
    const char* infos;  // the feature infos' tags, in order
  };
  const Case cases[] = {
      {"no tables", [](std::vector<uint8_t>& b) { b[4] = b[5] = 0; }, 1, ""},
      {"a table past the end", [](std::vector<uint8_t>& b) { b[12 + 8] = 0x7F; }, 1, ""},
      {"no units per em", [](std::vector<uint8_t>& b) { const size_t h = TableOffset(b, "head"); b[h + 18] = b[h + 19] = 0; }, 1, ""},
      {"damaged GSUB", [](std::vector<uint8_t>& b) { const size_t t = TableOffset(b, "GSUB"); b[t + 8] = b[t + 9] = 0xFF; }, OtError::kPastEnd, "kern"},
      {"damaged GPOS", [](std::vector<uint8_t>& b) { const size_t t = TableOffset(b, "GPOS"); b[t + 8] = b[t + 9] = 0xFF; }, OtError::kPastEnd, "liga"},
      {"damaged kern", [](std::vector<uint8_t>& b) { const size_t t = TableOffset(b, "kern"); b[t + 2] = b[t + 3] = 0x7F; }, 0, "kern liga"},
      // The outlines' reader loads every other table and says one failed; the layout is read.
      {"a glyph record shorter than its header", [](std::vector<uint8_t>& b) {
         const size_t loca = TableOffset(b, "loca"), last = (size_t{b[TableOffset(b, "maxp") + 4]} << 8 | b[TableOffset(b, "maxp") + 5]) - 1;
         const bool wide = b[TableOffset(b, "head") + 51] == 1;
         const size_t at = loca + (last + 1) * (wide ? 4 : 2);
         const uint32_t end = wide ? Big32(b, at - 4) + 6 : (uint32_t{b[at - 2]} << 8 | b[at - 1]) + 3;
         for (size_t i = 0, n = wide ? 4 : 2; i < n; ++i) b[at + i] = static_cast<uint8_t>(end >> (8 * (n - 1 - i)));
       }, TTF_IMPORTER::kTableFailed, "kern liga"},
      {"damaged GDEF", [](std::vector<uint8_t>& b) { const size_t t = TableOffset(b, "GDEF"); b[t + 8] = b[t + 9] = 0xFF; }, OtError::kPastEnd, "kern liga"},
      // No lookups: the GSUB after it is read all the same.
      {"GPOS with LookupList offset 0", [](std::vector<uint8_t>& b) { const size_t t = TableOffset(b, "GPOS"); b[t + 8] = b[t + 9] = 0; }, 0, "liga"},
      // Without scripts: the table header is not read as a ScriptList.
      {"GSUB with ScriptList offset 0", [](std::vector<uint8_t>& b) { const size_t t = TableOffset(b, "GSUB"); b[t + 4] = b[t + 5] = 0; }, 0, "kern liga"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    Imported got;
    ImportBytes(got, bytes);
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(InfoTags(got.layout), c.infos);
    if (c.result == 1) continue;
    // The GPOS pair reaches the glyph when GPOS reads; the 'kern' table's pair otherwise.
    EXPECT_GE(got.font->GetGlyph(1)->FindKerning(2), 0);
  }
  // A CFF table that cannot be read ends the import with -1.
  const char* cffPath = "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf";
  if (fs::exists(cffPath)) {
    std::vector<uint8_t> bytes = lumitest::ReadFileBytes(cffPath);
    const size_t cff = TableOffset(bytes, "CFF ");
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(cff), bytes.begin() + static_cast<std::ptrdiff_t>(cff) + 8, 0xFF);
    Imported got;
    ImportBytes(got, bytes);
    EXPECT_EQ(got.result, -1);
  }
}

std::vector<uint8_t> Fixture(const char* name) {
  return lumitest::ReadFileBytes(lumitest::SourceDir() / "tests/opentype/data" / name);
}

int32_t GlyphId(const FONT& font, const char* name) {
  int32_t id = -1;
  return font.FindGlyphByName(name, &id, true) ? id : -1;
}

// The small layout font with a GSUB whose chained rules apply one big lookup: once to each
// of a few glyphs for 1,500 rules, which the import writes as before; or to 32,768 glyphs
// looked up in a list of as many, which the feature text's allowance refuses (how fast is
// bench_opentype's SharedPartsImport).
TEST(OpenTypeImport, FeatureTextsOfRulesOverBigLookupsAreWrittenOrRefused) {
  ottest::ScopedNameTable names(false);
  const fs::path corpus = lumitest::SourceDir() / "tests/fuzz/opentype_import/corpus";
  struct Case {
    const char* font;
    int32_t result;
  } cases[] = {
      {"gsub_rules_applying_a_lookup_of_shared_subtables.ttf", 0},
      {"gsub_rule_of_every_glyph_over_a_substitution_of_every_glyph.ttf", OtError::kOverBudget},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    Imported got;
    ImportBytes(got, lumitest::ReadFileBytes(corpus / c.font));
    EXPECT_EQ(got.result, c.result);
    const int32_t liga = got.layout.FindFeatureInfo("liga");
    if (c.result == 0) {
      ASSERT_GE(liga, 0);
      const std::string text = got.layout.FeatureInfoAt(liga)->Name();
      EXPECT_NE(text.find("    sub [.notdef V f f_i]' by [.notdef V f f_i];\n"), std::string::npos) << text.substr(0, 300);
    } else {
      EXPECT_EQ(liga, -1);
    }
  }
}

// Fonts whose GPOS or GSUB reach one part through thousands of offsets or list one lookup
// thousands of times (tests/opentype/data/make_shared_layout_fonts.py): each is read, its walks
// paying for a lookup once however often it is listed, or refused by what its bytes allow.
TEST(OpenTypeImport, LayoutsOfSharedPartsAreReadOrRefusedByTheirBytes) {
  ottest::ScopedNameTable names(false);
  const fs::path corpus = lumitest::SourceDir() / "tests/fuzz/opentype_import/corpus";
  struct Case {
    const char* font;
    int32_t result;
    int64_t walkSteps;      // at most
    int32_t kerning;        // glyph pairs stored
    int32_t featureInfos;
  } cases[] = {
      // 262,144 pair records of about a kilobyte each, from 5 KB: refused while read.
      {"gpos_kern_feature_repeating_a_lookup_of_shared_pairs.ttf", OtError::kOverBudget, 0, 0, 0},
      {"gpos_pair_sets_sharing_one_set_of_zero_pairs.ttf", OtError::kOverBudget, 0, 0, 0},
      // 4,096 pairs listed 1,000 times: the kern walk's two passes and the class flags would
      // visit 12 million.
      {"gpos_kern_feature_repeating_a_lookup_of_64_shared_pairs.ttf", 0, 20000, 4096, 1},
      // 100 features of 2,000 indices of one lookup of 2,500 subtables, which class naming
      // would visit 500 million times; the features and the aalt made of them.
      {"gsub_features_repeating_a_lookup_of_shared_subtables.ttf", 0, 250000, 0, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    Imported got;
    ImportBytes(got, lumitest::ReadFileBytes(corpus / c.font));
    EXPECT_EQ(got.glyphCount, 513);
    EXPECT_EQ(got.result, c.result);
    EXPECT_LE(got.layout.WalkSteps(), c.walkSteps);
    if (c.result != 0) continue;
    EXPECT_EQ(got.font->CountKerning(0), c.kerning);
    EXPECT_EQ(got.layout.featureInfos.Count(), c.featureInfos);
  }
}

// The small layout font with a GSUB of 5,000 scripts sharing one lookup of 5,000 offsets to
// one subtable, or a GPOS mark-to-base subtable of 3,000 marks and 3,000 bases: texts of
// hundreds of megabytes from 40 KB and 18 KB, refused. The outlines stay imported.
TEST(OpenTypeImport, TextsOfSharedRecordsAreRefused) {
  ottest::ScopedNameTable names(false);
  const fs::path corpus = lumitest::SourceDir() / "tests/fuzz/opentype_import/corpus";
  for (const char* name : {"gsub_scripts_sharing_a_lookup_of_shared_subtables.ttf",
                           "gpos_mark_to_base_of_many_marks_and_bases.ttf"}) {
    SCOPED_TRACE(name);
    Imported got;
    ImportBytes(got, lumitest::ReadFileBytes(corpus / name));
    EXPECT_EQ(got.result, OtError::kOverBudget);
    EXPECT_EQ(got.layout.featureInfos.Count(), 0);
    EXPECT_EQ(got.font->GlyphCount(), 6);
  }
}

// The import corpus's seeds of layouts big in one way (tests/opentype/data/
// make_big_layout_fonts.py), each answering -102 before: one class of 20,000 glyphs kerned
// against 30 classes (45.6 MB of pair records), 40 x 40 classes of 11,172 glyphs every pair
// kerned (68.5 MB), 200 marks on 1,000 bases named with 63 characters (13 MB of text, more
// than names of 12 would be allowed), and a refused GPOS before a GSUB, which reads all the
// same. Peak memory is measured in a child.
TEST(OpenTypeImport, LayoutsBigInOneWayAreKept) {
  ottest::ScopedNameTable names(false);
  const fs::path corpus = lumitest::SourceDir() / "tests/fuzz/opentype_import/corpus";
  struct Case {
    const char* font;
    int32_t result;
    const char* infos;
    int32_t classes;
    int64_t peakMegabytes;  // at most
  } cases[] = {
      {"gpos_kern_class_of_many_ideographs_against_30_classes.ttf", 0, "aalt kern vert", 3, 16},
      {"gpos_kern_every_pair_of_hangul_in_40_by_40_classes.ttf", 0, "kern ccmp", 40, 16},
      // The text is held while it is written and again as the feature's.
      {"gpos_marks_and_bases_of_many_long_names.ttf", 0, "mark", 2, 96},
      // The GPOS's records up to its refusal: what 8 KB allow.
      {"gpos_pair_sets_sharing_one_set_before_a_gsub.ttf", OtError::kOverBudget, "aalt salt liga", 2, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    const std::vector<uint8_t> bytes = lumitest::ReadFileBytes(corpus / c.font);
    Imported got;
    ImportBytes(got, bytes);
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(InfoTags(got.layout), c.infos);
    EXPECT_EQ(got.font->classes.Count(), c.classes);
    EXPECT_LE(got.layout.TextPaid(), got.layout.TextAllowed());
    const lumitest::ChildCost cost = lumitest::CostInChild([&] {
      Imported child;
      ImportBytes(child, bytes);
      return child.result;
    });
    ASSERT_TRUE(cost.finished);
    EXPECT_EQ(cost.result, c.result);
    EXPECT_LE(cost.peakBytes, c.peakMegabytes << 20);
  }
}

// The import corpus's fonts of 72 to 96 KB whose subtables are named by the thousand through
// one offset (tests/opentype/data/make_shared_set_fonts.py), which held 124 to 265 MB before
// they answered: the GSUB's sets are read once and shared, or refused before they are made;
// glyph 1, listed nine times by the AttachList and naming one AttachPoint of 48,000 indices,
// takes its points once and at most its four nodes and two. Peak memory is measured in a
// child.
TEST(OpenTypeImport, SubtablesNamedByTheThousandCostLittle) {
  ottest::ScopedNameTable names(false);
  const fs::path corpus = lumitest::SourceDir() / "tests/fuzz/opentype_import/corpus";
  struct Case {
    const char* font;
    int32_t result;
  } cases[] = {
      {"gsub_ligature_sets_sharing_one_set_of_32000_entries.ttf", OtError::kOverBudget},
      {"gsub_alternate_sets_sharing_one_set_of_40000_glyphs.ttf", 0},
      {"gsub_sequences_sharing_one_sequence_of_40000_glyphs.ttf", 0},
      {"gsub_chain_class_sets_sharing_one_rule_set.ttf", OtError::kOverBudget},
      {"gdef_glyph_listed_nine_times_naming_one_attach_point_of_48000.ttf", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    const std::vector<uint8_t> bytes = lumitest::ReadFileBytes(corpus / c.font);
    const lumitest::ChildCost cost = lumitest::CostInChild([&]() -> lumitest::ChildResult {
      Imported child;
      ImportBytes(child, bytes);
      const GLYPH* glyph = child.font->GlyphCount() > 1 ? child.font->GetGlyph(1) : nullptr;
      const NAMEDPOINTSET* set = glyph ? glyph->namedPoints.get() : nullptr;
      return {child.result, set ? set->Count() - int64_t{glyph->NodeCount()} : 0};
    });
    ASSERT_TRUE(cost.finished);
    EXPECT_EQ(cost.result, c.result);
    EXPECT_LE(cost.count, 2);
    EXPECT_LE(cost.peakBytes, int64_t{16} << 20);
  }
}

// The feature tags of GSUB and GPOS with lookups ("feature tag"), then for the class pairs of
// GPOS's kern feature and of the 'kern' table's class subtables (version 1.0, formats 2 and 3,
// read here from their bytes: fontTools keeps them raw) each class as its sorted glyph ids
// ("class first|second n ids...") and each pair kerned ("pair first second advance").
constexpr const char* kClassKernOracle = R"PY(
import struct, sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
gid = {n: i for i, n in enumerate(f.getGlyphOrder())}
n = 0
def classes(first, second, value):
    global n
    names = {}
    for side, sets in (("first", first), ("second", second)):
        for c, ids in sets.items():
            names[side, c] = n
            print("class", side, n, *sorted(ids))
            n += 1
    for c1 in first:
        for c2 in second:
            v = value(c1, c2)
            if v: print("pair", names["first", c1], names["second", c2], v)
for t in ("GSUB", "GPOS"):
    if t in f and f[t].table.FeatureList:
        for r in f[t].table.FeatureList.FeatureRecord:
            if r.Feature.LookupListIndex: print("feature", r.FeatureTag)
if "GPOS" in f:
    g = f["GPOS"].table
    kern = sorted({i for r in g.FeatureList.FeatureRecord if r.FeatureTag == "kern" for i in r.Feature.LookupListIndex})
    for i in kern:
        for s in g.LookupList.Lookup[i].SubTable:
            s = getattr(s, "ExtSubTable", s)
            if s.LookupType != 2 or s.Format != 2: continue
            first, second = {}, {}
            for name in s.Coverage.glyphs: first.setdefault(s.ClassDef1.classDefs.get(name, 0), []).append(gid[name])
            for name, c in s.ClassDef2.classDefs.items(): second.setdefault(c, []).append(gid[name])
            def value(c1, c2, s=s):
                if not c2 or c1 >= len(s.Class1Record): return 0
                r2 = s.Class1Record[c1].Class2Record[c2]
                v = (getattr(r2.Value1, "XAdvance", 0) or 0) if r2.Value1 else 0
                return v + ((getattr(r2.Value2, "XPlacement", 0) or 0) if getattr(r2, "Value2", None) else 0)
            classes(first, second, value)
data = f.reader["kern"] if "kern" in f.reader else b""
if data[:4] == b"\0\1\0\0":
    at = 8
    for _ in range(struct.unpack(">L", data[4:8])[0]):
        length, coverage = struct.unpack(">LH", data[at:at + 6])
        s, at = data[at:at + length], at + length
        first, second = {}, {}
        if coverage == 2:
            width, left, right, array = struct.unpack(">4H", s[8:16])
            for table, sets in ((left, first), (right, second)):
                start, count = struct.unpack(">HH", s[table:table + 4])
                for i, o in enumerate(struct.unpack(">%dH" % count, s[table + 4:table + 4 + 2 * count])):
                    sets.setdefault(o, []).append(start + i)
            value = lambda a, b, s=s: struct.unpack(">h", s[a + b:a + b + 2])[0]
        elif coverage == 3:
            glyphs, values, lefts, rights, _ = struct.unpack(">HBBBB", s[8:14])
            kernValue = struct.unpack(">%dh" % values, s[14:14 + 2 * values])
            o = 14 + 2 * values
            for g in range(glyphs):
                first.setdefault(s[o + g], []).append(g)
                second.setdefault(s[o + glyphs + g], []).append(g)
            index = s[o + 2 * glyphs:]
            value = lambda a, b, v=kernValue, i=index, r=rights: v[i[a * r + b]]
        else:
            continue
        print("feature kern")
        classes(first, second, value)
)PY";

// Runs a script of the source tree with its folder on the import path; false when it failed.
bool RunScript(const fs::path& script, std::vector<std::string> args, std::string* out = nullptr) {
  args.insert(args.begin(), script.string());
  const auto made = lumitest::RunPython(
      "import os, runpy, sys\nsys.argv = sys.argv[1:]\nsys.path.insert(0, os.path.dirname(sys.argv[0]))\n"
      "runpy.run_path(sys.argv[0], run_name='__main__')",
      args);
  if (made && out) *out = *made;
  return made.has_value();
}

// Every feature has its text, every class of more than 8 glyphs is a class of the font, and
// every class pair is kerned between the classes' first glyphs, as fontTools reads the font;
// the texts keep at least half their allowance to spare.
void ExpectLayoutKept(const fs::path& path, const Imported& got) {
  EXPECT_LT(got.layout.TextPaid(), got.layout.TextAllowed() / 2);
  const FONT& font = *got.font;
  const auto oracle = lumitest::RunPython(kClassKernOracle, {path.string()});
  ASSERT_TRUE(oracle.has_value());
  std::set<std::string> features, infos;
  std::map<int32_t, std::vector<int32_t>> classes;
  int32_t pairs = 0, wrong = 0;
  std::istringstream lines(*oracle);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "feature") {
      std::string tag;
      fields >> tag;
      features.insert(tag);
    } else if (kind == "class") {
      std::string side;
      int32_t n, id;
      fields >> side >> n;
      while (fields >> id) classes[n].push_back(id);
    } else if (kind == "pair") {
      int32_t a, b, value;
      fields >> a >> b >> value;
      const GLYPH* key = font.GetGlyph(classes[a].front());
      const int32_t at = key ? key->FindKerning(classes[b].front()) : -1;
      ++pairs;
      if (at < 0 || key->GetKerningValue(at, 0, nullptr) != value) ++wrong;
    }
  }
  EXPECT_GT(pairs, 0);
  EXPECT_EQ(wrong, 0) << "of " << pairs;
  for (int32_t i = 0; i < got.layout.featureInfos.Count(); ++i) {
    const OT_FEATURE_INFO* info = got.layout.FeatureInfoAt(i);
    if (!info->tag.TextEquals("aalt")) infos.insert(OT_TAG::ToString(info->tag));
    EXPECT_TRUE(info->Name() && *info->Name()) << OT_TAG::ToString(info->tag);
  }
  EXPECT_EQ(infos, features);
  // The font's classes by their glyphs.
  std::set<std::vector<int32_t>> fontClasses;
  for (int32_t c = 0; c < font.classes.Count(); ++c) {
    std::istringstream text(std::strchr(font.classes.Data()[c], ':') + 1);
    std::vector<int32_t> ids;
    for (std::string name; text >> name;) {
      if (name.back() == '\'') name.pop_back();
      ids.push_back(GlyphId(font, name.c_str()));
    }
    std::sort(ids.begin(), ids.end());
    fontClasses.insert(ids);
  }
  int32_t big = 0;
  for (const auto& [n, ids] : classes) {
    if (ids.size() <= 8) continue;
    ++big;
    EXPECT_EQ(fontClasses.count(ids), 1u) << "class " << n << " of " << ids.size() << " glyphs";
  }
  EXPECT_GT(big, 0);
}

// Each 1-bit strike glyph of the font's 'EBDT', as the sfnt reader decodes it, is a piece of
// its glyph keyed by the strike's size, with the same metrics and pixels (its first row the
// piece's last); strikes names the glyphs each size holds, as fontTools wrote them.
void ExpectStrikesKept(const std::vector<uint8_t>& bytes, const FONT& font, const std::map<int32_t, int32_t>& strikes) {
  TTF_FILE_RAM file(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  TTF sfnt;
  sfnt.Read(&file);
  ASSERT_EQ(sfnt.GetError(), 0);
  const auto* ebdt = dynamic_cast<const BitmapDataTable*>(sfnt.GetTable(kTagEBDT));
  ASSERT_NE(ebdt, nullptr);
  std::map<int32_t, int32_t> read, pieces;
  int64_t wrong = 0;
  for (int32_t s = 0; s < ebdt->GetChildCount(); ++s) {
    const TTBitmapTable& strike = *ebdt->GetStrike(s);
    ASSERT_EQ(strike.bitDepth, 1);
    read[strike.ppem] += strike.GetChildCount();
    for (int32_t i = 0; i < strike.GetChildCount(); ++i) {
      const TTBitglyphTable& bitmap = *strike.GetGlyph(i);
      const GLYPH* glyph = font.GetGlyph(bitmap.glyphIndex);
      const int32_t at = glyph ? glyph->imagePieces.Find(strike.ppem) : -1;
      if (at < 0) {
        ++wrong;
        continue;
      }
      ++pieces[strike.ppem];
      const IMAGEPIECE& piece = glyph->imagePieces.At(at);
      const IMAGE* image = piece.pieceImage;
      bool same = image && image->width == bitmap.width && image->height == bitmap.height &&
                  piece.pieceA == bitmap.bearingX && piece.pieceB == bitmap.bottom && piece.pieceC == bitmap.advance;
      const int32_t whole = bitmap.width / 8, spare = bitmap.width % 8;
      for (int32_t r = 0; same && r < bitmap.height; ++r) {
        const uint8_t* want = bitmap.Row(r);
        const uint8_t* have = image->Row(bitmap.height - 1 - r);
        same = std::memcmp(want, have, static_cast<size_t>(whole)) == 0 &&
               (spare == 0 || ((want[whole] ^ have[whole]) & (0xFF00 >> spare)) == 0);
      }
      if (!same) ++wrong;
    }
  }
  EXPECT_EQ(read, strikes);
  EXPECT_EQ(pieces, strikes);
  EXPECT_EQ(wrong, 0);
}

// Fonts big in one honest way, each a row, made by the test data scripts with fontTools or
// packed field by field:
// - layouts (tests/opentype/data/make_big_layout_fonts.py): one GPOS kerning class of 20,000
//   ideographs against 30 classes of punctuation, the 11,172 Hangul syllables in 40 x 40
//   classes every pair kerned (both with a GSUB), and Noto Serif Tibetan with its glyph names
//   lengthened to 32 and to 63 characters (derived from the installed font);
// - the same two kernings as 'kern' class subtables, formats 2 and 3
//   (tests/opentype/data/make_aat_kern_fonts.py);
// - every code of Unicode mapped over 60,000 glyphs, 800 long naming records sharing a licence
//   text, and 65,535 glyphs with long names of their own
//   (tests/truetype/make_sfnt_table_seeds.py ordinary);
// - eight 1-bit strikes over 65,000 glyph indices: sparse, dense and of one image size, each as
//   EBLC/EBDT and as bloc/bdat (tests/truetype/sfnt_bitmap_fixtures.py big; SfntBitmapBigFonts
//   writes them and reads them back);
// - the 11,172 Hangul syllables composed of 310 subroutines of jamo, each of 40 + 20 curve
//   segments (tests/opentype/data/make_composed_hangul_cff.py);
// - TrueType variable fonts of 4, 5 and 6 axes, each with a master at the top of every axis,
//   20 named instances and class kerning (tests/opentype/data/make_many_axis_fonts.py);
// - one GPOS kerning class of 65,000 ideographs against 30 classes of punctuation
//   (make_big_layout_fonts.py ideographs): the class's coverage, definition and lists take half
//   the layout read's allowance.
// Each imports whole with 0 and keeps what it is big in. The import takes its images from
// 'EBDT' alone: a bdat font answers 0 when its strikes were read within their allowance. The
// design holds four axes: a font of more answers 3 and names 'gvar', whose tuples on the
// fifth axis and beyond are left out.
class OpenTypeImportBigFonts : public ::testing::Test {
protected:
  enum class BigIn { kLayout, kStrikes, kAppleStrikes, kCodes, kNameRecords, kGlyphNames, kOutlines, kAxes };
  struct Row {
    std::string name;
    fs::path font;
    BigIn what;
    int32_t answer = 0;
  };

  // The fonts made once for every row.
  static void SetUpTestSuite() {
    if (!lumitest::PythonHas({"fontTools"})) return;
    dir_ = new lumitest::TempDir;
    const fs::path source = lumitest::SourceDir();
    const std::string dir = dir_->path().string();
    made_ = RunScript(source / "tests/truetype/make_sfnt_table_seeds.py", {"ordinary", dir});
    std::string strikes;
    made_ = RunScript(source / "tests/truetype/sfnt_bitmap_fixtures.py", {"big", dir}, &strikes) && made_;
    // "file ppem depth glyphs" for each strike.
    strikes_ = new std::map<std::string, std::map<int32_t, int32_t>>;
    std::istringstream lines(strikes);
    std::string file;
    int32_t ppem, depth, glyphs;
    while (lines >> file >> ppem >> depth >> glyphs) (*strikes_)[file][ppem] = glyphs;
    if (fs::exists(kTibetan))
      for (const char* length : {"32", "63"})
        made_ = RunScript(source / "tests/opentype/data/make_big_layout_fonts.py",
                          {"stretch", kTibetan, dir + "/tibetan" + length + ".ttf", length}) && made_;
    made_ = RunScript(source / "tests/opentype/data/make_composed_hangul_cff.py", {"40", "20", dir + "/hangul.otf"}) &&
            made_;
    std::string axes;
    made_ = RunScript(source / "tests/opentype/data/make_many_axis_fonts.py", {"big", dir, "4", "5", "6"}, &axes) && made_;
    axisRows_ = new std::map<std::string, AxisRows>;
    for (std::vector<double>& row : lumitest::NumberRows(axes)) {
      AxisRows& rows = (*axisRows_)["axes" + std::to_string(static_cast<int32_t>(row[0])) + ".ttf"];
      const bool instance = row[1] < 0;
      row.erase(row.begin(), row.begin() + (instance ? 2 : 1));
      (instance ? rows.instances : rows.corners).push_back(std::move(row));
    }
    made_ = RunScript(source / "tests/opentype/data/make_big_layout_fonts.py",
                      {"ideographs", "65000", dir + "/cjk_class_of_65000_ideographs.ttf"}) && made_;
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete strikes_;
    delete axisRows_;
    dir_ = nullptr;
    strikes_ = nullptr;
    axisRows_ = nullptr;
  }
  void SetUp() override {
    LUMI_REQUIRE_PYTHON("fontTools");
    ASSERT_TRUE(made_) << "a font-making script failed";
  }

  static std::vector<Row> Rows() {
    const fs::path data = lumitest::SourceDir() / "tests/opentype/data", made = dir_->path();
    std::vector<Row> rows = {
        {"GPOS CJK class against punctuation", data / "big_layout_cjk_class_against_punctuation.ttf", BigIn::kLayout},
        {"GPOS Hangul in 40 x 40 classes", data / "big_layout_hangul_in_40_by_40_classes.ttf", BigIn::kLayout},
        {"'kern' CJK class against punctuation", data / "aat_kern_format2_cjk_class_against_punctuation.ttf", BigIn::kLayout},
        {"'kern' Hangul in 40 x 40 classes", data / "aat_kern_format3_hangul_in_40_by_40_classes.ttf", BigIn::kLayout},
        {"every code of Unicode", made / "full_unicode_map.ttf", BigIn::kCodes},
        {"800 long naming records", made / "many_long_names.ttf", BigIn::kNameRecords},
        {"65,535 long glyph names", made / "long_glyph_names.ttf", BigIn::kGlyphNames},
    };
    if (fs::exists(kTibetan))
      for (const char* length : {"32", "63"})
        rows.push_back({std::string("Tibetan, names of ") + length, made / ("tibetan" + std::string(length) + ".ttf"),
                        BigIn::kLayout});
    for (const auto& [file, strikes] : *strikes_)
      rows.push_back({file, made / file, file.find("_apple") != std::string::npos ? BigIn::kAppleStrikes : BigIn::kStrikes});
    rows.push_back({"Hangul composed of subroutines", made / "hangul.otf", BigIn::kOutlines});
    rows.push_back({"4 axes", made / "axes4.ttf", BigIn::kAxes});
    rows.push_back({"5 axes", made / "axes5.ttf", BigIn::kAxes, TTF_IMPORTER::kTableFailed});
    rows.push_back({"6 axes", made / "axes6.ttf", BigIn::kAxes, TTF_IMPORTER::kTableFailed});
    rows.push_back({"GPOS CJK class of 65,000 ideographs", made / "cjk_class_of_65000_ideographs.ttf", BigIn::kLayout});
    return rows;
  }

  // What fontTools gives for a variable font: its glyphs at four corners ("corner glyph
  // advance x y ..."), and the first four coordinates of each named instance.
  struct AxisRows {
    std::vector<std::vector<double>> corners, instances;
  };

  static constexpr const char* kTibetan = "/usr/share/fonts/truetype/noto/NotoSerifTibetan-Regular.ttf";
  static inline lumitest::TempDir* dir_ = nullptr;
  static inline bool made_ = false;
  static inline std::map<std::string, std::map<int32_t, int32_t>>* strikes_ = nullptr;
  static inline std::map<std::string, AxisRows>* axisRows_ = nullptr;
};

TEST_F(OpenTypeImportBigFonts, ImportWholeAndKeepWhatTheyAreBigIn) {
  ottest::ScopedNameTable names(false);
  const std::vector<Row> rows = Rows();
  EXPECT_EQ(strikes_->size(), 6u);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<uint8_t> bytes = lumitest::ReadFileBytes(row.font);
    Imported got;
    ImportBytes(got, bytes, kTTImportBitmaps);
    ASSERT_EQ(got.result, row.answer);
    const FONT& font = *got.font;
    switch (row.what) {
      case BigIn::kLayout:
        ExpectLayoutKept(row.font, got);
        break;
      case BigIn::kStrikes:
        ExpectStrikesKept(bytes, font, strikes_->at(row.name));
        break;
      case BigIn::kAppleStrikes:
        break;
      case BigIn::kCodes: {
        // Runs of 59,999 codes over glyphs 1 to 59,999: glyph 1 has code 0 and the first of
        // the next run.
        int64_t codes = 0;
        for (int32_t g = 0; g < font.GlyphCount(); ++g) codes += font.GetGlyph(g)->UnicodeCount();
        EXPECT_EQ(codes, 0x110000);
        EXPECT_EQ(font.GetGlyph(1)->GetUnicode(1), 59999);
        break;
      }
      case BigIn::kNameRecords: {
        // The English names go to the font information; every other language keeps its
        // records, the licence text whole.
        EXPECT_EQ(font.ttInfo.nameRecords.Count(), 800 - 2 * 19);
        int32_t licences = 0;
        for (int32_t i = 0; i < font.ttInfo.nameRecords.Count(); ++i)
          if (const NAMERECORD* r = font.ttInfo.nameRecords.Data()[i]; r->nameId == 13 && r->length == 4000) ++licences;
        EXPECT_EQ(licences, 40 - 2);
        break;
      }
      case BigIn::kGlyphNames: {
        // The standard names, then a name of 40 to 255 characters for each glyph from 258.
        ASSERT_EQ(font.GlyphCount(), 65535);
        std::set<std::string> unique;
        int32_t wrong = 0;
        for (int32_t g = 0; g < 65535; ++g) {
          const char* name = font.GetGlyph(g)->Name();
          const std::string n = name ? name : "";
          unique.insert(n);
          char stem[24];
          std::snprintf(stem, sizeof stem, "uni%04X_", static_cast<unsigned>(g));
          if (g >= 258 && (n.size() != static_cast<size_t>(40 + g % 216) || n.rfind(stem, 0) != 0)) ++wrong;
        }
        EXPECT_EQ(unique.size(), 65535u);
        EXPECT_EQ(wrong, 0);
        break;
      }
      case BigIn::kOutlines: {
        // Every glyph as fontTools draws it.
        const auto oracle = lumitest::RunPython(cfftest::kOracle, {row.font.string()});
        ASSERT_TRUE(oracle.has_value());
        std::istringstream lines(*oracle);
        int32_t g = 0, wrong = 0;
        for (std::string line; std::getline(lines, line); ++g)
          if (g >= font.GlyphCount() || cfftest::Describe(font, g) != cfftest::ParseOracleLine(line).description) ++wrong;
        EXPECT_EQ(g, 11173);
        EXPECT_EQ(font.GlyphCount(), 11173);
        EXPECT_EQ(wrong, 0);
        break;
      }
      case BigIn::kAxes: {
        // The design's four axes, their masters as fontTools places the font there, the
        // instances at their first four coordinates; the kerning.
        std::vector<std::pair<OT_TAG, int32_t>> failed;
        if (row.answer) failed.emplace_back(OT_TAG("gvar"), OtError::kAxisMismatch);
        EXPECT_EQ(got.failedTables, failed);
        ASSERT_EQ(font.GlyphCount(), 300);
        ASSERT_TRUE(font.design);
        ASSERT_EQ(font.design->AxisCount(), 4);
        EXPECT_STREQ(font.design->Axis(3)->name, "slnt");
        EXPECT_EQ(font.design->MasterCount(), 16);
        const AxisRows& oracle = axisRows_->at(row.font.filename().string());
        EXPECT_EQ(oracle.corners.size(), 4u * 300u);
        ExpectCorners(font, oracle.corners);
        std::vector<std::vector<double>> instances;
        for (int32_t i = 0; i < font.instances.Count(); ++i) {
          const MMINSTANCE& instance = font.instances.Data()[i];
          instances.emplace_back(instance.coordinates, instance.coordinates + 4);
        }
        EXPECT_EQ(instances.size(), 20u);
        EXPECT_EQ(instances, oracle.instances);
        ExpectLayoutKept(row.font, got);
        break;
      }
    }
  }
}

// A 'gvar' whose tuples have other axes than its own 'fvar' is refused, however many axes
// the design holds.
TEST_F(OpenTypeImportBigFonts, AGvarOfOtherAxesThanItsFvarIsRefused) {
  const struct {
    const char* font;
    uint8_t axes;
  } cases[] = {{"axes4.ttf", 3}, {"axes4.ttf", 5}, {"axes5.ttf", 4}, {"axes5.ttf", 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.font << " with a 'gvar' of " << int{c.axes} << " axes");
    std::vector<uint8_t> bytes = lumitest::ReadFileBytes(dir_->path() / c.font);
    bytes[TableOffset(bytes, "gvar") + 5] = c.axes;
    Imported got;
    ImportBytes(got, bytes);
    EXPECT_EQ(got.result, -1);
  }
}

// An AAT font: the 'morx' ligatures reach the feature infos, the format-2 'kern' classes
// their key glyphs and kerning-class flags.
TEST(OpenTypeImport, AatFontLigaturesAndClassKerning) {
  ottest::ScopedNameTable names(false);
  Imported got;
  ImportBytes(got, Fixture("aat.ttf"));
  ASSERT_EQ(got.result, 0);
  const FONT& font = *got.font;
  ASSERT_EQ(got.glyphCount, 11);

  const int32_t liga = got.layout.FindFeatureInfo("liga");
  ASSERT_GE(liga, 0);
  ASSERT_NE(got.layout.FeatureInfoAt(liga)->Name(), nullptr);
  const std::string text = got.layout.FeatureInfoAt(liga)->Name();
  EXPECT_NE(text.find("sub f i by fi;"), std::string::npos) << text;
  EXPECT_NE(text.find("sub f l by fl;"), std::string::npos) << text;
  EXPECT_GE(got.layout.FindFeatureInfo("kern"), 0);
  // Converted AAT tables leave no layout behind.
  EXPECT_EQ(got.layout.lookups.Count(), 0);

  // Class pairs are stored once, between the key glyphs (the first of each class).
  constexpr int32_t kNone = kNoKerning;
  const struct {
    const char* left;
    const char* right;
    int32_t value;
  } pairs[] = {{"A", "V", -80}, {"A", "o", -40}, {"o", "V", -30},
               {"T", "V", kNone}, {"A", "W", kNone}, {"o", "W", kNone}, {"V", "A", kNone}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(testing::Message() << p.left << " " << p.right);
    const GLYPH* left = font.GetGlyph(GlyphId(font, p.left));
    ASSERT_NE(left, nullptr);
    const int32_t at = left->FindKerning(GlyphId(font, p.right));
    EXPECT_EQ(at < 0 ? kNone : left->GetKerningValue(at, 0, nullptr), p.value);
  }

  // The classes reach the font as class texts flagged as kerning sides.
  std::vector<CLASSKERNING> properties;
  font.GetClassProperties(properties);
  std::set<std::string> left, right;
  for (size_t c = 0; c < properties.size() && c < static_cast<size_t>(font.classes.Count()); ++c) {
    const std::string classText = font.classes.Data()[c];
    if (properties[c].flagA) left.insert(classText.substr(classText.find(':') + 1));
    if (properties[c].flagB) right.insert(classText.substr(classText.find(':') + 1));
  }
  EXPECT_EQ(left, (std::set<std::string>{" A' T"})) << font.classes.Count();
  EXPECT_EQ(right, (std::set<std::string>{" V' W"}));
}

// A CFF font's vertical metrics: origin and advance from the top of each outline, the last
// long advance height reused by the glyphs after it.
TEST(OpenTypeImport, CffVerticalMetrics) {
  const std::vector<uint8_t> good = Fixture("cff_vertical.otf");
  {
    Imported got;
    ImportBytes(got, good);
    ASSERT_EQ(got.result, 0);
    ASSERT_EQ(got.font->GlyphCount(), 6);
    // glyph, origin (top + side bearing - advance height), advance (top + side bearing)
    const int32_t rows[][3] = {{0, -200, 800}, {1, -170, 730}, {2, -330, 770}, {4, -370, 730}, {5, -320, 780}};
    for (const auto& r : rows) {
      SCOPED_TRACE(testing::Message() << "glyph " << r[0]);
      const GLYPH* g = got.font->GetGlyph(r[0]);
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(g->vertical[0], r[1]);
      EXPECT_EQ(g->metrics[0].y, r[2]);
    }
    // Without an outline nothing is stored.
    EXPECT_EQ(got.font->GetGlyph(3)->vertical[0], 0);
    EXPECT_EQ(got.font->GetGlyph(3)->metrics[0].y, 0);
  }
  // A 'vhea' too short for its metric count ends the import with -1.
  std::vector<uint8_t> shortHeader = good;
  const size_t count = size_t{good[4]} << 8 | good[5];
  for (size_t i = 0; i < count; ++i)
    if (std::memcmp(good.data() + 12 + 16 * i, "vhea", 4) == 0) shortHeader[12 + 16 * i + 15] = 20;
  Imported got;
  ImportBytes(got, shortHeader);
  EXPECT_EQ(got.result, -1);
}

// Every feature info of an import in one feature file, the font's classes as its class
// definitions.
std::string FeatureInfoFile(const FONT& font, const OT_DATA& layout) {
  std::ostringstream text;
  font.WriteClassFeatures(text);
  for (int32_t i = 0; i < layout.featureInfos.Count(); ++i)
    if (const char* block = layout.FeatureInfoAt(i)->Name()) text << block << "\n";
  return text.str();
}

class InstalledFont : public testing::TestWithParam<const char*> {};

TEST_P(InstalledFont, ImportMatchesFontTools) {
  LUMI_REQUIRE_PYTHON("fontTools");
  ottest::ScopedNameTable names(false);
  const char* path = GetParam();
  if (!fs::exists(path)) GTEST_SKIP() << "font not installed: " << path;
  {
    Imported got;
    ImportBytes(got, lumitest::ReadFileBytes(path));
    ASSERT_EQ(got.result, 0);
    lumitest::TempDir dir;
    const std::string featureFile = (dir / "features.fea").string(), glyphNames = (dir / "glyphs").string();
    std::ofstream(featureFile, std::ios::binary) << FeatureInfoFile(*got.font, got.layout);
    {
      std::ofstream names(glyphNames);
      for (int32_t i = 0; i < got.font->GlyphCount(); ++i) names << got.font->GetGlyph(i)->Name() << "\n";
    }
    const std::map<std::string, Expected> oracle = Oracle(path, featureFile, glyphNames);
    const auto found = oracle.find(path);
    ASSERT_NE(found, oracle.end());
    const Expected& e = found->second;
    EXPECT_EQ(got.glyphCount, e.glyphs);
    FONT& font = *got.font;
    ASSERT_EQ(font.GlyphCount(), e.glyphs);

    int32_t classMismatches = 0, attachMismatches = 0, caretMismatches = 0;
    for (int32_t i = 0; i < font.GlyphCount(); ++i) {
      const GLYPH* g = font.GetGlyph(i);
      const NAMEDPOINTSET* set = g ? g->namedPoints.get() : nullptr;
      const auto c = e.classes.find(i);
      if ((set ? set->kind : 0) != (c == e.classes.end() ? 0 : c->second)) ++classMismatches;
      std::vector<int32_t> points;
      for (int32_t k = 0; set && k < set->Count(); ++k)
        if (set->Point(k)->pointName[0] == 'x') points.push_back(std::atoi(set->Point(k)->pointName + 1));
      const auto a = e.attach.find(i);
      if (points != (a == e.attach.end() ? std::vector<int32_t>{} : a->second)) ++attachMismatches;
      const auto k = e.carets.find(i);
      const std::vector<int32_t> want = k == e.carets.end() ? std::vector<int32_t>{} : k->second;
      const int32_t caretCount = set ? set->positions.Count() : 0;
      if (caretCount * 2 != static_cast<int32_t>(want.size())) {
        ++caretMismatches;
        continue;
      }
      for (int32_t j = 0; j < caretCount; ++j) {
        const INDEXLIST& caret = set->positions.Data()[j];
        const int32_t format = want[2 * j], value = want[2 * j + 1];
        if (format == 2 ? caret.key != value : caret.count != value) ++caretMismatches;
      }
    }
    EXPECT_EQ(classMismatches, 0);
    EXPECT_EQ(attachMismatches, 0);
    EXPECT_EQ(caretMismatches, 0);

    // Class texts sorted in byte order and linked to their glyphs.
    for (int32_t c = 1; c < font.classes.Count(); ++c)
      EXPECT_LE(std::strcmp(font.classes.Data()[c - 1], font.classes.Data()[c]), 0);
    // One info per feature tag that has lookups, and the generated aalt text.
    std::set<std::string> infos;
    for (int32_t i = 0; i < got.layout.featureInfos.Count(); ++i)
    {
      std::string tag = OT_TAG::ToString(got.layout.FeatureInfoAt(i)->tag);
      std::replace(tag.begin(), tag.end(), ' ', '_');
      infos.insert(tag);
    }
    std::set<std::string> want = e.features;
    if (!want.empty()) want.insert("aalt");
    EXPECT_EQ(infos, want);
    // feaLib builds them: every feature it made has an info (a tag's spaces are lost in the
    // text: " RQD" comes back as "RQD ").
    std::set<std::string> bareInfos;
    for (int32_t i = 0; i < got.layout.featureInfos.Count(); ++i) {
      std::string tag = OT_TAG::ToString(got.layout.FeatureInfoAt(i)->tag);
      tag.erase(std::remove(tag.begin(), tag.end(), ' '), tag.end());
      bareInfos.insert(tag);
    }
    std::istringstream built(e.compiled);
    std::string word;
    built >> word;
    ASSERT_EQ(word, "compiled") << e.compiled;
    while (built >> word) EXPECT_EQ(bareInfos.count(word), 1u) << word;
    if (const int32_t aalt = got.layout.FindFeatureInfo("aalt"); aalt >= 0 && got.layout.FeatureInfoAt(aalt)->Name()) {
      EXPECT_NE(std::strstr(got.layout.FeatureInfoAt(aalt)->Name(), "feature aalt"), nullptr);
    }
    // Classes the kern feature uses as sides come back flagged.
    std::vector<CLASSKERNING> properties;
    font.GetClassProperties(properties);
    const bool flagged = std::any_of(properties.begin(), properties.end(),
                                     [](const CLASSKERNING& p) { return p.flagA || p.flagB; });
    EXPECT_EQ(flagged, e.classKern);
    EXPECT_EQ(got.layout.classes.Count(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(OpenTypeImport, InstalledFont, testing::ValuesIn(kFonts),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = fs::path(info.param).stem().string();
                           name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }), name.end());
                           return name;
                         });

}  // namespace
