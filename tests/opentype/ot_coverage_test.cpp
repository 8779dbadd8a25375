// Coverages and class definitions: both binary formats (checked against fontTools' compiler),
// text, comparison and joining forms.
#include "ot_test_support.h"
#include "opentype/ot_coverage.h"
#include "platform/test/support/test_support.h"

#include <map>
#include <sstream>

using namespace ottest;

namespace {

// Reads the ids straight from the stored array, in list order and with duplicates kept, so the
// tests below also check the order in which glyphs were read.
std::vector<int32_t> Ids(const OT_COVERAGE& c) {
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < c.Count(); ++i) ids.push_back(c.glyphs.Data()[i].glyphIndex);
  return ids;
}

// Parallel to Ids for a complete read; after a read that failed midway it can be shorter, as the
// "values past the end" row below shows.
std::vector<int32_t> Classes(const OT_CLASSDEFINITION& c) {
  return std::vector<int32_t>(c.classes.Data(), c.classes.Data() + c.classes.Count());
}

// A code of 0 means nothing was thrown. Format 2 ranges are start, end and starting index: 5 to 7
// followed by 3 to 3 gives 5, 6, 7, 3, so ids stay in range order and are not sorted. A range
// whose end lies below its start adds nothing, and reading goes on with the next one.
TEST(OtCoverage, ReadTabled) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> ids;
    int32_t code;
  } cases[] = {
      {"format 1", Words({1, 3, 9, 4, 9}), {9, 4, 9}, 0},
      {"format 2 in range order", Words({2, 2, 5, 7, 0, 3, 3, 3}), {5, 6, 7, 3}, 0},
      {"end below start", Words({2, 2, 7, 5, 0, 1, 1, 0}), {1}, 0},
      {"format 3", Words({3, 0}), {}, -101},
      {"glyph array past the end", Words({1, 3, 9, 4}), {9, 4}, -100},
      {"ranges past the end", Words({2, 1, 5}), {}, -100},
      // More glyphs than a font can have: refused rather than read for minutes.
      {"ranges over the whole id space", [] {
         // Three ranges of 65536 glyphs each ask for 196608 glyphs from only 22 bytes, so the size
         // of the table alone does not bound the work.
         std::vector<uint8_t> b = Words({2, 3});
         for (int i = 0; i < 3; ++i) {
           auto r = Words({0, 0xFFFF, 0});
           b.insert(b.end(), r.begin(), r.end());
         }
         return b;
       }(), {}, -101},
  };
  for (const auto& c : cases) {
    OT_BUFFER b;
    b.Init(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    OT_COVERAGE coverage;
    EXPECT_EQ(ThrownCode([&] { coverage.Read(b, 0, nullptr); }), c.code) << c.what;
    // After -100 the glyphs read before the data ran out must still be there: three announced, two
    // present, so 9 and 4 remain. After -101 the content of the list is left open.
    if (c.code != -101) {
      EXPECT_EQ(Ids(coverage), c.ids) << c.what;
    }
  }
}

TEST(OtClassDefinition, ReadTabled) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> ids, classes;
    // count is the number of distinct class values, with class 0 included when it occurs, and max
    // is the largest value. Values 1, 1, 3 give count 2 and max 3.
    int32_t count, max, code;
  } cases[] = {
      {"format 1", Words({1, 10, 2, 0, 2}), {10, 11}, {0, 2}, 2, 2, 0},
      {"format 2", Words({2, 2, 4, 5, 1, 2, 2, 3}), {4, 5, 2}, {1, 1, 3}, 2, 3, 0},
      {"format 2, end below start", Words({2, 1, 5, 4, 1}), {}, {}, 0, 0, 0},
      {"format 4", Words({4}), {}, {}, 0, 0, -101},
      {"values past the end", Words({1, 10, 2, 0}), {10, 11}, {0}, 1, 0, -100},
  };
  for (const auto& c : cases) {
    OT_BUFFER b;
    b.Init(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    OT_CLASSDEFINITION def;
    EXPECT_EQ(ThrownCode([&] { def.Read(b, 0, nullptr); }), c.code) << c.what;
    // Compared after failures too. With two glyphs announced from id 10 but a single value
    // present, both ids 10 and 11 are listed while only one class is.
    EXPECT_EQ(Ids(def), c.ids) << c.what;
    EXPECT_EQ(Classes(def), c.classes) << c.what;
    EXPECT_EQ(def.CountClasses(), c.count) << c.what;
    EXPECT_EQ(def.MaxClass(), c.max) << c.what;
  }
  const auto bytes = Words({2, 2, 4, 5, 1, 2, 2, 3});
  OT_BUFFER b;
  b.Init(bytes.data(), static_cast<int32_t>(bytes.size()));
  OT_CLASSDEFINITION def;
  def.Read(b, 0, nullptr);
  OT_COVERAGE ones;
  // Glyph 2 has class 3 and is left out; the 2 returned matches the two glyphs collected.
  EXPECT_EQ(def.CollectClass(ones, 1), 2);
  EXPECT_EQ(Ids(ones), (std::vector<int32_t>{4, 5}));
}

TEST(OtCoverage, TextGrowthAndComparison) {
  ScopedNameTable table;
  OT_COVERAGE abc("a, b\tc");
  ASSERT_EQ(abc.Count(), 3);
  EXPECT_STREQ(abc.NameAt(2), "c");
  EXPECT_GE(abc.GlyphAt(0).nameIndex, 0);
  // A nameIndex of -1 does not mean the glyph has no name, since NameAt(2) has just returned "c".
  // The glyph id is -1 because a list made from text has no font to look ids up in.
  EXPECT_EQ(abc.GlyphAt(2).nameIndex, -1);
  EXPECT_EQ(abc.GlyphAt(2).glyphIndex, -1);

  OT_COVERAGE copy = abc;
  EXPECT_TRUE(copy.Equals(abc));
  EXPECT_TRUE(OT_COVERAGE().Equals(OT_COVERAGE()));
  EXPECT_FALSE(OT_COVERAGE("a b").Equals(abc));
  OT_COVERAGE run("x a b c");
  // The arguments are the start in the run and the number of glyphs to compare. From 1 the run
  // reads a b c and matches; from 2 it reads b c, which differs from a b at once.
  EXPECT_TRUE(abc.MatchesAt(run, 1, 3));
  EXPECT_FALSE(abc.MatchesAt(run, 2, 2));
  EXPECT_FALSE(abc.MatchesAt(run, 2, 3));  // the run ends early
  EXPECT_EQ(run.Find(abc.GlyphAt(1)), 2);

  // Asking for a name past the end grows the list, here from 3 glyphs to 6, so this has to follow
  // the comparisons above. A negative index yields an empty glyph and leaves the count alone.
  EXPECT_STREQ(abc.NameAt(5), "");
  EXPECT_EQ(abc.Count(), 6);
  EXPECT_EQ(abc.GlyphAt(-1).glyphIndex, -1);
  EXPECT_EQ(abc.Count(), 6);
}

// The masks expected are 1 for the first glyph of a word, 2 for the last, 4 for one in between and
// 8 for one standing alone. The second argument of FormMask, 99 here, is the glyph id that
// separates words; the separator itself gets 0, as does an index outside the list.
TEST(OtCoverage, FormMaskTabled) {
  auto run = [](std::vector<std::pair<int32_t, int16_t>> glyphs) {
    OT_COVERAGE c;
    for (auto [id, cls] : glyphs) {
      OT_GLYPH g = OT_GLYPH::Cleared();
      g.glyphIndex = id;
      g.glyphClass = cls;
      c.Append(g);
    }
    return c;
  };
  const OT_COVERAGE alefMarkBeh = run({{1, 0}, {2, 3}, {3, 0}});
  const OT_COVERAGE twoWords = run({{1, 0}, {2, 1}, {99, 0}, {3, 0}, {4, 0}});
  const OT_COVERAGE single = run({{1, 0}});
  struct Case {
    const OT_COVERAGE* c;
    int32_t i, mask;
  } cases[] = {
      {&alefMarkBeh, 0, 1}, {&alefMarkBeh, 1, 4}, {&alefMarkBeh, 2, 2}, {&alefMarkBeh, 3, 0},
      {&twoWords, 1, 2},    {&twoWords, 2, 0},    {&twoWords, 3, 1},    {&twoWords, 4, 2},
      {&single, 0, 8},      {&single, -1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.c->FormMask(c.i, 99), c.mask) << c.i;
  // The neighbour is the separator, so glyph 5 counts as alone although the list goes on.
  EXPECT_EQ(run({{5, 0}, {99, 0}, {6, 0}}).FormMask(0, 99), 8);
}

// fontTools compiles random glyph lists into both formats; we read them back.
TEST(OtCoverage, FontToolsCompiledTablesReadBack) {
  LUMI_REQUIRE_PYTHON("fontTools");
  // Odd cases hold a long run of consecutive ids, which favours ranges, and even cases hold
  // scattered ids, so that the compiler picks each format at times. Classes start at 1, which
  // leaves 0 to mean an unlisted glyph.
  const char* script = R"(
import random, sys
from fontTools.ttLib.tables import otTables
from fontTools.ttLib.tables.otBase import OTTableWriter
from fontTools.ttLib import TTFont
font = TTFont()
names = ['g%d' % i for i in range(600)]
font.setGlyphOrder(names)
rng = random.Random(int(sys.argv[1]))
for case in range(40):
    n = rng.randint(1, 200)
    if case % 2:
        start = rng.randint(0, 300)
        ids = sorted(set(range(start, start + n)) | set(rng.sample(range(600), n // 4)))
    else:
        ids = sorted(rng.sample(range(600), n))
    cov = otTables.Coverage(); cov.glyphs = [names[i] for i in ids]
    w = OTTableWriter(); cov.compile(w, font); cbytes = w.getAllData()
    classes = {names[i]: rng.randint(1, 9) for i in ids}
    cd = otTables.ClassDef(); cd.classDefs = classes
    w = OTTableWriter(); cd.compile(w, font); dbytes = w.getAllData()
    print('C', cbytes.hex(), ' '.join(map(str, ids)))
    print('D', dbytes.hex(), ' '.join('%d:%d' % (i, classes[names[i]]) for i in ids))
)";
  // The argument seeds the generator, so each run tests the same lists.
  const auto out = lumitest::RunPython(script, {"7"});
  ASSERT_TRUE(out.has_value()) << "fontTools could not compile the tables";
  std::istringstream lines(*out);
  std::string line;
  // Indexed by table (0 coverage, 1 class definition) and then by format number.
  int32_t formats[2][3] = {};
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string kind, hex;
    fields >> kind >> hex;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    OT_BUFFER b;
    b.Init(bytes.data(), static_cast<int32_t>(bytes.size()));
    // The format is a big-endian 16-bit number, so its low byte is the second one.
    const int format = bytes.size() >= 2 ? bytes[1] : 0;
    if (kind == "C") {
      std::vector<int32_t> ids;
      for (int32_t id; fields >> id;) ids.push_back(id);
      OT_COVERAGE c;
      c.Read(b, 0, nullptr);
      EXPECT_EQ(Ids(c), ids) << line;
      ++formats[0][format];
    } else {
      // Format 1 lists every glyph of its span (class 0 for the gaps), format 2 only those
      // its ranges name.
      std::map<int32_t, int32_t> listed;
      for (std::string pair; fields >> pair;)
        listed[std::stoi(pair.substr(0, pair.find(':')))] = std::stoi(pair.substr(pair.find(':') + 1));
      std::vector<int32_t> ids, classes;
      // With 5:2 and 7:4 listed, format 1 is expected to give ids 5, 6, 7 with classes 2, 0, 4,
      // and format 2 only 5 and 7. The script puts at least one glyph in each case, so the map has
      // a first and a last entry.
      for (int32_t id = listed.begin()->first; id <= listed.rbegin()->first; ++id) {
        if (format == 2 && !listed.count(id)) continue;
        ids.push_back(id);
        classes.push_back(listed.count(id) ? listed[id] : 0);
      }
      OT_CLASSDEFINITION d;
      d.Read(b, 0, nullptr);
      EXPECT_EQ(Ids(d), ids) << line;
      EXPECT_EQ(Classes(d), classes) << line;
      ++formats[1][format];
    }
  }
  // Both formats of both tables were met.
  for (auto& f : formats) {
    // Without these checks the test could pass with one of the readers never run.
    EXPECT_GT(f[1], 0);
    EXPECT_GT(f[2], 0);
  }
}

}  // namespace
