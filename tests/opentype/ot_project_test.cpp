// The layout as layout-project text, and feature files written by the layout data read back
// into their blocks.
#include "ot_test_support.h"
#include "platform/test/support/test_support.h"
#include "engine/glyph/named_points.h"
#include "opentype/ot_data.h"
#include "opentype/ot_substitutions.h"
#include "opentype/sfnt/otf_font.h"
#include "foundation/ttf_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ottest::GlyphRun;

namespace {

// The writer ends its lines with CR. They become '|' here so that the expected texts can be
// written on one line and failures stay readable.
std::string Project(OT_DATA& d, FONT* font) {
  std::ostringstream out;
  d.WriteProject(out, font);
  std::string text = out.str();
  for (char& c : text)
    if (c == '\r') c = '|';
  return text;
}

// The quoted names after each keyword of a line ("GLYPH", "GROUP", "LOOKUP").
std::vector<std::string> Quoted(const std::string& line, const std::string& keyword) {
  std::vector<std::string> out;
  const std::string key = keyword + " \"";
  // The key includes the opening quote, so END_GLYPH is not taken for a name. For example, ENUM
  // GLYPH "A" GLYPH "f_i" END_ENUM searched for GLYPH gives A and f_i.
  for (size_t at = line.find(key); at != std::string::npos; at = line.find(key, at)) {
    at += key.size();
    const size_t end = line.find('"', at);
    // A name whose quote is never closed is dropped, and the search ends there.
    if (end == std::string::npos) break;
    out.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// What makes project text unreadable: stray line feeds, lookups left open or holding
// something other than context and substitution blocks, groups, glyphs and lookups named but
// never defined. Empty when it is well formed.
std::vector<std::string> ProjectFaults(const std::string& text) {
  std::vector<std::string> faults;
  // The test for empty text has to come first, since text[0] and back() are read after it.
  if (text.empty() || text[0] != '\r' || text.back() != '\r') faults.push_back("text does not open and end with CR");
  if (text.find('\n') != std::string::npos) faults.push_back("line feed in the text");
  std::vector<std::string> lines;
  // Starts at 1 to skip the opening CR. The closing CR adds no empty last line, because at then
  // equals the size and the loop ends: "|A|B|" in the printed form gives A and B.
  for (size_t at = 1, end; at < text.size(); at = end + 1) {
    end = text.find('\r', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
  }
  std::set<std::string> glyphs, groups, lookups;
  // Names in use are only collected during the pass and looked up after it, since scripts name
  // their lookups before the DEF_LOOKUP lines that define them.
  std::vector<std::pair<std::string, std::string>> named;  // kind, name
  // Inside a DEF_LOOKUP: what may come next.
  enum State { kOutside, kOpened, kContext, kAfterContext, kSubstitution, kSub, kWith, kClosed } state = kOutside;
  // Stops adding at ten faults in total, so one misplaced line early in a large font does not
  // flood the test output.
  auto fault = [&](const std::string& why, const std::string& line) {
    if (faults.size() < 10) faults.push_back(why + ": " + line);
  };
  auto begins = [](const std::string& line, const char* word) { return line.rfind(word, 0) == 0; };
  for (const std::string& line : lines) {
    // Both lines end the lookup before them, which must be closed by then. The state is set afresh
    // even after a fault, so that one open lookup is not reported again for every line that
    // follows.
    if (begins(line, "DEF_LOOKUP ") || begins(line, "GRID_PPEM")) {
      if (state != kOutside && state != kClosed) fault("lookup left open before", line);
      state = begins(line, "DEF_LOOKUP ") ? kOpened : kOutside;
      if (state == kOpened) lookups.insert(Quoted(line, "DEF_LOOKUP").at(0));
      continue;
    }
    if (state == kOutside) {
      if (begins(line, "DEF_GLYPH ")) glyphs.insert(Quoted(line, "DEF_GLYPH").at(0));
      if (begins(line, "DEF_GROUP ")) groups.insert(Quoted(line, "DEF_GROUP").at(0));
      // The space in front of the keyword keeps DEF_LOOKUP from matching, so just the lookups
      // listed in a feature are collected here.
      for (const std::string& n : Quoted(line, " LOOKUP")) named.emplace_back("lookup", n);
      if (begins(line, " ENUM"))
        for (const std::string& n : Quoted(line, "GLYPH")) named.emplace_back("glyph", n);
      continue;
    }
    // Names are taken before the order of lines is checked, so an undefined glyph or group is
    // found even on a line that is itself out of place.
    for (const std::string& n : Quoted(line, "GLYPH")) named.emplace_back("glyph", n);
    for (const std::string& n : Quoted(line, "GROUP")) named.emplace_back("group", n);
    const bool contextLine = begins(line, " LEFT") || begins(line, " RIGHT");
    // The chain below is the whole grammar of a lookup: a context block, then a substitution block
    // with any number of SUB, WITH, END_SUB triples. Accepting IN_CONTEXT after kClosed as well
    // lets one lookup hold several such pairs, as one with several context rules does.
    if ((state == kOpened || state == kClosed) && line == "IN_CONTEXT") state = kContext;
    else if (state == kContext && contextLine) continue;
    else if (state == kContext && line == "END_CONTEXT") state = kAfterContext;
    else if (state == kAfterContext && line == "AS_SUBSTITUTION") state = kSubstitution;
    else if (state == kSubstitution && begins(line, "SUB")) state = kSub;
    else if (state == kSub && begins(line, "WITH")) state = kWith;
    else if (state == kWith && line == "END_SUB") state = kSubstitution;
    else if (state == kSubstitution && line == "END_SUBSTITUTION") state = kClosed;
    else fault("out of place", line);
  }
  // Once a lookup has been opened, GRID_PPEM alone brings the state back to kOutside, so any other
  // state here means that the closing block is absent.
  if (state != kOutside) fault("no closing block", "");
  for (const auto& [kind, name] : named) {
    // Each kind is looked up in its own set. A feature that names "c001" is satisfied by a
    // definition of "c001-000", the first of the lookups written for its subtables.
    const bool defined = kind == "glyph"   ? glyphs.count(name) > 0
                         : kind == "group" ? groups.count(name) > 0
                                           // a contextual lookup is defined per subtable
                                           : lookups.count(name) > 0 || lookups.count(name + "-000") > 0;
    if (!defined) fault(kind + " not defined", name);
  }
  return faults;
}

// The end of every project, in the '|' form that Project returns. Appending it to an expected text
// also proves that nothing else was written in between.
const char* const kClosing = "GRID_PPEM 20|PRESENTATION_PPEM 72|PPOSITIONING_PPEM 144|CMAP_FORMAT 1 0 0|CMAP_FORMAT 3 1 4 END|";

TEST(LayoutProject, GlyphsAndGroups) {
  // The entries hold a name, code points and a glyph class. Classes 1, 2 and 3 come out as BASE,
  // LIGATURE and MARK, and no class gives no TYPE. Of the two code points of "A" the first is
  // written, 0x41 as 65, and the glyph without a name is called "_3" after its index.
  auto font = ottest::MakeFont({{"A", {0x41, 0x61}, 1}, {"f_i", {}, 2}, {"acute", {}, 3}, {nullptr, {}}});
  INDEXLIST caret;
  caret.Init();
  // Two caret positions divide the ligature into three parts, hence COMPONENTS 3.
  font->GetGlyph(1)->EnsureNamedPoints()->positions.Append(&caret, 1);
  font->GetGlyph(1)->EnsureNamedPoints()->positions.Append(&caret, 1);
  OT_DATA d;
  EXPECT_EQ(Project(d, font.get()),
            std::string("|DEF_GLYPH \"A\" ID 0 UNICODE 65 TYPE BASE END_GLYPH|"
                        "DEF_GLYPH \"f_i\" ID 1 TYPE LIGATURE COMPONENTS 3 END_GLYPH|"
                        "DEF_GLYPH \"acute\" ID 2 TYPE MARK END_GLYPH|"
                        "DEF_GLYPH \"_3\" ID 3 END_GLYPH|") + kClosing);

  // Group names must differ even without regard to case, so "a" after "A" becomes "a001". The last
  // class names no glyph of the font and must leave no group at all.
  for (const char* text : {"A: A f_i", "a: acute", "A: A", "empty: nothing"}) {
    char* copy = OT_CopyText(text);
    font->classes.Append(&copy, 1);
  }
  const std::string groups = Project(d, font.get());
  EXPECT_NE(groups.find("DEF_GROUP \"A\"| ENUM GLYPH \"A\" GLYPH \"f_i\" END_ENUM|END_GROUP|"
                        "DEF_GROUP \"a001\"| ENUM GLYPH \"acute\" END_ENUM|END_GROUP|"
                        // A001 would clash with a001 without regard to case.
                        "DEF_GROUP \"A002\"| ENUM GLYPH \"A\" END_ENUM|END_GROUP|GRID_PPEM"),
            std::string::npos)
      << groups;
}

TEST(LayoutProject, ScriptsFeaturesAndLookups) {
  auto font = ottest::MakeFont({{"a", {}}, {"b", {}}, {"c", {}}});
  OT_DATA d;
  auto* script = new OT_SCRIPT(OT_TAG("zzzz"));  // no name in the tag table
  auto* language = new OT_LANGUAGE(OT_TAG("ABC "));
  auto* gposOnly = new OT_LANGUAGE(OT_TAG("XYZ "));
  script->AddLanguage(language);
  script->AddLanguage(gposOnly);
  d.AddScript(script);
  // Returns the index AddLookup gave the lookup, which is how the features below refer to it. Kind
  // 1 is GPOS and kind 2 is GSUB.
  auto lookup = [&](uint16_t kind, uint16_t type, uint16_t flags, int32_t used, const char* tag) {
    auto* l = new OT_LOOKUP;
    l->tableKind = kind;
    l->lookupType = type;
    l->lookupFlag = flags;
    l->used = used;
    l->tag = OT_TAG(tag);
    return d.AddLookup(l);
  };
  // The lowest bit of the flags is OpenType's right-to-left bit and shows up as DIRECTION RTL in
  // the expected text.
  const int32_t single = lookup(2, 1, 0x0009, 1, "s001");
  const int32_t positioning = lookup(1, 2, 0, 1, "p001");
  // A substitution that counts no use, so it must not appear in the project.
  lookup(2, 4, 0, 0, "l002");
  auto* feature = new OT_FEATURE(OT_TAG("zzz1"));
  feature->lookups.Append(&single, 1);
  feature->lookups.Append(&positioning, 1);
  auto* kern = new OT_FEATURE(OT_TAG("zzz2"));
  kern->lookups.Append(&positioning, 1);
  // Languages hold features by index, as features hold lookups, so both features have to be added
  // before the languages can list them.
  const int32_t f0 = d.AddFeature(feature), f1 = d.AddFeature(kern);
  language->features.Append(&f0, 1);
  gposOnly->features.Append(&f1, 1);
  const std::string text = Project(d, font.get());
  // Positioning lookups are left out of the project. That removes p001 from zzz1, and zzz2 loses
  // its whole block because it had no other lookup, so the language XYZ stays but is empty.
  EXPECT_NE(text.find("DEF_SCRIPT NAME \"zzzz\" TAG \"zzzz\"||"
                      "DEF_LANGSYS NAME \"ABC \" TAG \"ABC \"||"
                      "DEF_FEATURE NAME \"zzz1\" TAG \"zzz1\"| LOOKUP \"s001\"|END_FEATURE|END_LANGSYS|"
                      "DEF_LANGSYS NAME \"XYZ \" TAG \"XYZ \"||END_LANGSYS|END_SCRIPT|"
                      "DEF_LOOKUP \"s001\" PROCESS_BASE PROCESS_MARKS ALL DIRECTION RTL|IN_CONTEXT|END_CONTEXT|"
                      "AS_SUBSTITUTION|END_SUBSTITUTION|GRID_PPEM"),
            std::string::npos)
      << text;
  // The script was given no default language, so no entry may be made up for one.
  EXPECT_EQ(text.find("Default"), std::string::npos);
  EXPECT_EQ(text.find("p001\" PROCESS"), std::string::npos);
  EXPECT_EQ(text.find("l002"), std::string::npos);
}

// Written feature files read back: the class text and one info per block, each the text
// the writer gave it.
TEST(LayoutProject, WrittenFeatureFileReadsBackIntoItsBlocks) {
  const std::vector<uint8_t> font = lumitest::ReadFileBytes(lumitest::SourceDir() / "tests/opentype/data/layout.ttf");
  ASSERT_FALSE(font.empty());
  // Glyph names in the written text come from this order, by glyph index. They have to exist in
  // layout.ttf too, because feaLib compiles the text against that font below.
  auto target = ottest::MakeFont({{".notdef", {}}, {"A", {}}, {"V", {}}, {"f", {}}, {"i", {}}, {"f_i", {}}});
  OT_DATA written;
  for (const auto& [tag, kind] : {std::pair<const char*, uint16_t>{"GPOS", 1}, {"GSUB", 2}}) {
    // The sfnt header holds the number of tables as a big-endian 16-bit value at byte 4. The
    // directory follows at byte 12 with 16 bytes per table: tag at 0, offset at 8, length at 12.
    const size_t count = size_t{font[4]} << 8 | font[5];
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* e = font.data() + 12 + 16 * i;
      if (std::memcmp(e, tag, 4) != 0) continue;
      const uint32_t at = uint32_t{e[8]} << 24 | uint32_t{e[9]} << 16 | uint32_t{e[10]} << 8 | e[11];
      const uint32_t length = uint32_t{e[12]} << 24 | uint32_t{e[13]} << 16 | uint32_t{e[14]} << 8 | e[15];
      ASSERT_EQ(written.ReadLayoutTable(kind, font.data() + at, static_cast<int32_t>(length), target.get()), 0);
    }
  }
  // Classes are named and the infos built before writing. The infos are also what the blocks read
  // back are compared with.
  written.NameClasses();
  written.BuildFeatureInfos(1);
  std::ostringstream file;
  written.WriteFeatureFile(file, nullptr);
  const std::string text = file.str();
  std::istringstream in(text);
  OT_DATA read;
  read.ReadFeatureFileText(in, static_cast<int32_t>(text.size()));
  // Has to stop the test on a difference, since the loop below uses one index for both lists.
  ASSERT_EQ(read.featureInfos.Count(), written.featureInfos.Count()) << text;
  for (int32_t i = 0; i < read.featureInfos.Count(); ++i) {
    EXPECT_EQ(read.FeatureInfoAt(i)->tag, written.FeatureInfoAt(i)->tag);
    const std::string block = read.FeatureInfoAt(i)->Name();
    // Checks that the block was cut at its true end: the last place its tag occurs must lie
    // exactly four characters before the last semicolon, as in "} liga;". A block cut short, or
    // one that ran into the next feature, would fail.
    EXPECT_EQ(block.rfind(OT_TAG::ToString(written.FeatureInfoAt(i)->tag)), block.find_last_of(';') - 4) << block;
  }
  if (written.classText) {
    ASSERT_NE(read.classText, nullptr);
    // The class text read back has to begin with the written one, but may go on after it.
    EXPECT_EQ(std::string(read.classText).find(written.classText), 0u);
  }
  // feaLib compiles what was written into the font it came from.
  if (lumitest::PythonHas({"fontTools"})) {
    lumitest::TempDir dir;
    std::vector<uint8_t> fea(text.begin(), text.end());
    lumitest::WriteFileBytes(dir / "features.fea", fea);
    // The script deletes both tables from the font before compiling, so the tags it prints can
    // come only from the written features and not from those already in layout.ttf.
    const auto compiled = lumitest::RunPython(
        "import sys\n"
        "from fontTools.ttLib import TTFont\n"
        "from fontTools.feaLib.builder import addOpenTypeFeatures\n"
        "f = TTFont(sys.argv[1])\n"
        "for t in ('GSUB', 'GPOS'):\n"
        "    del f[t]\n"
        "addOpenTypeFeatures(f, sys.argv[2], tables=['GSUB', 'GPOS'])\n"
        "print(sorted({r.FeatureTag for t in ('GSUB', 'GPOS') for r in f[t].table.FeatureList.FeatureRecord}))\n",
        {(lumitest::SourceDir() / "tests/opentype/data/layout.ttf").string(), (dir / "features.fea").string()});
    ASSERT_TRUE(compiled.has_value()) << text;
    EXPECT_NE(compiled->find("'liga'"), std::string::npos);
    EXPECT_NE(compiled->find("'kern'"), std::string::npos);
  }
}

// The rules of the plain substitutions, each substituted glyph in a block of its own.
TEST(LayoutProject, SubstitutionRules) {
  // Glyph 6 has no name and glyph 7 has a quote and a CR in its name, for the two cases that test
  // how names are written.
  auto font = ottest::MakeFont(
      {{"a", {}}, {"a.sc", {}}, {"b", {}}, {"f", {}}, {"i", {}}, {"f_i", {}}, {nullptr, {}}, {"q\"x\r", {}}});
  FONT* f = font.get();
  auto text = [](OT_LOOKUP_SUBTABLE& subtable) {
    std::ostringstream out;
    // Passes neither layout nor font, so these rules must be written from what the subtable itself
    // holds.
    subtable.WriteProjectText(out, nullptr, nullptr);
    std::string s = out.str();
    std::replace(s.begin(), s.end(), '\r', '|');
    return s;
  };
  // Each case builds its subtable when it is run, and the expected text uses '|' for CR.
  struct Case {
    const char* name;
    std::function<std::unique_ptr<OT_LOOKUP_SUBTABLE>()> make;
    const char* text;
  };
  const Case cases[] = {
      {"single, the second substitute missing",
       [&] {
         auto s = std::make_unique<OT_LSS_SINGLE>();
         // Coverage and substitutes are paired by position. With two glyphs and one substitute,
         // "b" has no partner and is written with an empty name rather than dropped.
         s->coverage = GlyphRun(f, {0, 2});
         s->substitutes = GlyphRun(f, {1});
         return s;
       },
       "SUB GLYPH \"a\"|WITH GLYPH \"a.sc\"|END_SUB|SUB GLYPH \"b\"|WITH GLYPH \"\"|END_SUB|"},
      {"single of a glyph the layout knows by index only",
       [&] {
         auto s = std::make_unique<OT_LSS_SINGLE>();
         s->coverage = GlyphRun(f, {0});
         // Only the index is set, so the name has to be made from it: 6 gives "_6".
         OT_GLYPH unnamed = OT_GLYPH::Cleared();
         unnamed.glyphIndex = 6;
         s->substitutes.Append(unnamed);
         return s;
       },
       "SUB GLYPH \"a\"|WITH GLYPH \"_6\"|END_SUB|"},
      {"single of a name that would end the quotes and the line",
       [&] {
         auto s = std::make_unique<OT_LSS_SINGLE>();
         // The quote and the CR must each become an underscore, or the name would break the line
         // it is written in.
         s->coverage = GlyphRun(f, {7});
         s->substitutes = GlyphRun(f, {0});
         return s;
       },
       "SUB GLYPH \"q_x_\"|WITH GLYPH \"a\"|END_SUB|"},
      {"multiple, one glyph without a sequence",
       [&] {
         auto m = std::make_unique<OT_LSS_MULTIPLE>();
         // Sequences go by coverage position, so the one set at 0 belongs to "f_i". The glyph "a"
         // keeps its block, with a bare WITH line.
         m->coverage = GlyphRun(f, {5, 0});
         m->SequenceAt(0) = GlyphRun(f, {3, 4});
         return m;
       },
       "SUB GLYPH \"f_i\"|WITH GLYPH \"f\" GLYPH \"i\"|END_SUB|SUB GLYPH \"a\"|WITH|END_SUB|"},
      {"alternate, a block per alternate and none for an empty set",
       [&] {
         auto a = std::make_unique<OT_LSS_ALTERNATE>();
         // Here the empty set belongs to "b", which vanishes from the text, unlike the multiple
         // substitution above. The two alternates of "a" give two blocks with the same SUB line.
         a->coverage = GlyphRun(f, {2, 0});
         a->SequenceAt(1) = GlyphRun(f, {1, 2});
         return a;
       },
       "SUB GLYPH \"a\"|WITH GLYPH \"a.sc\"|END_SUB|SUB GLYPH \"a\"|WITH GLYPH \"b\"|END_SUB|"},
      {"ligature",
       [&] {
         auto l = std::make_unique<OT_LSS_LIGATURE>();
         // The ligature glyph comes first and its components second, the reverse of the written
         // order, where the components stand after SUB. The second entry shows that a single
         // component is allowed.
         l->Add(GlyphRun(f, {5}).GlyphAt(0), std::make_unique<OT_COVERAGE>(GlyphRun(f, {3, 4})));
         l->Add(GlyphRun(f, {1}).GlyphAt(0), std::make_unique<OT_COVERAGE>(GlyphRun(f, {0})));
         return l;
       },
       "SUB GLYPH \"f\" GLYPH \"i\"|WITH GLYPH \"f_i\"|END_SUB|SUB GLYPH \"a\"|WITH GLYPH \"a.sc\"|END_SUB|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto subtable = c.make();
    EXPECT_EQ(text(*subtable), c.text);
  }
}

// Context rules: the first record's position between its left and right context, positions
// of several glyphs (or none) as context groups, and the nested lookup's rules.
TEST(LayoutProject, ContextRules) {
  auto font = ottest::MakeFont({{"a", {}}, {"b", {}}, {"b.alt", {}}, {"x", {}}, {"y", {}}, {"c", {}}, {"d", {}}});
  FONT* f = font.get();
  OT_DATA d;
  // Lookups get their indices in the order of these calls, and the records of the context rules
  // depend on that: the single substitution must be added first to be lookup 0.
  auto addLookup = [&](uint16_t type, int32_t used, const char* tag, std::vector<OT_LOOKUP_SUBTABLE*> subtables) {
    auto* l = new OT_LOOKUP;
    l->tableKind = OT_LOOKUP::kSubstitution;
    l->lookupType = type;
    l->used = used;
    l->tag = OT_TAG(tag);
    for (OT_LOOKUP_SUBTABLE* s : subtables) l->AddSubtable(s);
    return d.AddLookup(l);
  };
  auto* single = new OT_LSS_SINGLE;
  single->coverage = GlyphRun(f, {1});
  single->substitutes = GlyphRun(f, {2});
  // With no use counted it gets no DEF_LOOKUP of its own. Its rule appears inside the contexts
  // that call it.
  addLookup(1, 0, "s000", {single});  // only reached through the context

  // Each list holds one coverage per glyph position, so {GlyphRun(f, {5, 6})} is one position that
  // accepts either glyph, while two runs in a list are two positions. A record gives the input
  // position first and then the index of the lookup to apply there.
  auto rule = [&](std::vector<OT_COVERAGE> backtrack, std::vector<OT_COVERAGE> input, std::vector<OT_COVERAGE> lookahead,
                  std::vector<OT_LOOKUPRECORD> records) {
    auto r = std::make_unique<OT_CONTEXT>();
    for (auto& c : backtrack) r->backtrack.push_back(std::make_unique<OT_COVERAGE>(c));
    for (auto& c : input) r->input.push_back(std::make_unique<OT_COVERAGE>(c));
    for (auto& c : lookahead) r->lookahead.push_back(std::make_unique<OT_COVERAGE>(c));
    r->lookupRecords = std::move(records);
    return r;
  };
  // The left context is written in reading order, so the stored x, y comes out as y, x. The
  // lookahead position accepts two glyphs and therefore needs a group, cntx000.
  auto* first = new OT_LSS_CHAINED_CONTEXT;
  // Backtrack stored nearest first: x next to the input, y before it.
  first->rules.push_back(rule({GlyphRun(f, {3}), GlyphRun(f, {4})}, {GlyphRun(f, {1})}, {GlyphRun(f, {5, 6})}, {{0, 0}}));
  // Substituted at input position 1: position 0 joins the left context; an empty lookahead.
  first->rules.push_back(rule({}, {GlyphRun(f, {0, 5}), GlyphRun(f, {1})}, {OT_COVERAGE()}, {{1, 0}}));
  auto* second = new OT_LSS_CHAINED_CONTEXT;
  second->rules.push_back(rule({}, {GlyphRun(f, {0})}, {GlyphRun(f, {1})}, {}));  // an exception: nothing substituted
  second->rules.push_back(rule({}, {GlyphRun(f, {1})}, {}, {{0, 1}}));          // names its own lookup
  second->rules.push_back(rule({}, {GlyphRun(f, {1})}, {}, {{0, 9}}));          // names no lookup
  // This lookup gets index 1, which makes the record {0, 1} above refer to the lookup it stands
  // in. Its two subtables are written as separate lookups, c001-000 and c001-001.
  addLookup(6, 1, "c001", {first, second});

  const std::string text = Project(d, f);
  // Groups are numbered over the whole project as positions need them: cntx000 for c and d,
  // cntx001 for a and c. The exception keeps its right context but substitutes nothing, while the
  // two rules whose records lead to no usable lookup leave both blocks empty.
  const std::string want =
      "DEF_GROUP \"cntx000\"| ENUM GLYPH \"c\" GLYPH \"d\" END_ENUM|END_GROUP|"
      "DEF_GROUP \"cntx001\"| ENUM GLYPH \"a\" GLYPH \"c\" END_ENUM|END_GROUP|"
      "DEF_LOOKUP \"c001-000\" PROCESS_BASE PROCESS_MARKS ALL DIRECTION LTR|"
      "IN_CONTEXT| LEFT GLYPH \"y\" GLYPH \"x\"| RIGHT GROUP \"cntx000\"|END_CONTEXT|"
      "AS_SUBSTITUTION|SUB GLYPH \"b\"|WITH GLYPH \"b.alt\"|END_SUB|END_SUBSTITUTION|"
      "IN_CONTEXT| LEFT GROUP \"cntx001\"| RIGHT GROUP \"cntx-001\"|END_CONTEXT|"
      "AS_SUBSTITUTION|SUB GLYPH \"b\"|WITH GLYPH \"b.alt\"|END_SUB|END_SUBSTITUTION|"
      "DEF_LOOKUP \"c001-001\" PROCESS_BASE PROCESS_MARKS ALL DIRECTION LTR|"
      "IN_CONTEXT| RIGHT GLYPH \"b\"|END_CONTEXT|AS_SUBSTITUTION|END_SUBSTITUTION|"
      "IN_CONTEXT|END_CONTEXT|AS_SUBSTITUTION|END_SUBSTITUTION|"
      "IN_CONTEXT|END_CONTEXT|AS_SUBSTITUTION|END_SUBSTITUTION|";
  EXPECT_NE(text.find(want + kClosing), std::string::npos) << text;

  // ProjectFaults splits at CR, so the replacement made by Project is undone first. That works
  // because no glyph or group name here contains '|'.
  std::string raw = text;
  std::replace(raw.begin(), raw.end(), '|', '\r');
  std::vector<std::string> faults = ProjectFaults(raw);
  // The empty lookahead's group is named and, by design, never defined.
  EXPECT_EQ(faults, std::vector<std::string>{"group not defined: cntx-001"});
}

// An installed font imported and its layout read again (its 'kern' table clears the imported
// one): the project text is well formed throughout.
TEST(LayoutProject, ImportedFontIsWellFormed) {
  const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fs::exists(path)) GTEST_SKIP() << "font not installed: " << path;
  ottest::ScopedNameTable names(false);
  std::vector<uint8_t> bytes = lumitest::ReadFileBytes(path);
  FONT font(0);
  // Kept apart from the layout read below, so that the project is written from the tables read
  // directly and not from what the import left behind.
  OT_DATA imported;
  {
    TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
    OTF_FONT otf;
    otf.layout = &imported;
    ASSERT_EQ(otf.Import(&file, &font, nullptr, nullptr, 0), 0);
  }
  OT_DATA layout;
  // Finds the tables through the sfnt directory, as in the feature file test. GPOS is read first,
  // then GSUB, into the same layout.
  const size_t count = size_t{bytes[4]} << 8 | bytes[5];
  for (const auto& [tag, kind] : {std::pair<const char*, uint16_t>{"GPOS", 1}, {"GSUB", 2}}) {
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* e = bytes.data() + 12 + 16 * i;
      if (std::memcmp(e, tag, 4) != 0) continue;
      const uint32_t at = uint32_t{e[8]} << 24 | uint32_t{e[9]} << 16 | uint32_t{e[10]} << 8 | e[11];
      const uint32_t length = uint32_t{e[12]} << 24 | uint32_t{e[13]} << 16 | uint32_t{e[14]} << 8 | e[15];
      // The glyph indices in the tables refer to the imported font, so the import has to be
      // finished before this call.
      ASSERT_EQ(layout.ReadLayoutTable(kind, bytes.data() + at, static_cast<int32_t>(length), &font), 0);
    }
  }
  std::ostringstream out;
  layout.WriteProject(out, &font);
  const std::string text = out.str();
  // Compares with an empty list instead of testing for emptiness, so that a failure prints the
  // faults themselves.
  EXPECT_EQ(ProjectFaults(text), std::vector<std::string>{});
  // Not vacuous: lookups with rules and contexts.
  EXPECT_NE(text.find("\rSUB GLYPH"), std::string::npos);
  // A group in a left context shows that positions with several glyphs were reached too, not just
  // plain substitutions.
  EXPECT_NE(text.find("\r LEFT GROUP \"cntx"), std::string::npos);
  EXPECT_NE(text.find("\rDEF_GROUP"), std::string::npos);
}

}  // namespace
