// Kerning pairs of a glyph (it is the left-hand glyph of each) and the upkeep of the glyph
// indices stored in kerning keys and component references.

#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/glyph_kerning.h"
#include "engine/outline/master_view.h"
#include "engine/core/placement.h"

#include <algorithm>
#include <vector>

// When the preference is set, a pair whose kerning becomes zero is removed, and a new zero pair is
// not stored.
bool DropZeroKerningPairs() { return EnginePrefs().glyphOption1 != 0; }

// kernKeys and kernValues run in parallel, so the position returned is also the row number. A null
// kernValues means no pairs; otherwise the scan is linear and the first match wins.
int32_t GLYPH::FindKerning(int32_t rightIndex) const {
  if (!kernValues) return -1;
  const int32_t* keys = kernKeys.Data();
  for (int32_t i = 0; i < kernKeys.Count(); ++i)
    if (keys[i] == rightIndex) return i;
  return -1;
}

void GLYPH::SetKerning(int32_t rightIndex, int32_t value, int32_t master, bool allMasters,
                       const int16_t* masterValues) {
  // kNoKerning is what GetKerning answers for a missing pair, so passing that answer back in
  // stores nothing.
  if (value == kNoKerning) return;
  SetKerningAt(*this, FindKerning(rightIndex), rightIndex, value, master, allMasters, masterValues);
}

void SetKerningAt(GLYPH& glyph, int32_t at, int32_t rightIndex, int32_t value, int32_t master, bool allMasters,
                  const int16_t* masterValues) {
  const int32_t masters = glyph.Masters();
  if (value == kNoKerning) return;
  if (!allMasters && (master < 0 || master >= masters)) return;
  auto v = static_cast<int16_t>(value);
  bool dropZero = DropZeroKerningPairs();
  if (at >= 0) {
    int16_t* row = glyph.KerningRow(at);
    // Zeroing one master removes the pair only if the others are zero already: 0, -30 with master
    // 1 set to 0 goes, while -10, -30 stays as -10, 0.
    if (v == 0 && dropZero) {
      bool othersZero = true;
      for (int32_t m = 0; m < masters; ++m)
        if (m != master && row[m] != 0) othersZero = false;
      if (allMasters || othersZero) {
        glyph.RemoveKerningAt(at);
        return;
      }
    }
    if (master >= 0 && master < masters) row[master] = v;
    return;
  }
  if (v == 0 && dropZero) return;
  // A new pair needs a value for every master: -40 for master 1 with masterValues -10, -20, -30
  // gives -10, -40, -30, and without masterValues 0, -40, 0.
  std::vector<int16_t> row(static_cast<size_t>(masters), 0);
  for (int32_t m = 0; m < masters; ++m) {
    if (allMasters || m == master)
      row[static_cast<size_t>(m)] = v;
    else if (masterValues)
      row[static_cast<size_t>(m)] = masterValues[m];
  }
  // The row width is fixed at the master count when the first pair is added. Key and row must be
  // appended together to keep their positions equal.
  if (!glyph.kernValues) glyph.kernValues = std::make_unique<GROWARRAY16>(masters, 1);
  glyph.kernKeys.Append(&rightIndex, 1);
  glyph.kernValues->Append(row.data(), 1);
}

// The -1 of a failed FindKerning is ignored here, which lets RemoveKerning pass it straight on.
// Removing the last pair also frees kernValues, so null again means no kerning.
void GLYPH::RemoveKerningAt(int32_t position) {
  if (position < 0 || position >= KerningCount()) return;
  kernKeys.RemoveRange(position, 1, 1);
  kernValues->RemoveRange(position, 1, 1);
  if (kernKeys.Count() == 0) ClearKerning();
}

void GLYPH::RemoveKerning(int32_t rightIndex) { RemoveKerningAt(FindKerning(rightIndex)); }

void GLYPH::ClearKerning() {
  kernKeys.Clear();
  kernValues.reset();
}

// With a single master this drops all pairs, whatever master is passed. Otherwise the pairs stay
// even when their rows become all zero; PackKerning removes those.
void GLYPH::ClearKerningMaster(int32_t master) {
  if (masters == 1) {
    ClearKerning();
    return;
  }
  if (master < 0 || master >= masters) return;
  for (int32_t i = 0; i < KerningCount(); ++i) KerningRow(i)[master] = 0;
}

// Walking backwards means a removal shifts only rows already checked, so none is skipped.
void GLYPH::PackKerning() {
  for (int32_t i = KerningCount() - 1; i >= 0; --i) {
    const int16_t* row = KerningRow(i);
    if (std::all_of(row, row + masters, [](int16_t v) { return v == 0; })) RemoveKerningAt(i);
  }
}

// A negative master asks for the blend by weights, or for master 0 when there are none. A position
// or master out of range gives 0.
int32_t GLYPH::GetKerningValue(int32_t position, int32_t master, const MASTERWEIGHTS* weights) const {
  if (position < 0 || position >= KerningCount()) return 0;
  const int16_t* row = KerningRow(position);
  if (master < 0) return weights ? BlendValues(*weights, row, 2, masters, false) : row[0];
  return master < masters ? row[master] : 0;
}

int32_t GLYPH::GetKerning(const MASTERVIEW& view, int32_t rightIndex) const {
  int32_t at = FindKerning(rightIndex);
  // A missing pair is reported as kNoKerning, distinct from a stored 0. Found values follow the
  // horizontal scale: -50 at sx 0.5 gives -25.
  if (at < 0) return kNoKerning;
  int32_t v = GetKerningValue(at, view.master, view.weights);
  return view.placement ? RoundToInt32(v * view.placement->sx) : v;
}

// The callback gets each index by reference and may rewrite it in place, so the methods below
// treat kerning keys and component references alike.
template <typename F>
void GLYPH::ForEachGlyphIndex(F f) {
  int32_t* keys = kernKeys.Data();
  for (int32_t i = 0; i < kernKeys.Count(); ++i) f(keys[i]);
  for (int32_t i = 0; i < ComponentCount(); ++i) f(Component(i)->glyphIndex);
}

void GLYPH::MoveGlyphIndex(int32_t from, int32_t to) {
  ForEachGlyphIndex([&](int32_t& index) {
    if (index == from) index = to;
  });
}

// With first 10 and delta 1, index 12 becomes 13 and 9 stays.
void GLYPH::ShiftGlyphIndices(int32_t first, int32_t delta) {
  ForEachGlyphIndex([&](int32_t& index) {
    if (index >= first) index += delta;
  });
}

// Indices outside the table are kept as they are.
void GLYPH::RemapGlyphIndices(const int32_t* newIndexOf, int32_t tableSize) {
  if (!newIndexOf) return;
  ForEachGlyphIndex([&](int32_t& index) {
    if (index >= 0 && index < tableSize) index = newIndexOf[index];
  });
}

// The else matters: with two separate tests, an index a would become b and then turn back into a.
void GLYPH::SwapGlyphIndices(int32_t a, int32_t b) {
  ForEachGlyphIndex([&](int32_t& index) {
    if (index == a)
      index = b;
    else if (index == b)
      index = a;
  });
}
