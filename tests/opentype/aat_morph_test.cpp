// 'morx' and 'mort' tables built byte by byte: their dumps, the ligatures their state machines
// hold, the lookups and features the import makes of them, and the tables compiled back.
#include "ot_test_support.h"

#include "opentype/aat_morph.h"
#include "opentype/ot_data.h"
#include "opentype/ot_morph.h"
#include "opentype/ot_substitutions.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Feeds hand-assembled AAT tables to CMORPH, to single CMORX_CHAIN_SUBTABLE objects and to
// OT_DATA, and compares the printed text, bytes and lookups with fixed answers. A chained
// big-endian writer makes the raw bytes, and MorphTable wraps subtable bodies in the headers of
// either form. The morx and mort fixtures describe the same features and ligatures over one small
// font, so one expected ligature list serves both. Dumps pass through a shared output file that is
// set before a table is read and cleared before the file is closed. The last tests go the other
// way, compiling tables from objects and reading the result back.
struct Bytes {
  std::vector<uint8_t> b;
  // Keeps the low 8 bits only, which lets U16 pass its whole value as its own low byte.
  Bytes& U8(int32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Bytes& U16(int32_t v) { return U8(v >> 8).U8(v); }
  // Split into halves because U16 takes a signed int32_t; each half is at most 0xFFFF and so stays
  // positive.
  Bytes& U32(uint32_t v) { return U16(static_cast<int32_t>(v >> 16)).U16(static_cast<int32_t>(v & 0xFFFF)); }
  Bytes& Add(const std::vector<uint8_t>& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

// The disable mask is not a field: MorphTable writes it as the complement of enable, so enable 1
// gives FFFFFFFE.
struct MorphFeature {
  uint16_t type, setting;
  uint32_t enable;
};

// The length is not stored either, since MorphTable derives it from the body; coverage must fit 16
// bits for the mort form.
struct MorphSubtable {
  uint32_t coverage;  // in the form's own layout
  uint32_t flags;
  std::vector<uint8_t> body;
};

std::vector<uint8_t> MorphTable(bool morx, const std::vector<MorphFeature>& features,
                                const std::vector<MorphSubtable>& subtables) {
  // Entries and subtables go into a buffer of their own first, because the chain header that
  // precedes them has to state their total size.
  Bytes chain;
  for (const auto& f : features) chain.U16(f.type).U16(f.setting).U32(f.enable).U32(~f.enable);
  for (const auto& s : subtables) {
    // The length counts the subtable header too: 12 bytes in morx, with three 32-bit fields, and 8
    // in mort, where length and coverage have 16 bits each.
    if (morx) chain.U32(static_cast<uint32_t>(12 + s.body.size())).U32(s.coverage).U32(s.flags);
    else chain.U16(static_cast<int32_t>(8 + s.body.size())).U16(static_cast<int32_t>(s.coverage)).U32(s.flags);
    chain.Add(s.body);
  }
  Bytes t;
  t.U32(morx ? 0x00020000 : 0x00010000).U32(1);
  // Chain header bytes that the chain length includes: default flags, length and two counts,
  // 4+4+4+4 in morx and 4+4+2+2 in mort. The version and chain count before them are not included.
  const uint32_t header = morx ? 16 : 12;
  t.U32(1).U32(header + static_cast<uint32_t>(chain.b.size()));
  if (morx) t.U32(static_cast<uint32_t>(features.size())).U32(static_cast<uint32_t>(subtables.size()));
  else t.U16(static_cast<int32_t>(features.size())).U16(static_cast<int32_t>(subtables.size()));
  return t.Add(chain.b).b;
}

// A format 6 lookup; the terminator is not counted.
std::vector<uint8_t> Lookup6(const std::vector<std::pair<int32_t, int32_t>>& units) {
  Bytes b;
  const int32_t n = static_cast<int32_t>(units.size());
  b.U16(6).U16(4).U16(n).U16(4).U16(0).U16(0);
  for (auto [g, v] : units) b.U16(g).U16(v);
  return b.U16(0xFFFF).U16(0xFFFF).b;
}

// Glyphs f (1), i (2), l (3): f i gives fi (4), f l gives fl (5). State 1 follows an f.
std::vector<uint8_t> MorxLigatures() {
  Bytes b;
  // Class count 7, then offsets from the start of the body, each the previous one plus a size:
  // header 28, class lookup 12 makes 40, two rows of seven 16-bit cells make 68, four 6-byte
  // entries 92, four action words 108, four component values 116. A change in any part moves every
  // later offset.
  b.U32(7).U32(28).U32(40).U32(68).U32(92).U32(108).U32(116);
  // Format 8, first glyph 1, three values. AAT reserves classes 0 to 3, so the font's own begin at
  // 4.
  b.U16(8).U16(1).U16(3).U16(4).U16(5).U16(6);                // classes of f, i, l
  // Cells are entry numbers, one column per class. Column 4 (f) picks entry 1 in both rows; only
  // row 1 picks entries 2 and 3, so i and l act only right after an f.
  for (int32_t e : {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 2, 3}) b.U16(e);  // two rows
  b.U16(0).U16(0).U16(0);                                     // nothing
  b.U16(1).U16(0x8000).U16(0);                                // f: remember it
  // 0xA000 is "set component" (0x8000) together with "perform action" (0x2000); the third field
  // counts action words, so i starts at word 0 and l at word 2.
  b.U16(0).U16(0xA000).U16(0);                                // i after f
  b.U16(0).U16(0xA000).U16(2);                                // l after f
  // Components are taken last glyph first, and the high bit marks the final action of a list. With
  // an offset of 0 the glyph number itself indexes the component values.
  b.U32(0).U32(0x80000000).U32(0).U32(0x80000000);            // two components each
  // For f l the values 1 and 0 add up to ligature 1, glyph 5; for f i the sum is 0, glyph 4.
  b.U16(0).U16(0).U16(0).U16(1);                              // component values by glyph
  b.U16(4).U16(5);                                            // ligatures
  return b.b;
}

// The same machine in the classic form: byte offsets for states, actions and glyphs.
std::vector<uint8_t> MortLigatures() {
  Bytes b;
  // Sixteen-bit header fields end at 14, the class table at 22, the byte-wide rows at 36, the
  // 4-byte entries at 52, the actions at 68 and the components at 76. Several of these numbers
  // return below as stored values and must change along with the layout.
  b.U16(7).U16(14).U16(22).U16(36).U16(52).U16(68).U16(76);
  // First glyph, count, a class byte per glyph, and a zero byte that keeps the rows at an even
  // offset.
  b.U16(1).U16(3).U8(4).U8(5).U8(6).U8(0);
  for (int32_t e : {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 2, 3}) b.U8(e);
  b.U16(22).U16(0);
  // The new state is the byte offset of a row: 22 is row 0 and 29 is row 1, seven one-byte cells
  // later.
  b.U16(29).U16(0x8000);
  // The low 14 bits are the byte offset of the action list: 52 for f i, and 60, two words on, for
  // f l.
  b.U16(22).U16(0x8000 | 52);
  b.U16(22).U16(0x8000 | 60);
  // The offset counts 16-bit words and is added to the glyph number: (34 + 1) * 2 = 70 is the
  // value of f, (34 + 3) * 2 = 74 that of l.
  b.U32(34).U32(0x80000000 | 34).U32(34).U32(0x80000000 | 34);
  // The sum is a byte offset to the ligature: 0 + 76 finds glyph 4 for f i, and 2 + 76 = 78 finds
  // glyph 5 for f l.
  b.U16(0).U16(76).U16(0).U16(2);
  b.U16(4).U16(5);
  return b.b;
}

// The position in this list is the glyph number: f is 1, a is 6, a.sc is 7, zwj is 8. Tables and
// expected dumps use these numbers directly, so a new glyph can only go at the end.
std::unique_ptr<FONT> MorphFont() {
  return ottest::MakeFont({{".notdef", {}}, {"f", {'f'}}, {"i", {'i'}}, {"l", {'l'}}, {"fi", {}}, {"fl", {}},
                           {"a", {'a'}}, {"a.sc", {}}, {"zwj", {0x200D}}});
}

// What the printing hooks write for a table.
std::string Dump(const std::vector<uint8_t>& table, bool morx, FONT* font, uint32_t flags = 0) {
  FILE* out = std::tmpfile();
  SetMorphDumpFile(out);
  CMORPH morph(font, morx);
  // A refused table is not walked, so the text then holds at most what Read itself printed.
  if (morph.Read(table.data(), static_cast<int64_t>(table.size()), morx, flags) == 0) morph.Process();
  // Cleared before the file is closed, or a later walk would write to a dead handle.
  SetMorphDumpFile(nullptr);
  std::string text;
  // A stream that was written must be repositioned before it is read.
  std::rewind(out);
  for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
  std::fclose(out);
  return text;
}

// Enable bit 1 goes with 'liga' and bit 2 with 'smcp'. The fixtures place the smcp subtable first,
// against the order here, so only the subtable flags link the two lists.
const std::vector<MorphFeature> kLigaSmcp = {{1, 2, 1}, {3, 4, 2}};

std::vector<uint8_t> MorxFixture() {
  return MorphTable(true, kLigaSmcp, {{4, 2, Lookup6({{6, 7}})}, {2, 1, MorxLigatures()}});
}

std::vector<uint8_t> MortFixture() {
  return MorphTable(false, kLigaSmcp, {{4, 2, Lookup6({{6, 7}})}, {2, 1, MortLigatures()}});
}

TEST(AatMorph, DumpsOfBothForms) {
  auto font = MorphFont();
  const std::string features =
      " 0 type: 00000001, select: 00000002, enable: 00000001, disable: FFFFFFFE\n"
      " 1 type: 00000003, select: 00000004, enable: 00000002, disable: FFFFFFFD\n\n";
  // Primed glyphs form the ligature and the leading f is context. These lines exist because a
  // second f keeps the machine in state 1, so f f i still ends in the action of f i.
  const std::string ligatures =
      "1(f) 1(f') 2(i') => 4(fi)\n1(f) 1(f') 3(l') => 5(fl)\n1(f) 2(i) => 4(fi)\n1(f) 3(l) => 5(fl)\n\n";
  EXPECT_EQ(Dump(MorxFixture(), true, font.get()),
            features + "00000002 (LTR) as 'smcp'\nCoverage: 00000004, flags: 00000002\nFormat: 6\n 6(a) => 7(a.sc)\n\n" +
                "00000001 (LTR) as 'liga'\nCoverage: 00000002, flags: 00000001\n" + ligatures);
  EXPECT_EQ(Dump(MortFixture(), false, font.get()),
            features + "00000002 (LTR) as 'smcp'\nCoverage: 4, flags: 00000002\nFormat: 6\n 6(a) => 7(a.sc)\n\n" +
                "00000001 (LTR) as 'liga'\nCoverage: 2, flags: 00000001\n" + ligatures);
  // Marked ligatures are left out on request; a second walk finds the same again.
  const std::string plain = "1(f) 2(i) => 4(fi)\n1(f) 3(l) => 5(fl)\n\n";
  EXPECT_NE(Dump(MorxFixture(), true, font.get(), 0x20000).find("liga'\nCoverage: 00000002, flags: 00000001\n" + plain),
            std::string::npos);
  FILE* out = std::tmpfile();
  SetMorphDumpFile(out);
  CMORPH twice(font.get(), 1);
  auto bytes = MorxFixture();
  ASSERT_EQ(twice.Read(bytes.data(), static_cast<int64_t>(bytes.size()), 1, 0x20000), 0);
  twice.Process();
  twice.Process();
  SetMorphDumpFile(nullptr);
  std::fclose(out);
  // The data is the body without its 12-byte header, and two walks must leave it byte for byte as
  // it was read.
  EXPECT_EQ(twice.chains[0]->subtables[1]->data, MorxLigatures());
  // No font: names say so.
  EXPECT_NE(Dump(MorxFixture(), true, nullptr).find(" 6(???NO FONT?\?\?) => 7(???NO FONT?\?\?)"), std::string::npos);
}

TEST(AatMorph, LookupFormats) {
  auto font = MorphFont();
  struct Case {
    const char* what;
    std::vector<uint8_t> lookup;
    std::string reported;
  };
  Bytes f0, f2, f4, f8, f6empty, f99;
  // Format 0 stores no glyph count, so the walk takes it from the font; that is why the fontless
  // subtable below reports nothing. Glyphs whose value is 0 are not reported.
  f0.U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).U16(3).U16(0).U16(0);  // glyph 6 -> 3; 8 glyphs
  // Glyphs 1 to 2 map to 7. The count of 2 takes in the terminator, which is then walked like any
  // segment and yields 65535>9.
  f2.U16(2).U16(6).U16(2).U16(12).U16(1).U16(0).U16(2).U16(1).U16(7).U16(0xFFFF).U16(0xFFFF).U16(9);
  // Offset 18 runs from the start of the lookup, past 12 header bytes and one 6-byte segment, to
  // the values 7 and 8 of glyphs 2 and 3.
  f4.U16(4).U16(6).U16(1).U16(6).U16(0).U16(0).U16(3).U16(2).U16(18).U16(7).U16(8).U16(0);
  // First glyph 10 with two values: the 0 of glyph 10 is passed over and glyph 11 gives 7.
  f8.U16(8).U16(10).U16(2).U16(0).U16(7);
  f6empty.U16(6).U16(4).U16(0).U16(0).U16(0).U16(0);
  f99.U16(99).U16(0);
  const std::vector<Case> cases = {
      {"format 0", f0.b, "6>3 "},
      {"format 2 with a counted terminator", f2.b, "1>7 2>7 65535>9 "},
      {"format 4", f4.b, "2>7 3>8 "},
      {"format 6", Lookup6({{2, 5}, {3, 4}}), "2>5 3>4 "},
      {"format 8", f8.b, "11>7 "},
      {"format 6 of no units", f6empty.b, ""},
      {"unknown format", f99.b, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMORX_CHAIN_SUBTABLE subtable(font.get());
    subtable.data = c.lookup;
    std::string seen;
    // The lambda captures nothing; the string it appends to travels through the user pointer.
    subtable.WalkLookup(0, [](uint16_t g, uint16_t v, void* user) {
      *static_cast<std::string*>(user) += std::to_string(g) + ">" + std::to_string(v) + " ";
    }, &seen);
    EXPECT_EQ(seen, c.reported);
  }
  CMORX_CHAIN_SUBTABLE fontless(nullptr);
  fontless.data = f0.b;
  int32_t calls = 0;
  fontless.WalkLookup(0, [](uint16_t, uint16_t, void* user) { ++*static_cast<int32_t*>(user); }, &calls);
  EXPECT_EQ(calls, 0);
}

TEST(AatMorph, RefusedTables) {
  auto font = MorphFont();
  // Taking the bytes by value lets callers pass temporaries, and the copy outlives the CMORPH that
  // reads it.
  auto read = [&](std::vector<uint8_t> bytes, bool morx) {
    CMORPH m(font.get(), morx);
    return m.Read(bytes.data(), static_cast<int64_t>(bytes.size()), morx, 0);
  };
  // A table with no chains is accepted, not refused.
  EXPECT_EQ(read(Bytes().U32(0x20000).U32(0).b, true), 0);
  // chainLength shorter than the feature entries.
  auto shortChain = MorxFixture();
  // Bytes 12 to 15 hold the chain length, after version, chain count and default flags. A length
  // of 20 covers the 16-byte chain header and just 4 bytes of the two 12-byte feature entries.
  shortChain[12] = shortChain[13] = shortChain[14] = 0;
  shortChain[15] = 20;
  EXPECT_EQ(read(shortChain, true), -1);
  // Subtables no longer than their header.
  EXPECT_EQ(read(MorphTable(true, kLigaSmcp, {{4, 2, {}}}), true), -1);
  EXPECT_EQ(read(MorphTable(false, kLigaSmcp, {{4, 2, {}}}), false), -1);
  // Cut short.
  auto cut = MortFixture();
  // The chain length now reaches one byte past the end of the data.
  cut.resize(cut.size() - 1);
  EXPECT_EQ(read(cut, false), -1);
}

TEST(AatMorph, CycleGuard) {
  struct Case {
    std::vector<uint16_t> states;
    bool cycle;
  };
  const std::vector<Case> cases = {
      {{0, 1}, false},
      {{0, 1, 1}, false},
      {{0, 1, 1, 1}, false},
      {{0, 1, 1, 1, 1}, true},         // the block 1 1 repeats
      {{0, 1, 2, 1, 2}, true},         // 1 2 1 2
      {{0, 1, 2, 3, 4, 5, 6, 0}, true},  // back at the start after seven steps
      {{0, 1, 2, 3, 4, 5, 0}, false},
      {{0, 1, 2, 3, 1, 2}, true},      // 1 2 again after a shift of three
  };
  // The second argument is the index of the last state, hence size minus one. The false cases mark
  // the limits: 0 1 1 1 repeats the pair 1 1 only by overlapping it, and a return to the start
  // after six steps does not count while one after seven does.
  for (const Case& c : cases)
    EXPECT_EQ(MorphIsCycle(c.states.data(), static_cast<int32_t>(c.states.size()) - 1), c.cycle) << c.states.size();
}

TEST(AatMorph, MachineThatNeverEndsIsCut) {
  // Every glyph of 400 moves to a new state with "set component": no cycle, no action.
  const int32_t glyphs = 400, states = 16;
  Bytes b;
  // The class table gets 12 + 2 * 400 = 812 bytes, so the rows start at 840 and, after 16 rows of
  // 10 bytes, the entries at 1000.
  const uint32_t classTable = 28, stateArray = classTable + 12 + 2 * glyphs, nClasses = 5;
  const uint32_t entries = stateArray + states * nClasses * 2;
  // The action, component and ligature offsets all point at the entries, as no entry asks for an
  // action that would use them.
  b.U32(nClasses).U32(classTable).U32(stateArray).U32(entries).U32(entries).U32(entries).U32(entries);
  b.U16(2).U16(6).U16(1).U16(12).U16(0).U16(0).U16(glyphs).U16(1).U16(4);  // glyphs 1.. class 4
  // Zeros fill the rest of the space reserved for the class table, so that the rows begin exactly
  // at stateArray.
  b.b.resize(stateArray, 0);
  // Row s sends class 4 to entry s + 1, whose new state is s + 1; row 15 falls back to entry 0.
  // With 400 glyphs to try at each step, the paths grow as powers of 400 while no state repeats on
  // the way to state 15, so the step limit has to end the walk.
  for (int32_t s = 0; s < states; ++s) b.U16(0).U16(0).U16(0).U16(0).U16(s + 1 < states ? s + 1 : 0);
  b.U16(0).U16(0).U16(0);
  for (int32_t s = 1; s < states; ++s) b.U16(s).U16(0x8000).U16(0);
  CMORX_CHAIN_SUBTABLE subtable(nullptr);
  subtable.data = b.b;
  subtable.coverage = 2;
  ResetMorphHooks(nullptr);
  // Running into the step limit is not a failure: the walk still returns 0.
  ASSERT_EQ(subtable.WalkLigatures(), 0);
  EXPECT_LE(subtable.walkSteps, CMORPH_CHAIN_SUBTABLE::kMaxWalkSteps + 16);  // one more per open level
  // The lower bound proves that the walk branched widely before it was cut; a single path has only
  // about 16 steps.
  EXPECT_GT(subtable.walkSteps, 1000);
}

// Follows only the first lookup of the feature, so a feature that is found must hold at least one.
OT_LOOKUP* LookupOf(OT_DATA& data, const char* tag) {
  const OT_FEATURE* f = data.FeatureAt(data.FindFeature(tag));
  return f ? data.LookupAt(f->lookups.Data()[0]) : nullptr;
}

std::string Ligatures(OT_LOOKUP* lookup) {
  // A missing lookup or a subtable of another type becomes "none", which makes a failed comparison
  // readable instead of ending the run.
  auto* l = lookup ? dynamic_cast<OT_LSS_LIGATURE*>(lookup->SubtableAt(0)) : nullptr;
  if (!l) return "none";
  std::string s;
  for (int32_t i = 0; i < l->ligatureGlyphs.Count(); ++i) {
    for (int32_t c = 0; c < l->components[static_cast<size_t>(i)]->Count(); ++c) s += std::string(l->components[static_cast<size_t>(i)]->NameAt(c)) + " ";
    s += std::string("=> ") + l->ligatureGlyphs.NameAt(i) + "; ";
  }
  return s;
}

TEST(MorphImport, SubstitutionsAndLigaturesBecomeLookups) {
  for (bool morx : {true, false}) {
    SCOPED_TRACE(morx ? "morx" : "mort");
    auto font = MorphFont();
    OT_DATA data;
    auto table = morx ? MorxFixture() : MortFixture();
    // Bit 0x20000 within 0x30008 leaves the marked ligatures out, so two features with one lookup
    // each are enough.
    data.ImportMorphTable(font.get(), table.data(), static_cast<int32_t>(table.size()), morx, 0x30008);
    ASSERT_EQ(data.features.Count(), 2);
    OT_LOOKUP* smcp = LookupOf(data, "smcp");
    ASSERT_NE(smcp, nullptr);
    EXPECT_EQ(smcp->lookupType, 1);
    auto* single = dynamic_cast<OT_LSS_SINGLE*>(smcp->SubtableAt(0));
    ASSERT_EQ(single->coverage.Count(), 1);
    EXPECT_STREQ(single->substitutes.NameAt(0), "a.sc");
    EXPECT_EQ(Ligatures(LookupOf(data, "liga")), "f i => fi; f l => fl; ");
    EXPECT_STREQ(data.FeatureAt(data.FindFeature("liga"))->Label(),
                 morx ? "from AAT 'morx'; type 1, sel: 2, cvrg: 00000002" : "from AAT 'mort'; type 1, sel: 2, cvrg: 00000002");
    // Both features must also be listed under the default language of the first script, not merely
    // exist in the data.
    EXPECT_EQ(data.ScriptAt(0)->defaultLanguage->features.Count(), 2);
  }
}

TEST(MorphImport, MarkedLigaturesNeedAContext) {
  auto font = MorphFont();
  OT_DATA data;
  auto table = MorxFixture();
  // The same flags as above without 0x20000: the marked ligatures stay and have to be expressed as
  // chained contexts.
  data.ImportMorphTable(font.get(), table.data(), static_cast<int32_t>(table.size()), 1, 0x10008);
  // smcp, liga, then the context lookup under a second liga feature and its "----" ligatures.
  ASSERT_EQ(data.lookups.Count(), 4);
  ASSERT_EQ(data.features.Count(), 3);
  EXPECT_EQ(data.LookupAt(2)->lookupType, 6);
  EXPECT_TRUE(data.LookupAt(2)->tag.TextEquals("liga"));
  EXPECT_TRUE(data.LookupAt(3)->tag.TextEquals("----"));
  EXPECT_EQ(Ligatures(data.LookupAt(3)), "f i => fi; f l => fl; ");
  EXPECT_EQ(Ligatures(data.LookupAt(1)), "f i => fi; f l => fl; ");
  auto* context = dynamic_cast<OT_LSS_CHAINED_CONTEXT*>(data.LookupAt(2)->SubtableAt(0));
  // One rule for each marked line of the dump, f f' i' and f f' l': the unprimed f is the
  // backtrack and the primed pair the input.
  ASSERT_EQ(context->rules.size(), 2u);
  const OT_CONTEXT& rule = *context->rules[0];
  ASSERT_EQ(rule.backtrack.size(), 1u);
  EXPECT_STREQ(rule.backtrack[0]->NameAt(0), "f");
  ASSERT_EQ(rule.input.size(), 2u);
  EXPECT_STREQ(rule.input[1]->NameAt(0), "i");
  ASSERT_EQ(rule.lookahead.size(), 1u);
  // The lookahead has one position, but its class holds no glyphs.
  EXPECT_EQ(rule.lookahead[0]->Count(), 0);
  ASSERT_EQ(rule.lookupRecords.size(), 1u);
  // Index 3 is the "----" lookup, so the context rule is what puts its ligatures to use.
  EXPECT_EQ(rule.lookupRecords[0].lookupIndex, 3);
  // The nested ligatures are used: their classes are registered like the features' own.
  EXPECT_EQ(data.FeatureAt(2)->lookups.Data()[0], 2);
}

TEST(MorphImport, FeatureTagsOrderAndLabels) {
  // Subtables of noncontextual substitution, one per feature, in this order.
  auto import = [](const std::vector<MorphFeature>& features, uint32_t flags, uint32_t coverage = 4) {
    std::vector<MorphSubtable> subtables;
    // The enable bit doubles as the subtable's flags and ties the two together, so each case needs
    // a different bit for every feature.
    for (const auto& f : features) subtables.push_back({coverage, f.enable, Lookup6({{6, 7}})});
    auto table = MorphTable(true, features, subtables);
    auto font = MorphFont();
    auto data = std::make_unique<OT_DATA>();
    data->ImportMorphTable(font.get(), table.data(), static_cast<int32_t>(table.size()), 1, flags);
    std::string tags;
    for (int32_t i = 0; i < data->features.Count(); ++i) tags += OT_TAG::ToString(data->FeatureAt(i)->tag) + " ";
    // Every language still reaches each feature together with that feature's own lookup.
    const OT_LANGUAGE* dflt = data->ScriptAt(0) ? data->ScriptAt(0)->defaultLanguage : nullptr;
    // Features are reordered after import, which renumbers them. Going from language to feature to
    // lookup by index and comparing tags catches a reorder that moved one list without the others.
    for (int32_t k = 0; dflt && k < dflt->features.Count(); ++k) {
      const OT_FEATURE* f = data->FeatureAt(dflt->features.Data()[k]);
      EXPECT_EQ(f->tag, data->LookupAt(f->lookups.Data()[0])->tag);
    }
    return std::make_pair(tags, std::move(data));
  };
  struct Case {
    std::vector<MorphFeature> features;
    uint32_t flags;
    const char* tags;
  };
  // Type 1 gives rlig, liga and dlig for settings 0, 2 and 4, and the first three cases get that
  // order from three different table orders. Types 17 and 18 are numbered as they come, ss01 to
  // ss03. Types 98 and 99 get no known tag: 0x30008 drops such a feature, while 16 keeps it under
  // a counted name from X300.
  const std::vector<Case> cases = {
      {{{1, 4, 1}, {1, 2, 2}, {1, 0, 4}}, 0x30008, "rlig liga dlig "},
      {{{1, 2, 1}, {1, 4, 2}, {1, 0, 4}}, 0x30008, "rlig liga dlig "},
      {{{1, 4, 1}, {1, 0, 2}, {1, 2, 4}}, 0x30008, "rlig liga dlig "},
      {{{1, 4, 1}, {1, 2, 2}}, 0x30008, "liga dlig "},
      {{{17, 3, 1}, {17, 0, 2}, {18, 7, 4}}, 0x30008, "ss01 ss02 ss03 "},
      {{{99, 1, 1}, {3, 4, 2}}, 0x30008, "smcp "},
      {{{99, 1, 1}, {98, 0, 2}}, 16, "X300 X301 "},
  };
  for (const Case& c : cases) EXPECT_EQ(import(c.features, c.flags).first, c.tags);

  // Coverage bit 0x40000000 must arrive as the lookup's right-to-left flag, and the label still
  // shows the whole coverage value.
  auto [tags, data] = import({{1, 2, 1}}, 0x30008, 0x40000004);
  EXPECT_EQ(data->LookupAt(0)->lookupFlag, OT_LOOKUP::kRightToLeft);
  EXPECT_STREQ(data->FeatureAt(0)->Label(), "from AAT 'morx'; type 1, sel: 2, cvrg: 40000004");

  // Subtables of other types, and ones that add nothing, leave no lookup and no feature.
  EXPECT_EQ(import({{1, 2, 1}, {3, 4, 2}}, 0x30008, 1).first, "");
  // One pair starts from glyph 0 and the other leads to glyph 0; neither counts as a substitution,
  // so the subtable ends up empty.
  auto noUse = MorphTable(true, {{1, 2, 1}}, {{4, 1, Lookup6({{0, 7}, {6, 0}})}});
  auto font = MorphFont();
  OT_DATA empty;
  empty.ImportMorphTable(font.get(), noUse.data(), static_cast<int32_t>(noUse.size()), 1, 0x30008);
  EXPECT_EQ(empty.features.Count(), 0);
  EXPECT_EQ(empty.lookups.Count(), 0);
  // The script and its default language are created even when no feature comes out of the table.
  EXPECT_EQ(empty.ScriptAt(0)->defaultLanguage->features.Count(), 0);

  // Feature infos already there: nothing is imported.
  OT_DATA withInfos;
  withInfos.AddFeatureInfo(new OT_FEATURE_INFO(OT_TAG("liga")));
  auto table = MorxFixture();
  withInfos.ImportMorphTable(font.get(), table.data(), static_cast<int32_t>(table.size()), 1, 0x30008);
  EXPECT_EQ(withInfos.features.Count(), 0);
}

TEST(MorphImport, UsableGlyphs) {
  auto font = MorphFont();
  OT_DATA data;
  // Usability is judged against this font, so it is set before the first question; with nine
  // glyphs, index 99 is out of range.
  data.font = font.get();
  EXPECT_TRUE(OT_IsUsableGlyph(1, &data));
  EXPECT_FALSE(OT_IsUsableGlyph(0, &data));   // ".notdef"
  EXPECT_FALSE(OT_IsUsableGlyph(99, &data));
  EXPECT_TRUE(OT_IsUsableGlyph(8, &data));
  // Glyph 8 maps from U+200D and was usable a line earlier; only this flag rules it out.
  data.morphFlags = 0x10000;
  EXPECT_FALSE(OT_IsUsableGlyph(8, &data));   // a joiner
}

TEST(MortTable, CompiledAndBuiltBack) {
  auto font = MorphFont();
  // A noncontextual subtable of 3 pairs: 28 bytes of lookup, sorted for the search.
  CMORPH morph(font.get(), 1);
  auto* chain = new CMORPH_CHAIN(font.get(), 1);
  auto* feature = new CMORPH_CHAIN_FEATURE(font.get());
  feature->featureType = 3;
  feature->featureSetting = 4;
  feature->enableFlags = 1;
  chain->AddFeature(feature);
  auto* subtable = new CMORX_CHAIN_SUBTABLE(font.get());
  subtable->SetCoverage(4);
  subtable->subFeatureFlags = 1;
  // The pairs are added as 900, 6, 3000 and must come out as 6, 900, 3000, because readers search
  // the units by glyph.
  subtable->AddPair(900, 7);
  subtable->AddPair(6, 7);
  subtable->AddPair(3000, 2);
  chain->AddSubtable(subtable);
  chain->defaultFlags = 1;
  morph.AddChain(chain);
  EXPECT_TRUE(morph.HasContent());
  const std::vector<uint8_t> lookup = subtable->CompileLookup();
  // For three 4-byte units the largest power of two is 2, so the search range is 8, the selector 1
  // and the shift 12 - 8 = 4. The count leaves out the terminator, whose value here is 0.
  EXPECT_EQ(lookup, Bytes().U16(6).U16(4).U16(3).U16(8).U16(1).U16(4).U16(6).U16(7).U16(900).U16(7).U16(3000).U16(2)
                        .U16(0xFFFF).U16(0).b);
  // Table header, chain header, one feature entry, subtable header and lookup; the 28 are 12
  // header bytes, three pairs of 4 and a 4-byte terminator.
  ASSERT_EQ(morph.Compile(), 8 + 16 + 12 + 12 + 28);
  // What was compiled reads back.
  const int32_t size = morph.Compile();
  std::vector<uint8_t> image(morph.GetData(), morph.GetData() + size);
  // Glyph 900 is not in the font and prints as an orphan. The escaped question marks keep the
  // compiler from reading the last two and the parenthesis as a trigraph.
  EXPECT_NE(Dump(image, true, font.get()).find("Format: 6\n 6(a) => 7(a.sc)\n 900(???ORPHAN?\?\?) => 7(a.sc)\n"), std::string::npos);
  // A ligature subtable cannot be compiled.
  auto* ligatures = new CMORX_CHAIN_SUBTABLE(font.get());
  ligatures->SetCoverage(2);
  // No count is passed with the components, so the trailing 0 ends the list.
  const uint16_t parts[] = {1, 2, 0};
  ligatures->AddLigature(parts, 4);
  chain->AddSubtable(ligatures);
  // One ligature subtable makes the whole compile return 0, although the first subtable alone
  // compiled before.
  EXPECT_EQ(morph.Compile(), 0);
}

TEST(MortTable, BuiltFromTheMortFeature) {
  auto font = ottest::NumberedGlyphs(12);
  OT_DATA data;
  // Starting from -1 shows that the call itself writes the 0 when there is nothing to build.
  int32_t size = -1;
  EXPECT_EQ(data.BuildMortTable(&size), nullptr);
  EXPECT_EQ(size, 0);
  auto* single = new OT_LSS_SINGLE();
  for (auto [from, to] : std::vector<std::pair<int32_t, int32_t>>{{9, 10}, {3, 4}, {5, 40}}) {
    OT_GLYPH a, b;
    a.FromFont(font.get(), from);
    b.FromFont(font.get(), to);
    if (to == 40) b.glyphIndex = -1;  // unresolved: left out
    single->coverage.Append(a);
    single->substitutes.Append(b);
  }
  auto* lookup = new OT_LOOKUP();
  lookup->lookupType = 1;
  lookup->AddSubtable(single);
  // The feature refers to its lookup by index, so the lookup has to be added first.
  const int32_t index = data.AddLookup(lookup);
  auto* feature = new OT_FEATURE(OT_TAG("MORT"));
  feature->lookups.Append(&index, 1);
  data.AddFeature(feature);
  uint8_t* table = data.BuildMortTable(&size);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(size, 88);
  // Copied before the free: the caller owns the returned block and releases it with std::free.
  std::vector<uint8_t> bytes(table, table + size);
  std::free(table);
  // The last 32 bytes are the subtable, an 8-byte header and 24 bytes of lookup. Coverage 0x8004
  // is the vertical bit plus type 4. The count is 3 for two pairs because the terminator is
  // included here, unlike in CompileLookup, and the search fields follow from three units.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 56, bytes.end()),
            Bytes().U16(32).U16(0x8004).U32(1).U16(6).U16(4).U16(3).U16(8).U16(1).U16(4)
                .U16(3).U16(4).U16(9).U16(10).U16(0xFFFF).U16(0xFFFF).b);

  // Read back through the vertical reader.
  OT_DATA back;
  back.ImportMorphTable(font.get(), bytes.data(), size, 0, 1);
  OT_LOOKUP* mort = LookupOf(back, "MORT");
  ASSERT_NE(mort, nullptr);
  auto* read = dynamic_cast<OT_LSS_SINGLE*>(mort->SubtableAt(0));
  ASSERT_EQ(read->coverage.Count(), 2);
  EXPECT_STREQ(read->coverage.NameAt(1), "g9");
  EXPECT_STREQ(read->substitutes.NameAt(1), "g10");
  // Not vertical: ignored.
  bytes[59] = 0x04;
  bytes[58] = 0;
  OT_DATA horizontal;
  horizontal.ImportMorphTable(font.get(), bytes.data(), size, 0, 1);
  EXPECT_EQ(horizontal.lookups.Count(), 0);
}

}  // namespace
