/*
 * Checks a URI class and the free functions that work on URI text. A URI is split into optional
 * parts, may be resolved against a base, and is then turned back into text or into a file path.
 * The boolean given with a text says whether it is a file path (true) or URI text (false). The
 * later tests cover escaping, path simplification, colon-separated paths and relative references,
 * including results cut to a small buffer.
 */
#include "foundation/uri.h"

#include <gtest/gtest.h>

namespace {

using O = std::optional<std::string>;

// ToString leaves the fragment out, so tests that care about it must ask Fragment directly.
std::string Str(const StURI& u) {
  std::string s;
  u.ToString(s);
  return s;
}

}  // namespace

TEST(StURI, ParsesItsParts) {
  struct Case { const char* text; O scheme, host, abs, rel, frag; };
  const Case cases[] = {
      {"URL:sch://host/a/b#top", "sch", "host", "a/b", {}, "top"},
      {"sch://host", "sch", "host", {}, {}, {}},
      {"a/b", {}, {}, {}, "a/b", {}},
      {"/a/b", {}, {}, "a/b", {}, {}},
      {"sch://host/a b/c", "sch", "host", "a", {}, {}},  // a blank ends the text
      {"\tsc\nh:x/y", "sch", {}, {}, "x/y", {}},           // white space before the scheme goes
      {"url:URL:mailto:me@x", "mailto", {}, {}, "me@x", {}},
      {"", {}, {}, {}, {}, {}},
      {"#frag", {}, {}, {}, {}, "frag"},
      {"file:///home/u/f.png", "file", "", "home/u/f.png", {}, {}},
  };
  for (const auto& c : cases) {
    StURI u(c.text, false);
    EXPECT_EQ(u.Scheme(), c.scheme) << c.text;
    EXPECT_EQ(u.Host(), c.host) << c.text;
    EXPECT_EQ(u.AbsolutePath(), c.abs) << c.text;
    EXPECT_EQ(u.RelativePath(), c.rel) << c.text;
    EXPECT_EQ(u.Fragment(), c.frag) << c.text;
  }
  StURI a("sch://h/p#f", false);
  StURI b = a;
  // Resetting the original must not reach the copy taken before it.
  a.Set("x", false);
  EXPECT_EQ(Str(b), "sch://h/p");
}

TEST(StURI, ResolvesAgainstABase) {
  struct Case { const char* ref; const char* base; const char* result; };
  // A relative path replaces whatever follows the base's last slash: "c" against "a/b" gives
  // "a/c", while "../c" against "a/b/" first steps up from b. The base's query is cut off before
  // that slash is sought, so the one in "?x/y" does not count.
  const Case cases[] = {
      {"c", "sch://h/a/b", "sch://h/a/c"},
      {"../c", "sch://h/a/b/", "sch://h/a/c"},
      {"../../../c", "sch://h/a/b", "sch://h/c"},  // never above the root
      {"./c/./d", "sch://h/a/", "sch://h/a/c/d"},
      {"/x", "sch://h/a/b", "sch://h/x"},
      {"other://g/x", "sch://h/a/b", "other://g/x"},
      {"//g/x", "sch://h/a/b", "sch://g/x"},
      {"c?q", "sch://h/a/b?x/y", "sch://h/a/c?q"},
      {"", "sch://h/a/b", "sch://h/a/b"},
      {"c", "", "c"},
  };
  for (const auto& c : cases) {
    StURI u(c.ref, false);
    u.ResolveText(c.base, false);
    EXPECT_EQ(Str(u), c.result) << c.ref << " against " << c.base;
  }
  // A reference keeps its own fragment and takes the base's only when it has none.
  StURI frag("/p#own", false);
  frag.ResolveText("sch://h/q#base", false);
  EXPECT_EQ(frag.Fragment(), "own");
  StURI inherit("/p", false);
  inherit.ResolveText("sch://h/q#base", false);
  EXPECT_EQ(inherit.Fragment(), "base");
}

TEST(StURI, FilePathsRoundTrip) {
  for (const std::string path : {"/home/u/f g.png", "/d/100%/caf\xc3\xa9#1?.png", "/a\\b:c", "rel/x"}) {
    StURI u(path, true);
    EXPECT_EQ(u.Scheme(), "file");
    std::string back;
    ASSERT_TRUE(u.GetFilePath(back)) << path;
    EXPECT_EQ(back, path);
    // The shortest path, "rel/x", has 5 characters and needs a sixth byte for the terminator, so 5
    // bytes are too few for each path here.
    std::vector<char> small(5);
    EXPECT_FALSE(u.GetFilePath(small.data(), 5));
  }
  // A URI made from an absolute file path is already complete, so resolving it changes nothing.
  StURI u("/dir/sheet.png", true);
  u.ResolveText("x/y/../other.png", false);
  std::string p;
  ASSERT_TRUE(u.GetFilePath(p));
  EXPECT_EQ(p, "/dir/sheet.png");
  StURI rel("../b.png", false);
  rel.ResolveFilePath("/dir/sub/a.png");
  ASSERT_TRUE(rel.GetFilePath(p));
  EXPECT_EQ(p, "/dir/b.png");
  EXPECT_FALSE(StURI("http://h/x", false).GetFilePath(p));
  EXPECT_FALSE(StURI("", false).GetFilePath(p));
  EXPECT_EQ(Str(StURI("http://h/x#f", false)), "http://h/x");
}

TEST(UriText, EscapeUnescapeAndSimplify) {
  struct Esc { const char* in; uint32_t mask; const char* out; };
  // The mask widens what stays as it is: kBasic escapes both plus and colon, kPlus keeps the plus,
  // and kPathColon keeps both. The slash stays under all three.
  const Esc esc[] = {
      {"a b+c/d:e", UriMask::kBasic, "a%20b%2Bc/d%3Ae"},
      {"a b+c/d:e", UriMask::kPlus, "a%20b+c/d%3Ae"},
      {"a b+c/d:e", UriMask::kPathColon, "a%20b+c/d:e"},
      {"*-.@_~\\\x01\xff", UriMask::kBasic, "*-.@_%7E%5C%01%FF"},
  };
  for (const auto& e : esc) EXPECT_EQ(EscapeURL(e.in, e.mask), e.out);
  char buf[8] = "a b c";
  // The full result "a%20b%20c" needs 9 characters, but 7 fit beside the terminator, so the cut
  // may fall inside an escape.
  EscapeURLText(buf, sizeof buf, UriMask::kBasic);
  EXPECT_STREQ(buf, "a%20b%2");  // cut to the buffer

  char un[] = "C%3A/dir/f%20g%4";
  UnescapeURLText(un);
  EXPECT_STREQ(un, "C:/dir/f g%4");
  // Digits that are not hexadecimal count as zero, so "%zz" becomes a zero byte. The expected
  // string therefore needs an explicit length.
  EXPECT_EQ(UnescapeURL("%zz%4a"), std::string("\0J", 2));

  struct Simp { const char* in; const char* out; };
  // Steps above the top are dropped in a rooted path but kept in a relative one: "x/../../y"
  // becomes "../y". Text after a question mark is not simplified.
  const Simp simp[] = {
      {"SCH://h/a/./b//c/../d", "sch://h/a/b/d"},
      {"sch://h/a/b/..", "sch://h/a"},
      {"sch://h/../x", "sch://h/x"},
      {"a/../b", "b"},
      {"../b", "../b"},
      {"/../../b", "/b"},
      {"x/../../y", "../y"},
      {"c:/a/./b?q/./r", "c:/a/b?q/./r"},
      {"news:Group@HOST.Example", "news:Group@host.example"},
      {"", ""},
      {"noslash", "noslash"},
  };
  for (const auto& s : simp) {
    std::string t = s.in;
    SimplifyURLPath(t);
    EXPECT_EQ(t, s.out) << s.in;
  }
}

TEST(UriText, ColonPathsAndRelativeReferences) {
  char out[64];
  // The returned pointer is the end of the text, 13 characters in. A doubled colon means one
  // folder up, and a single leading colon adds nothing.
  EXPECT_EQ(ColonPathToURL(":HD:a b::c", out, sizeof out, UriMask::kBasic), out + 13);
  EXPECT_STREQ(out, "HD/a%20b/../c");
  ColonPathToURL("::x/y", out, sizeof out, UriMask::kPath);
  EXPECT_STREQ(out, "../x%2Fy");
  char tiny[8];
  ColonPathToURL("abcdefgh", tiny, sizeof tiny, UriMask::kBasic);
  EXPECT_STREQ(tiny, "abcde");

  EXPECT_EQ(MakeRelativeURL("/d/sub/a.png", "/d/sub/b.png"), "b.png");
  EXPECT_EQ(MakeRelativeURL("/d/sub/a.png", "/d/x y/b.png"), "../x%20y/b.png");
  EXPECT_EQ(MakeRelativeURL("/a/x", "/b/y"), "../b/y");
  // With no base path there is nothing to be relative to, so a full file URL comes back.
  EXPECT_EQ(MakeRelativeURL("", "/b/y"), "file:///b/y");
  EXPECT_EQ(MakeRelativeURL("a/x", "b/y"), "file://b/y");
}
