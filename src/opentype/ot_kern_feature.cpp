/*
 * Kerning goes both ways here: pair records of the "kern" feature are turned into pairs on the
 * glyphs, and the glyphs' pairs are turned back into feature text. On the way in, pairs of single
 * glyphs are set first and class pairs second, with the class value kept on the first glyph of
 * each list; one open walk of the layout data is charged for both passes. On the way out, a writer
 * finds those key glyphs, then writes from the narrowest pairs to the widest and remembers what it
 * wrote so that no class line repeats an exception. Between the two, the classes that kern are
 * stored in the font with a left and a right flag.
 */
#include "opentype/ot_kern_feature.h"

#include "engine/core/coded_buffer.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/glyph_kerning.h"
#include "foundation/numbers.h"
#include "opentype/aat_kern.h"
#include "opentype/ot_data.h"
#include "opentype/ot_positionings.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/mm_design.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// A pair of glyph lists the "kern" feature kerns, from a pair record.
struct KERNLISTS {
  // Both lists are borrowed from the pair record, and their addresses serve as cache keys in
  // KERNEDMEMBERS, so the records must stay in place while a walk runs.
  const OT_COVERAGE& first;
  const OT_COVERAGE& second;
  int32_t amount;  // the first's x advance and the second's x placement
};

// Each pair of the "kern" feature's pair lookups, each lookup once, paid as steps of the walk
// the caller has open.
template <typename Visit>
void ForEachKernPair(OT_DATA* data, Visit visit) {
  const OT_FEATURE* feature = data->FeatureAt(data->FindFeature("kern"));
  if (!feature) return;
  data->EachLookupOf(*feature, [&](const OT_LOOKUP& lookup) {
    // Type 2 is pair adjustment in GPOS; lookups of other types that the feature names give no
    // pairs.
    if (lookup.lookupType != 2) return;
    for (int32_t s = 0; s < lookup.subtables.Count(); ++s)
      if (auto* pair = dynamic_cast<OT_LSP_PAIR*>(lookup.SubtableAt(s))) {
        // The extra step makes a subtable without pairs cost something too.
        data->SpendOnWalk(int64_t{1} + static_cast<int64_t>(pair->pairs.size()));
        for (const auto& r : pair->pairs)
          visit(KERNLISTS{
              *r->first, *r->second,
              r->firstValue.values[OT_VALUE::kXAdvance] + r->secondValue.values[OT_VALUE::kXPlacement]});
      }
  });
}

// An empty list gives -1, which the callers take as a reason to skip the pair.
int32_t FirstGlyphIndex(const OT_COVERAGE& list) { return list.Count() > 0 ? list.glyphs.Data()[0].glyphIndex : -1; }

// The glyphs' pairs by right glyph while the walk sets them: GLYPH::SetKerning scans the
// glyph's whole list, and a glyph may get thousands of pairs. A glyph's index is made on its
// first use and dropped when a pair of it goes, which moves those after it; remaking it is
// paid as steps, as the removal is.
class KERNINDEX {
public:
  explicit KERNINDEX(OT_DATA& data) : data_(data) {}
  int32_t Find(GLYPH* glyph, int32_t right) {
    const auto& pairs = Of(glyph);
    const auto found = pairs.find(right);
    return found == pairs.end() ? -1 : found->second;
  }
  // The change in the pair count tells what SetKerningAt did. If a glyph had 5 pairs and now has
  // 6, the new one is at position 5 and is added to the index; if the count fell, later positions
  // have moved and the index is dropped; if it is unchanged, the index still holds.
  void Set(GLYPH* glyph, int32_t right, int32_t value, int32_t master) {
    const int32_t at = Find(glyph, right);
    const int32_t before = glyph->KerningCount();
    SetKerningAt(*glyph, at, right, value, master, false, nullptr);
    if (before == 0 && glyph->KerningCount() > 0) ++firstPairs_;
    if (glyph->KerningCount() > before) {
      Of(glyph).emplace(right, glyph->KerningCount() - 1);
    } else if (glyph->KerningCount() < before) {
      Forget(glyph);
    }
  }
  // The charge is taken before the removal, so it covers the full list that may have to be moved.
  void RemoveAt(GLYPH* glyph, int32_t at) {
    data_.SpendOnWalk(glyph->KerningCount());
    glyph->RemoveKerningAt(at);
    Forget(glyph);
  }
  // How often a glyph without pairs got one.
  int64_t FirstPairs() const { return firstPairs_; }

private:
  // The reference returned stays good while other glyphs are added to the map, but not after
  // Forget is called for the same glyph.
  std::unordered_map<int32_t, int32_t>& Of(GLYPH* glyph) {
    auto [entry, made] = index_.try_emplace(glyph);
    if (made) {
      const int32_t count = glyph->KerningCount();
      data_.SpendOnWalk(count);
      entry->second.reserve(static_cast<size_t>(count));
      // The first of equal keys, as FindKerning finds it.
      for (int32_t e = 0; e < count; ++e) entry->second.emplace(glyph->kernKeys.Data()[e], e);
    }
    return entry->second;
  }
  void Forget(GLYPH* glyph) { index_.erase(glyph); }

  OT_DATA& data_;
  std::unordered_map<const GLYPH*, std::unordered_map<int32_t, int32_t>> index_;
  int64_t firstPairs_ = 0;
};

// The members of a class list that have pairs, by list: pair records of classes share their
// lists, and looking a list through for each of its thousands of pairs would cost pairs x
// members. Once some glyph gets its first pair every list is looked through again; a member
// that lost its pairs since is passed over by the caller.
class KERNEDMEMBERS {
public:
  KERNEDMEMBERS(FONT& font, OT_DATA& data, const KERNINDEX& pairs)
      : font_(font), data_(data), pairs_(pairs) {}
  // The reference stays good until the same list is asked for again. Removing pairs while going
  // through it is allowed, because that changes neither the members nor the count of first pairs.
  const std::vector<GLYPH*>& Of(const OT_COVERAGE& list) {
    auto [entry, made] = lists_.try_emplace(&list);
    LIST& l = entry->second;
    // A list built when FirstPairs() was 7 is used again until some glyph gets its first pair and
    // the count becomes 8; then it is rebuilt, since that glyph might belong to it.
    if (made || l.firstPairs != pairs_.FirstPairs()) {
      data_.SpendOnWalk(list.Count());
      l.members.clear();
      for (int32_t i = 0; i < list.Count(); ++i)
        if (GLYPH* member = font_.GetGlyph(list.glyphs.Data()[i].glyphIndex);
            member && member->KerningCount() > 0)
          l.members.push_back(member);
      l.firstPairs = pairs_.FirstPairs();
    }
    // This pays for the caller's own loop over the members, so a list taken from the cache is not
    // free.
    data_.SpendOnWalk(static_cast<int64_t>(l.members.size()));
    return l.members;
  }

private:
  struct LIST {
    std::vector<GLYPH*> members;
    int64_t firstPairs = 0;
  };
  FONT& font_;
  OT_DATA& data_;
  const KERNINDEX& pairs_;
  std::unordered_map<const OT_COVERAGE*, LIST> lists_;
};

}  // namespace

// The values have three sources: without a reader, the amounts of the pair records; with a reader
// alone, its values under key 0 for single pairs; with a reader and masterKeys, one value for each
// master. masterKeys must then hold an entry for every master of the design.
void OT_ApplyKernFeature(FONT* font, OT_DATA* data, AATKerningReader* reader, const int32_t* masterKeys) {
  if (!font || !data || data->FindFeature("kern") < 0) return;
  const double scale = AAT_FileScale(font);
  auto S = [scale](int32_t v) { return static_cast<int32_t>(NearestHalfDown(v * scale)); };
  const int32_t masters = font->design ? font->design->MasterCount() : 1;
  // This walk must be open before anything is spent, and it stays open over both passes and the
  // helpers below.
  OT_DATA::WALK walk(*data);
  KERNINDEX pairs(*data);
  KERNEDMEMBERS kerned(*font, *data, pairs);
  // The reader asks each of its tables: a table of thousands of tiny subtables would make every
  // pair cost thousands.
  auto kerning = [&](int32_t left, int32_t right, int32_t key) {
    // The reader is used without a test, so this may be called only in branches that have one.
    data->SpendOnWalk(reader->TableCount());
    return S(reader->GetKerning(left, right, key));
  };

  ForEachKernPair(data, [&](const KERNLISTS& r) {
    // Pairs with a longer list wait for the second pass. An empty second list gets through here
    // and is stopped by the test for a negative right glyph.
    if (r.first.Count() > 1 || r.second.Count() > 1) return;
    const int32_t left = FirstGlyphIndex(r.first);
    const int32_t right = FirstGlyphIndex(r.second);
    GLYPH* glyph = font->GetGlyph(left);
    if (!glyph || right < 0) return;
    if (!reader) {
      // Without a reader, an amount that scales to 0 leaves the glyph untouched, whereas a 0 from
      // the reader is passed on to Set.
      if (const int32_t v = S(r.amount); v != 0) pairs.Set(glyph, right, v, 0);
    } else if (!masterKeys) {
      pairs.Set(glyph, right, kerning(left, right, 0), 0);
    } else {
      for (int32_t m = 0; m < masters; ++m) pairs.Set(glyph, right, kerning(left, right, masterKeys[m]), m);
    }
  });

  // Class pairs come second because they compare against the single pairs the first pass has set.
  ForEachKernPair(data, [&](const KERNLISTS& r) {
    if (r.first.Count() == 1 && r.second.Count() == 1) return;
    const int32_t leftKey = FirstGlyphIndex(r.first);
    const int32_t rightKey = FirstGlyphIndex(r.second);
    GLYPH* key = font->GetGlyph(leftKey);
    if (!key || rightKey < 0) return;
    const int32_t value = S(r.amount);
    // With a reader a class value of 0 still goes on, so that member pairs of 0 can be dropped.
    if (value == 0 && !reader) return;
    // Member pairs that merely repeat the class value go: the class pair stands for them.
    for (GLYPH* member : kerned.Of(r.first)) {
      if (member->KerningCount() == 0) continue;
      data->SpendOnWalk(r.second.Count());
      for (int32_t j = 0; j < r.second.Count(); ++j) {
        const int32_t at = pairs.Find(member, r.second.glyphs.Data()[j].glyphIndex);
        // With a class value of -40, a member pair of -40 is dropped, while one of -60 stays as an
        // exception to the class.
        if (at >= 0 && member->KerningRow(at)[0] == value) pairs.RemoveAt(member, at);
      }
    }
    // The class pair must be set after the loop above. The key glyph is itself a member of the
    // first list and the right key a member of the second, so a pair set earlier with the same
    // value would be removed again at once.
    if (reader && masterKeys) {
      for (int32_t m = 0; m < masters; ++m)
        pairs.Set(key, rightKey, kerning(leftKey, rightKey, masterKeys[m]), m);
    } else {
      // Without master keys the value comes from the pair record, even when a reader is given.
      pairs.Set(key, rightKey, value, 0);
    }
  });
}

// The stored block is a count followed by a name, a flag number and a 0 for each class in use.
// With replace 0 the font keeps the block it has.
void StoreKernClassFlags(FONT* font, OT_DATA* data, int32_t replace) {
  if (!font || !data || data->FindFeature("kern") < 0) return;
  OT_DATA::WALK walk(*data);
  const int32_t n = data->classes.Count();
  std::vector<uint8_t> isLeft(static_cast<size_t>(n)), isRight(static_cast<size_t>(n));
  ForEachKernPair(data, [&](const KERNLISTS& r) {
    // An index outside the class table means that the list has no class to flag.
    if (const int32_t i = r.first.classIndex; i >= 0 && i < n) {
      // A space class set against a few glyphs is a spacing rule, not a kerning class.
      const bool spacing = std::strcmp(data->ClassAt(i)->name, "_space") == 0 && r.second.Count() < 4 &&
                           r.first.Count() > 100;
      // A class named _space with 101 glyphs set against 3 gets 0 here; against 4 it gets 1. The
      // right side has no such exception.
      isLeft[static_cast<size_t>(i)] = spacing ? 0 : 1;
    }
    if (const int32_t j = r.second.classIndex; j >= 0 && j < n) isRight[static_cast<size_t>(j)] = 1;
  });
  // Counting and writing both go through this test, so the count at the head of the block agrees
  // with the records after it.
  auto used = [&](int32_t c) { return (isLeft[static_cast<size_t>(c)] || isRight[static_cast<size_t>(c)]) && data->ClassAt(c)->useCount > 0; };
  CODEDBUFFER b;
  b.SetGrowable(1);
  b.Reserve(2048);
  int32_t count = 0;
  for (int32_t c = 0; c < n; ++c) count += used(c);
  b.PutNumber(count);
  for (int32_t c = 0; c < n; ++c) {
    if (!used(c)) continue;
    b.PutString(data->ClassAt(c)->name);
    // A class used on both sides gets 1024 + 2048 = 3072.
    b.PutNumber((isLeft[static_cast<size_t>(c)] ? 1024 : 0) + (isRight[static_cast<size_t>(c)] ? 2048 : 0));
    b.PutNumber(0);
  }
  if (!replace) return;
  std::free(font->kerningAssist);
  font->kerningAssistSize = b.Size();
  // At least one byte is asked for, so a null result can only mean that the allocation failed.
  font->kerningAssist = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(std::max(1, b.Size()))));
  if (!font->kerningAssist) {
    // The old block is already freed, so the size must go back to 0 before the throw, or the font
    // would claim bytes it does not have.
    font->kerningAssistSize = 0;
    throw std::bad_alloc();
  }
  std::memcpy(font->kerningAssist, b.Start(), static_cast<size_t>(b.Size()));
}

namespace {

// Makes the text of one feature block. The output and the set of written pairs only grow, so an
// object serves for a single Write().
class KernTextWriter {
public:
  // The class list is held by reference, and ResolveKeys fills key glyphs into the caller's own
  // entries.
  KernTextWriter(FONT* font, std::vector<CLASSKERNING>& classes, int32_t master, const MASTERWEIGHTS* weights)
      : font_(font), classes_(classes), master_(master), weights_(weights) {}

  std::string Write();

private:
  static constexpr int32_t kGlyphPairBreak = 5000;
  static constexpr int32_t kClassPairBreak = 1250;

  GLYPH* Glyph(int32_t i) const { return font_->GetGlyph(i); }
  bool Named(int32_t i) const {
    const GLYPH* g = Glyph(i);
    return g && g->Name() && *g->Name();
  }
  // Has no test for a missing glyph, so Glyph(i) must be known to exist; Named(i) also rules out a
  // null or empty name.
  const char* Name(int32_t i) const { return Glyph(i)->Name(); }
  const char* ClassText(size_t c) const { return font_->classes.Data()[c]; }
  std::string ClassName(size_t c) const { return FONT::ClassNameFromDefinition(ClassText(c)).substr(0, 255); }
  int32_t Value(const GLYPH* g, int32_t e) const { return g->GetKerningValue(e, master_, weights_); }
  int32_t RightOf(const GLYPH* g, int32_t e) const { return g->kernKeys.Data()[e]; }
  // Left 1 and right 2 give 0x0000000100000002. The cast to 32 bits keeps a negative right index
  // from spreading its sign into the left half.
  static uint64_t Key(int32_t left, int32_t right) { return (uint64_t{static_cast<uint32_t>(left)} << 32) | static_cast<uint32_t>(right); }
  bool Written(int32_t left, int32_t right) const { return written_.count(Key(left, right)) != 0; }
  void AddWritten(int32_t left, int32_t right) { written_.insert(Key(left, right)); }
  bool IsLeftKey(int32_t g) const { return g >= 0 && g < static_cast<int32_t>(leftKey_.size()) && leftKey_[static_cast<size_t>(g)]; }
  bool IsRightKey(int32_t g) const { return g >= 0 && g < static_cast<int32_t>(rightKey_.size()) && rightKey_[static_cast<size_t>(g)]; }
  // Counts n lines against the glyph-pair break.
  void Count(int32_t n, bool& firstLine) {
    // With the counter at 4990, a line of 20 pairs makes 5010, so a break goes before that line
    // and the count restarts at 0. The counter runs on from one section into the next, and
    // firstLine keeps a section from opening with a break.
    counter_ += n;
    if (!firstLine && counter_ > kGlyphPairBreak) {
      out_ << "   subtable;\n";
      counter_ = 0;
    }
    firstLine = false;
  }
  void ResolveKeys();
  void GlyphPairs();
  void LeftClassesAgainstGlyphs();
  void GlyphsAgainstRightClasses();
  void ClassPairs();
  // Drops the members already written against the other glyph; false when a member went.
  bool Filter(GROWARRAY<int32_t>& members, int32_t other, bool membersLeft, int32_t value);

  FONT* font_;
  std::vector<CLASSKERNING>& classes_;
  int32_t master_;
  const MASTERWEIGHTS* weights_;
  std::ostringstream out_;
  std::unordered_set<uint64_t> written_;
  std::vector<uint8_t> leftKey_, rightKey_;
  size_t classCount_ = 0;
  int32_t counter_ = 0;
};

// Finds the key glyph of each flagged class and marks it as a left or right key. A key already set
// is kept; one that is missing is looked up by the name taken from the class text, and stays
// negative if no glyph has that name.
void KernTextWriter::ResolveKeys() {
  // Properties and class texts are matched by position, so only positions present in both are
  // used.
  const size_t n = std::min(classes_.size(), static_cast<size_t>(font_->classes.Count()));
  leftKey_.assign(static_cast<size_t>(std::max(0, font_->GlyphCount())), 0);
  rightKey_ = leftKey_;
  std::string key;
  for (size_t c = 0; c < n; ++c) {
    CLASSKERNING& e = classes_[c];
    if ((e.flagA || e.flagB) && e.keyGlyph < 0 && FONT::ClassKeyGlyphName(key, ClassText(c))) {
      int32_t index;
      if (font_->FindGlyphByName(key.c_str(), &index, true)) e.keyGlyph = index;
    }
    // The two key tables have one entry per glyph, so an index outside the font must not reach
    // them.
    if (e.keyGlyph >= 0 && e.keyGlyph < font_->GlyphCount()) {
      if (e.flagA) leftKey_[static_cast<size_t>(e.keyGlyph)] = 1;
      if (e.flagB) rightKey_[static_cast<size_t>(e.keyGlyph)] = 1;
    }
  }
  classCount_ = n;
}

// Returns true when at least one member had already been written against the other glyph, in which
// case the class name can no longer stand for the line. From A, B, C with B written before, it
// leaves A, C. The members kept are recorded as written at once, so a glyph listed twice is
// dropped the second time.
bool KernTextWriter::Filter(GROWARRAY<int32_t>& members, int32_t other, bool membersLeft, int32_t) {
  bool partial = false;
  int32_t kept = 0;
  for (int32_t i = 0; i < members.Count(); ++i) {
    const int32_t m = members.Data()[i];
    // A member without a glyph is left out but does not make the result partial.
    if (!Glyph(m)) continue;
    if (membersLeft ? Written(m, other) : Written(other, m)) {
      partial = true;
      continue;
    }
    membersLeft ? AddWritten(m, other) : AddWritten(other, m);
    members.Data()[kept++] = m;
  }
  members.RemoveRange(kept, members.Count() - kept, 0);
  return partial;
}

void KernTextWriter::GlyphPairs() {
  bool firstLine = true;
  for (int32_t g = 0; g < font_->GlyphCount(); ++g) {
    const GLYPH* glyph = Glyph(g);
    // A key glyph's pairs stand for its whole class and are left to the class sections; the same
    // goes for right keys below.
    if (!Named(g) || IsLeftKey(g)) continue;
    for (int32_t e = 0; e < glyph->KerningCount(); ++e) {
      const int32_t r = RightOf(glyph, e);
      if (IsRightKey(r)) continue;
      const int32_t v = Value(glyph, e);
      if (v == 0 || !Named(r)) continue;
      Count(1, firstLine);
      out_ << "   pos " << Name(g) << ' ' << Name(r) << ' ' << v << ";\n";
      // The record is what makes the later class lines leave this pair out.
      AddWritten(g, r);
    }
  }
}

void KernTextWriter::LeftClassesAgainstGlyphs() {
  bool firstLine = true, hadOutput = false;
  GROWARRAY<int32_t> members{1, 1};
  for (size_t c = 0; c < classCount_; ++c) {
    const CLASSKERNING& a = classes_[c];
    const GLYPH* key = a.flagA ? Glyph(a.keyGlyph) : nullptr;
    if (!key) continue;
    for (int32_t e = 0; e < key->KerningCount(); ++e) {
      const int32_t r = RightOf(key, e);
      if (IsRightKey(r)) continue;
      const int32_t v = Value(key, e);
      if (v == 0 || !Named(r)) continue;
      hadOutput = true;
      // Filter shortens the list in place, so it has to be parsed afresh for each pair.
      font_->ParseClass(members, ClassText(c));
      const bool partial = Filter(members, r, true, v);
      const int32_t n = members.Count();
      if (n == 0) continue;
      // An enum line stands for one pair per member, so it counts as n pairs and not as one line.
      Count(n, firstLine);
      // A list left whole is written by its class name, a single remaining member as a plain pair,
      // and several as a glyph list. With A, B, C against T at -40 and B T already written, the
      // line is "enum pos [A C] T -40;".
      if (partial && n == 1) {
        out_ << "   pos " << Name(members.Data()[0]) << ' ' << Name(r) << ' ' << v << ";\n";
      } else if (partial) {
        out_ << "   enum pos [";
        for (int32_t i = 0; i < n; ++i)
          if (Named(members.Data()[i])) out_ << Name(members.Data()[i]) << (i + 1 < n ? " " : "");
        out_ << "] " << Name(r) << ' ' << v << ";\n";
      } else {
        out_ << "   enum pos @" << ClassName(c) << ' ' << Name(r) << ' ' << v << ";\n";
      }
    }
  }
  if (hadOutput) out_ << "   subtable;\n";
}

void KernTextWriter::GlyphsAgainstRightClasses() {
  bool firstLine = true, hadOutput = false;
  GROWARRAY<int32_t> members{1, 1};
  for (int32_t g = 0; g < font_->GlyphCount(); ++g) {
    const GLYPH* glyph = Glyph(g);
    // Pairs of a left key with a right key are left to ClassPairs.
    if (!Named(g) || IsLeftKey(g)) continue;
    for (int32_t e = 0; e < glyph->KerningCount(); ++e) {
      const int32_t r = RightOf(glyph, e);
      if (!IsRightKey(r)) continue;
      // Several classes may share a right key, so the search goes on after a match; each gets its
      // own line, less the members that earlier lines covered.
      for (size_t c = 0; c < classCount_; ++c) {
        const CLASSKERNING& b = classes_[c];
        if (!b.flagB || b.keyGlyph != r) continue;
        const int32_t v = Value(glyph, e);
        if (v == 0) continue;
        hadOutput = true;
        font_->ParseClass(members, ClassText(c));
        const bool partial = Filter(members, g, false, v);
        const int32_t n = members.Count();
        if (n == 0) continue;
        Count(n, firstLine);
        if (partial && n == 1) {
          out_ << "   pos " << Name(g) << ' ' << Name(members.Data()[0]) << ' ' << v << ";\n";
        } else if (partial) {
          out_ << "   enum pos " << Name(g) << " [";
          for (int32_t i = 0; i < n; ++i)
            if (Named(members.Data()[i])) out_ << Name(members.Data()[i]) << (i + 1 < n ? " " : "");
          out_ << "] " << v << ";\n";
        } else {
          out_ << "   enum pos " << Name(g) << " @" << ClassName(c) << ' ' << v << ";\n";
        }
      }
    }
  }
  if (hadOutput) out_ << "   subtable;\n";
}

void KernTextWriter::ClassPairs() {
  // Lines of class pairs are counted against a lower limit, so the count of glyph pairs must not
  // carry over.
  counter_ = 0;
  for (size_t c = 0; c < classCount_; ++c) {
    const CLASSKERNING& a = classes_[c];
    const GLYPH* key = a.flagA ? Glyph(a.keyGlyph) : nullptr;
    if (!key) continue;
    const std::string nameA = ClassName(c);
    // Starts empty for each left class, so only the first line of a class can bring a break. If a
    // class begins at 1240 and has 30 lines, it runs to 1270 unbroken, and the next class's first
    // line gets the break.
    std::string previous;
    for (int32_t e = 0; e < key->KerningCount(); ++e) {
      const int32_t r = RightOf(key, e);
      for (size_t d = 0; d < classCount_; ++d) {
        if (!classes_[d].flagB || classes_[d].keyGlyph != r) continue;
        const int32_t v = Value(key, e);
        if (v == 0) continue;
        // One left class's lines stay in one subtable.
        if (++counter_ > kClassPairBreak && previous != nameA) {
          out_ << "   subtable;\n";
          counter_ = 0;
        }
        out_ << "   pos @" << nameA << " @" << ClassName(d) << ' ' << v << ";\n";
        previous = nameA;
      }
    }
  }
}

std::string KernTextWriter::Write() {
  font_->kerningChanged = 0;
  // The sum is only a starting size for the set, since class lines record a pair for each member.
  size_t entries = 0;
  for (int32_t g = 0; g < font_->GlyphCount(); ++g)
    if (const GLYPH* glyph = Glyph(g)) entries += static_cast<size_t>(glyph->KerningCount());
  written_.reserve(entries);
  out_ << "feature kern {\n";
  // Must come first: the four sections below read the key tables and the class count it sets.
  ResolveKeys();
  // The order of the sections matters, because each exception has to be recorded in written_
  // before a class line that would cover it.
  GlyphPairs();
  LeftClassesAgainstGlyphs();
  GlyphsAgainstRightClasses();
  ClassPairs();
  out_ << "} kern;\n";
  return out_.str();
}

}  // namespace

// The caller owns the result. The classes passed in may come back with key glyphs filled in.
OT_FEATURE_INFO* MakeKernFeatureInfo(FONT* font, std::vector<CLASSKERNING>& classes, int32_t master,
                                     const MASTERWEIGHTS* weights) {
  if (!font) return nullptr;
  const std::string text = KernTextWriter(font, classes, master, weights).Write();
  return new OT_FEATURE_INFO(OT_TAG("kern"), text.c_str());
}

void WriteKernFeature(FONT* font, std::ostream& out) {
  // A font without kerning writes nothing at all, not even an empty feature block.
  if (!font || font->CountKerning(0) == 0) return;
  std::vector<CLASSKERNING> classes;
  font->GetClassProperties(classes);
  std::unique_ptr<OT_FEATURE_INFO> info(MakeKernFeatureInfo(font, classes, -1, &font->weights));
  out << info->Name() << '\n';
  out.flush();
}
