// The font's look-ups, picks, comparison and merge of its per-master values.

#include "engine/outline/master_view.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/mm_design.h"

#include <algorithm>

// Reads metrics and alignment zones of one master, and compares or fills them from another font.
// MetricValue and ZoneValueAt turn a number into a stored value, with 0 for a missing master; the
// two picks walk those same numbers and return the first whose value lies near the point, or -1.
// The last two methods share kZoneArrays, so comparing and filling cover the same four arrays, and
// both need single-master fonts because they look at masterInfo[0] alone.
int32_t FONT::MetricValue(const int32_t* master, int32_t kind) const {
  const MASTERINFO* m = master ? MasterInfoAt(*master) : nullptr;
  if (!m) return 0;
  switch (kind) {
    case 2: return m->ascender;
    case 3: return m->descender;
    case 4: return m->xHeight;
    case 5: return m->capHeight;
    default: return 0;
  }
}

// Adds up the weights of the masters that force bold. With weights 0.3 and 0.7, the second master
// bold and a threshold of 0.5, the sum 0.7 decides for bold; equality is enough.
bool FONT::ForceBoldDecision(const MASTERWEIGHTS& instance) const {
  double sum = 0;
  for (int32_t i = 0; i < instance.count && i < kMasterCapacity; ++i)
    if (masterInfo[i].forceBold) sum += instance.x[i];
  return forceBoldThreshold <= sum;
}

// One index runs over both arrays, blue values first: with 6 blue values, index 7 is
// otherBlues[1].
int32_t FONT::ZoneValueAt(const int32_t* master, int32_t i) const {
  const MASTERINFO* m = master ? MasterInfoAt(*master) : nullptr;
  if (!m || i < 0) return 0;
  const int32_t blues = info.BlueValuesCount();
  if (i < blues) return m->blueValues[i];
  if (i - blues < info.OtherBluesCount()) return m->otherBlues[i - blues];
  return 0;
}

int32_t FONT::PickMetricLine(const MASTERVIEW& view, const PACKEDPOINT* point) const {
  if (!point || !(view.flags & 0x1000) || view.master < 0) return -1;
  for (int32_t kind = 2; kind <= 5; ++kind)
    if (view.IsNear(MetricValue(&view.master, kind), *point, 1, 4)) return kind;
  return -1;
}

int32_t FONT::PickZoneValue(const MASTERVIEW& view, int32_t tolerance, const PACKEDPOINT* point) const {
  if (!point || !(view.flags & 0x200000) || view.master < 0) return -1;
  const int32_t n = info.BlueValuesCount() + info.OtherBluesCount();
  for (int32_t i = 0; i < n; ++i)
    if (view.IsNear(ZoneValueAt(&view.master, i), *point, 1, tolerance)) return i;
  return -1;
}

std::vector<ZONE> FONT::ZonesForMaster(int32_t master) const {
  std::vector<ZONE> zones;
  const MASTERINFO* m = MasterInfoAt(master);
  if (!m) return zones;
  auto add = [&](int32_t position, int32_t height) {
    zones.push_back({static_cast<int16_t>(position), static_cast<int16_t>(height)});
  };
  const int32_t nB = info.BlueValuesCount(), nO = info.OtherBluesCount();
  const int32_t* b = m->blueValues;
  const int32_t* o = m->otherBlues;
  if (nB > 0) {
    // The first pair is measured up from its lower edge, later ones down from their upper edge.
    // For -12, 0, 500, 512 the zones are (-12, 12) and (512, -12).
    add(b[0], b[1] - b[0]);
    for (int32_t k = 1; k < nB / 2; ++k) add(b[2 * k + 1], b[2 * k] - b[2 * k + 1]);
  }
  for (int32_t k = 0; k < nO / 2; ++k) add(o[2 * k], o[2 * k + 1] - o[2 * k]);
  return zones;
}

namespace {

// Ties a count field to its capacity and to the master array it counts, so one loop can serve them
// all.
struct ZONEARRAY {
  int32_t FONTINFO::*count;
  int32_t limit;
  const int32_t* (*values)(const MASTERINFO&);
};

constexpr ZONEARRAY kZoneArrays[] = {
    {&FONTINFO::stemSnapHCount, FONTINFO::kMaxStemSnaps, [](const MASTERINFO& m) { return m.stemSnapH; }},
    {&FONTINFO::stemSnapVCount, FONTINFO::kMaxStemSnaps, [](const MASTERINFO& m) { return m.stemSnapV; }},
    {&FONTINFO::blueValuesCount, FONTINFO::kMaxBlueValues, [](const MASTERINFO& m) { return m.blueValues; }},
    {&FONTINFO::otherBluesCount, FONTINFO::kMaxOtherBlues, [](const MASTERINFO& m) { return m.otherBlues; }},
};

// Keeps a stored count within its array before it is used as a loop bound.
int32_t Clamped(const FONTINFO& info, const ZONEARRAY& a) { return std::clamp(info.*a.count, 0, a.limit); }

}  // namespace

bool FONT::SameZonesAndStems(const FONT* other) const {
  if (!other || design->MasterCount() != 1 || other->design->MasterCount() != 1 ||
      info.unitsPerEm != other->info.unitsPerEm)
    return false;
  for (const ZONEARRAY& a : kZoneArrays) {
    const int32_t n = Clamped(info, a);
    // An array this font leaves empty is no difference, whatever the other holds; the result can
    // therefore change when the fonts are swapped.
    if (n == 0) continue;
    if (info.*a.count != other->info.*a.count) return false;
    const int32_t* mine = a.values(masterInfo[0]);
    const int32_t* theirs = a.values(other->masterInfo[0]);
    for (int32_t i = 0; i < n; ++i)
      if (mine[i] != theirs[i]) return false;
  }
  return true;
}

void FONT::TakeZonesAndStems(const FONT* other) {
  if (!other || design->MasterCount() != 1 || other->design->MasterCount() != 1) return;
  for (const ZONEARRAY& a : kZoneArrays) {
    // Only arrays this font leaves empty are filled, and the values are copied without scaling.
    if (info.*a.count != 0) continue;
    const int32_t n = Clamped(other->info, a);
    info.*a.count = n;
    const int32_t* theirs = a.values(other->masterInfo[0]);
    int32_t* mine = const_cast<int32_t*>(a.values(masterInfo[0]));  // our own, not const
    for (int32_t i = 0; i < n; ++i) mine[i] = theirs[i];
  }
}
