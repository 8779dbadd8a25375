// Moving glyphs between slots, renaming them with the encoding slots in step, naming slots,
// removing the glyphs of slots, detaching a slot's code, and the name a slot shows.

#include "engine/glyph/glyph.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/font/font.h"
#include "outlinefont/font/font_bits.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

const char* GlyphName(const GLYPH* g) { return g && g->Name() && *g->Name() ? g->Name() : nullptr; }

bool IsPlaceholderName(const char* name) {
  if (!name || name[0] != '_') return false;
  for (const char* p = name + 1; *p; ++p)
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  return true;
}

int32_t EncodingPosition(const ENCODING* encoding, const char* name) {
  int32_t at = -1;
  return encoding && name && FindStringInArray(encoding->Names(), name, at) ? at : -1;
}

}  // namespace

GLYPHMOVES::GLYPHMOVES(FONT& font) : font_(font), active_(font.order == nullptr) {
  if (!active_) return;
  for (int32_t i = 0; i < font.GlyphCount(); ++i) before_.push_back(font.GetGlyph(i));
}

GLYPHMOVES::~GLYPHMOVES() {
  if (!active_) return;
  // Old index to new by the glyphs themselves; a glyph that is gone maps to -1.
  std::vector<std::pair<const GLYPH*, int32_t>> now;
  for (int32_t i = 0; i < font_.GlyphCount(); ++i)
    if (const GLYPH* g = font_.GetGlyph(i)) now.push_back({g, i});
  std::sort(now.begin(), now.end());
  for (int32_t old = 0; old < static_cast<int32_t>(before_.size()); ++old) {
    const GLYPH* g = before_[static_cast<size_t>(old)];
    if (!g) continue;
    auto it = std::lower_bound(now.begin(), now.end(), std::make_pair(g, INT32_MIN));
    int32_t to = it != now.end() && it->first == g ? it->second : -1;
    if (to != old) font_.NotifyEvent2(old, to);
  }
}

int32_t FONT::MoveSlot(int32_t a, int32_t b, int32_t flags) {
  if (IsUnicodeCoded()) return MoveSlotByCode(a, b, flags);
  if (a == b) return 1;
  if (codeKind == 4) return MoveGlyph(a, b, flags);
  if (!encoding || !codeMapBuilt || a < 0 || b < 0 || a > 10000000 || b > 10000000) return 0;
  const int32_t ga = SlotGlyph(a), gb = SlotGlyph(b);
  GLYPH* A = GetGlyph(ga);
  GLYPH* B = GetGlyph(gb);
  if (!A && !B) return 0;
  // Both slots show the same glyph: there is nothing to move (and nothing to delete).
  if (A == B) return 1;
  SetModified(1);
  const bool aCode = a < codeCount, bCode = b < codeCount;
  auto vacate = [&] {
    if (flags & 2) RemoveSlot(a);
    else SetCodeMapAt(a, 0xFFFF);
  };
  if (!A) {
    if (flags & 8) {
      DeleteSlotGlyphs(b, b, nullptr);
    } else if (bCode) {
      SetGlyphName(gb, MakeUniqueName(B->Name()).c_str());
      AppendSlot(gb);
      SetCodeMapAt(b, 0xFFFF);
    }
    codeMapLast = std::max(codeMapLast, b);
    return 1;
  }
  if ((flags & 1) && (aCode || bCode)) {
    if (bCode) {
      if (flags & 0x40) {
        encoding->SetName(b, GlyphName(A));
        if (aCode) {
          std::string slotName = MakeSlotName(a);
          encoding->SetName(a, slotName.c_str());
          if (savedEncoding) {
            savedEncoding->SetName(a, slotName.c_str());
            savedEncoding->SetName(b, GlyphName(A));
          }
        }
      } else {
        std::string wanted = B ? (GlyphName(B) ? GlyphName(B) : "") : (encoding->NameAt(b) ? encoding->NameAt(b) : "");
        SetGlyphName(ga, wanted.c_str());
      }
    } else {
      std::string name;
      MakeUniqueDefaultName(b, name, false);
      SetGlyphName(ga, name.c_str());
    }
  }
  if (B && (flags & 8)) {
    SetCodeMapAt(b, ga);
    vacate();
    A->modified = 1;
    DeleteGlyphWithRemap(gb, ga);
  } else {
    if (B) {
      SetGlyphName(gb, MakeUniqueName(B->Name()).c_str());
      AppendSlot(gb);
    }
    SetCodeMapAt(b, ga);
    vacate();
  }
  codeMapLast = std::max(codeMapLast, b);
  return 1;
}

int32_t FONT::MoveSlotByCode(int32_t a, int32_t b, int32_t flags) {
  if (a == b) return 1;
  if (!codeMapBuilt || a < 0 || b < 0 || a > 10000000 || b > 10000000) return 0;
  const int32_t ga = SlotGlyph(a), gb = SlotGlyph(b);
  GLYPH* A = GetGlyph(ga);
  GLYPH* B = GetGlyph(gb);
  if (!A && !B) return 0;
  if (A == B) return 1;
  const int32_t codeA = IsRealCode(CodeMapAt(a)) ? CodeMapAt(a) : -1;
  const int32_t codeB = IsRealCode(CodeMapAt(b)) ? CodeMapAt(b) : -1;
  const bool codesStay = flags & 0x20;
  // A value leaves a glyph and, when the map named that glyph for it, the map.
  auto dropCode = [&](GLYPH* g, int32_t index, int32_t code) {
    if (code < 0 || !g) return;
    (void)index;
    RemoveCode(g, code);
    RefreshCode(code);
  };
  if (A && !B) {
    const int32_t t = CodeForSlot(b);
    if (codesStay && !IsRealCode(t)) return 0;
    if (!codesStay) {
      dropCode(A, ga, codeA);
      SetCodeMapAt(a, 0xFFFF);
    }
    if (IsRealCode(t)) {
      SetCodeMapAt(b, t);
      A->AddUnicode(static_cast<uint32_t>(t));
      SetUnicodeGlyph(static_cast<uint32_t>(t), ga);
    } else {
      SetCodeMapAt(b, GlyphReference(ga));
    }
  } else if (!A) {
    if (flags & 8) {
      DeleteSlotGlyphs(b, b, nullptr);
    } else {
      dropCode(B, gb, codeB);
      SetCodeMapAt(b, 0xFFFF);
      AppendSlot(GlyphReference(gb));
    }
  } else if (flags & 8) {
    const bool bHad = B->UnicodeCount() > 0;
    const int32_t release = ReleaseSlotCode(b);
    if (!codesStay && codeA >= 0) RemoveCode(A, codeA);
    A->modified = 1;
    if (bHad && codeB >= 0) A->AddUnicode(static_cast<uint32_t>(codeB));
    if (codeB >= 0) SetUnicodeGlyph(static_cast<uint32_t>(codeB), ga);
    else SetCodeMapAt(b, GlyphReference(ga));
    if (codeB < 0 || !codesStay) {
      RefreshCode(codeA);
      SetCodeMapAt(a, 0xFFFF);
    }
    if (release) DeleteGlyphWithRemap(gb, ga);
  } else {
    const bool bHad = B->UnicodeCount() > 0;
    if (codeB >= 0) {
      SetUnicodeGlyph(static_cast<uint32_t>(codeB), ga);
      if (bHad) A->AddUnicode(static_cast<uint32_t>(codeB));
      RemoveCode(B, codeB);
    } else {
      SetCodeMapAt(b, GlyphReference(ga));
    }
    if (B->UnicodeCount() <= 1) AppendSlot(GlyphReference(gb));
    if (codeB < 0 || !codesStay) {
      dropCode(A, ga, codeA);
      SetCodeMapAt(a, 0xFFFF);
    }
  }
  codeMapLast = std::max(codeMapLast, b);
  SetModified(1);
  return 1;
}

int32_t FONT::RenameGlyph(int32_t glyph, const char* name) {
  GLYPH* g = GetGlyph(glyph);
  if (!g || !name || !*name || FindGlyphByName(name, nullptr, true)) return 0;
  if (g->Name() && std::strcmp(g->Name(), name) == 0) return 0;
  SetModified(1);
  if (codeMapBuilt && codeKind == 1 && encoding) {
    const int32_t oldAt = EncodingPosition(encoding.get(), GlyphName(g));
    const int32_t newAt = EncodingPosition(encoding.get(), name);
    if (oldAt >= 0 && SlotGlyph(oldAt) == glyph) SetCodeMapAt(oldAt, 0xFFFF);
    if (newAt >= 0) {
      if (oldAt < 0) {
        int32_t s = GlyphSlot(glyph);
        // Taking the slot out lowers the last slot with it, so no glyph shows twice.
        if (s >= codeCount) RemoveSlot(s);
      }
      // A glyph that stood in the wanted slot keeps a slot of its own.
      int32_t displaced = SlotGlyph(newAt);
      if (displaced >= 0 && displaced != glyph) AppendSlot(displaced);
      SetCodeMapAt(newAt, glyph);
      codeMapLast = std::max(codeMapLast, newAt);
    } else if (oldAt >= 0) {
      AppendSlot(glyph);
    }
  }
  SetGlyphName(glyph, name);
  return 1;
}

int32_t FONT::SetSlotName(int32_t glyph, const char* name, int32_t flags) {
  const int32_t s = GlyphSlot(glyph);
  int32_t t = codeKind == 1 ? EncodingPosition(encoding.get(), name) : -1;
  int32_t bearer;
  if (t < 0 && FindGlyphByName(name, &bearer, true)) t = GlyphSlot(bearer);
  if (t < 0 || t == s) return RenameGlyph(glyph, name);
  return MoveSlot(s, t, flags | 1);
}

void FONT::RemoveSlots(int32_t first, int32_t last, const uint32_t* mask, int32_t flags) {
  if (IsUnicodeCoded()) {
    RemoveSlotsByCode(first, last, mask, flags);
    return;
  }
  GLYPHMOVES moves(*this);
  if (codeKind == 4) {
    DeleteMarkedGlyphs(first, last, mask);
    return;
  }
  RenumberGlyphOrder();
  SetModified(1);
  first = std::max(first, 0);
  for (int32_t original = first, i = first; original <= last && i <= codeMapLast; ++original) {
    if (!BitSelected(mask, original)) {
      ++i;
      continue;
    }
    const int32_t e = SlotGlyph(i);
    const bool extra = i >= codeCount;
    bool slotWent = false;
    if (e >= 0) {
      const int32_t f = flags & (4 | 0x80) ? GlyphOrderAt(e) : e;
      if (f >= 0) {
        RemoveGlyphs(f, f);
        if (!(flags & 0x80)) {
          const int32_t before = codeMapLast;
          RemoveGlyphFromSlots(f, flags);
          slotWent = extra && codeMapLast < before;
        }
        RemoveFromGlyphOrder(e);
      } else if ((flags & 2) && extra) {
        RemoveSlot(i);
        slotWent = true;
      }
    } else if ((flags & 2) && extra) {
      RemoveSlot(i);
      slotWent = true;
    }
    if (!slotWent) ++i;
  }
}

void FONT::RemoveSlotsByCode(int32_t first, int32_t last, const uint32_t* mask, int32_t flags) {
  GLYPHMOVES moves(*this);
  SetModified(1);
  RenumberGlyphOrder();
  first = std::max(first, 0);
  last = std::min(last, codeMapLast);
  for (int32_t s = first; s <= last; ++s) {
    if (!BitSelected(mask, s)) continue;
    const GLYPH* g = GetGlyph(SlotGlyph(s));
    if (g && g->UnicodeCount() <= 1) RemoveFromGlyphOrder(SlotGlyph(s));
  }
  for (int32_t original = first, i = first; original <= last && i <= codeMapLast; ++original) {
    if (!BitSelected(mask, original)) {
      ++i;
      continue;
    }
    const bool extra = i >= codeCount;
    const int32_t before = codeMapLast;
    const int32_t e = SlotGlyph(i);
    bool slotWent = false;
    if (e >= 0 && ReleaseSlotCode(i)) {
      const int32_t f = flags & 4 ? GlyphOrderAt(e) : e;
      if (f >= 0) {
        RemoveGlyphs(f, f);
        if (!(flags & 0x80)) RemoveGlyphFromSlots(f, flags);
      }
      slotWent = extra && codeMapLast < before;
    } else if (e >= 0 || (flags & 2)) {
      if (extra && !(flags & 2)) {
        int32_t code = CodeMapAt(i);
        SetCodeMapAt(i, 0xFFFF);
        RefreshCode(code);
      } else {
        DropSlot(i, flags);
        slotWent = extra && codeMapLast < before;
      }
    }
    if (!slotWent) ++i;
  }
}

int32_t FONT::ClearSlot(int32_t slot) {
  if (slot < 0 || slot > codeMapLast) return -1;
  const int32_t g = SlotGlyph(slot);
  GLYPH* glyph = GetGlyph(g);
  if (!glyph) return -1;
  if (IsUnicodeCoded()) {
    int32_t code = CodeMapAt(slot);
    if (IsRealCode(code)) {
      RemoveCode(glyph, code);
      RefreshCode(code);
    }
    if (slot < codeCount) {
      SetCodeMapAt(slot, 0xFFFF);
      if (glyph->UnicodeCount() == 0) AppendSlot(GlyphReference(g));
    }
  } else if (slot < codeCount) {
    SetCodeMapAt(slot, 0xFFFF);
    AppendSlot(g);
  }
  return g;
}

int32_t FONT::ReleaseSlotCode(int32_t slot) {
  if (slot < 0 || slot > codeMapLast || slot > 10000000) return 0;
  const int32_t g = SlotGlyph(slot);
  GLYPH* glyph = GetGlyph(g);
  if (!glyph) return 0;
  if (glyph->UnicodeCount() <= 1) return 1;
  int32_t at = glyph->FindUnicode(CodeMapAt(slot));
  if (at < 0) at = 0;
  int32_t value = glyph->GetUnicode(at);
  glyph->RemoveUnicode(at);
  RefreshCode(value);
  return 0;
}

std::string FONT::GetSlotName(int32_t slot) const {
  if (slot < 0) return std::string();
  if (slot <= codeMapLast)
    if (const GLYPH* g = GetGlyph(SlotGlyph(slot))) return g->Name() ? g->Name() : std::string();
  if (codeKind == 4) return std::string();
  if (IsUnicodeCoded()) {
    int32_t code = CodeForSlot(slot);
    if (!IsRealCode(code)) {
      if (slot < codeCount) return std::string();
      code = SlotGlyph(slot);
      if (code < 0) return std::string();
    }
    const GLYPHNAMETABLE* table = GetGlyphNameTable();
    return table ? table->NameFromUnicode(code) : std::string();
  }
  if (codeKind != 1 || !encoding) return std::string();
  const char* name = encoding->NameAt(slot);
  return name && !IsPlaceholderName(name) ? name : std::string();
}
