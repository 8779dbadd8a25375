// Random sequences of glyph and slot operations in each slot mode, with the font's
// invariants checked after every call: every stored glyph index lies in range, the Unicode
// map agrees with the glyphs' values, and the client can follow every glyph from its old
// index to its new one through the notifications alone.

#include "engine/glyph/glyph.h"
#include "font_fixtures.h"
#include "outlinefont/font/font.h"
#include "platform/core/random15.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace outlinefonttest;

namespace {

// Marks an empty entry or an unknown glyph. Make numbers its glyphs from 1, so no id it gives out
// equals this value.
constexpr int32_t kNoId = -1;

// Make stores a running number in sourceIndex1, which lets the test recognise a glyph after its
// index has changed. An empty entry gives kNoId.
int32_t Id(const GLYPH* g) { return g ? g->sourceIndex1 : kNoId; }

// A slot can name a glyph directly by its index plus 0xFFFF0000, so 0xFFFF0003 stands for glyph 3.
// The value -1 falls in the same unsigned range but means an empty slot, hence the second test.
bool IsReference(int32_t e) { return static_cast<uint32_t>(e) >= 0xFFFF0000u && e != -1; }
bool IsCode(int32_t v) { return v != 0xFFFF && v != -1 && !IsReference(v); }

// Everything wrong with the font's stored glyph indexes and its Unicode map.
std::string Problems(const FONT& font) {
  // Findings are gathered rather than stopping at the first, and an empty result means that all
  // checks passed.
  std::ostringstream out;
  const int32_t n = font.GlyphCount();
  auto inRange = [&](int32_t i) { return i >= 0 && i < n; };
  for (int32_t i = 0; i < n; ++i) {
    const GLYPH* g = font.GetGlyph(i);
    // An empty entry is legal and has nothing to check.
    if (!g) continue;
    for (int32_t k = 0; k < g->KerningCount(); ++k)
      if (!inRange(g->kernKeys.Data()[k])) out << "glyph " << i << " kerns with " << g->kernKeys.Data()[k] << "; ";
    // A component index of -1 is accepted as naming no glyph; other values must be in range.
    for (int32_t k = 0; k < g->ComponentCount(); ++k)
      if (int32_t c = g->components->Data()[k].glyphIndex; c != -1 && !inRange(c))
        out << "glyph " << i << " has component " << c << "; ";
  }
  for (int32_t k = 0; k < font.glyphIndexList.Count(); ++k)
    if (!inRange(font.glyphIndexList.Data()[k])) out << "index list holds " << font.glyphIndexList.Data()[k] << "; ";
  if (font.order) out << "a glyph order map was left behind; ";
  if (font.codeMapBuilt) {
    for (int32_t s = 0; s <= font.codeMapLast; ++s) {
      int32_t e = font.CodeMapAt(s);
      // What a slot may hold depends on the kind. With 4, slot s holds s itself; with 1 it holds a
      // glyph index, or -1 or 0xFFFF for none; in the other kinds it holds a code or a biased
      // glyph reference, and only the reference can be checked against the glyph count.
      switch (font.codeKind) {
        case 4:
          if (e != s) out << "slot " << s << " holds " << e << " in glyph order; ";
          break;
        case 1:
          if (e != -1 && e != 0xFFFF && !inRange(e)) out << "slot " << s << " holds glyph " << e << "; ";
          break;
        default:
          if (IsReference(e) && !inRange(static_cast<int32_t>(static_cast<uint32_t>(e) - 0xFFFF0000u)))
            out << "slot " << s << " refers to glyph " << (static_cast<uint32_t>(e) - 0xFFFF0000u) << "; ";
      }
    }
    // In glyph order the slots cover the glyphs exactly, so a font of 8 glyphs ends at slot 7 and
    // an empty one at -1.
    if (font.codeKind == 4 && font.codeMapLast != n - 1) out << "last slot " << font.codeMapLast << " of " << n << "; ";
  }
  if (font.unicodeMap)
    for (int32_t c = 0; c < 0x10000; ++c)
      if (int32_t g = font.unicodeMap[c]; g != 0xFFFF && !inRange(g)) out << "map U+" << std::hex << c << std::dec << " -> " << g << "; ";
  for (int32_t k = 0; k < font.unicodePairs.Count(); ++k) {
    const UNICODEPAIR& p = font.unicodePairs.Data()[k];
    if (!inRange(p.entry)) out << "pair " << p.code << " -> " << p.entry << "; ";
    // Codes must rise strictly, so a code listed twice is reported as well as one out of place.
    if (k > 0 && font.unicodePairs.Data()[k - 1].code >= p.code) out << "pairs out of order; ";
  }
  // The cross-check passes map entries to GetGlyph and uses the result at once, so it runs only
  // when the checks above found nothing wrong, indexes out of range included.
  if (font.IsUnicodeCoded() && font.codeMapBuilt && font.unicodeMap && out.str().empty()) {
    // The map names only glyphs that hold the code, and every held code names one of them.
    for (int32_t c = 0; c < 0x10000; ++c)
      if (int32_t g = font.unicodeMap[c]; g != 0xFFFF && font.GetGlyph(g)->FindUnicode(c) < 0)
        out << "map U+" << std::hex << c << std::dec << " -> " << g << " which lacks it; ";
    for (int32_t k = 0; k < font.unicodePairs.Count(); ++k) {
      const UNICODEPAIR& p = font.unicodePairs.Data()[k];
      if (font.GetGlyph(p.entry)->FindUnicode(p.code) < 0) out << "pair " << p.code << " -> " << p.entry << " which lacks it; ";
    }
    // The reverse direction is looser: two glyphs may hold the same code, and the map names only
    // one of them. Finding some holder is therefore enough, not this very glyph.
    for (int32_t i = 0; i < n; ++i) {
      const GLYPH* g = font.GetGlyph(i);
      for (int32_t k = 0; g && k < g->UnicodeCount(); ++k) {
        int32_t v = g->GetUnicode(k);
        if (!IsCode(v)) continue;
        int32_t holder = font.GlyphForUnicode(static_cast<uint32_t>(v));
        if (holder < 0) out << "glyph " << i << " holds " << v << " which the map lacks; ";
      }
    }
  }
  return out.str();
}

// What the client can tell of the new order from the old one and the notifications.
std::string ReplayProblems(const std::vector<int32_t>& before, const std::vector<NOTICE>& notices, const FONT& font) {
  const int32_t oldCount = static_cast<int32_t>(before.size());
  const int32_t newCount = font.GlyphCount();
  // A glyph may be parked past the new count while others shift. With five glyphs before and
  // after, the moves 1 to 7, 3 to 1 and 7 to 3 put the id of old glyph 1 in temporary[7], place
  // old glyph 3 at 1, then take the parked id on to index 3: a swap.
  std::map<int32_t, int32_t> temporary;   // index -> id, for indexes past the new count
  std::map<int32_t, int32_t> placed;      // new index -> id
  std::set<int32_t> moved, replaced, gone;  // ids, old indexes, ids
  for (const NOTICE& e : notices) {
    if (e.event == 1) {
      // Event 1 says that the entry changed in place, so its old occupant is no longer expected
      // there.
      if (e.a >= 0 && e.a < oldCount) replaced.insert(e.a);
      continue;
    }
    if (e.event != 2) continue;
    int32_t id;
    // Source indexes are read in the old numbering, whatever has been placed at that index since.
    // A parked glyph takes precedence, because after a shrink an index below the old count can
    // still lie past the new one and serve as a parking place.
    if (e.a >= 0 && e.a < oldCount && !temporary.count(e.a)) {
      id = before[static_cast<size_t>(e.a)];
      moved.insert(e.a);
    } else {
      auto it = temporary.find(e.a);
      id = it != temporary.end() ? it->second : kNoId;
    }
    // A negative target reports a deletion. The id is remembered so that the last loop can prove
    // the glyph is really absent.
    if (e.b < 0) gone.insert(id);
    else if (e.b >= newCount) temporary[e.b] = id;
    else placed[e.b] = id;
  }
  std::ostringstream out;
  std::set<int32_t> expectedSomewhere;
  for (int32_t k = 0; k < newCount; ++k) {
    const int32_t actual = Id(font.GetGlyph(k));
    int32_t expected = kNoId;
    bool known = false;
    // A reported placement decides first. Without one, an old index that was neither moved away
    // nor replaced must keep its glyph; other indexes are left unjudged, since the notices say
    // nothing of their content.
    if (auto it = placed.find(k); it != placed.end()) {
      expected = it->second;
      known = true;
    } else if (k < oldCount && !moved.count(k) && !replaced.count(k)) {
      expected = before[static_cast<size_t>(k)];
      known = true;
    }
    // An expected id of kNoId is passed over: it comes from an entry that was empty before, or
    // from a move whose source could not be traced.
    if (known && expected != kNoId && actual != expected)
      out << "index " << k << " holds glyph " << actual << ", the client expects " << expected << "; ";
    if (known) expectedSomewhere.insert(expected);
  }
  // This pass covers indexes the notices left unjudged too, so a glyph reported deleted is caught
  // wherever it still stands.
  for (int32_t k = 0; k < newCount; ++k) {
    const int32_t actual = Id(font.GetGlyph(k));
    if (actual == kNoId) continue;
    if (gone.count(actual)) out << "glyph " << actual << " was reported deleted but stands at " << k << "; ";
  }
  return out.str();
}

// The glyphs with their codes and the slots, for a failure's report.
std::string Dump(const FONT& font) {
  std::ostringstream dump;
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    dump << i << " " << NameAt(font, i) << " id " << Id(font.GetGlyph(i)) << " codes";
    for (int32_t c : Codes(font.GetGlyph(i))) dump << " " << std::hex << c << std::dec;
    dump << "\n";
  }
  dump << "slots:";
  for (int32_t s = 0; s <= font.codeMapLast; ++s)
    if (int32_t e = font.CodeMapAt(s); e != -1) dump << " " << s << ":" << std::hex << e << std::dec;
  // The test clears the notices before each step, so these belong to the latest call alone; in a
  // dump taken before a step the list is empty.
  dump << "\nnotices:";
  for (const NOTICE& e : Notices()) dump << " (" << e.event << " " << e.a << " " << e.b << ")";
  return dump.str();
}

// The choice is kept small so that names and codes collide often. The null entry yields nameless
// glyphs, and two codes lie above 0xFFFF, outside the range of the direct Unicode table.
struct Pool {
  std::vector<const char*> names = {"A",      "B",      "C",     "a",     "b",    "Aacute", "A.001", "space",
                                    "uni0041", "u1F600", "null", "Omega", ".notdef", "x",   "dotlessi", nullptr};
  // The draws from this list use a literal 13, so its length and those calls have to change
  // together.
  std::vector<int32_t> codes = {0x41, 0x42, 0x43, 0x61, 0x62, 0xC1, 0x20, 0x1F600, 0x1F601, 0xE000, 0x3A9, 0x2126, 0x131};
};

// Owns the font under test and a second one to merge from, and drives both from a single
// generator. Build must run before Step. The same mode and seed replay the same calls, but only
// while the order of draws stays as it is: one more call to Next changes everything after it, and
// a seed noted from an earlier failure then leads elsewhere.
class Runner {
public:
  Runner(int32_t mode, uint32_t seed) : mode_(mode), rng_(seed) {}

  // The remainder gives 0 to n - 1. For an empty range the answer is 0 and no number is drawn.
  int32_t Next(int32_t n) { return n <= 0 ? 0 : rng_.Next() % n; }

  GLYPH* Make() {
    GLYPH* g = NewGlyph(pool_.names[static_cast<size_t>(Next(static_cast<int32_t>(pool_.names.size())))]);
    // One counter serves both fonts, so a glyph made for the merge source never shares an id with
    // one made for the tested font.
    g->sourceIndex1 = nextId_++;
    // Adds no code, one or two; the same code can be drawn twice.
    for (int32_t k = Next(3); k > 0; --k) g->AddUnicode(static_cast<uint32_t>(pool_.codes[static_cast<size_t>(Next(13))]));
    const int32_t n = font_ ? font_->GlyphCount() : 0;
    // The index is drawn below the current glyph count, so a glyph joining the tested font refers
    // to an entry that was already there. The very first glyph finds a count of 0 and gets no
    // reference.
    if (n > 0 && Next(3) == 0) g->SetKerning(Next(n), -20, 0, true, nullptr);
    if (n > 0 && Next(4) == 0) {
      COMPONENT c;
      c.glyphIndex = Next(n);
      c.perMaster[0] = {10, 0, 1.0, 1.0};
      g->EnsureComponents()->Append(&c, 1);
    }
    return g;
  }

  void Build() {
    font_ = std::make_unique<FONT>(1);
    for (int32_t i = 0; i < 8; ++i) font_->AddGlyph(Make(), 0);
    // Puts three valid indexes in the list, possibly repeated, so that later moves and removals
    // have something to renumber there.
    for (int32_t i = 0; i < 3; ++i) {
      int32_t v = Next(font_->GlyphCount());
      font_->glyphIndexList.Append(&v, 1);
    }
    // The table for mode 3 maps most slots to their own number. The first 32 have no code, slot
    // 200 repeats the 0x41 of slot 65, and slot 250 takes a code above 0xFFFF, so missing, doubled
    // and large codes all occur.
    for (int32_t s = 0; s < 256; ++s) table_[s] = s < 32 ? 0xFFFF : (s == 200 ? 0x41 : static_cast<uint32_t>(s));
    table_[250] = 0x1F600;
    switch (mode_) {
      case 1: font_->BuildCodeMap(); break;
      case 2: font_->BuildUnicodeSlots(0x20, 0x7F, nullptr); break;
      case 3: font_->BuildUnicodeSlots(0, 255, table_); break;
      default:
        // The kind is set first so that the reset already runs under glyph order.
        font_->codeKind = 4;
        font_->ResetCodeMap();
        break;
    }
    // Recording starts once the font is built, so the notices concern the random steps only.
    font_->notifyCallback = RecordNotice;
    other_ = std::make_unique<FONT>(0);
    for (int32_t i = 0; i < 4; ++i) other_->AddGlyph(Make(), 0);
    // Whatever the seed, glyph 1 of the merge source kerns with glyph 0 and has glyph 3 as a
    // component, so a merge always meets references between glyphs.
    GLYPH* g = other_->GetGlyph(1);
    g->SetKerning(0, 30, 0, true, nullptr);
    COMPONENT c;
    c.glyphIndex = 3;
    g->EnsureComponents()->Append(&c, 1);
  }

  // One random call; returns its description.
  std::string Step() {
    FONT& f = *font_;
    const int32_t n = f.GlyphCount();
    // At least 1, so that a slot can be drawn even when the font has none.
    const int32_t slots = std::max(f.codeMapLast + 1, 1);
    // Values 0 to 12 have a case each and 13 goes to the default; a new case needs a larger range
    // here.
    const int32_t op = Next(14);
    std::ostringstream d;
    switch (op) {
      case 0: {
        uint16_t flags = static_cast<uint16_t>(std::vector<int>{0, 0x08, 0x10}[static_cast<size_t>(Next(3))]);
        d << "AddGlyph flags " << flags;
        f.AddGlyph(Make(), flags);
        break;
      }
      case 1: {
        // Reaches two slots beyond the end: with ten slots the draw is 0 to 11, and 10 and 11 do
        // not exist yet.
        int32_t slot = Next(slots + 2);
        uint16_t flags = static_cast<uint16_t>(std::vector<int>{0, 0x08, 0x80, 0x88}[static_cast<size_t>(Next(4))]);
        // One time in four a glyph already in the font is placed again and its index passed along;
        // a new glyph goes in with -1.
        if (n > 0 && Next(4) == 0) {
          int32_t index = Next(n);
          d << "PlaceGlyph slot " << slot << " glyph " << index << " flags " << flags;
          f.PlaceGlyph(slot, f.GetGlyph(index), flags, index);
        } else {
          d << "PlaceGlyph slot " << slot << " flags " << flags;
          f.PlaceGlyph(slot, Make(), flags, -1);
        }
        break;
      }
      case 2: {
        // The target may be one past the last slot, while the source stays within the slots.
        int32_t a = Next(slots), b = Next(slots + 1);
        int32_t flags = Next(2) | (Next(2) << 1) | (Next(2) << 3) | (Next(4) == 0 ? 0x20 : 0) | (Next(4) == 0 ? 0x40 : 0);
        d << "MoveSlot " << a << " " << b << " flags " << flags;
        f.MoveSlot(a, b, flags);
        break;
      }
      case 3:
        if (n > 1) {
          int32_t a = Next(n), b = Next(n);
          d << "MoveGlyph " << a << " " << b;
          f.MoveGlyph(a, b, 0);
        }
        break;
      case 4:
        if (n > 1) {
          int32_t a = Next(n), b = Next(n);
          d << "SwapGlyphs " << a << " " << b;
          f.SwapGlyphs(a, b);
        }
        break;
      case 5: {
        int32_t flags = std::vector<int>{0, 1, 4, 8, 16, 32}[static_cast<size_t>(Next(6))] | (Next(2) << 1);
        d << "MergeGlyphs flags " << flags;
        f.MergeGlyphs(*other_, flags);
        break;
      }
      case 6: {
        int32_t first = Next(slots), last = first + Next(4);
        // Only the first mask word varies, so the mask is passed just when the whole range lies
        // below 32. The multiplication repeats the drawn value in both halves of the word: 3
        // becomes 0x00030003, and after the XOR 0x00035556.
        uint32_t mask[4] = {rng_.Next() * 0x10001u ^ 0x5555u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        int32_t flags = Next(2) << 1;
        d << "RemoveSlots " << first << ".." << last << " flags " << flags;
        f.RemoveSlots(first, last, first < 32 && last < 32 ? mask : nullptr, flags);
        break;
      }
      case 7: {
        int32_t first = Next(slots), last = first + Next(3);
        d << "DeleteSlotGlyphs " << first << ".." << last;
        f.DeleteSlotGlyphs(first, last, nullptr);
        break;
      }
      case 8:
        if (n > 0) {
          int32_t i = Next(n);
          const char* name = pool_.names[static_cast<size_t>(Next(static_cast<int32_t>(pool_.names.size())))];
          // Streaming a null character pointer is undefined, so the log gets a text in its place.
          d << "RenameGlyph " << i << " " << (name ? name : "(null)");
          f.RenameGlyph(i, name);
        }
        break;
      case 9:
        if (n > 0) {
          int32_t i = Next(n);
          const char* name = pool_.names[static_cast<size_t>(Next(static_cast<int32_t>(pool_.names.size())))];
          d << "SetSlotName " << i << " " << (name ? name : "(null)");
          if (name) f.SetSlotName(i, name, Next(2) << 3);
        }
        break;
      case 10:
        if (n > 0) {
          int32_t i = Next(n);
          int32_t values[3];
          // Gives 0 to 3, which is as many as the array holds; with 0 it is passed unfilled
          // together with a zero count.
          int32_t count = Next(4);
          for (int32_t k = 0; k < count; ++k) values[k] = pool_.codes[static_cast<size_t>(Next(13))];
          const char* name = pool_.names[static_cast<size_t>(Next(static_cast<int32_t>(pool_.names.size())))];
          int32_t flags = Next(2) << 3;
          d << "SetGlyphNameAndUnicodes " << i << " " << (name ? name : "(null)") << " " << count << " values flags " << flags;
          f.SetGlyphNameAndUnicodes(i, name, count, values, flags);
        }
        break;
      case 11: {
        int32_t flags = Next(4);
        d << "SetUnicodesFromNames flags " << flags;
        f.SetUnicodesFromNames(flags, nullptr);
        break;
      }
      case 12: {
        int32_t slot = Next(slots);
        d << "ClearSlot " << slot;
        f.ClearSlot(slot);
        break;
      }
      // Both calls make up one step, so the invariants are checked after the pair and not between
      // them.
      default: {
        d << "RemoveEmptyEntries and RenameDuplicateNames";
        f.RemoveEmptyEntries();
        f.RenameDuplicateNames();
        break;
      }
    }
    return d.str();
  }

  FONT& Font() { return *font_; }

private:
  int32_t mode_;
  plat::Random15 rng_;
  Pool pool_;
  int32_t nextId_ = 1;
  uint32_t table_[256];
  std::unique_ptr<FONT> font_;
  std::unique_ptr<FONT> other_;
};

class FontInvariants : public FontTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(FontInvariants, HoldAfterEveryCallOfRandomSequences) {
  const int32_t mode = GetParam();
  const char* runs = std::getenv("LUMI_FONT_RANDOM_RUNS");
  // Text that is not a number reads as 0 and is raised to 1, so at least one seed is in range.
  const int32_t seeds = runs ? std::max(1, std::atoi(runs)) : 12;
  const char* only = std::getenv("LUMI_FONT_SEED");
  for (uint32_t seed = 1; seed <= static_cast<uint32_t>(seeds); ++seed) {
    // Picks out one seed from the loop's range. A seed above the run count is never reached, so to
    // repeat seed 20 the count must be raised to 20 or more.
    if (only && static_cast<uint32_t>(std::atoi(only)) != seed) continue;
    // Keeps the modes on different sequences: seed 1 starts from 7921 in mode 2 and from 7922 in
    // mode 3.
    Runner r(mode, seed * 7919u + static_cast<uint32_t>(mode));
    r.Build();
    // Checked before the first step, so that a fault left by building is not blamed on a random
    // call.
    ASSERT_EQ(Problems(r.Font()), "") << "mode " << mode << " seed " << seed << " after building";
    std::vector<std::string> log;
    for (int32_t step = 0; step < 150; ++step) {
      // The old order has to be recorded and the notices emptied before the step, because the
      // replay compares exactly this one call with the state ahead of it.
      std::vector<int32_t> before;
      for (int32_t i = 0; i < r.Font().GlyphCount(); ++i) before.push_back(Id(r.Font().GetGlyph(i)));
      Notices().clear();
      if (only && std::getenv("LUMI_FONT_DEBUG") && step == std::atoi(std::getenv("LUMI_FONT_DEBUG")))
        std::fprintf(stderr, "before:\n%s\n", Dump(r.Font()).c_str());
      log.push_back(r.Step());
      std::string problems = Problems(r.Font()) + ReplayProblems(before, Notices(), r.Font());
      if (!problems.empty() && std::getenv("LUMI_FONT_DEBUG")) std::fprintf(stderr, "%s\n", Dump(r.Font()).c_str());
      if (!problems.empty()) {
        std::ostringstream trail;
        // Shows the last six calls: with ten logged it starts at entry 4. The comparison guards
        // the unsigned subtraction, which would wrap around for a shorter log.
        for (size_t k = log.size() > 6 ? log.size() - 6 : 0; k < log.size(); ++k) trail << "\n  " << log[k];
        FAIL() << "mode " << mode << " seed " << seed << " step " << step << ": " << problems << trail.str();
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SlotModes, FontInvariants, ::testing::Values(1, 2, 3, 4));

}  // namespace
