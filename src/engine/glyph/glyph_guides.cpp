/*
 * Keeps guides as two flat arrays, one per direction, in which each guide takes guideMasters
 * consecutive values, beside a parallel list of owned name records where null means unnamed. Type
 * 1 picks the horizontal side and any other value the vertical, so loops over {1, 2} visit both.
 * MakeSingleMaster, DoubleMasters and Interpolate fill a separate object that has the new master
 * count and copy the names over unchanged, since names do not depend on masters. Saved names refer
 * to guides by index, so the positions have to be in place before the names are read.
 */
#include "engine/glyph/glyph_guides.h"

#include "engine/core/coded_counts.h"
#include "engine/outline/master_view.h"
#include "engine/outline/master_weights.h"
#include "engine/glyph/per_master.h"
#include "engine/core/placement.h"
#include "engine/glyph/small_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

void GUIDENAME::Init() {
  std::memset(guideName, 0, sizeof guideName);
  guideValue = -1;
}

// The last byte is forced to zero, so a source that fills all 32 bytes is cut to 31 characters.
void GUIDENAME::Copy(const GUIDENAME& other) {
  std::memcpy(guideName, other.guideName, sizeof guideName);
  guideName[sizeof guideName - 1] = 0;
  guideValue = other.guideValue;
}

GLYPHGUIDES::GLYPHGUIDES(int32_t masters) { Init(masters); }

GLYPHGUIDES::~GLYPHGUIDES() { FreeNames(); }

// The arrays are rebuilt rather than cleared because the number of values per guide is fixed when
// an array is made. A count outside 1 to kMasterCapacity is clamped.
int32_t GLYPHGUIDES::Init(int32_t masters) {
  guideMasters = std::clamp(masters, 1, kMasterCapacity);
  hGuides = GUIDEARRAY(guideMasters, 1);
  vGuides = GUIDEARRAY(guideMasters, 1);
  work[0] = work[1] = -1;
  return -1;
}

void GLYPHGUIDES::FreeNames() {
  for (GUIDENAMELIST* list : {&hGuideNames, &vGuideNames}) {
    for (int32_t i = 0; i < list->Count(); ++i) delete list->Data()[i];
    list->Clear();
  }
}

// Appends, so both name lists must be empty beforehand. Null entries are copied as null to keep
// each name at its guide's index.
void GLYPHGUIDES::CopyNamesFrom(const GLYPHGUIDES& other) {
  for (int32_t type : {1, 2}) {
    const GUIDENAMELIST& from = other.Names(type);
    GUIDENAMELIST& to = Names(type);
    for (int32_t i = 0; i < from.Count(); ++i) {
      GUIDENAME* copy = nullptr;
      if (const GUIDENAME* n = from.Data()[i]) {
        copy = new GUIDENAME;
        copy->Copy(*n);
      }
      to.Append(&copy, 1);
    }
  }
}

void GLYPHGUIDES::Assign(const GLYPHGUIDES* other) {
  // Without this test, assigning an object to itself would free the names it is about to copy.
  if (other == this) return;
  FreeNames();
  if (!other) {
    hGuides.Clear();
    vGuides.Clear();
    return;
  }
  Init(other->guideMasters);
  hGuides.Assign(other->hGuides);
  vGuides.Assign(other->vGuides);
  CopyNamesFrom(*other);
}

// The working values take no part in the comparison, and neither does the length of the name
// lists.
bool GLYPHGUIDES::Equals(const GLYPHGUIDES& other) const {
  if (other.guideMasters != guideMasters) return false;
  for (int32_t type : {1, 2}) {
    const GUIDEARRAY& a = Guides(type);
    const GUIDEARRAY& b = other.Guides(type);
    if (a.Count() != b.Count()) return false;
    if (a.Count() > 0 && !std::equal(a.Data(), a.Data() + a.Count() * guideMasters, b.Data())) return false;
    // An index past the end of the shorter list counts as unnamed, so an empty list equals one of
    // three nulls.
    int32_t n = std::max(Names(type).Count(), other.Names(type).Count());
    for (int32_t i = 0; i < n; ++i) {
      const GUIDENAME* x = i < Names(type).Count() ? Names(type).Data()[i] : nullptr;
      const GUIDENAME* y = i < other.Names(type).Count() ? other.Names(type).Data()[i] : nullptr;
      if (!x != !y) return false;
      if (x && (x->guideValue != y->guideValue ||
                std::strncmp(x->guideName, y->guideName, sizeof x->guideName) != 0))
        return false;
    }
  }
  return true;
}

int32_t GLYPHGUIDES::AddGuide(int32_t type, const GUIDE* values) {
  Guides(type).Append(values, 1);
  GUIDENAME* none = nullptr;
  // Keep the name list as long as the guide list.
  while (Names(type).Count() < Guides(type).Count()) Names(type).Append(&none, 1);
  return Guides(type).Count() - 1;
}

const GUIDENAME* GLYPHGUIDES::NameOf(int32_t type, int32_t i) const {
  return i >= 0 && i < Names(type).Count() ? Names(type).Data()[i] : nullptr;
}

// An index without a guide is ignored. An existing record is reused, and null text leaves an empty
// name with the value still set.
void GLYPHGUIDES::SetName(int32_t type, int32_t i, const char* text, int32_t value) {
  if (i < 0 || i >= Guides(type).Count()) return;
  GUIDENAME* none = nullptr;
  while (Names(type).Count() <= i) Names(type).Append(&none, 1);
  GUIDENAME*& slot = Names(type).Data()[i];
  if (!slot) {
    slot = new GUIDENAME;
    slot->Init();
  }
  // Clearing all 32 bytes and then copying at most 31 leaves a terminator in place.
  std::memset(slot->guideName, 0, sizeof slot->guideName);
  if (text) std::strncpy(slot->guideName, text, sizeof slot->guideName - 1);
  slot->guideValue = value;
}

void GLYPHGUIDES::SavePositions(CODEDBUFFER& b) const {
  for (int32_t type : {1, 2}) {
    const GUIDEARRAY& guides = Guides(type);
    b.PutNumber(guides.Count());
    for (int32_t i = 0; i < guides.Count() * guideMasters; ++i) {
      b.PutNumber(guides.Data()[i].position);
      b.PutNumber(guides.Data()[i].slant);
    }
  }
}

// The master count is not in the data, so guideMasters must already equal the count in force when
// the positions were saved. A failed load can leave some guides in place.
bool GLYPHGUIDES::LoadPositions(CODEDBUFFER& b) {
  hGuides.Clear();
  vGuides.Clear();
  FreeNames();
  GUIDE values[kMasterCapacity];
  for (int32_t type : {1, 2}) {
    // Each guide is two numbers per master, so with 2 masters a guide takes 4 numbers.
    int32_t n = ReadCount(b, 2 * int64_t{guideMasters});
    if (n < 0) return false;
    Guides(type).ReserveTotal(n);
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t m = 0; m < guideMasters; ++m) {
        values[m].position = static_cast<int16_t>(b.GetNumber());
        values[m].slant = static_cast<int16_t>(b.GetNumber());
      }
      // AddGuide also lengthens the name list, which a bare append to the array would not.
      AddGuide(type, values);
    }
  }
  return !b.ReadPastEnd();
}

void GLYPHGUIDES::SaveNames(CODEDBUFFER& b) const {
  for (int32_t type : {1, 2}) {
    for (int32_t i = 0; i < Names(type).Count(); ++i) {
      const GUIDENAME* n = Names(type).Data()[i];
      if (!n) continue;
      // Indices are stored one higher, so guide 0 is written as 1 and 0 is free to end the list.
      b.PutNumber(i + 1);
      b.PutNumber(n->guideValue);
      // One byte longer than the field, so the text ends even if the name fills all 32 bytes.
      char text[sizeof n->guideName + 1] = {};
      std::memcpy(text, n->guideName, sizeof n->guideName);
      b.PutString(text);
    }
    b.PutNumber(0);
  }
}

// Each record is read in full before its index is judged, which keeps the buffer at the start of
// the next record when a name is dropped. Running out of data returns false, and names already
// stored stay.
bool GLYPHGUIDES::LoadNameList(CODEDBUFFER& b, int32_t type) {
  for (;;) {
    int32_t index = b.GetNumber();
    if (b.ReadPastEnd()) return false;
    if (index <= 0) return true;
    auto name = std::make_unique<GUIDENAME>();
    name->Init();
    name->guideValue = b.GetNumber();
    b.GetBlock(name->guideName, sizeof name->guideName - 1);
    if (b.ReadPastEnd()) return false;
    // A name for a guide that is not there has nothing to name.
    if (index > Guides(type).Count()) continue;
    GUIDENAME* none = nullptr;
    while (Names(type).Count() < index) Names(type).Append(&none, 1);
    GUIDENAME*& slot = Names(type).Data()[index - 1];
    // An index that occurs twice keeps its last name, and the earlier record is freed here.
    delete slot;
    slot = name.release();
  }
}

bool GLYPHGUIDES::LoadNames(CODEDBUFFER& b) { return LoadNameList(b, 1) && LoadNameList(b, 2); }

void GLYPHGUIDES::MakeSingleMaster(const GLYPHGUIDES* other, int32_t master, const MASTERWEIGHTS* weights) {
  if (!other) {
    Assign(nullptr);
    return;
  }
  // Built aside because other may be this very object, whose guides are still needed until the
  // final Assign.
  GLYPHGUIDES made(1);
  int32_t om = other->guideMasters;
  // A master beyond the other's count, or a blend without weights, yields no guides, though the
  // names are still copied.
  bool copyGuides = master >= 0 ? master < om : weights != nullptr;
  for (int32_t type : {1, 2}) {
    if (!copyGuides) break;
    for (int32_t i = 0; i < other->Guides(type).Count(); ++i) {
      const GUIDE* g = other->Guide(type, i);
      GUIDE one = master >= 0 ? g[master] : g[0];
      if (master < 0) {
        bool y = type == 1;
        // The stride of sizeof(GUIDE) steps from one master's position to the next. Horizontal
        // guides lie at a y, so they ask for the y blend.
        one.position = static_cast<int16_t>(BlendValues(*weights, &g[0].position, sizeof(GUIDE), om, y));
        one.slant = static_cast<int16_t>(BlendValues(*weights, &g[0].slant, sizeof(GUIDE), om, y));
      }
      made.Guides(type).Append(&one, 1);
    }
  }
  made.CopyNamesFrom(*other);
  Assign(&made);
}

// The caller owns the result, which is null when twice the masters would exceed kMasterCapacity.
GLYPHGUIDES* GLYPHGUIDES::DoubleMasters() const {
  if (2 * guideMasters > kMasterCapacity) return nullptr;
  auto doubled = std::make_unique<GLYPHGUIDES>(2 * guideMasters);
  AppendDoubled(hGuides, guideMasters, doubled->hGuides);
  AppendDoubled(vGuides, guideMasters, doubled->vGuides);
  doubled->CopyNamesFrom(*this);
  return doubled.release();
}

GLYPHGUIDES* GLYPHGUIDES::Interpolate(int32_t masters, const NODEPAIR* pairs, double t) const {
  // The pairs name source masters by number, so they are checked before anything is read through
  // them.
  if (!PairsInRange(pairs, masters, guideMasters)) return nullptr;
  auto made = std::make_unique<GLYPHGUIDES>(masters);
  for (int32_t type : {1, 2})
    AppendInterpolated(Guides(type), guideMasters, masters, pairs, t, &GUIDE::position, &GUIDE::slant,
                       made->Guides(type));
  made->CopyNamesFrom(*this);
  return made.release();
}

void GLYPHGUIDES::ReorderMasters(const int32_t* order) {
  ReorderPerMaster(hGuides, guideMasters, order);
  ReorderPerMaster(vGuides, guideMasters, order);
}

int32_t GLYPHGUIDES::HitGuide(const MASTERVIEW& view, int32_t tolerance, PACKEDPOINT screen, int32_t type,
                              int32_t* position) const {
  if (!(view.flags & 0x40000)) return -1;
  for (int32_t i = 0; i < Guides(type).Count(); ++i) {
    const GUIDE* g = Guide(type, i);
    // The first master stands in when the view has neither a master nor weights.
    GUIDE one = g[0];
    if (view.master >= 0) {
      if (view.master >= guideMasters) return -1;
      one = g[view.master];
    } else if (view.weights) {
      bool y = type == 1;
      one.position =
          static_cast<int16_t>(BlendValues(*view.weights, &g[0].position, sizeof(GUIDE), guideMasters, y));
      one.slant =
          static_cast<int16_t>(BlendValues(*view.weights, &g[0].slant, sizeof(GUIDE), guideMasters, y));
    }
    // The guide's position at the point's other coordinate, taken back into glyph units.
    int32_t along = type == 1 ? screen.x : screen.y;
    if (view.placement)
      along = type == 1 ? view.placement->InverseMapX(along) : view.placement->InverseMapY(along);
    int32_t at = GuidePositionAt(one, along);
    // Guides are tried in index order, so where several are within reach the lowest index wins.
    // *position is written only on a hit and may be null.
    if (view.IsNear(at, screen, type == 1 ? 1 : 2, tolerance)) {
      if (position) *position = at;
      return i;
    }
  }
  return -1;
}
