// Design axes added and removed with everything stored per master kept in step, and the
// masters reordered.

#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/glyph_guides.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/mm_design.h"
#include "outlinefont/tables/weight_names.h"
#include "platform/core/text.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The glyph takes over the contents of a glyph made from it; none leaves it as it is.
void TakeOver(GLYPH* glyph, GLYPH* made) {
  if (!made) return;
  // Copying the contents keeps the font's own glyph object in its list slot, and the temporary
  // belongs to this function, which deletes it.
  glyph->CopyFrom(made);
  delete made;
}

bool Named(const MMAXIS* axis, const char* name) { return axis && plat::EqualNoCase(axis->name, name); }

}  // namespace

int32_t FONT::AddAxis(const char* name) {
  const int32_t before = design->MasterCount();
  // Each axis doubles the masters, so twice the present count has to fit kMasterCapacity. A
  // refusal returns 0 before anything has changed.
  if (before >= kMasterCapacity || 2 * before > kMasterCapacity || design->AxisCount() >= MMDESIGN::kMaxAxes) return 0;
  fontContour.reset();
  double coordinates[4] = {};
  // The design position is read while weights still match the old masters, then turned back into
  // weights for the doubled set. Reading it after AddAxis would pair old weights with new masters.
  design->BlendDesignVector(weights, coordinates);
  design->AddAxis(name);
  design->WeightVectorFromDesign(coordinates, weights);
  if (name && plat::EqualNoCase(name, "width")) AssignString(&info.widthName, WidthNameFromIndex(0));
  if (name && plat::EqualNoCase(name, "weight")) {
    info.weightClass = 0;
    AssignString(&info.weightName, "All");
  }
  if (guides)
    if (GLYPHGUIDES* doubled = guides->DoubleMasters()) guides.reset(doubled);
  // The upper half repeats the lower one: with 2 masters, records 0 and 1 are copied to 2 and 3.
  // Both ends of the new axis therefore start with equal values.
  for (int32_t i = 0; i < before; ++i) masterInfo[before + i] = masterInfo[i];
  ClearGlyphMarks();
  for (int32_t i = 0; i < GlyphCount(); ++i) {
    GLYPH* g = glyphs->Data()[i];
    if (!g) continue;
    if (g->layerSwapped) g->SwapLayer(0);
    // A one-master glyph doubles too, so that every glyph has the design's masters.
    TakeOver(g, g->DoubleMasters(1));
  }
  SetModified(1);
  return 1;
}

int32_t FONT::RemoveAxis(int32_t a, double position) {
  if (design->AxisCount() <= 0 || a < 0 || a >= design->AxisCount()) return 0;
  // The pairs are fetched while the design still has the axis. Guides and glyphs take them as
  // NODEPAIR, InterpolateMasterInfo as a flat list of first, second, first, second.
  std::vector<std::pair<int32_t, int32_t>> found;
  design->MasterPairsAlongAxis(a, found);
  std::vector<NODEPAIR> pairs;
  std::vector<int32_t> flat;
  for (const auto& [first, second] : found) {
    pairs.push_back({first, second});
    flat.push_back(first);
    flat.push_back(second);
  }
  const int32_t count = static_cast<int32_t>(pairs.size());
  ClearGlyphMarks();

  const MMAXIS* axis = design->Axis(a);
  // An axis with no map points counts as having one, which keeps the index points - 1 from going
  // negative and makes the range 0.
  const int32_t points = std::max(design->designMapCounts[a], 1);
  const double lo = design->designMaps[a][0].design;
  const double range = design->designMaps[a][points - 1].design - lo;
  // With a map from 200 to 800 and position 0.25, v is 200 + ceil(149.5) = 350, which names a
  // width axis "Condensed".
  const int32_t v = static_cast<int32_t>(lo + std::ceil(range * position - 0.5));
  if (Named(axis, "width")) AssignString(&info.widthName, v <= 499 ? "Condensed" : (v <= 700 ? "Normal" : "Expanded"));
  if (Named(axis, "weight")) {
    const int32_t index = WeightIndexFromValue(v);
    AssignString(&info.weightName, WeightNameFromIndex(index));
    info.weightClass = WeightValueFromIndex(index);
  }

  if (guides)
    if (GLYPHGUIDES* collapsed = guides->Interpolate(count, pairs.data(), position)) guides.reset(collapsed);
  fontContour.reset();
  for (int32_t i = 0; i < GlyphCount(); ++i) {
    GLYPH* g = glyphs->Data()[i];
    if (!g) continue;
    if (g->layerSwapped) g->SwapLayer(0);
    TakeOver(g, g->InterpolateMasters(count, pairs.data(), position));
  }
  // All rows are computed before the first is stored, because a low masterInfo slot may still be
  // the source of a later pair.
  const std::vector<MASTERINFO> rows = InterpolateMasterInfo(count, flat.data(), position);
  for (int32_t k = 0; k < count && k < kMasterCapacity; ++k) masterInfo[k] = rows[static_cast<size_t>(k)];

  // The instances keep their place on the other axes.
  auto dropAxis = [a](double* c) {
    // Later coordinates move down one place and the last becomes 0, matching the axis numbering
    // after the removal.
    for (int32_t k = a; k + 1 < MMDESIGN::kMaxAxes; ++k) c[k] = c[k + 1];
    c[MMDESIGN::kMaxAxes - 1] = 0;
  };
  double current[4] = {};
  design->BlendDesignVector(weights, current);
  dropAxis(current);
  for (int32_t k = 0; k < instances.Count(); ++k) dropAxis(instances.Data()[k].coordinates);
  design->RemoveAxis(a);
  design->RemoveMastersAtOne(a);
  design->WeightVectorFromDesign(current, weights);

  // Going backwards keeps a removal from shifting records that are still to be checked.
  for (int32_t k = extraRecords.Count() - 1; k >= 0; --k)
    if (extraRecords.Data()[k].bytes[0] == a) extraRecords.RemoveRange(k, 1, 0);
  SetModified(1);
  return 1;
}

void FONT::ReorderMasters(const int32_t* perm) {
  const int32_t masters = std::min(design->MasterCount(), kMasterCapacity);
  if (!perm) return;
  // The whole list is checked first: an index out of range or used twice returns with the font
  // untouched.
  std::vector<bool> seen(static_cast<size_t>(masters), false);
  for (int32_t j = 0; j < masters; ++j) {
    if (perm[j] < 0 || perm[j] >= masters || seen[static_cast<size_t>(perm[j])]) return;
    seen[static_cast<size_t>(perm[j])] = true;
  }
  for (int32_t i = 0; i < GlyphCount(); ++i)
    if (GLYPH* g = glyphs->Data()[i]; g && g->Masters() == masters) g->ReorderMasters(perm);
  MASTERINFO old[kMasterCapacity];
  std::copy(masterInfo, masterInfo + masters, old);
  // Slot j receives old record perm[j], so {2, 0, 1} puts old record 2 first. The copy is needed
  // because slots are overwritten on the way.
  for (int32_t j = 0; j < masters; ++j) masterInfo[j] = old[perm[j]];
  SetModified(1);
}
