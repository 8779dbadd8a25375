#include "truetype/import/tt_importer.h"

#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "outlinefont/font/font.h"
#include "outlinefont/tables/code_page.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/tables/glyph_name_table.h"
#include "truetype/sfnt/cmap_table.h"
#include "truetype/sfnt/glyf.h"
#include "truetype/sfnt/post_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kCjkWindowsCodePages[4] = {932, 936, 950, 949};
constexpr int32_t kLatin1Table = 0;
constexpr int32_t kMacRomanTable = 9;
constexpr uint32_t kLastUnicode = 0x10FFFF;

uint16_t GlyphOfCode(const TTcmapSubtable& table, uint32_t code) {
  return table.glyphs && code < table.entryCount ? table.glyphs[code] : 0;
}

bool NamedNull(const GLYPH& glyph) { return !glyph.Name() || std::strcmp(glyph.Name(), "null") == 0; }

// A post name made safe for the outline font: the characters its names may not hold become
// '_', and a name never starts with a digit.
std::string CleanGlyphName(std::string name) {
  static constexpr char kReplaced[] = "-= \\/()[],:;`\"'%$!<>|";
  if (name.size() > 255) name.resize(255);
  for (char& c : name)
    if (std::strchr(kReplaced, c) && c != 0) c = '_';
  if (!name.empty() && name[0] >= '0' && name[0] <= '9') name.insert(name.begin(), '_');
  if (name.size() > 255) name.resize(255);
  return name;
}

}  // namespace

void TTF_IMPORTER::NameFromPost(GLYPH& glyph, const TTGLYPH& source) {
  const TTGlyphName& post = source.GetName();
  if (post.standardIndex < 0 && post.text.empty()) return;
  std::string name = post.standardIndex == 0 && source.index != 0 ? std::string("null") : GlyphNameText(post);
  if (name.empty()) return;
  name = CleanGlyphName(name);
  glyph.SetName(name.c_str(), false);
}

void TTF_IMPORTER::AssignCharacterMap(FONT& font, uint32_t options) {
  cmapTABLE* cmap = ttf_->GetCmap();
  TTcmapSubtable* table = nullptr;
  symbolFont_ = macMode_ = false;
  if (cmap) {
    table = cmap->FindSubtable(3, 1);
    if (!table && (table = cmap->FindSubtable(3, 0)) != nullptr) {
      symbolFont_ = true;
      font.info.windowsCharSet = 2;
      AssignString(&font.info.infoText, "");
    }
    for (uint16_t encoding = 2; !table && encoding <= 5; ++encoding)
      if (TTcmapSubtable* cjk = cmap->FindSubtable(3, encoding)) table = MakeUnicodeSubtable(cmap, cjk, encoding - 2);
    for (int32_t encoding = 4; !table && encoding >= 0; --encoding)
      table = cmap->FindSubtable(0, static_cast<uint16_t>(encoding));
    for (auto [encoding, page] : {std::pair{1, 0}, std::pair{2, 2}, std::pair{3, 3}, std::pair{25, 1}}) {
      if (table) break;
      if (TTcmapSubtable* cjk = cmap->FindSubtable(1, static_cast<uint16_t>(encoding)))
        table = MakeUnicodeSubtable(cmap, cjk, page);
    }
    if (!table && (table = cmap->FindSubtable(1, 0)) != nullptr) macMode_ = true;
  }
  if (!font.encoding) font.encoding = std::make_unique<ENCODING>();
  ENCODING& encoding = *font.encoding;
  encoding.Clear();
  encoding.FillMissingNames();
  if (table) {
    font.encodingMode = 0;
    const GLYPHNAMETABLE* names = GetGlyphNameTable();
    const int32_t count = font.GlyphCount() - base_;
    auto glyphAt = [&](uint32_t g) -> GLYPH* {
      return g > 0 && g < static_cast<uint32_t>(count) ? font.GetGlyph(Slot(static_cast<int32_t>(g))) : nullptr;
    };
    auto nameFromCode = [&](GLYPH& glyph, int32_t code) {
      if (!NamedNull(glyph) || !names) return;
      const std::string name = names->NameFromUnicode(code);
      if (!name.empty()) glyph.SetName(name.c_str(), false);
    };
    auto defaultGlyph = [&](const GLYPH& glyph, int32_t code) {
      if (code > 0 && code == defaultChar_ && glyph.Name()) AssignString(&font.referenceGlyphName, glyph.Name());
    };
    if (table->format == 12) {
      for (const TTcmapGroup& group : table->groups) {
        if (group.endCharCode < group.startCharCode || group.startCharCode > kLastUnicode) continue;
        const uint32_t last = std::min(group.endCharCode, kLastUnicode);
        for (uint32_t c = group.startCharCode; c <= last; ++c) {
          GLYPH* glyph = glyphAt(c - group.startCharCode + group.startGlyphID);
          if (!glyph) continue;
          if (c <= 0xFFFF) {
            glyph->AddUnicode(c);
            nameFromCode(*glyph, static_cast<int32_t>(c));
            defaultGlyph(*glyph, static_cast<int32_t>(c));
          } else {
            if (glyph->FindUnicode(static_cast<int32_t>(c)) < 0) glyph->AddUnicode(c);
            if (NamedNull(*glyph)) {
              char name[16];
              std::snprintf(name, sizeof name, "u%X", c);
              glyph->SetName(name, false);
            }
          }
        }
      }
    } else {
      std::vector<int16_t> reverse;
      if (!symbolFont_ && !macMode_) {
        reverse.assign(65536, -1);
        if (const CODEPAGEBLOCK* latin = GetCodePageTable(kLatin1Table))
          for (int32_t c = 255; c >= 0; --c)
            if (latin->codes[c] >= 0 && latin->codes[c] < 65536) reverse[static_cast<size_t>(latin->codes[c])] = static_cast<int16_t>(c);
      }
      const CODEPAGEBLOCK* mac = macMode_ ? GetCodePageTable(kMacRomanTable) : nullptr;
      GLYPHNAMETABLE* teach = (options & kTTImportTeachNames) ? GetGlyphNameTable() : nullptr;
      std::vector<std::pair<std::string, int32_t>> lessons;
      const uint32_t codes = std::min<uint32_t>(table->entryCount, 65536);
      for (uint32_t c = 0; c < codes; ++c) {
        GLYPH* glyph = glyphAt(table->glyphs ? table->glyphs[c] : 0);
        if (!glyph) continue;
        int32_t u = static_cast<int32_t>(c);
        if (macMode_) u = c < 256 && mac ? mac->codes[c] : -1;
        if (u >= 0) {
          glyph->AddUnicode(static_cast<uint32_t>(u));
          nameFromCode(*glyph, u);
          defaultGlyph(*glyph, u);
        }
        const int32_t slot = symbolFont_ ? static_cast<int32_t>(c) - 0xF000
                             : macMode_  ? static_cast<int32_t>(c)
                                         : reverse[c];
        if (slot >= 0 && slot < 256 && glyph->Name()) encoding.SetName(slot, glyph->Name());
        if (teach && glyph->Name()) lessons.emplace_back(glyph->Name(), static_cast<int32_t>(c));
      }
      if (teach) teach->Learn(lessons);
    }
  }
  encoding.RebuildUnicodes();
}

TTcmapSubtable* TTF_IMPORTER::MakeUnicodeSubtable(cmapTABLE* cmap, TTcmapSubtable* source, int32_t codePage) {
  if (!cmap || !source || codePage < 0 || codePage > 3 || GetCodePageCount() == 0) return nullptr;
  CODEPAGE* page = GetCodePageEntry(CodePageIndexFromWindowsCodePage(kCjkWindowsCodePages[codePage]));
  if (!page) return nullptr;
  cmap->GetOrCreateSubtable(3, 1, 4);
  TTcmapSubtable* made = cmap->FindSubtable(3, 1);
  if (!made || !made->glyphs) return nullptr;
  auto take = [&](const CODEPAGEBLOCK& block, uint32_t lead) {
    for (uint32_t t = 0; t < 256; ++t) {
      const int32_t u = block.codes[t];
      if (u < 0 || u >= 0xFFFF) continue;
      made->GlyphSlot(static_cast<uint32_t>(u)) = GlyphOfCode(*source, lead * 256 + t);
    }
  };
  take(page->main, 0);
  for (int32_t i = 0; i < page->blocks.Count(); ++i)
    if (const CODEPAGEBLOCK* block = page->blocks.Data()[i]; block && block->number > 0 && block->number < 256)
      take(*block, static_cast<uint32_t>(block->number));
  return made;
}

// The embedded bitmap tables are not read yet: no strike becomes a bitmap piece.
void TTF_IMPORTER::ImportEmbeddedBitmaps(FONT& /*font*/) {}

int32_t TTF_IMPORTER::ImportBitmapsByUnicode(FONT& /*font*/, int32_t /*replace*/) { return 0; }
