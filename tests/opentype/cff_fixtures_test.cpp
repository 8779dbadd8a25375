// Fonts made by fontTools read as fontTools reads them: charsets of each format and the
// predefined ones, custom encodings, accents, every flex operator, subroutine counts on each
// side of the bias steps, subroutines nested ten deep (eleven refused), CID-keyed fonts and a
// font composed of subroutines.
#include "cff_oracle.h"
#include "foundation/ttf_file.h"
#include "opentype/cff_reader.h"
#include "outlinefont/tables/encoding.h"
#include "platform/test/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace cfftest;

namespace {

// Python script that writes into the folder given as its first argument every fixture the tests
// below open by name, the Hangul fonts excepted, so a file renamed here must be renamed in its
// test too. A glyph absent from `programs` gets a default charstring whose rmoveto has three
// operands: the extra leading 300 is a width, added to nominalWidthX for 400 + 300 = 700. A
// program without that extra operand takes defaultWidthX, 500.
const char* const kMaker = R"(
import sys, io
from fontTools.fontBuilder import FontBuilder
from fontTools.misc.psCharStrings import T2CharString
from fontTools.cffLib import SubrsIndex, cffStandardStrings, cffIExpertStrings, cffExpertSubsetStrings
from fontTools.encodings.StandardEncoding import StandardEncoding

def make(path, names, programs, subrs=None, encoding=None):
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({})
    cs = {n: T2CharString(program=programs.get(n, [300, 0, 0, 'rmoveto', 10, 10, 'rlineto', 'endchar'])) for n in names}
    fb.setupCFF('Fixture', {'FullName': 'Fixture'}, cs, {'defaultWidthX': 500, 'nominalWidthX': 400})
    top = fb.font['CFF '].cff.topDictIndex[0]
    if subrs is not None:
        index = SubrsIndex()
        for p in subrs:
            index.append(T2CharString(program=p, private=top.Private, globalSubrs=fb.font['CFF '].cff.GlobalSubrs))
        top.Private.Subrs = index
    if encoding is not None:
        top.Encoding = encoding
    fb.setupHorizontalMetrics({n: (500, 0) for n in names})
    fb.setupHorizontalHeader()
    fb.setupNameTable({'familyName': 'Fixture', 'styleName': 'Regular'})
    fb.setupOS2()
    fb.setupPost()
    fb.save(path)

out = sys.argv[1]
std = cffStandardStrings
# Charset formats: scattered names (0), a short run (1), a run of more than 256 (2), and the
# three predefined charsets.
make(out + '/charset0.otf', ['.notdef', 'Z', 'A', 'q', 'dollar'], {})
make(out + '/charset1.otf', ['.notdef'] + std[1:60] + ['Semibold'], {})
make(out + '/charset2.otf', ['.notdef'] + std[1:300], {})
make(out + '/isoadobe.otf', std[:100], {})
make(out + '/expert.otf', list(cffIExpertStrings[:120]), {})
make(out + '/expertsubset.otf', list(cffExpertSubsetStrings), {})
# Custom encodings: a few codes (format 0) and runs (format 1).
enc0 = ['.notdef'] * 256
for code, name in ((65, 'B'), (66, 'A'), (200, 'C')):
    enc0[code] = name
make(out + '/encoding0.otf', ['.notdef', 'A', 'B', 'C'], {}, encoding=enc0)
enc1 = ['.notdef'] * 256
names1 = ['.notdef'] + std[34:60]
for i, name in enumerate(names1[1:]):
    enc1[97 + i] = name
make(out + '/encoding1.otf', names1, {}, encoding=enc1)
# Accents, flex and the curve forms, with hint masks.
programs = {
    'A': [600, 0, 50, 600, 50, 'hstemhm', 100, 40, 'hintmask', bytes([0xC0]), 100, 0, 'rmoveto', 400, 0, 0, 600,
          -400, 0, 'rlineto', 'hintmask', bytes([0xA0]), 10, 20, 30, 40, 50, 60, 'rrcurveto', 'endchar'],
    'acute': [0, 500, 'rmoveto', 50, 100, 'rlineto', 30, 'hlineto', 'endchar'],
    'Aacute': [0, 120, 65, 194, 'endchar'],
    'B': [0, 0, 'rmoveto', 10, 20, 30, 40, 50, 60, 70, 'hflex', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 50, 'flex',
          10, 1, 10, 1, 10, 10, 10, -2, 10, 'hflex1', 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 7, 'flex1',
          1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 7, 'flex1', 'endchar'],
    'C': [0, 0, 'rmoveto', 9, 1, 2, 3, 4, 'vvcurveto', 1, 2, 3, 4, 5, 6, 7, 8, 'hhcurveto', 1, 2, 3, 4, 5, 'hvcurveto',
          1, 2, 3, 4, 5, 6, 7, 8, 9, 'vhcurveto', 1, 1, 1, 1, 1, 1, 5, 5, 'rcurveline', 5, 5, 1, 1, 1, 1, 1, 1, 'rlinecurve',
          7, 'vlineto', 7, 8, 'hlineto', 'endchar'],
}
make(out + '/shapes.otf', ['.notdef', 'A', 'acute', 'Aacute', 'B', 'C'], programs)
# Subroutine counts around the bias steps; glyph A calls the first subroutine, B the last.
for count, bias in ((1239, 107), (1240, 1131), (33900, 32768)):
    subrs = [[5, 5, 'rlineto', 'return']] * count
    subrs = [[0, 0, 'rmoveto', 10, 10, 'rlineto', 'return']] + subrs[1:-1] + [[20, 0, 'rlineto', 'return']]
    make(out + '/subrs%d.otf' % count, ['.notdef', 'A', 'B'],
         {'A': [-bias, 'callsubr', 'endchar'], 'B': [0, 0, 'rmoveto', count - 1 - bias, 'callsubr', 'endchar']}, subrs)
# Ten nested calls: subroutine k calls k + 1, the tenth draws; with eleven the last is refused.
for depth in (10, 11):
    subrs = [[k + 1 - 107, 'callsubr', 'return'] for k in range(depth - 1)] + [[0, 0, 'rmoveto', 10, 10, 'rlineto', 'return']]
    make(out + '/nested%d.otf' % depth, ['.notdef', 'A'], {'A': [-107, 'callsubr', 'endchar']}, subrs)
# CID-keyed: two Font DICTs with their own widths and blues, FDSelect of formats 0 and 3.
from fontTools.cffLib import FDArrayIndex, FontDict, FDSelect, PrivateDict
def make_cid(path, fmt):
    names = ['.notdef'] + ['cid%05d' % (i * 3 + 1) for i in range(12)]
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({})
    progs = {n: [5 * i, 0, 'rmoveto', 10, 10, 'rlineto', 'endchar'] for i, n in enumerate(names)}
    progs['.notdef'] = ['endchar']
    cs = {n: T2CharString(program=p) for n, p in progs.items()}
    fb.setupCFF('CIDFixture', {'FullName': 'CID'}, cs, {})
    cff = fb.font['CFF '].cff
    top = cff.topDictIndex[0]
    top.ROS = ('Adobe', 'Identity', 0)
    top.CIDCount = 40
    fda = FDArrayIndex()
    for dw, nw in ((300, 200), (700, 600)):
        fd = FontDict()
        fd.Private = PrivateDict()
        fd.Private.defaultWidthX = dw
        fd.Private.nominalWidthX = nw
        fd.Private.BlueValues = [-10, 0] if dw == 300 else [500, 510]
        fda.append(fd)
    top.FDArray = fda
    sel = FDSelect()
    sel.format = fmt
    sel.gidArray = [0 if g < 7 else 1 for g in range(len(names))]
    top.FDSelect = sel
    for g, n in enumerate(names):
        top.CharStrings[n].private = fda[sel.gidArray[g]].Private
    top.rawDict.pop('Private', None)
    if hasattr(top, 'Private'): del top.Private
    fb.setupHorizontalMetrics({n: (500, 0) for n in names})
    fb.setupHorizontalHeader()
    fb.setupNameTable({'familyName': 'CID', 'styleName': 'Regular'})
    fb.setupOS2()
    fb.setupPost()
    fb.save(path)
make_cid(out + '/cid_fdselect0.otf', 0)
make_cid(out + '/cid_fdselect3.otf', 3)
print('ok')
)";

// Prints the font's custom encoding as code:name pairs split by spaces, such as 65:B, leaving out
// codes mapped to .notdef. fontTools gives a predefined encoding as a string rather than a list,
// and then nothing is printed.
const char* const kEncodingOracle = R"(
import sys
from fontTools.ttLib import TTFont
top = TTFont(sys.argv[1])['CFF '].cff.topDictIndex[0]
enc = top.Encoding if isinstance(top.Encoding, list) else []
print(' '.join('%d:%s' % (c, n) for c, n in enumerate(enc) if n != '.notdef'))
)";

// Shares one temporary folder of fonts among its tests, since the maker script runs once per
// suite. A test calls Read, which records the file's path, and then ExpectAsFontTools, which hands
// that same path to the oracle, so the order matters.
class CffFixtures : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Leaves dir_ null when fontTools is absent, which is what SetUp later tests to skip rather
    // than fail.
    if (!lumitest::PythonHas({"fontTools"})) return;
    dir_ = new lumitest::TempDir;
    // A script that gives no value is only noted here; SetUp turns it into a failure of each test.
    made_ = lumitest::RunPython(kMaker, {dir_->path().string()}).has_value();
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so Read can use dir_ without checking it
    // for null.
    if (!dir_) GTEST_SKIP() << "oracle not installed: /usr/bin/python3 with fontTools";
    ASSERT_TRUE(made_);
    ScanEncodingFolders();
  }
  // Reads the fixture, with reader when given; the reader's result.
  int32_t Read(const std::string& name, FONT& font, CFF_READER* reader = nullptr) {
    path_ = dir_->path() / name;
    bytes_ = lumitest::ReadFileBytes(path_);
    // ReadCFF gets the whole font file plus the place and size of its CFF table, taken from the
    // font's bytes, not a buffer cut down to the table.
    const auto [offset, length] = FindTable(bytes_, "CFF ");
    TTF_FILE_RAM file(bytes_.data(), static_cast<int32_t>(bytes_.size()));
    CFF_READER own;
    return (reader ? reader : &own)
        ->ReadCFF(&file, static_cast<int32_t>(offset), &font, nullptr, nullptr, static_cast<int32_t>(length));
  }
  // Every glyph of the last fixture read against the oracle.
  void ExpectAsFontTools(const FONT& font) {
    const auto oracle = lumitest::RunPython(kOracle, {path_.string()});
    ASSERT_TRUE(oracle.has_value());
    std::istringstream lines(*oracle);
    std::string expected;
    int32_t g = 0;
    while (std::getline(lines, expected)) {
      // Stops before Describe is asked for a glyph the font lacks, should the oracle print more
      // lines than there are glyphs.
      ASSERT_LT(g, font.GlyphCount());
      EXPECT_EQ(Describe(font, g), ParseOracleLine(expected).description) << path_.filename() << " glyph " << g;
      ++g;
    }
    // Catches the opposite case, where the oracle lists fewer glyphs than were read; without it an
    // empty output would pass.
    EXPECT_EQ(g, font.GlyphCount());
  }

  // Static because the suite's set-up and tear-down run without a fixture object, while gtest
  // makes a new one for each test.
  static lumitest::TempDir* dir_;
  static bool made_;
  fs::path path_;
  Bytes bytes_;
};

lumitest::TempDir* CffFixtures::dir_ = nullptr;
bool CffFixtures::made_ = false;

TEST_F(CffFixtures, CharsetsOfEveryFormatAndThePredefinedOnes) {
  for (const char* name : {"charset0.otf", "charset1.otf", "charset2.otf", "isoadobe.otf", "expert.otf",
                           "expertsubset.otf"}) {
    FONT font(1);
    ASSERT_EQ(Read(name, font), 0) << name;
    ExpectAsFontTools(font);
  }
}

// In encoding0.otf code 65 gives B and 66 gives A, so a reader falling back on the standard
// encoding would be caught. In encoding1.otf the codes 97 to 122 give the capitals A to Z.
TEST_F(CffFixtures, CustomEncodings) {
  for (const char* name : {"encoding0.otf", "encoding1.otf"}) {
    FONT font(1);
    ASSERT_EQ(Read(name, font), 0) << name;
    ExpectAsFontTools(font);
    const auto oracle = lumitest::RunPython(kEncodingOracle, {path_.string()});
    ASSERT_TRUE(oracle.has_value());
    std::istringstream pairs(*oracle);
    std::string pair;
    int32_t seen = 0;
    while (pairs >> pair) {
      const int32_t code = std::stoi(pair.substr(0, pair.find(':')));
      EXPECT_STREQ(font.encoding->NameAt(code), pair.substr(pair.find(':') + 1).c_str()) << name << " " << code;
      ++seen;
    }
    // Keeps the loop from passing with nothing compared; the smaller fixture, encoding0.otf, has
    // exactly three pairs.
    EXPECT_GT(seen, 2) << name;
    EXPECT_EQ(font.encodingMode, 0);
  }
}

// In glyph A the operands 100 40 before the first hintmask are an implied vertical stem, the third
// after two horizontal ones, so mask 0xC0 picks stems 1 and 2 and 0xA0 picks 1 and 3. Glyph B has
// two flex1 calls: the first five deltas sum to (50, 5) in one, making the last operand an x, and
// to (5, 50) in the other, making it a y.
TEST_F(CffFixtures, AccentsFlexAndCurveForms) {
  FONT font(1);
  ASSERT_EQ(Read("shapes.otf", font), 0);
  ExpectAsFontTools(font);
  // Glyph 3 is Aacute, whose endchar carries four operands: an accent offset of (0, 120) and the
  // standard codes 65 for A and 194 for acute.
  EXPECT_EQ(font.GetGlyph(3)->ComponentCount(), 2);
  EXPECT_EQ(font.info.infoValue, 1);  // flex1 was used
}

// A call's operand is the subroutine's index less the bias. With 1239 subroutines the bias is 107,
// so -107 reaches index 0 and 1131 the last, 1238; with 1240 it is 1131, so the last, 1239, is
// called with 108. A wrong bias would fetch another subroutine or none.
TEST_F(CffFixtures, SubroutineBiasesAndNesting) {
  for (const char* name : {"subrs1239.otf", "subrs1240.otf", "subrs33900.otf", "nested10.otf"}) {
    FONT font(1);
    ASSERT_EQ(Read(name, font), 0) << name;
    ExpectAsFontTools(font);
  }
  FONT font(1);
  // Here glyph A calls subroutine 0 and each one calls the next, so the drawing one is the
  // eleventh level. The whole read must return the error, and no glyphs are compared.
  EXPECT_EQ(Read("nested11.otf", font), kCffNoSubroutine);
}

// Glyphs 0 to 6 belong to the first Font DICT and 7 to 12 to the second. Their programs carry no
// width, so the widths are the defaults, 300 and 700, and a wrong FDSelect lookup shows up as a
// wrong width.
TEST_F(CffFixtures, CidKeyedWithTwoFontDicts) {
  for (const char* name : {"cid_fdselect0.otf", "cid_fdselect3.otf"}) {
    FONT font(1);
    ASSERT_EQ(Read(name, font), 0) << name;
    ExpectAsFontTools(font);
    // CIDs run 1, 4, 7 and so on from glyph 1, so glyph 2 has CID 4 and not its own index; the
    // reader's name drops the zeros of cid00004.
    EXPECT_STREQ(font.GetGlyph(2)->Name(), "cid4");
    // The Font DICTs' blues join one list.
    ASSERT_EQ(font.info.blueValuesCount, 4) << name;
    // The first dict gives -10 and 0, so index 2 is the first value of the second dict, 500. This
    // checks the order of joining as well as the count asserted above.
    EXPECT_EQ(font.masterInfo[0].blueValues[2], 500);
  }
}

// The 11,172 Hangul syllables, each a move and a call for each of its jamo among 310 local
// subroutines (tests/opentype/data/make_composed_hangul_cff.py): with jamo of 30 + 15 curve
// segments as fontTools reads them, and of 40 + 20 whole (the import's table of big fonts
// reads that one against fontTools); neither spends half of the read's allowances.
TEST_F(CffFixtures, ComposedHangulWithinHalfTheAllowance) {
  const std::vector<uint8_t> text =
      lumitest::ReadFileBytes(lumitest::SourceDir() / "tests/opentype/data/make_composed_hangul_cff.py");
  const std::string script(text.begin(), text.end());
  // The first pair spells out its type because the list's element type can't be deduced from bare
  // braces.
  for (const auto& [outer, inner] : {std::pair<std::string, std::string>{"30", "15"}, {"40", "20"}}) {
    SCOPED_TRACE(outer + " + " + inner);
    const std::string name = "hangul" + outer + ".otf";
    // The font is written to the suite's folder, where Read looks names up.
    ASSERT_TRUE(lumitest::RunPython(script, {outer, inner, (dir_->path() / name).string()}));
    FONT font(1);
    // Declared here and passed to Read so that its spent steps and bytes can still be asked for
    // after the read.
    CFF_READER reader;
    ASSERT_EQ(Read(name, font, &reader), 0);
    // One more than the 11,172 syllables, for the .notdef that a CFF font has as glyph 0.
    EXPECT_EQ(font.GlyphCount(), 11173);
    EXPECT_LT(reader.StepsSpent(), reader.stepsAllowed / 2);
    EXPECT_LT(reader.BytesSpent(), reader.bytesAllowed / 2);
    if (outer == "30") ExpectAsFontTools(font);
  }
}

}  // namespace
