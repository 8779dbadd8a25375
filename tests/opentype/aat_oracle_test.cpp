// The 'kern' tables of installed fonts answer every pair as fontTools reads it, summed over
// the subtables; a compiled noncontextual lookup and a built 'mort' table are what fontTools
// compiles and reads back.
#include "ot_test_support.h"
#include "platform/test/support/test_support.h"

#include "opentype/aat_kern.h"
#include "opentype/aat_morph.h"
#include "opentype/ot_data.h"
#include "opentype/ot_substitutions.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kKernPairs = R"PY(
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
with open(sys.argv[2], 'wb') as f:
    f.write(font.getTableData('kern'))
total = {}
count = 0
for st in font['kern'].kernTables:
    if getattr(st, 'format', None) != 0 or not (st.coverage & 1):
        continue
    for (l, r), v in st.kernTable.items():
        key = (font.getGlyphID(l), font.getGlyphID(r))
        total[key] = total.get(key, 0) + v
        count += 1
print(count)
for (l, r), v in sorted(total.items()):
    print(l, r, v)
)PY";

TEST(AatKernOracle, InstalledFontsAnswerEveryPair) {
  LUMI_REQUIRE_PYTHON("fontTools");
  const std::vector<std::string> fonts = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                          "/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf",
                                          "/usr/share/fonts/opentype/freefont/FreeSerif.otf"};
  for (const std::string& path : fonts) {
    SCOPED_TRACE(path);
    if (!fs::exists(path)) GTEST_SKIP() << "font not installed: " << path;
    lumitest::TempDir dir;
    const auto out = lumitest::RunPython(kKernPairs, {path, (dir / "kern").string()});
    ASSERT_TRUE(out.has_value());
    const auto rows = lumitest::NumberRows(*out);
    ASSERT_GT(rows.size(), 100u);
    std::vector<uint8_t> table = lumitest::ReadFileBytes(dir / "kern");
    AATKerningReader reader;
    reader.buffer.Init(table.data(), static_cast<int32_t>(table.size()));
    OT_DATA data;
    int32_t converted;
    ASSERT_EQ(ottest::ThrownCode([&] { reader.ConvertKern(nullptr, &data, 0, &converted); }), 0);
    size_t kept = 0;
    for (int32_t i = 0; i < reader.TableCount(); ++i)
      if (auto* f0 = dynamic_cast<const CAATKerningTableFmt0*>(reader.TableAt(i))) kept += f0->pairs.size();
    EXPECT_EQ(kept, static_cast<size_t>(rows[0][0]));
    int32_t wrong = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
      const auto l = static_cast<int32_t>(rows[i][0]), r = static_cast<int32_t>(rows[i][1]);
      if (reader.GetKerning(l, r, 0) != static_cast<int32_t>(rows[i][2]) && ++wrong < 5)
        ADD_FAILURE() << l << " " << r << ": " << reader.GetKerning(l, r, 0) << " against " << rows[i][2];
    }
    EXPECT_EQ(wrong, 0);
  }
}

const char* const kLookup = R"PY(
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import otTables, otConverters
from fontTools.ttLib.tables.otBase import OTTableWriter
font = TTFont()
font.setGlyphOrder(['g%d' % i for i in range(4000)])
conv = otConverters.AATLookup('Lookup', None, None, otConverters.GlyphID)
w = OTTableWriter()
conv.write(w, font, {}, {'g900': 'g7', 'g6': 'g7', 'g3000': 'g2'})
print(w.getAllData().hex())
)PY";

const char* const kMort = R"PY(
import sys
from fontTools.ttLib import TTFont, newTable
font = TTFont()
font.setGlyphOrder(['g%d' % i for i in range(12)])
t = newTable('mort')
t.decompile(open(sys.argv[1], 'rb').read(), font)
sub = t.table.MorphChain[0].MorphSubtable[0]
print(sub.CoverageFlags if hasattr(sub, 'CoverageFlags') else '', sub.MorphType)
for k, v in sorted(sub.SubStruct.Substitution.items(), key=lambda kv: font.getGlyphID(kv[0])):
    print(k, v)
)PY";

TEST(AatMorphOracle, CompiledLookupAndBuiltMortTable) {
  LUMI_REQUIRE_PYTHON("fontTools");
  CMORX_CHAIN_SUBTABLE subtable(nullptr);
  subtable.SetCoverage(4);
  subtable.AddPair(900, 7);
  subtable.AddPair(6, 7);
  subtable.AddPair(3000, 2);
  std::ostringstream hex;
  for (uint8_t b : subtable.CompileLookup()) hex << "0123456789abcdef"[b >> 4] << "0123456789abcdef"[b & 15];
  const auto compiled = lumitest::RunPython(kLookup);
  ASSERT_TRUE(compiled.has_value());
  EXPECT_EQ(hex.str() + "\n", *compiled);
  EXPECT_EQ(hex.str().size(), 56u);

  auto font = ottest::NumberedGlyphs(12);
  OT_DATA data;
  auto* single = new OT_LSS_SINGLE();
  for (auto [from, to] : std::vector<std::pair<int32_t, int32_t>>{{9, 10}, {3, 4}}) {
    OT_GLYPH a, b;
    a.FromFont(font.get(), from);
    b.FromFont(font.get(), to);
    single->coverage.Append(a);
    single->substitutes.Append(b);
  }
  auto* lookup = new OT_LOOKUP();
  lookup->lookupType = 1;
  lookup->AddSubtable(single);
  const int32_t index = data.AddLookup(lookup);
  auto* feature = new OT_FEATURE(OT_TAG("MORT"));
  feature->lookups.Append(&index, 1);
  data.AddFeature(feature);
  int32_t size = 0;
  uint8_t* table = data.BuildMortTable(&size);
  ASSERT_EQ(size, 88);
  lumitest::TempDir dir;
  lumitest::WriteFileBytes(dir / "mort", std::vector<uint8_t>(table, table + size));
  std::free(table);
  const auto read = lumitest::RunPython(kMort, {(dir / "mort").string()});
  ASSERT_TRUE(read.has_value());
  EXPECT_NE(read->find("g3 g4\ng9 g10\n"), std::string::npos) << *read;
}

}  // namespace
