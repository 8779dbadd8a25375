// Private DICT values of a CFF font: blue zones, stem widths and snaps, bold settings,
// subroutine offsets and the advance widths per Private DICT; after the glyphs, the blues
// and snaps are put in order and become the font's zones and stem lists.
#include "opentype/cff_reader.h"

#include "outlinefont/font/font.h"

#include <algorithm>
#include <cstdio>

namespace {

// The array length is part of the member pointer's type, so PairBlues takes its capacity from the
// field it is given.
template <size_t N>
using ListField = int32_t (MASTERINFO::*)[N];

// One (bottom, top) pair list across the masters: repeats drop out and touching pairs merge.
template <size_t N>
void PairBlues(FONT& font, int32_t masters, ListField<N> field, int32_t& count) {
  const int32_t n = std::clamp(count, 0, static_cast<int32_t>(N));
  // Fewer than three values make at most one pair, so there is nothing to compare and count stays
  // as it is.
  if (n < 3) return;
  auto at = [&](int32_t m, int32_t i) -> int32_t& { return (font.masterInfo[m].*field)[i]; };
  // A pair is dropped or merged only if the test holds in all masters; otherwise the lists would
  // lose their common length and index i would mean different zones.
  auto all = [&](auto test) {
    for (int32_t m = 0; m < masters; ++m)
      if (!test(m)) return false;
    return true;
  };
  int32_t kept = 1;
  // Only the last kept pair is compared, which relies on CleanUpHints having sorted the values.
  // For -12, 0, 0, 8, 500, 512 the second pair starts where the first ends, giving -12, 8, 500,
  // 512 and a count of 4. An odd value at the end is left out.
  for (int32_t q = 1; q < n / 2; ++q) {
    const int32_t last = 2 * (kept - 1);
    if (all([&](int32_t m) { return at(m, 2 * q) == at(m, last) && at(m, 2 * q + 1) == at(m, last + 1); })) continue;
    if (all([&](int32_t m) { return at(m, last + 1) == at(m, 2 * q); })) {
      for (int32_t m = 0; m < masters; ++m) at(m, last + 1) = at(m, 2 * q + 1);
      continue;
    }
    for (int32_t m = 0; m < masters; ++m) {
      at(m, 2 * kept) = at(m, 2 * q);
      at(m, 2 * kept + 1) = at(m, 2 * q + 1);
    }
    ++kept;
  }
  count = 2 * kept;
}

// Sorted, without repeats, and the standard width (when given) first and once.
void OrderSnaps(FONT& font, int32_t masters, ListField<12> field, int32_t& count, bool given,
                int32_t MASTERINFO::*standard) {
  int32_t n = std::clamp(count, 0, 12);
  auto list = [&](int32_t m) { return font.masterInfo[m].*field; };
  // Each master is sorted on its own, and from here on index i is taken as the same stem in all of
  // them.
  for (int32_t m = 0; m < masters; ++m) std::sort(list(m), list(m) + n);
  if (n >= 2) {
    int32_t kept = 1;
    for (int32_t i = 1; i < n; ++i) {
      bool same = true;
      // A value counts as a repeat only when it equals the last kept one in all masters, so stems
      // that differ in just one master both stay.
      for (int32_t m = 0; m < masters && same; ++m) same = list(m)[i] == list(m)[kept - 1];
      if (same) continue;
      for (int32_t m = 0; m < masters; ++m) list(m)[kept] = list(m)[i];
      ++kept;
    }
    n = kept;
  }
  // With a standard width of 90, the list 80, 90, 100 first loses its 90 and then becomes 90, 80,
  // 100. The match must hold in all masters here too.
  if (given) {
    int32_t found = -1;
    for (int32_t i = 0; i < n && found < 0; ++i) {
      bool same = true;
      for (int32_t m = 0; m < masters && same; ++m) same = list(m)[i] == font.masterInfo[m].*standard;
      if (same) found = i;
    }
    if (found >= 0) {
      for (int32_t m = 0; m < masters; ++m) std::copy(list(m) + found + 1, list(m) + n, list(m) + found);
      --n;
    }
    // A full list gives up its last value to the standard width.
    n = std::min(n, 11);
    for (int32_t m = 0; m < masters; ++m) {
      // The ranges overlap and move up by one, so the copy runs from the back to avoid overwriting
      // values not yet moved.
      std::copy_backward(list(m), list(m) + n, list(m) + n + 1);
      list(m)[0] = font.masterInfo[m].*standard;
    }
    ++n;
  }
  count = n;
}

void FillStems(FONT& font, ListField<12> field, int32_t count, GROWARRAY<FONTSTEM>& out, const char* format) {
  for (int32_t u = 0; u < count; ++u) {
    // Stem widths come from the first master alone. The format supplies a name only if the
    // FONTSTEM constructor left it empty, as in "y: 80" for a width of 80.
    const int32_t width = (font.masterInfo[0].*field)[u];
    FONTSTEM stem(width, 1000);
    if (!stem.name[0]) std::snprintf(stem.name, sizeof stem.name, format, width);
    out.At(u)->Assign(stem);
  }
}

}  // namespace

// Applies one operator to the operands on the stack; p is the index of the Private DICT being
// read. Hint values go to the font's shared master records, while widths and subroutine offsets
// are kept per p. Operators not listed are ignored and return 0.
int32_t CFF_READER::PrivateOperator(int32_t op, int32_t p) {
  FONT& f = *font;
  FONTINFO& info = f.info;
  auto one = [&]() -> int32_t {
    if (depth > 1) return kCffStackFull;
    if (depth < 1) return kCffStackEmpty;
    return 0;
  };
  // A list given twice in one dict: the last one stands.
  auto deltas = [&](auto field, int32_t capacity, int32_t& count, int32_t list) -> int32_t {
    // Counting restarts from the list's recorded start, so a repeated operator writes over its
    // earlier values instead of adding to them. Operands beyond the capacity are dropped.
    count = listStarts_[list];
    for (int32_t e = 0; e < depth && count < capacity; ++e) {
      if (count < 0) count = 0;
      for (int32_t m = 0; m < masters; ++m) {
        int32_t* list = f.masterInfo[m].*field;
        const int32_t v = stack[e].perMaster[m];
        // Operands after the first are differences from the value before: -12, 12, 500, 12 gives
        // -12, 0, 500, 512. The first is absolute even when the list already holds values, so the
        // sum never carries on from them.
        list[count] = e == 0 || count == 0 ? v : CffWrapAdd(v, list[count - 1]);
      }
      ++count;
    }
    return 0;
  };
  auto perMaster = [&](int32_t MASTERINFO::*field) -> int32_t {
    if (const int32_t r = one()) return r;
    for (int32_t m = 0; m < masters; ++m) f.masterInfo[m].*field = stack[0].perMaster[m];
    return 0;
  };
  auto widths = [&](std::vector<std::vector<int32_t>>& table) -> int32_t {
    if (const int32_t r = one()) return r;
    // The table grows to reach p, and a dict that gave no width keeps an empty row, which readers
    // must tell apart from a width of 0.
    if (table.size() <= static_cast<size_t>(p)) table.resize(static_cast<size_t>(p) + 1);
    table[static_cast<size_t>(p)].assign(stack[0].perMaster, stack[0].perMaster + masters);
    return 0;
  };
  switch (op) {
    case 6: return deltas(&MASTERINFO::blueValues, FONTINFO::kMaxBlueValues, info.blueValuesCount, 0);
    case 7: return deltas(&MASTERINFO::otherBlues, FONTINFO::kMaxOtherBlues, info.otherBluesCount, 1);
    case 8: return deltas(&MASTERINFO::familyBlues, FONTINFO::kMaxFamilyBlues, info.familyBluesCount, 2);
    case 9: return deltas(&MASTERINFO::familyOtherBlues, FONTINFO::kMaxFamilyOtherBlues, info.familyOtherBluesCount, 3);
    case 1012: return deltas(&MASTERINFO::stemSnapH, FONTINFO::kMaxStemSnaps, info.stemSnapHCount, 4);
    case 1013: return deltas(&MASTERINFO::stemSnapV, FONTINFO::kMaxStemSnaps, info.stemSnapVCount, 5);
    case 1009:
      if (const int32_t r = one()) return r;
      // A zero scale leaves the present value in place; any other is given to all masters alike.
      if (stack[0].r != 0)
        for (int32_t m = 0; m < masters; ++m) f.masterInfo[m].blueScale = stack[0].r;
      return 0;
    case 1010: return perMaster(&MASTERINFO::blueShift);
    case 1011: return perMaster(&MASTERINFO::blueFuzz);
    case 10:
      // The flag tells OrderSnaps to put this width at the head of the snap list.
      stdHWGiven = true;
      return perMaster(&MASTERINFO::stemWidthH);
    case 11:
      stdVWGiven = true;
      return perMaster(&MASTERINFO::stemWidthV);
    case 1014: return perMaster(&MASTERINFO::forceBold);
    case 1015:
      if (const int32_t r = one()) return r;
      f.forceBoldThreshold = stack[0].r;
      return 0;
    // The operand count is checked, but the value is not stored.
    case 1016: return one();
    case 19: {
      if (const int32_t r = one()) return r;
      if (subrsOffsets.size() <= static_cast<size_t>(p)) subrsOffsets.resize(static_cast<size_t>(p) + 1, 0);
      // The operand is relative to the start of its Private DICT: 120 in a dict at 5000 is stored
      // as 5120. privateOffsets must already have an entry for p. Dicts skipped by the resize hold
      // 0.
      subrsOffsets[static_cast<size_t>(p)] = CffWrapAdd(stack[0].i, privateOffsets[static_cast<size_t>(p)]);
      return 0;
    }
    case 20: return widths(defaultWidths);
    case 21: return widths(nominalWidths);
    default: return 0;
  }
}

// Must run after the Private DICTs are read, since it works on the finished lists and their
// counts. Family blues are only sorted; the other two blue lists are also merged.
void CFF_READER::CleanUpHints() {
  FONT& f = *font;
  FONTINFO& info = f.info;
  const int32_t k = masters;
  for (int32_t m = 0; m < k; ++m) {
    MASTERINFO& row = f.masterInfo[m];
    // Values are sorted singly, not as pairs, so bottoms and tops pair up again by their order.
    std::sort(row.familyBlues, row.familyBlues + info.FamilyBluesCount());
    std::sort(row.familyOtherBlues, row.familyOtherBlues + info.FamilyOtherBluesCount());
    std::sort(row.blueValues, row.blueValues + info.BlueValuesCount());
    std::sort(row.otherBlues, row.otherBlues + info.OtherBluesCount());
  }
  PairBlues(f, k, &MASTERINFO::blueValues, info.blueValuesCount);
  PairBlues(f, k, &MASTERINFO::otherBlues, info.otherBluesCount);
  // The zones are built from the blue lists, so this has to follow both PairBlues calls or
  // repeated and touching pairs would reach it unmerged.
  f.MakeZonesFromBlues();
  OrderSnaps(f, k, &MASTERINFO::stemSnapH, info.stemSnapHCount, stdHWGiven, &MASTERINFO::stemWidthH);
  OrderSnaps(f, k, &MASTERINFO::stemSnapV, info.stemSnapVCount, stdVWGiven, &MASTERINFO::stemWidthV);
  // Stems are filled last because OrderSnaps changes both the order and the count of the snaps.
  FillStems(f, &MASTERINFO::stemSnapH, info.StemSnapHCount(), f.ttInfo.hStems, "y: %d");
  FillStems(f, &MASTERINFO::stemSnapV, info.StemSnapVCount(), f.ttInfo.vStems, "X: %d");
}
