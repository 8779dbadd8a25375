/*
 * Checks how a URI text is split into parts, put together again, normalized and resolved against a
 * base. Tables of texts drive each step, with the parts flattened into short strings so that one
 * comparison covers them all. The last test resolves a larger table and compares it with Python's
 * urljoin, keeping a list of the pairs where the two must differ. GetText composes from the parts
 * while Text returns what was parsed, and the tests rely on that difference.
 */
#include "greyglyph/gg_error.h"
#include "greyglyph/gg_uri.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace gg {
namespace {

// The separator makes empty segments visible: "a//b/" gives "a||b|". No segments and a single
// empty one both give an empty string, so this cannot tell them apart.
std::string Segments(const ggUri& u) {
  std::string out;
  for (int32_t i = 0; i < u.SegmentCount(); ++i) out += (i > 0 ? "|" : "") + u.Segment(i);
  return out;
}

// Flags as letters: A absolute, S scheme, H authority, Q query, F fragment, O opaque.
std::string Flags(const ggUri& u) {
  // The letters are added in a fixed order, which the expected strings have to follow: a scheme
  // with an opaque part is "SO", never "OS".
  std::string out;
  if (u.absolute) out += 'A';
  if (u.hasScheme) out += 'S';
  if (u.hasAuthority) out += 'H';
  if (u.hasQuery) out += 'Q';
  if (u.hasFragment) out += 'F';
  if (u.isOpaque) out += 'O';
  return out;
}

struct ParseCase {
  const char* text;
  const char* flags;
  const char* scheme;
  const char* authority;
  const char* segments;
  const char* query;
  const char* fragment;
  const char* composed;  // null: the text itself
};

// A drive letter parses as a scheme, and backslashes count as slashes. A colon makes a scheme only
// before the first slash and after a name that starts with a letter, so "1x:y" and "fonts/a:b.xml"
// are plain paths. In "x:?q" the question mark belongs to the opaque part, so no query is flagged,
// and in "a?b#c#d" the first # starts the fragment, which keeps the second.
const ParseCase kParseCases[] = {
    {"x://h/a/b?q#f", "ASHQF", "x", "h", "a|b", "q", "f", nullptr},
    {"C:\\fonts\\a.xml", "AS", "C", "", "fonts|a.xml", "", "", "C:/fonts/a.xml"},
    {"urn:x", "SO", "urn", "", "", "", "", nullptr},
    {"//", "AH", "", "", "", "", "", nullptr},
    {"//h", "AH", "", "h", "", "", "", nullptr},
    {"\\\\srv\\share\\f.xml", "AH", "", "srv", "share|f.xml", "", "", "//srv/share/f.xml"},
    {"/", "A", "", "", "", "", "", nullptr},
    {"", "", "", "", "", "", "", nullptr},
    {"a//b/", "", "", "", "a||b|", "", "", nullptr},
    {"/fonts/a:b/font.xml", "A", "", "", "fonts|a:b|font.xml", "", "", nullptr},
    {"fonts/a:b.xml", "", "", "", "fonts|a:b.xml", "", "", nullptr},
    {"1x:y", "", "", "", "1x:y", "", "", nullptr},
    {"file:///home/u/font.xml", "ASH", "file", "", "home|u|font.xml", "", "", nullptr},
    {"a?b#c#d", "QF", "", "", "a", "b", "c#d", nullptr},
    {"x:?q", "SO", "x", "", "", "", "", nullptr},
    {"x:", "S", "x", "", "", "", "", nullptr},
    {"#", "F", "", "", "", "", "", nullptr},
    {"?", "Q", "", "", "", "", "", nullptr},
};

TEST(Uri, ParsesIntoPartsAndComposesBack) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.text);
    const ggUri u(c.text);
    EXPECT_EQ(Flags(u), c.flags);
    EXPECT_EQ(u.scheme, c.scheme);
    EXPECT_EQ(u.authority, c.authority);
    EXPECT_EQ(Segments(u), c.segments);
    EXPECT_EQ(u.query, c.query);
    EXPECT_EQ(u.fragment, c.fragment);
    // Composing writes slashes for backslashes, so "C:\\fonts\\a.xml" comes back as
    // "C:/fonts/a.xml", while Text still returns the input unchanged.
    EXPECT_EQ(u.GetText(), c.composed ? c.composed : c.text);
    EXPECT_EQ(u.Text(), c.text);
  }
  EXPECT_EQ(ggUri("urn:x").opaque, "x");
  // The directory is the path without its last segment, and neither holds the leading slash; that
  // is kept only as the absolute flag.
  EXPECT_EQ(ggUri("/a/b/c.xml").directory, "a/b");
  EXPECT_EQ(ggUri("/a/b/c.xml").path, "a/b/c.xml");
  EXPECT_EQ(ggUri("c.xml").directory, "");
}

TEST(Uri, CopyKeepsThePartsButNotTheText) {
  const ggUri a("x://h/a/b?q#f");
  ggUri b("other");
  b.CopyFrom(a);
  EXPECT_EQ(b.GetText(), "x://h/a/b?q#f");
  EXPECT_EQ(Segments(b), "a|b");
  // The parsed text of b is emptied too, so "other" does not survive next to parts it no longer
  // describes. An index past the last segment gives an empty string.
  EXPECT_EQ(b.Text(), "");
  EXPECT_EQ(b.Segment(7), "");
}

TEST(Uri, NormalizeRemovesDotSegments) {
  // In "a/./b/../c" the dot goes and b is cancelled by the "..", leaving a and c. A final "." or
  // ".." leaves an empty last segment, so "a/b/.." still ends in a slash. A ".." with nothing left
  // to cancel is kept, as in "a/../..".
  const std::pair<const char*, const char*> cases[] = {
      {"a/./b/../c", "a|c"}, {"a/./b", "a|b"},   {"a/b/..", "a|"},   {"../a", "..|a"},
      {"a/.", "a|"},         {".", ""},          {"./././a", "a"},   {"a/b/../..", ""},
      {"a/../..", ".."},     {"../../a", "..|..|a"}, {"a/b/c/../../d", "a|d"}, {"a/./.", "a|"},
  };
  for (const auto& [text, segments] : cases) {
    ggUri u(text);
    u.Normalize();
    EXPECT_EQ(Segments(u), segments) << text;
    // The stored path must follow the changed segments, not keep the text from before normalizing.
    EXPECT_EQ(u.path, u.GetPath()) << text;
  }
}

TEST(Uri, ResolvesAgainstABase) {
  // The base gives up its last segment and the reference is appended: "C:\\doc\\font.xml" with
  // "..\\x\\ent.xml" drops font.xml, then the ".." cancels doc, leaving "C:/x/ent.xml". A
  // reference of only a fragment keeps everything else, query and opaque part included.
  const struct {
    const char* base;
    const char* reference;
    const char* result;
  } cases[] = {
      {"C:\\doc\\font.xml", "ent.xml", "C:/doc/ent.xml"},
      {"C:\\doc\\font.xml", "..\\x\\ent.xml", "C:/x/ent.xml"},
      {"x://h/a/b?q#f", "#frag", "x://h/a/b?q#frag"},
      {"urn:x#f", "#g", "urn:x#g"},
      {"", "#g", "#g"},
      {"/a/b", "y:z", "y:z"},
      {"x://h/a/b", "/c/./d", "x://h/c/./d"},
      {"x://h/a/b", "//k/c", "x://k/c"},
      {"x://h/a/b", "/", "x://h/"},
      // An authority without a path used to fail on the missing last segment.
      {"//h", "a", "//h/a"},
      {"//h", "../a", "//h/../a"},
      {"x://h", "a?q", "x://h/a?q"},
      {"urn:x", "a", "urn:a"},
      {"", "a/b", "a/b"},
  };
  for (const auto& c : cases) {
    ggUri result;
    EXPECT_EQ(ggUri(c.base).Resolve(result, c.reference).GetText(), c.result) << c.base << " + " << c.reference;
  }
}

// References against their bases, resolved by Python's urljoin as well.
struct JoinCase {
  // Neither text may contain a tab or a newline, because these separate the fields and the cases
  // in the input sent to Python.
  const char* base;
  const char* reference;
};

const char kRfcBase[] = "http://a/b/c/d;p?q";

std::vector<JoinCase> JoinCases() {
  std::vector<JoinCase> cases;
  for (const char* r : {"g:h", "g", "./g", "g/", "/g", "//g", "?y", "g?y", "#s", "g#s", "g?y#s", ";x", "g;x",
                        "g;x?y#s", "", ".", "./", "..", "../", "../g", "../..", "../../", "../../g",
                        // The abnormal examples.
                        "../../../g", "../../../../g", "/./g", "/../g", "g.", ".g", "g..", "..g", "./../g",
                        "./g/.", "g/./h", "g/../h", "g;x=1/./y", "g;x=1/../y", "g?y/./x", "g?y/../x", "g#s/./x",
                        "g#s/../x", "http:g"}) {
    cases.push_back({kRfcBase, r});
  }
  const JoinCase paths[] = {
      {"/home/u/fonts/font.xml", "ent.xml"},
      {"/home/u/fonts/font.xml", "../shared/ent.xml"},
      {"/home/u/fonts/font.xml", "/etc/ent.xml"},
      {"/home/u/fonts/font.xml", "sub/./x/../ent.xml"},
      {"/home/u/fonts/font.xml", "ent.xml#frag"},
      {"/home/u/fonts/font.xml", "/"},
      {"/home/u/fonts/font.xml", "../../../../x"},
      {"/home/u/fonts/", "ent.xml"},
      {"/fonts/a:b/font.xml", "ent.xml"},
      {"fonts/a:b.xml", "c.xml"},
      {"fonts/font.xml", "ent.xml"},
      {"fonts/font.xml", "../../x"},
      {"font.xml", "ent.xml"},
      {"/font.xml", "ent.xml"},
      {"/a/b/", ".."},
      {"/a/b/c", "./"},
      {"//h", "a"},
      {"file:///home/u/font.xml", "../ent.xml"},
  };
  // The array is local, but the copied pointers refer to string literals and stay valid after the
  // return.
  cases.insert(cases.end(), std::begin(paths), std::end(paths));
  return cases;
}

// Where our rules and urljoin part, and why. Both directions are checked: a case that starts to
// agree must leave this list.
const std::set<std::pair<std::string, std::string>> kDiffering = {
    // A query alone replaces the last segment like any relative reference.
    {kRfcBase, "?y"},
    // ".." above the root is kept.
    {kRfcBase, "../../../g"},
    {kRfcBase, "../../../../g"},
    {"/home/u/fonts/font.xml", "../../../../x"},
    {"fonts/font.xml", "../../x"},
    // An absolute reference keeps its dot segments.
    {kRfcBase, "/./g"},
    {kRfcBase, "/../g"},
    // A reference with a scheme is taken as it is, even the base's own scheme.
    {kRfcBase, "http:g"},
};

TEST(Uri, ResolveAgreesWithUrljoin) {
  LUMI_REQUIRE_PYTHON("urllib.parse");
  const std::vector<JoinCase> cases = JoinCases();
  std::string input;
  // One line per case, in table order. An empty reference still leaves its tab, so the script
  // always splits a line into two fields; its [:-1] drops only the empty piece after the last
  // newline.
  for (const JoinCase& c : cases) input += std::string(c.base) + "\t" + c.reference + "\n";
  const auto output = lumitest::RunPython(
      "import sys\nfrom urllib.parse import urljoin\n"
      "for line in sys.stdin.read().split('\\n')[:-1]:\n"
      "    b, r = line.split('\\t')\n"
      "    print(urljoin(b, r))\n",
      {}, input);
  ASSERT_TRUE(output.has_value());
  std::istringstream lines(*output);
  for (const JoinCase& c : cases) {
    std::string expected;
    // Results are matched to cases by position alone, so a missing line stops the test instead of
    // shifting the later comparisons.
    ASSERT_TRUE(std::getline(lines, expected));
    ggUri result;
    const std::string ours = ggUri(c.base).Resolve(result, c.reference).GetText();
    // The set holds strings, so the lookup compares contents and not the pointers of the table.
    const bool differs = kDiffering.count({c.base, c.reference}) > 0;
    if (differs) {
      EXPECT_NE(ours, expected) << c.base << " + " << c.reference << " now agrees";
    } else {
      EXPECT_EQ(ours, expected) << c.base << " + " << c.reference;
    }
    // Every text of the table comes back as it was parsed.
    EXPECT_EQ(ggUri(c.reference).GetText(), c.reference);
    // A backslash in a table entry would fail these two checks, since GetText composes with
    // slashes.
    EXPECT_EQ(ggUri(c.base).GetText(), c.base);
  }
}

}  // namespace
}  // namespace gg
