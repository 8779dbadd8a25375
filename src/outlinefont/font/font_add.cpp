// Bringing glyphs into a font: adding with a name made from the Unicode values and a place by
// the slot mode, placing into a given slot (taking it over or replacing its glyph), and new
// empty glyphs.

#include "engine/glyph/glyph.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/font/font.h"
#include "outlinefont/font/font_bits.h"
#include "outlinefont/records/mm_design.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A null glyph, a null name and an empty name all give nullptr here, so callers need one test for
// an unnamed glyph.
const char* GlyphName(const GLYPH* g) { return g && g->Name() && *g->Name() ? g->Name() : nullptr; }

// The codes are returned as a copy, which stays valid after the glyph's own list is overwritten.
std::vector<int32_t> CodesOf(const GLYPH* g) {
  std::vector<int32_t> codes;
  for (int32_t k = 0; g && k < g->UnicodeCount(); ++k) codes.push_back(g->GetUnicode(k));
  return codes;
}

}  // namespace

// A glyph that already stands at index is renamed through the font; one still outside it has only
// its own name set, with an empty name stored as none.
void FONT::RenameGlyphPointer(GLYPH* glyph, int32_t index, const char* name) {
  if (index >= 0 && GetGlyph(index) == glyph) SetGlyphName(index, name);
  else glyph->SetName(name && *name ? name : nullptr, true);
}

void FONT::NotifyComponentUsers(int32_t glyph) {
  if (!notifyCallback) return;
  for (int32_t i = 0; i < GlyphCount(); ++i) {
    const GLYPH* g = glyphs->Data()[i];
    // The inner loop stops at the first match, so a composite that uses the glyph twice is
    // reported once.
    for (int32_t k = 0; g && k < g->ComponentCount(); ++k)
      if (g->components->Data()[k].glyphIndex == glyph) {
        notifyCallback(0, this, i);
        break;
      }
  }
}

// Compacts the list in place, then cuts the tail: dropping 3 from 3, 5, 3, 7 writes 5, 7 at the
// front, leaves kept at 2 and removes the last two entries.
void FONT::DropFromGlyphIndexList(int32_t glyph) {
  int32_t kept = 0;
  for (int32_t k = 0; k < glyphIndexList.Count(); ++k)
    if (glyphIndexList.Data()[k] != glyph) glyphIndexList.Data()[kept++] = glyphIndexList.Data()[k];
  glyphIndexList.RemoveRange(kept, glyphIndexList.Count() - kept, 1);
}

// Takes ownership of the glyph and returns its index, or -1 for null. The name is settled first,
// because in the code-mapped modes it helps decide the slot.
int32_t FONT::AddGlyph(GLYPH* glyph, uint16_t flags) {
  SetModified(1);
  if (!glyph) return -1;
  std::unique_ptr<GLYPH> owned(glyph);
  if (!GlyphName(glyph)) {
    const GLYPHNAMETABLE* table = GetGlyphNameTable();
    // The first table name that no glyph in the font bears wins; names already in use are passed
    // over.
    for (int32_t k = 0; table && k < glyph->UnicodeCount(); ++k) {
      const char* name = table->EntryNameOfCode(glyph->GetUnicode(k));
      if (name && !FindGlyphByName(name, nullptr, true)) {
        glyph->SetName(name, true);
        break;
      }
    }
    if (!GlyphName(glyph)) {
      // Every free name is taken in turn: the last value's stays.
      std::string chosen;
      for (int32_t k = 0; k < glyph->UnicodeCount(); ++k) {
        auto u = static_cast<uint32_t>(glyph->GetUnicode(k));
        char name[16];
        // Values below 0x10000 are padded to four digits, so 0x41 gives uni0041 and 0x1F600 gives
        // u1F600. The longest result, u with eight digits, fits the buffer.
        std::snprintf(name, sizeof name, u < 0x10000 ? "uni%.4X" : "u%X", u);
        if (!FindGlyphByName(name, nullptr, true)) chosen = name;
      }
      if (!chosen.empty()) glyph->SetName(chosen.c_str(), true);
    }
  }
  int32_t found = -1;
  FindGlyphByName(GlyphName(glyph), &found, true);

  // In this mode slots are filled with their own number: with n at 5 and codeMapLast at 4, one
  // slot holding 5 is appended. The flags play no part here.
  if (codeKind == 4) {
    const int32_t n = GlyphCount();
    std::string name;
    if (found >= 0) name = MakeUniqueName(glyph->Name());
    else if (!GlyphName(glyph)) MakeUniqueDefaultName(n, name, false);
    if (!name.empty()) glyph->SetName(name.c_str(), true);
    bool held = false;
    for (int32_t k = 0; k < glyph->UnicodeCount() && !held; ++k)
      held = FindGlyphByUnicode(static_cast<uint32_t>(glyph->GetUnicode(k))) >= 0;
    // One value held by another glyph is enough to drop all of the newcomer's values, not just the
    // clashing one.
    if (held) glyph->ClearUnicodes();
    AppendGlyph(owned.release());
    while (codeMapLast < n) AppendSlot(codeMapLast + 1);
    return n;
  }
  if (!codeMapBuilt) return AppendGlyph(owned.release());

  // Collects the distinct glyphs that now answer to the newcomer's values, then settles who keeps
  // the values before the newcomer is appended.
  if (IsUnicodeCoded() && glyph->UnicodeCount() > 0) {
    std::vector<int32_t> holders;
    for (int32_t k = 0; k < glyph->UnicodeCount() && holders.size() < 64; ++k) {
      const auto v = static_cast<uint32_t>(glyph->GetUnicode(k));
      if (v == 0xFFFF || v == 0xFFFFFFFFu) continue;
      // Values from 0xFFFF0000 up carry a glyph index in their low half, and the addition wraps to
      // extract it: 0xFFFF0005 becomes glyph 5.
      int32_t h = v >= 0xFFFF0000u ? static_cast<int32_t>(v + 0x10000u) : GlyphForUnicode(v);
      if (h < 0 || h == 0xFFFF || h >= GlyphCount()) continue;
      if (std::find(holders.begin(), holders.end(), h) == holders.end()) holders.push_back(h);
    }
    GLYPHDELETIONS deletions(*this);
    deletions.Follow(glyph);
    // With 0x10 the present holders keep their values and the newcomer gives up its own. Otherwise
    // the holders yield: 0x08 deletes them, and without it they lose their values but stay
    // reachable through a new slot at the end.
    if ((flags & 0x10) && !holders.empty()) {
      glyph->ClearUnicodes();
    } else {
      for (size_t k = 0; k < holders.size(); ++k) {
        const int32_t h = holders[k];
        if (flags & 0x08) {
          deletions.Delete(h, -1);
          // Each deletion moves higher indexes down by one. Holders 2, 7, 5 become 6, 4 after
          // glyph 2 goes, and 4 still stands after 6 goes.
          for (size_t later = k + 1; later < holders.size(); ++later)
            if (holders[later] > h) --holders[later];
        } else {
          ClearGlyphUnicodes(h);
          AppendSlot(GlyphReference(h));
        }
      }
    }
    // Deletions may have moved the glyph that bears the name.
    FindGlyphByName(GlyphName(glyph), &found, true);
    // Counted only after the deletions, so that it is the index the appended glyph will get.
    const int32_t n = GlyphCount();
    if (found >= 0) {
      // With 0x10 the newcomer changes its name; without it the newcomer keeps the name and the
      // present bearer gets a default one.
      if (flags & 0x10) {
        glyph->SetName(MakeUniqueName(glyph->Name()).c_str(), true);
      } else {
        std::string name;
        MakeUniqueDefaultName(found, name, false);
        SetGlyphName(found, name.c_str());
      }
    } else if (!GlyphName(glyph)) {
      std::string name;
      MakeUniqueDefaultName(n, name, false);
      glyph->SetName(name.c_str(), true);
    }
    AppendGlyph(owned.release());
    ShowGlyphCodes(n);
    return n;
  }

  // PlaceGlyph hands a new glyph with 0x10 back to AddGlyph, so the bit must be cleared here or
  // the two would call each other without end.
  const uint16_t placeFlags = static_cast<uint16_t>(flags & ~0x10);
  if (found >= 0) {
    if (flags & 0x10) {
      glyph->SetName(MakeUniqueName(glyph->Name()).c_str(), true);
      // A slot one past codeMapLast makes PlaceGlyph append a new slot, so nothing present is
      // displaced.
      return PlaceGlyph(codeMapLast + 1, owned.release(), 0, -1);
    }
    // The newcomer goes to the slot of the glyph that bears its name; 0x08 then decides whether
    // that glyph is replaced or moved to a new slot.
    int32_t s = GlyphSlot(found);
    return PlaceGlyph(s >= 0 ? s : codeMapLast + 1, owned.release(), flags, -1);
  }
  if (!GlyphName(glyph)) {
    std::string name;
    MakeUniqueDefaultName(GlyphCount(), name, false);
    glyph->SetName(name.c_str(), true);
  }
  int32_t p = -1;
  // The position of the name in the encoding serves as the slot number; p stays -1 when the name
  // is not there, and the glyph goes to the end.
  if (codeKind == 1 && encoding) FindStringInArray(encoding->Names(), glyph->Name(), p);
  return PlaceGlyph(p >= 0 ? p : codeMapLast + 1, owned.release(), placeFlags, -1);
}

// An index of -1 means the glyph comes from outside and is owned from here on; otherwise index is
// its place in the font. Returns the glyph's final index, or -1 when nothing was placed.
int32_t FONT::PlaceGlyph(int32_t slot, GLYPH* glyph, uint16_t flags, int32_t index) {
  SetModified(1);
  if (!glyph) return -1;
  if (flags & 0x10) {
    // A glyph that stands in the font already would be owned twice.
    return index >= 0 ? -1 : AddGlyph(glyph, flags);
  }
  if (IsUnicodeCoded()) return PlaceGlyphByCode(slot, glyph, flags, index);
  if (codeKind == 4) return InsertGlyph(slot, glyph, flags, index);
  const bool inFont = index >= 0 && GetGlyph(index) == glyph;
  // Left empty for a glyph the font already holds, which also turns append() below into a no-op.
  std::unique_ptr<GLYPH> owned(inFont ? nullptr : glyph);
  int32_t bearer = -1;
  const bool nameTaken = FindGlyphByName(GlyphName(glyph), &bearer, true) && bearer != index;
  const bool inEncoding = GlyphName(glyph) && encoding && encoding->ContainsName(glyph->Name());
  const bool keepValues = flags & 0x80;
  if (keepValues) {
    // Runs from the end, so removing a value does not shift those still to be checked.
    for (int32_t k = glyph->UnicodeCount() - 1; k >= 0; --k) {
      int32_t holder = FindGlyphByUnicode(static_cast<uint32_t>(glyph->GetUnicode(k)));
      if (holder >= 0 && holder != index) glyph->RemoveUnicode(k);
    }
  } else {
    glyph->ClearUnicodes();
  }
  // The index the glyph will have once append() has run, so slots can be pointed at it beforehand.
  const int32_t target = index >= 0 ? index : GlyphCount();
  auto rename = [&](const char* name) { RenameGlyphPointer(glyph, index, name); };
  auto append = [&] {
    if (owned) AppendGlyph(owned.release());
  };
  auto unicodesFromName = [&] {
    if (!keepValues) AssignUnicodesFromName(glyph);
  };

  if (slot < 0 || slot > codeMapLast) {
    if (inEncoding || nameTaken) rename(MakeUniqueName(glyph->Name()).c_str());
    AppendSlot(target);
    append();
    unicodesFromName();
    return target;
  }
  const int32_t g = SlotGlyph(slot);
  GLYPH* old = GetGlyph(g);
  if (old) {
    const std::string oldName = old->Name() ? old->Name() : "";
    // The placed glyph takes over the slot's name. When the old glyph stays, it is renamed further
    // down.
    if (g != index) rename(oldName.c_str());
    if (flags & 0x08) {
      if (index < 0) {
        NotifyEvent1(g);
        DropFromGlyphIndexList(g);
        // Copying into the existing object keeps index g valid for the slots and composites that
        // refer to it; the incoming glyph is then freed.
        old->CopyFrom(glyph);
        owned.reset();
        old->modified = 1;
        if (!keepValues) AssignUnicodesFromName(old);
        NotifyComponentUsers(g);
        return g;
      }
      if (index == g) return g;
      // The slot shows the placed glyph before the old one goes, so that it keeps its place.
      SetCodeMapAt(slot, index);
      // Removing g can shift the placed glyph, so the index returned here is passed on instead of
      // the one given.
      int32_t now = DeleteGlyphWithRemap(g, index);
      unicodesFromName();
      return now;
    }
    // The old glyph moves to a new slot at the end under a fresh name, and its Unicode values are
    // derived again from that name.
    SetGlyphName(g, MakeUniqueName(oldName.c_str()).c_str());
    AssignUnicodesFromName(old);
    AppendSlot(g);
    SetCodeMapAt(slot, target);
    append();
    unicodesFromName();
    return target;
  }
  if (slot < codeCount && encoding && encoding->NameAt(slot)) rename(encoding->NameAt(slot));
  else if (nameTaken) rename(MakeUniqueName(glyph->Name()).c_str());
  SetCodeMapAt(slot, target);
  append();
  unicodesFromName();
  return target;
}

// Here the slot decides the value: the glyph's own values are dropped, and it receives the slot's
// code where there is a real one to carry.
int32_t FONT::PlaceGlyphByCode(int32_t slot, GLYPH* glyph, uint16_t flags, int32_t index) {
  SetModified(1);
  if (!glyph) return -1;
  const bool inFont = index >= 0 && GetGlyph(index) == glyph;
  std::unique_ptr<GLYPH> owned(inFont ? nullptr : glyph);
  const std::string ownName = GlyphName(glyph) ? glyph->Name() : "";
  if (inFont) ClearGlyphUnicodes(index);
  else glyph->ClearUnicodes();
  int32_t bearer = -1;
  const bool nameTaken = FindGlyphByName(GlyphName(glyph), &bearer, true) && bearer != index;
  const bool inEncoding = !ownName.empty() && encoding && encoding->ContainsName(ownName.c_str());
  const int32_t target = index >= 0 ? index : GlyphCount();
  auto rename = [&](const char* name) { RenameGlyphPointer(glyph, index, name); };
  auto append = [&] {
    if (owned) AppendGlyph(owned.release());
  };

  if (slot < 0 || slot > codeMapLast) {
    if (inEncoding || nameTaken) rename(MakeUniqueName(ownName.c_str()).c_str());
    AppendSlot(GlyphReference(target));
    append();
    return target;
  }
  const int32_t g = SlotGlyph(slot);
  GLYPH* old = GetGlyph(g);
  // Worked out before anything is changed, since taking the code from the old glyph may leave it
  // with no values.
  const bool carriesCode = (old && old->UnicodeCount() > 0) || slot < codeCount;
  if (old) {
    const int32_t code = CodeMapAt(slot);
    const bool real = IsRealCode(code);
    const std::string oldName = old->Name() ? old->Name() : "";
    if (g != index) rename(oldName.c_str());
    if (!(flags & 0x08)) {
      if (real) {
        RemoveCode(old, code);
      }
      SetGlyphName(g, MakeUniqueName(oldName.c_str()).c_str());
      AppendSlot(GlyphReference(g));
      if (carriesCode && real) glyph->AddUnicode(static_cast<uint32_t>(code));
      if (real) SetUnicodeGlyph(static_cast<uint32_t>(code), target);
      else SetCodeMapAt(slot, GlyphReference(target));
      append();
      return target;
    }
    if (index < 0) {
      NotifyEvent1(g);
      DropFromGlyphIndexList(g);
      // The old values are saved before the copy overwrites them, so that each one can be
      // refreshed against the new contents.
      std::vector<int32_t> before = CodesOf(old);
      old->CopyFrom(glyph);
      owned.reset();
      if (carriesCode && real) old->AddUnicode(static_cast<uint32_t>(code));
      for (int32_t c : before) RefreshCode(c);
      if (real) SetUnicodeGlyph(static_cast<uint32_t>(code), g);
      NotifyComponentUsers(g);
      return g;
    }
    if (index == g) return g;
    int32_t r = index;
    // The old glyph is deleted only if ReleaseSlotCode says so; otherwise it stays and r remains
    // the given index.
    const bool release = ReleaseSlotCode(slot);
    // The slot shows the placed glyph before the old one goes, so that it keeps its place.
    if (real) SetUnicodeGlyph(static_cast<uint32_t>(code), index);
    else SetCodeMapAt(slot, GlyphReference(index));
    if (release) r = DeleteGlyphWithRemap(g, index);
    if (carriesCode && real) glyph->AddUnicode(static_cast<uint32_t>(code));
    glyph->modified = 1;
    return r;
  }
  const int32_t code = CodeForSlot(slot);
  if (!IsRealCode(code)) {
    SetCodeMapAt(slot, GlyphReference(target));
  } else {
    SetCodeMapAt(slot, code);
    SetUnicodeGlyph(static_cast<uint32_t>(code), target);
    if (carriesCode) glyph->AddUnicode(static_cast<uint32_t>(code));
  }
  if (nameTaken || ownName.empty()) {
    // The name is built after the slot's code has been added, because it is made from the glyph's
    // values.
    std::string name = NameFromUnicodes(glyph, slot);
    rename(name.c_str());
  }
  append();
  return target;
}

void FONT::PlaceGlyphs(int32_t firstSlot, int32_t count, const std::function<GLYPH*(int32_t)>& supplier,
                       uint16_t flags) {
  // Each supplied glyph passes into PlaceGlyph's ownership. A null one is skipped there with -1,
  // and the run goes on.
  for (int32_t i = 0; i < count; ++i) PlaceGlyph(firstSlot + i, supplier(i), flags, -1);
}

int32_t FONT::AddNewGlyph(const char* name, const int16_t* widths) {
  const int32_t masters = design ? design->MasterCount() : 1;
  auto* glyph = new GLYPH(masters);
  glyph->SetName(name, true);
  // widths must hold one value per master; with null the loop does not run and the metrics stay as
  // constructed.
  for (int32_t m = 0; m < masters && widths; ++m) glyph->metrics[m].x = widths[m];
  return AddGlyph(glyph, 0);
}

int32_t FONT::AddHalfEmGlyph(const char* name) {
  // The em size is read as unsigned before halving, so 40000 gives 20000 and the result always
  // fits int16_t.
  std::vector<int16_t> widths(kMasterCapacity, static_cast<int16_t>(static_cast<uint16_t>(info.unitsPerEm) / 2));
  return AddNewGlyph(name, widths.data());
}
