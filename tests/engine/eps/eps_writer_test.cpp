/*
 * Checks the text the EPS writer produces for an outline, from one complete program down to the
 * format of single numbers. Outlines are built in memory with Add or Square, printed through
 * Write, and then cut down by Paths or BoxLine to the part a test is about. The scale depends on a
 * preference held outside the writer, so the fixture releases the engine preferences around each
 * test. The last tests cover input and streams the writer must refuse, and what a file looks like
 * after success and after failure.
 */
#include "engine/eps/eps_writer.h"

#include "engine/outline/contour.h"
#include "engine/core/engine_prefs.h"
#include "../outline/outline_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

namespace {

using enginetest::Add;

// Compared byte for byte, so any change to the writer's prolog has to be repeated here. In these
// definitions f only closes a subpath and S does nothing; the fill comes from *U in the trailer.
// All subpaths therefore gather in one path, begun by the n of the setup block, and are filled
// together, and "1 D" between them just pops its number.
constexpr char kProlog[] =
    "%%EndComments\n%%BeginProlog\n/Korvane 24 dict def Korvane begin\n/Version 0 def\n"
    "/bd {bind def} def\n/n {newpath} bd\n/c {curveto} bd\n/C {curveto} bd\n/L {lineto} bd\n"
    "/l {lineto} bd\n/m {moveto} bd\n/f {closepath} bd\n/S {} bd\n/*u { } bd\n/*U { fill} bd\n"
    "/A {pop} bd\n/O {pop} bd\n/D {pop} bd\n/g {setgray} bd\nend\n%%EndProlog\n%%BeginSetup\n"
    "Korvane begin\nn\n%%EndSetup\n0 A  *u 0 O 0 g\n0 D\n";
// The leading *U paints everything gathered so far, and "end" closes the dictionary that the setup
// block opened with begin.
constexpr char kTrailer[] = "*U\n%%PageTrailer\nshowpage\n%%Trailer\nend\n%%EOF\n";

class EpsWriter : public ::testing::Test {
protected:
  // epsScaleOption stays set after the test that changed it, and would alter the coordinates in
  // every test expecting one to one.
  void SetUp() override { ReleaseEnginePrefs(); }
  void TearDown() override { ReleaseEnginePrefs(); }

  // Only three lines are added; the side back to the start is left to the writer. The casts are
  // needed because int16_t sums are int and braces reject narrowing. A negative side works too and
  // puts the square below and left of x, y.
  static void Square(CONTOUR& c, int16_t x, int16_t y, int16_t side, uint16_t moveFlags = 0) {
    Add(c, NODE_MOVE | moveFlags, {{x, y}});
    Add(c, NODE_LINE, {{static_cast<int16_t>(x + side), y}});
    Add(c, NODE_LINE, {{static_cast<int16_t>(x + side), static_cast<int16_t>(y + side)}});
    Add(c, NODE_LINE, {{x, static_cast<int16_t>(y + side)}});
  }

  // A failed write is recorded but does not stop the test, so the caller still gets whatever text
  // was produced.
  static std::string Write(const CONTOUR& c, const EPSFONTVALUES* font = nullptr, int32_t master = 0) {
    std::stringbuf out;
    EXPECT_TRUE(WriteEpsContour(&out, font, &c, master));
    return out.str();
  }

  // The lines between the setup block and the trailer.
  static std::string Paths(const std::string& text) {
    // The 4 is the length of "0 D\n", the last line of the setup block. This relies on the first
    // such line being that one.
    size_t from = text.find("0 D\n") + 4, to = text.find("*U\n%%PageTrailer");
    return text.substr(from, to - from);
  }

  static std::string BoxLine(const std::string& text) {
    size_t from = text.find("%%BoundingBox:");
    return text.substr(from, text.find('\n', from) - from);
  }
};

TEST_F(EpsWriter, ASquareGivesTheWholeProgram) {
  CONTOUR c(1);
  Square(c, 0, 0, 500);
  // Title and creation date are fixed text, so equal outlines give equal output on each run and
  // the whole program can be compared. The outline has three lines but the program four, as the
  // closing side is written out before f.
  std::string expected = std::string("%!PS-Adobe-3.0\n%%Creator: Korvane\n%%Title:\n") +
                         "%%CreationDate: Fri Jun 23 18:43:07 1995\n" +
                         "%%BoundingBox: 0.00 0.00 500.00 500.00\n" + kProlog +
                         "0.00 0.00 m\n500.00 0.00 l\n500.00 500.00 l\n0.00 500.00 l\n0.00 0.00 l\nf\n" + kTrailer;
  EXPECT_EQ(Write(c), expected);
}

TEST_F(EpsWriter, TheScaleComesFromTheFontAndThePreference) {
  struct Case {
    bool withFont;
    EPSFONTVALUES font;
    int32_t preference;
    int16_t side;
    const char* box;
  };
  // With preference 0 a font scales by 1000 / unitsPerEm: side -25 at 2000 units gives -12.50.
  // With preference 1 the ascender becomes 400, so 800 of 800 prints as 400.00. An ascender under
  // a quarter of the em is not used: for 2048 and 300 the height taken is 1433, seven tenths of
  // the em with the fraction dropped, just as 700 is used without a font.
  const Case cases[] = {
      {false, {}, 0, 700, "0.00 0.00 700.00 700.00"},
      {false, {}, 1, 700, "0.00 0.00 400.00 400.00"},      // 400 / 700
      {true, {2048, 300}, 1, 1433, "0.00 0.00 400.00 400.00"},  // ascender below 512: 1433
      {true, {2048, 300}, 0, 2048, "0.00 0.00 1000.00 1000.00"},
      {true, {2048, 512}, 1, 512, "0.00 0.00 400.00 400.00"},    // a quarter is not below it
      {true, {1000, 800}, 1, 800, "0.00 0.00 400.00 400.00"},
      {true, {2000, 700}, 0, -25, "-12.50 -12.50 0.00 0.00"},
      {true, {0, 800}, 0, 700, "0.00 0.00 700.00 700.00"},       // no em: no font
      {true, {1, -5}, 1, 1, "0.00 0.00 400.00 400.00"},          // factor stays finite
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.font.unitsPerEm << "/" << k.font.ascender << " pref " << k.preference
                                      << " side " << k.side);
    // Set in every case, including back to 0, because the cases share one set of preferences.
    EnginePrefs().epsScaleOption = k.preference;
    CONTOUR c(1);
    Square(c, 0, 0, k.side);
    EXPECT_EQ(BoxLine(Write(c, k.withFont ? &k.font : nullptr)), std::string("%%BoundingBox: ") + k.box);
  }
}

TEST_F(EpsWriter, SubpathsAreClosedOpenOnesStroked) {
  CONTOUR c(1);
  Square(c, 0, 0, 10);
  Square(c, 100, 0, 10, NODE_OPEN);
  Square(c, 200, 0, 10);
  std::string text = Write(c);
  // The open square ends on S with no line back to 100,0, while its closed neighbours get one. "1
  // D" stands between subpaths and not after the last.
  EXPECT_EQ(Paths(text),
            "0.00 0.00 m\n10.00 0.00 l\n10.00 10.00 l\n0.00 10.00 l\n0.00 0.00 l\nf\n1 D\n"
            "100.00 0.00 m\n110.00 0.00 l\n110.00 10.00 l\n100.00 10.00 l\nS\n1 D\n"
            "200.00 0.00 m\n210.00 0.00 l\n210.00 10.00 l\n200.00 10.00 l\n200.00 0.00 l\nf\n");
  // First and last match being the same place means "0 D" occurs once, so separators never reuse
  // the line that Paths cuts at.
  EXPECT_EQ(text.find("0 D\n"), text.rfind("0 D\n"));
}

TEST_F(EpsWriter, SmoothCurvesTakeTheLowerCaseOperator) {
  CONTOUR c(1);
  Add(c, NODE_MOVE, {{0, 0}});
  // Nodes hold the end point first, PostScript wants it last, so the printed order differs. The
  // first curve arrives from 50,100 heading right and the next control, 150,100, continues that
  // way, hence c. The second arrives heading down and the closing line turns left, hence C.
  Add(c, NODE_CURVE, {{100, 100}, {0, 50}, {50, 100}});    // runs on smoothly into the next
  Add(c, NODE_CURVE, {{200, 0}, {150, 100}, {200, 50}});  // a corner at its end
  EXPECT_EQ(Paths(Write(c)),
            "0.00 0.00 m\n0.00 50.00 50.00 100.00 100.00 100.00 c\n"
            "150.00 100.00 200.00 50.00 200.00 0.00 C\n0.00 0.00 l\nf\n");
}

TEST_F(EpsWriter, QuadraticRunsArePrintedAsCubics) {
  CONTOUR c(1);
  Add(c, NODE_MOVE, {{0, 0}});
  Add(c, NODE_LINE, {{100, 0}});
  // A quadratic control point Q gives cubic controls two thirds of the way from each end towards
  // it. From 100,0 with Q 100,100 that is 100,66.67, and from 0,100 it is 66.67,100. Both are
  // rounded to whole units before printing, which gives 67.00.
  Add(c, NODE_OFFCURVE, {{100, 100}});
  Add(c, NODE_LINE, {{0, 100}});
  EXPECT_EQ(Paths(Write(c)), "0.00 0.00 m\n100.00 0.00 l\n100.00 67.00 67.00 100.00 0.00 100.00 C\n0.00 0.00 l\nf\n");
}

TEST_F(EpsWriter, PrintsTheChosenMaster) {
  CONTOUR c(2);
  Add(c, NODE_MOVE, {{0, 0}});  // master 1 lies 1000 units right
  Add(c, NODE_LINE, {{10, 0}});
  Add(c, NODE_LINE, {{10, 10}});
  // The closing line has to return to the move point of the chosen master, 1000.00, and not to
  // that of master 0.
  EXPECT_EQ(Paths(Write(c, nullptr, 1)), "1000.00 0.00 m\n1010.00 0.00 l\n1010.00 10.00 l\n1000.00 0.00 l\nf\n");
}

// Outlines of every node kind, flag and coordinate range: every path line is a known
// operator after exactly its count of two-decimal numbers, and subpaths end before "1 D".
TEST_F(EpsWriter, RandomOutlinesGiveWellFormedPaths) {
  const std::map<std::string, int32_t> arity = {{"m", 2}, {"l", 2}, {"c", 6}, {"C", 6}, {"f", 0}, {"S", 0}};
  const uint8_t kinds[] = {NODE_MOVE, NODE_LINE, NODE_CURVE, NODE_OFFCURVE, NODE_OFFCURVE_START};
  // A fixed seed gives the same outlines on each run, so the trial number in a failure message is
  // enough to find the outline again.
  std::mt19937 rng(77);
  for (int32_t trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    // Odd trials span the 16-bit range except -32768; even ones stay within 50 units, where points
    // often coincide.
    const int32_t range = trial % 2 ? 32767 : 50;
    std::uniform_int_distribution<int32_t> coord(-range, range);
    auto point = [&] { return PACKEDPOINT{static_cast<int16_t>(coord(rng)), static_cast<int16_t>(coord(rng))}; };
    CONTOUR c(1);
    // Starts with a move so that whatever kind is drawn next has a current point.
    Add(c, NODE_MOVE, {point()});
    for (int32_t n = static_cast<int32_t>(rng() % 40); n > 0; --n) {
      uint8_t kind = kinds[rng() % 5];
      // The open flag goes only on moves, since it describes the whole subpath that follows.
      uint16_t flags = (rng() % 3 == 0 ? NODE_SMOOTH : 0) | (kind == NODE_MOVE && rng() % 2 ? NODE_OPEN : 0);
      if (kind == NODE_CURVE)
        Add(c, kind | flags, {point(), point(), point()});
      else
        Add(c, kind | flags, {point()});
    }
    std::istringstream paths(Paths(Write(c)));
    std::string line, last;
    while (std::getline(paths, line)) {
      if (line == "1 D") {
        EXPECT_TRUE(last == "f" || last == "S") << last;
      } else {
        std::istringstream words(line);
        std::vector<std::string> tokens;
        for (std::string w; words >> w;) tokens.push_back(w);
        ASSERT_FALSE(tokens.empty());
        ASSERT_TRUE(arity.count(tokens.back())) << line;
        EXPECT_EQ(static_cast<int32_t>(tokens.size()) - 1, arity.at(tokens.back())) << line;
        for (size_t i = 0; i + 1 < tokens.size(); ++i) {
          double v = 0;
          // from_chars ignores the locale and stops at the first character it cannot use, so a
          // number counts only if parsing reached its end.
          auto [end, ec] = std::from_chars(tokens[i].data(), tokens[i].data() + tokens[i].size(), v);
          EXPECT_TRUE(ec == std::errc() && end == tokens[i].data() + tokens[i].size()) << line;
          // The point and two digits make three characters: for "12.50" that is 5 - 2 = 3.
          EXPECT_EQ(tokens[i].size() - tokens[i].find('.'), 3u) << line;
        }
        last = tokens.back();
      }
    }
    EXPECT_TRUE(last == "f" || last == "S" || last == "m") << last;  // a lone move ends on "m"
  }
}

TEST_F(EpsWriter, RefusesWhatItCannotPrintOrWrite) {
  CONTOUR square(1), empty(1);
  Square(square, 0, 0, 10);
  struct Refusing : std::streambuf {
    // The class sets up no buffer of its own, so the first character written already lands here
    // and fails.
    int_type overflow(int_type) override { return traits_type::eof(); }
  } refusing;
  std::stringbuf out;
  EXPECT_FALSE(WriteEpsContour(&out, nullptr, nullptr, 0));
  EXPECT_FALSE(WriteEpsContour(&out, nullptr, &empty, 0));
  // A contour with one master has only index 0; both neighbours, 1 and -1, must be refused.
  EXPECT_FALSE(WriteEpsContour(&out, nullptr, &square, 1));
  EXPECT_FALSE(WriteEpsContour(&out, nullptr, &square, -1));
  // The four refusals above share this buffer, so the check shows that the writer decides before
  // it prints anything.
  EXPECT_TRUE(out.str().empty());
  EXPECT_FALSE(WriteEpsContour(nullptr, nullptr, &square, 0));
  EXPECT_FALSE(WriteEpsContour(&refusing, nullptr, &square, 0));
}

TEST_F(EpsWriter, AFileHoldsTheSameTextAndFailuresLeaveNothingBehind) {
  lumitest::TempDir dir;
  CONTOUR square(1), empty(1);
  Square(square, 0, 0, 500);
  const std::string path = (dir / "outline.eps").string();
  // The temporary stream closes at the end of the statement, so the old content is on disk before
  // the writer replaces it.
  std::ofstream(path) << "an earlier file";

  ASSERT_TRUE(WriteEpsFile(path, nullptr, &square, 0));
  auto bytes = lumitest::ReadFileBytes(path);
  std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text, Write(square));
  // Line ends must be bare newlines, as in the in-memory form, with no translation by the file
  // layer.
  EXPECT_EQ(text.find('\r'), std::string::npos);

  // Nothing to print: the file stays as it was.
  EXPECT_FALSE(WriteEpsFile(path, nullptr, &empty, 0));
  bytes = lumitest::ReadFileBytes(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);

  // A missing folder is an error; the writer does not create it.
  EXPECT_FALSE(WriteEpsFile((dir / "missing" / "outline.eps").string(), nullptr, &square, 0));
  EXPECT_FALSE(WriteEpsFile("", nullptr, &square, 0));
  int32_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++files;
  }
  // Only the outline from the successful write may remain. A leftover temporary or partial file
  // from either failure would raise the count.
  EXPECT_EQ(files, 1);
}

}  // namespace
