// A font made ready for output: its PostScript name cleaned, ".notdef" first, optionally the
// null, return and space glyphs of a TrueType font next, and its derived values per master.

#include "engine/glyph/glyph.h"
#include "engine/edit/stem_hinter.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/mm_design.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// The index of the first glyph bearing one of the names, or -1.
int32_t FirstNamed(const FONT& font, std::initializer_list<const char*> names) {
  // The order of the names decides, not the order of the glyphs: a later glyph with the first name
  // wins over an earlier glyph with the second.
  for (const char* name : names) {
    int32_t index;
    if (font.FindGlyphByName(name, &index, true)) return index;
  }
  return -1;
}

bool Empty(const GLYPH* g) { return !g->HasData(0x21); }

// Hints checked (and repaired) with a node index built for the step on large glyphs.
template <typename F>
void WithNodeIndex(GLYPH* g, F f) {
  // An index that was already valid is used and left in place; only one built here is dropped
  // again.
  const bool indexed = !g->IndexValid() && g->NodeCount() > 10;
  if (indexed) g->BuildIndex();
  f();
  if (indexed) g->DropIndex();
}

}  // namespace

// The glyph slots are settled first, so that hinting and the measurements per master see the added
// glyphs too. Bit 0x80 leaves ".notdef" alone, 0x40 fills slots 1 to 3, 0x08 adds a missing space,
// and the low bits choose the derived values below. The result is the design's full master count,
// even where the loop stops at kMasterCapacity.
int32_t FONT::CompleteFont(uint8_t flags) {
  // Where the new glyph ended up, whatever the slot mode did with it.
  auto AddNamed = [this](const char* name, const int16_t* widths) {
    AddNewGlyph(name, widths);
    return FirstNamed(*this, {name});
  };
  const int32_t masters = std::min(design->MasterCount(), kMasterCapacity);
  if (info.fontName) {
    std::string name(info.fontName, strnlen(info.fontName, 4095));
    // Read as signed, bytes from 0x80 up are negative and go along with spaces and control
    // characters. The name can only get shorter, so it is written back in place: "My Font" becomes
    // "MyFont".
    std::erase_if(name, [](char c) { return static_cast<signed char>(c) <= 32; });
    std::memcpy(info.fontName, name.c_str(), name.size() + 1);
  }

  // Character set 2 is the Windows symbol set, whose characters sit at 0xF000 and up, so its space
  // is 0xF020.
  const bool symbol = info.windowsCharSet == 2;
  const uint32_t spaceCode = symbol ? 0xF020 : 0x20;
  const uint32_t noBreakCode = symbol ? 0xF0A0 : 0xA0;
  std::array<int16_t, kMasterCapacity> spaceWidths;
  const GLYPH* spaceGlyph = FindGlyphByNameOrUnicode("space", spaceCode);
  if (!spaceGlyph) spaceGlyph = FindGlyphByNameOrUnicode("nbspace", noBreakCode);
  // The whole array is filled, whatever the master count: masters beyond the glyph's last repeat
  // its last advance. Without any space glyph the width is half the em, 500 for 1000 units.
  for (int32_t m = 0; m < kMasterCapacity; ++m)
    spaceWidths[static_cast<size_t>(m)] =
        spaceGlyph ? spaceGlyph->GetAdvance(std::min(m, spaceGlyph->Masters() - 1), nullptr).x
                   : static_cast<int16_t>(info.unitsPerEm / 2);

  if (!(flags & 0x80)) {
    int32_t n = FirstNamed(*this, {".notdef"});
    if (n < 0) n = AddNamed(".notdef", spaceWidths.data());
    // Index 0 needs no move, and a negative one means that no such glyph was found even after
    // adding it.
    if (n > 0) SwapGlyphs(0, n);
  }

  // Looked up after the swap above, which may have moved the glyph. From here on each swap that
  // displaces it must correct this index.
  int32_t space = FirstNamed(*this, {"space", "uni0020", "nbspace", "u0020"});
  if (space < 0) space = FindGlyphByUnicode(0x20);
  if (space < 0) space = FindGlyphByUnicode(0xF020);

  if (flags & 0x40) {
    const GLYPH* g1 = GetGlyph(1);
    // An empty glyph with no advance in master 0 is accepted in slot 1 under any name.
    if (!(g1 && Empty(g1) && g1->GetAdvance(0, nullptr).x == 0)) {
      int32_t n = FirstNamed(*this, {".null", "NULL", "NUL"});
      if (n < 0) {
        const std::array<int16_t, kMasterCapacity> zero{};
        n = AddNamed(".null", zero.data());
      }
      if (n != 1) {
        SwapGlyphs(1, n);
        // The swap sent the former glyph 1 to n; if that was the space, its index follows.
        if (space == 1) space = n;
      }
    }
    const GLYPH* g2 = GetGlyph(2);
    bool accepted = false;
    if (g2) {
      const char* name = g2->Name() ? g2->Name() : "";
      // Slot 2 keeps its glyph if it bears one of these names; failing that, it may qualify by its
      // shape below.
      for (const char* returnName : {"CR", "cr", "carriagereturn", "nonmarkingreturn", ".002"})
        accepted = accepted || std::strcmp(name, returnName) == 0;
      // An empty glyph as wide as the space in its masters also serves as the return. The space
      // itself is excluded, since it belongs in slot 3.
      if (!accepted && space != 2 && Empty(g2)) {
        accepted = true;
        for (int32_t m = 0; m < g2->Masters() && m < kMasterCapacity; ++m)
          accepted = accepted && g2->GetAdvance(m, nullptr).x == spaceWidths[static_cast<size_t>(m)];
      }
    }
    if (!accepted) {
      int32_t n = FirstNamed(*this, {"nonmarkingreturn", "CR", "cr", "carriagereturn"});
      if (n < 0) n = AddNamed("CR", spaceWidths.data());
      if (n != 2) {
        SwapGlyphs(2, n);
        if (space == 2) space = n;
      }
    }
  }

  // Runs before the move to slot 3, so a space added here is moved there as well.
  if ((flags & 0x08) && space < 0) {
    std::array<int16_t, kMasterCapacity> half;
    half.fill(static_cast<int16_t>(info.unitsPerEm / 2));
    space = AddNamed("space", half.data());
    if (GLYPH* g = GetGlyph(space)) {
      // The codes are cleared first so that the new glyph carries spaceCode alone, which is 0xF020
      // in a symbol font.
      ClearGlyphUnicodes(space);
      g->AddUnicode(spaceCode);
      ShowGlyphCodes(space);
    }
  }
  // The count is checked because a font may still have fewer than four glyphs, and then there is
  // no slot 3 to swap with.
  if ((flags & 0x40) && space >= 0 && space != 3 && 3 < GlyphCount()) SwapGlyphs(3, space);

  if (flags & 0x01) BuildAlignmentZones();

  for (int32_t i = 0; i < GlyphCount(); ++i) {
    GLYPH* g = GetGlyph(i);
    if (!g || !g->hints) continue;
    WithNodeIndex(g, [g] {
      // The flags are updated last, so that they reflect the hints after any repair.
      if (g->ValidateHints()) g->RepairHints();
      g->UpdateHintFlags();
    });
  }

  const AUTOHINTPARAMS params = FontAutoHintParams(*this);
  for (int32_t m = 0; m < masters; ++m) {
    if (flags & 0x02) MeasureVerticalMetrics(m, 15);
    if (flags & 0x04) {
      std::vector<STEM> zones;
      for (const ZONE& z : ZonesForMaster(m)) zones.push_back({z.position, z.height});
      for (int32_t i = 0; i < GlyphCount(); ++i) {
        GLYPH* g = GetGlyph(i);
        if (!g) continue;
        // Without nodes there is nothing to hint, so leftover hints are removed instead.
        if (g->NodeCount() == 0) {
          g->hints.reset();
          continue;
        }
        if (g->HasData(6)) continue;
        WithNodeIndex(g, [&] {
          g->AutoHint(m, zones.data(), static_cast<int32_t>(zones.size()), glyphs.get(), info.unitsPerEm, &params);
          g->UpdateHintFlags();
        });
      }
    }
    if (flags & 0x10) ComputeAdvanceStatistics(m);
    if (flags & 0x20) ComputeFontBBox(m, true, true);
  }
  return design->MasterCount();
}
