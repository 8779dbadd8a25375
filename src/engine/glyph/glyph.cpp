// The glyph record: construction, clearing, name, Unicode values, content tests and the
// small per-glyph queries.

#include "engine/glyph/glyph.h"

#include "engine/core/coded_buffer.h"
#include "engine/core/cstrings.h"
#include "engine/glyph/glyph_names.h"
#include "engine/outline/master_view.h"
#include "engine/core/placement.h"
#include "foundation/errors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void OutOfMemory() { throw EngineException(ErrCode::kMemFullError, "glyph"); }

constexpr int32_t kNoUnicode = 0xFFFF;

}  // namespace

GLYPH::GLYPH(int32_t m)
    : CONTOUR(m),
      name(nullptr),
      unicodeList(nullptr),
      singleMetrics{0, 0},
      singleVertical(0),
      text1(nullptr),
      text2(nullptr),
      metrics(nullptr),
      vertical(nullptr),
      renderBits(nullptr),
      renderKey(0),
      hintCommands(nullptr),
      block1(nullptr),
      tripleList(nullptr),
      referencePoint{0, 0},
      metricsCount(0) {
  std::memset(nameBuffer, 0, sizeof nameBuffer);
  imageBounds.SetEmpty();
  layerWeights.Reset();
  for (PACKEDPOINT& p : layerMetrics) p = {0, 0};
  renderBounds.SetEmpty();
  // Init sets up the per-master arrays, which frees what metrics and vertical point to, so both
  // must be null by now.
  Init(m);
}

GLYPH::~GLYPH() {
  // Borrowed nodes are left to their owner by the node clear; the records are always ours.
  Clear();
}

// With one master or fewer the arrays are members of the glyph itself, so metrics and vertical
// point into the object and a bytewise copy would point back into the source. With more masters
// both are zeroed heap blocks of m entries.
void GLYPH::SetUpPerMaster(int32_t m) {
  FreePerMaster();
  if (m <= 1) {
    singleMetrics = {0, 0};
    singleVertical = 0;
    metrics = &singleMetrics;
    vertical = &singleVertical;
    metricsCount = 1;
    return;
  }
  auto* pairs = static_cast<PACKEDPOINT*>(std::calloc(static_cast<size_t>(m), sizeof(PACKEDPOINT)));
  auto* values = static_cast<int16_t*>(std::calloc(static_cast<size_t>(m), sizeof(int16_t)));
  if (!pairs || !values) {
    std::free(pairs);
    std::free(values);
    // Falling back to the built-in pair before throwing keeps metrics and vertical usable in a
    // glyph that survives the exception.
    SetUpPerMaster(1);
    OutOfMemory();
  }
  metrics = pairs;
  vertical = values;
  metricsCount = m;
}

void GLYPH::FreePerMaster() {
  if (metrics && metrics != &singleMetrics) std::free(metrics);
  if (vertical && vertical != &singleVertical) std::free(vertical);
  metrics = nullptr;
  vertical = nullptr;
  metricsCount = 0;
}

// Drops the raw pointers for the name, the code list, the hint commands and the other byte blocks
// without freeing them. They must be released first, as Clear does; in the constructor they are
// still null. The per-master arrays are the exception, as SetUpPerMaster frees them.
void GLYPH::Init(int32_t m) {
  masters = m;
  flags = kGlyphInitialFlags;
  modified = 0;
  block1 = nullptr;
  block1Length = 0;
  tripleList = nullptr;
  tripleListLength = 0;
  tag = 0;
  renderBits = nullptr;
  referencePoint = {0, 0};
  renderBounds.SetEmpty();
  drag.reset();
  name = nullptr;
  text1 = text2 = nullptr;
  sourceIndex1 = sourceIndex2 = -1;
  snapshotKind = 0;
  hints.reset();
  guides.reset();
  components.reset();
  namedPoints.reset();
  ttSource.reset();
  hintCommands = nullptr;
  hintCommandsLength = 0;
  layer.reset();
  savedOutline.reset();
  for (PACKEDPOINT& p : layerMetrics) p = {kUnsetLayerAdvance, 0};
  layerSwapped = 0;
  currentNode = -1;
  currentPart = 0;
  selectedItem = -1;
  selectedKind = 0;
  selectedPart = 0;
  kernValues.reset();
  unicodeValue = 0;
  unicodeList = nullptr;
  unicodeAgrees = 1;
  SetUpPerMaster(m);
}

void GLYPH::FreeBorrowable() {
  // A swapped-in layer only freezes these (node edits leave them alone); they stay ours.
  ttSource.reset();
  std::free(hintCommands);
  hintCommands = nullptr;
  hintCommandsLength = 0;
}

void GLYPH::Clear() {
  FreePerMaster();
  std::free(block1);
  std::free(tripleList);
  drag.reset();
  hints.reset();
  guides.reset();
  components.reset();
  namedPoints.reset();
  kernValues.reset();
  kernKeys.Clear();
  layer.reset();
  savedOutline.reset();
  // A short name lives in nameBuffer inside the object and must not be passed to free.
  if (name != nameBuffer) std::free(name);
  name = nullptr;
  FreeString(&text1);
  FreeString(&text2);
  CONTOUR::Clear();
  FreeBorrowable();
  ResetBounds();
  std::free(unicodeList);
  unicodeList = nullptr;
  // Leaves a valid empty glyph of one master, so a cleared glyph can be filled or cleared again.
  Init(1);
}

void GLYPH::ResetBounds() {
  std::free(renderBits);
  renderBits = nullptr;
  renderBounds.SetEmpty();
}

// Copies the horizontal advances alone and leaves the y values as they are. Glyphs with different
// master counts are left untouched. The extra bytes are replaced even when the other glyph has
// none, which empties them here.
void GLYPH::CopyAdvancesAndExtraBytes(const GLYPH* other) {
  if (!other || other->masters != masters) return;
  int32_t n = std::min(metricsCount, other->metricsCount);
  for (int32_t m = 0; m < n; ++m) metrics[m].x = other->metrics[m].x;
  if (ttSource) ttSource->extra.clear();
  if (other->ttSource && !other->ttSource->extra.empty()) {
    if (!ttSource) ttSource = std::make_unique<TTSOURCE>();
    ttSource->extra = other->ttSource->extra;
  }
}

void GLYPH::SetNameBytes(const char* bytes, size_t n) {
  n = strnlen(bytes, n);
  char* heap = nullptr;
  // The terminator needs a byte too, so a name as long as the buffer already goes to the heap. If
  // the allocation fails, the old name is still in place; otherwise it is freed after the copy,
  // because bytes may point into it.
  if (n >= sizeof nameBuffer) {
    heap = static_cast<char*>(std::malloc(n + 1));
    if (!heap) OutOfMemory();
    std::memcpy(heap, bytes, n);
    heap[n] = 0;
  } else {
    // The source may be our own heap name: copy before freeing it.
    char copy[sizeof nameBuffer];
    std::memcpy(copy, bytes, n);
    copy[n] = 0;
    std::memcpy(nameBuffer, copy, sizeof copy);
  }
  if (name != nameBuffer) std::free(name);
  name = heap ? heap : nameBuffer;
}

// Null removes the name. Without check, unicodeAgrees keeps the answer for the earlier name.
int32_t GLYPH::SetName(const char* newName, bool check) {
  if (newName) {
    SetNameBytes(newName, std::strlen(newName));
  } else {
    if (name != nameBuffer) std::free(name);
    name = nullptr;
  }
  if (check) CheckUnicodes();
  return 0;
}

// unicodeValue has two meanings: with a list it is the number of entries, without one it is the
// single code itself, and 0 means none. Code 0 can therefore be held only in a list. A bad index
// or a missing code gives kNoUnicode.
int32_t GLYPH::GetUnicode(int32_t i) const {
  if (unicodeList) return i >= 0 && i < unicodeValue ? unicodeList[i] : kNoUnicode;
  return i == 0 && unicodeValue != 0 ? unicodeValue : kNoUnicode;
}

int32_t GLYPH::FindUnicode(int32_t code) const {
  if (unicodeList) {
    for (int32_t i = 0; i < unicodeValue; ++i)
      if (unicodeList[i] == code) return i;
    return -1;
  }
  return code != 0 && code == unicodeValue ? 0 : -1;
}

int32_t GLYPH::AddUnicode(uint32_t code) {
  auto value = static_cast<int32_t>(code);
  if (code == 0xFFFFFFFFu || FindUnicode(value) >= 0) return 0;
  if (unicodeList) {
    if (unicodeValue >= kMaxUnicodes) return 0;
    unicodeList[unicodeValue++] = value;
  } else if (value != 0 && unicodeValue == 0) {
    unicodeValue = value;
  } else {
    // A list starts with the second code, or with code 0, which the single form cannot hold.
    // Adding 0x61 to a glyph with 0x41 makes the list 0x41, 0x61 and turns unicodeValue into the
    // count 2. The block has its full capacity from the start, so later codes are added without
    // reallocation.
    auto* list = static_cast<int32_t*>(std::calloc(kMaxUnicodes, sizeof(int32_t)));
    if (!list) return 0;
    int32_t n = 0;
    if (unicodeValue != 0) list[n++] = unicodeValue;
    list[n++] = value;
    unicodeList = list;
    unicodeValue = n;
  }
  CheckUnicodes();
  return 1;
}

// Without a list the index is ignored and a code of 0 leaves the glyph without a code. Duplicates
// are not looked for, unlike in AddUnicode.
int32_t GLYPH::SetUnicodeAt(int32_t code, int32_t i) {
  if (code == -1) return 0;
  if (unicodeList) {
    if (i < 0 || i >= unicodeValue) return 0;
    unicodeList[i] = code;
  } else {
    unicodeValue = code;
  }
  CheckUnicodes();
  return 1;
}

int32_t GLYPH::RemoveUnicode(int32_t i) {
  if (!unicodeList) {
    if (unicodeValue == 0) return 0;
    unicodeValue = 0;
  } else {
    if (i < 0 || i >= unicodeValue) return 0;
    // The other one of the first two entries: entry 1 when i is 0, else entry 0. It matters only
    // when exactly two are left.
    int32_t remaining = unicodeList[1 - std::min(i, 1)];
    // Back to the single form, unless the code left is 0, which would then read as no code; in
    // that case the list stays with one entry.
    if (unicodeValue == 2 && remaining != 0) {
      std::free(unicodeList);
      unicodeList = nullptr;
      unicodeValue = remaining;
    } else {
      std::memmove(unicodeList + i, unicodeList + i + 1,
                   sizeof(int32_t) * static_cast<size_t>(unicodeValue - i - 1));
      --unicodeValue;
    }
  }
  CheckUnicodes();
  return 1;
}

void GLYPH::ClearUnicodes() {
  std::free(unicodeList);
  unicodeList = nullptr;
  unicodeValue = 0;
  CheckUnicodes();
}

// Copies the whole capacity of the list, not just the entries in use, so both blocks must have the
// full size. The name is not compared again, so unicodeAgrees stays as it was.
void GLYPH::CopyUnicodes(const GLYPH* other) {
  if (!other || other == this) return;
  if (other->unicodeList) {
    if (!unicodeList) {
      unicodeList = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * kMaxUnicodes));
      if (!unicodeList) OutOfMemory();
    }
    std::memcpy(unicodeList, other->unicodeList, sizeof(int32_t) * kMaxUnicodes);
  } else {
    std::free(unicodeList);
    unicodeList = nullptr;
  }
  unicodeValue = other->unicodeValue;
}

void GLYPH::AssignUnicodesFromName() {
  ClearUnicodes();
  GLYPHNAMESOURCE* table = GlyphNameTable();
  if (!table || !name) return;
  GROWARRAY<int32_t> codes(1, 1);
  int32_t n = table->CodesOfName(name, codes);
  // The count returned and the codes stored are both limits, and AddUnicode drops repeated codes.
  for (int32_t i = 0; i < n && i < codes.Count(); ++i) AddUnicode(static_cast<uint32_t>(codes.Data()[i]));
}

// Compares the glyph's codes with those the name table gives for its name. Without a name, a table
// or a known code there is nothing to contradict, and the answer stays 1. A glyph without codes
// disagrees, and so does one with a code outside the table's set; table codes that the glyph lacks
// do not count.
void GLYPH::CheckUnicodes() {
  unicodeAgrees = 1;
  GLYPHNAMESOURCE* table = GlyphNameTable();
  if (!name || !table) return;
  GROWARRAY<int32_t> codes(1, 1);
  int32_t n = table->UnicodesFromName(name, codes);
  n = std::min(n, codes.Count());
  if (n <= 0) return;
  if (UnicodeCount() == 0) {
    unicodeAgrees = 0;
    return;
  }
  const int32_t* begin = codes.Data();
  for (int32_t i = 0; i < UnicodeCount(); ++i) {
    int32_t v = GetUnicode(i);
    // These codes lie in the Unicode private use area, so they agree with any name.
    if (v >= 0xE000 && v <= 0xEFFF) continue;
    if (std::find(begin, begin + n, v) == begin + n) {
      unicodeAgrees = 0;
      return;
    }
  }
}

// Returns 0 without hints, 2 for valid ones and the validation error otherwise. Both flags are
// cleared first, so invalid hints do not keep an old replacement flag.
int32_t GLYPH::UpdateHintFlags() {
  flags &= ~(kGlyphHintError | kGlyphHasReplacements);
  if (!hints) return 0;
  if (int32_t error = ValidateHints()) {
    flags |= kGlyphHintError;
    return error;
  }
  if (hints->replacement.Count() > 0) flags |= kGlyphHasReplacements;
  return 2;
}

void GLYPH::ResetEditState() {
  currentNode = -1;
  currentPart = 0;
  selectedItem = -1;
  selectedKind = 0;
  selectedPart = 0;
}

void GLYPH::ClearData() {
  if (!layerSwapped) ttSource.reset();
}

void GLYPH::Reset() {
  if (layerSwapped) return;
  ClearData();
  std::free(hintCommands);
  hintCommands = nullptr;
  hintCommandsLength = 0;
}

// Called when node numbers or shapes may no longer match what was built from them. While a layer
// is swapped in it does nothing, as the stored data belongs to the glyph's own outline.
void GLYPH::InvalidateDerived() {
  if (layerSwapped) return;
  currentNode = -1;
  currentPart = 0;
  selectedItem = -1;
  selectedKind = 0;
  Reset();
  if (hints) hints->ClearReplacements();
  // Comes after the replacements are cleared, because the flag is set from their count.
  UpdateHintFlags();
}

// Created on first use for the current masters; the glyph keeps ownership, and the pointer is good
// until the hints are reset.
GLYPHHINTS* GLYPH::EnsureHints() {
  if (!hints) hints = std::make_unique<GLYPHHINTS>(masters);
  return hints.get();
}

GLYPHGUIDES* GLYPH::EnsureGuides() {
  if (!guides) guides = std::make_unique<GLYPHGUIDES>(masters);
  return guides.get();
}

NAMEDPOINTSET* GLYPH::EnsureNamedPoints() {
  if (!namedPoints) namedPoints = std::make_unique<NAMEDPOINTSET>();
  return namedPoints.get();
}

COMPONENTARRAY* GLYPH::EnsureComponents() {
  if (!components) components = std::make_unique<COMPONENTARRAY>(1, 1);
  return components.get();
}

void GLYPH::DeleteInstance() { layer.reset(); }

int32_t GLYPH::HasData(uint32_t f) const {
  // Compared as a whole, not as a bit: asked alone, this means components, or else nodes in the
  // layer if there is one and in the outline if not.
  if (f == 0x4000) {
    if (ComponentCount() > 0) return 1;
    if (!layer) return nodeCount > 0;
    return layer->NodeCount() > 0;
  }
  if ((f & 1) && nodeCount > 0) return 1;
  if ((f & 0x40) && !image.IsEmpty()) return 1;
  if ((f & 0x20) && ComponentCount() > 0) return 1;
  // Returns either way, so with this bit in the mask the hint, guide and command tests below are
  // not reached.
  if (f & 0x80) return layer && layer->NodeCount() > 0 ? 1 : 0;
  if (hints) {
    if ((f & 2) && hints->hStems.Count() > 0) return 1;
    if ((f & 4) && hints->vStems.Count() > 0) return 1;
    if ((f & 0x100) && hints->LinkCount(kHorizontal) > 0) return 1;
    if ((f & 0x200) && hints->LinkCount(kVertical) > 0) return 1;
  }
  if (guides) {
    if ((f & 8) && guides->hGuides.Count() > 0) return 1;
    if ((f & 0x10) && guides->vGuides.Count() > 0) return 1;
  }
  if ((f & 0x1000) && hintCommands && hintCommandsLength > 0) return 1;
  if ((f & 0x2000) && ttSource) return 1;
  return 0;
}

PACKEDPOINT GLYPH::GetAdvance(int32_t master, const MASTERWEIGHTS* weights) const {
  if (metricsCount <= 0) return {0, 0};
  if (master >= 0) return master < metricsCount ? metrics[master] : PACKEDPOINT{0, 0};
  if (!weights) return metrics[0];
  // The weights are copied so that their count can be cut to the masters held here, which keeps
  // the blend inside metrics and the caller's weights unchanged.
  MASTERWEIGHTS w = *weights;
  w.count = std::min(w.count, metricsCount);
  return w.BlendPackedPoint(metrics);
}

// Returns a set of bits: 1 and 2 for the vertical lines at 0 and at the advance, 4, 8 and 0x10 for
// the horizontal ones at 0, at advance.y and at the height. A negative master asks for the blend
// by weights.
int32_t GLYPH::MetricLinesNear(const MASTERVIEW& view, int32_t tolerance, PACKEDPOINT screen,
                               bool zeroFlag) const {
  if (!(view.flags & 0x800)) return 0;
  PACKEDPOINT advance = GetAdvance(view.master, view.weights);
  int32_t height = 0;
  if (metricsCount > 0) {
    if (view.master >= 0)
      height = view.master < metricsCount ? vertical[view.master] : 0;
    else
      height = view.weights ? BlendValues(*view.weights, vertical, 2, metricsCount, true) : vertical[0];
  }
  int32_t found = 0;
  if (view.IsNear(advance.x, screen, 2, tolerance)) found |= 2;
  if (view.IsNear(0, screen, 2, tolerance)) found |= 1;
  if (advance.y != 0 && view.IsNear(advance.y, screen, 1, tolerance)) found |= 8;
  if (height != 0 && view.IsNear(height, screen, 1, tolerance)) found |= 0x10;
  if (view.IsNear(0, screen, 1, tolerance)) {
    // A vertical advance or height of 0 coincides with the line at 0 and was passed over above.
    // With zeroFlag a hit here is reported as that value, advance.y first, so that it can still be
    // picked.
    if (zeroFlag && advance.y == 0)
      found |= 8;
    else if (zeroFlag && height == 0)
      found |= 0x10;
    else
      found |= 4;
  }
  return found;
}

// The bits 1 and 2 of f ask about the horizontal stems, links and guides, 4 and 8 about the
// vertical ones, each only as far as options turns them on. The two list arguments stand in for
// guides that the glyph itself does not hold.
int32_t GLYPH::NeedsHintData(uint32_t options, bool firstListNotEmpty, bool secondListNotEmpty,
                             uint32_t f) const {
  if ((f & 5) && layerSwapped) return 1;
  if ((f & 1) && (options & 0x1000)) return 1;
  if ((f & 2) && ((text1 && *text1) || tag != 0)) return 1;
  if ((f & 3) && ((options & 0x200000) || ((options & 0x10000) && HasData(0x102)) ||
                  ((options & 0x40000) && (HasData(8) || firstListNotEmpty))))
    return 1;
  if ((f & 4) && (options & 0x800000) && namedPoints && namedPoints->positions.Count() > 0) return 1;
  if ((f & 0xc) && (((options & 0x10000) && HasData(0x204)) ||
                    ((options & 0x40000) && (HasData(0x10) || secondListNotEmpty))))
    return 1;
  return 0;
}

int32_t GLYPH::HitPosition(const MASTERVIEW& view, int32_t x, const int16_t* origin,
                           int32_t tolerance) const {
  if (!(view.flags & 0x800000) || !namedPoints) return -1;
  double scale = view.placement ? view.placement->sx : 1.0;
  int32_t from = origin ? origin[0] : 0;
  for (int32_t i = 0; i < namedPoints->positions.Count(); ++i) {
    // With a scale of 0.5 and an origin of 10, a position of 100 lands at 60, so x = 62 hits it
    // with a tolerance of 2. The first position in reach wins, not the nearest.
    int32_t at = from + RoundToInt32(namedPoints->positions.Data()[i].count * scale);
    if (std::abs(int64_t{at} - x) <= tolerance) return i;
  }
  return -1;
}

int32_t GLYPH::HitNamedPoint(const MASTERVIEW& view, PACKEDPOINT screen, int32_t tolerance) const {
  if (!(view.flags & 0x800000) || !namedPoints) return -1;
  double reach = 1.5 * tolerance;
  int32_t m = std::min(masters, kMasterCapacity);
  for (int32_t i = 0; i < namedPoints->Count(); ++i) {
    const NAMEDPOINT* p = namedPoints->Point(i);
    IPOINT at;
    if (view.master >= 0) {
      if (view.master >= m) return -1;
      at = p->at[view.master];
    } else if (view.weights) {
      MASTERWEIGHTS w = *view.weights;
      w.count = std::min(w.count, m);
      at = w.BlendPoint(p->at);
    } else {
      at = p->at[0];
    }
    IPOINT mapped = {view.MapX(at.x), view.MapY(at.y)};
    if (mapped.Distance(ToIPoint(screen)) <= reach) return i;
  }
  return -1;
}

// Stored as the count followed by three numbers per record, with 0 for columns the list lacks. The
// old block is freed first, and an empty list leaves none.
void GLYPH::SetTripleList(const GROWARRAY<int32_t>& list) {
  std::free(tripleList);
  tripleList = nullptr;
  tripleListLength = 0;
  if (list.Count() == 0) return;
  CODEDBUFFER b;
  b.SetGrowable(1);
  b.PutNumber(list.Count());
  const int32_t* item = list.Data();
  for (int32_t i = 0; i < list.Count(); ++i, item += list.Width())
    for (int32_t k = 0; k < 3; ++k) b.PutNumber(k < list.Width() ? item[k] : 0);
  tripleList = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(b.Size())));
  if (!tripleList) OutOfMemory();
  std::memcpy(tripleList, b.Start(), static_cast<size_t>(b.Size()));
  tripleListLength = b.Size();
}

void GLYPH::GetTripleList(GROWARRAY<int32_t>& list) const {
  list.Clear();
  if (!tripleList || tripleListLength <= 0) return;
  CODEDBUFFER b;
  b.Attach(tripleList, tripleListLength);
  // The stored count is held to a third of the bytes left, so a count that is too large cannot
  // drive the loop far beyond the data.
  int32_t n = std::min(b.GetNumber(), b.Remaining() / 3);
  std::vector<int32_t> record(static_cast<size_t>(list.Width()), 0);
  for (int32_t i = 0; i < n; ++i) {
    int32_t values[3];
    for (int32_t& v : values) v = b.GetNumber();
    std::fill(record.begin(), record.end(), 0);
    // Columns beyond the third stay 0, and a narrower list takes as many values as it has columns.
    for (int32_t k = 0; k < 3 && k < list.Width(); ++k) record[static_cast<size_t>(k)] = values[k];
    list.Append(record.data(), 1);
  }
  b.Reset();
}
