/*
 * Gives imported glyphs their names, character codes and bitmap pieces from a TrueType file. For
 * codes, one cmap subtable is chosen by preference, turned into Unicode first if it is in a CJK
 * code page, then walked to add codes, name glyphs still unnamed and fill the encoding's 256
 * slots. Bitmaps arrive in two ways: by glyph index for the font being imported, or by character
 * code for glyphs a font already has. Both ways share the walk over 1-bit strikes and the
 * conversion of rows.
 */
#include "truetype/import/tt_importer.h"

#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "outlinefont/font/font.h"
#include "outlinefont/tables/code_page.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/tables/glyph_name_table.h"
#include "truetype/sfnt/bitmap_tables.h"
#include "truetype/sfnt/cmap_table.h"
#include "truetype/sfnt/ttf.h"
#include "truetype/sfnt/glyf.h"
#include "truetype/sfnt/post_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Indexed by the code page number that MakeUnicodeSubtable takes. The order is that of the Windows
// cmap encodings 2 to 5: Japanese, simplified Chinese, traditional Chinese, Korean.
constexpr int32_t kCjkWindowsCodePages[4] = {932, 936, 950, 949};
constexpr int32_t kLatin1Table = 0;
constexpr int32_t kMacRomanTable = 9;
constexpr uint32_t kLastUnicode = 0x10FFFF;

// A code past the table's end gives 0, the missing glyph, just as an unmapped code does.
uint16_t GlyphOfCode(const TTcmapSubtable& table, uint32_t code) {
  return table.glyphs && code < table.entryCount ? table.glyphs[code] : 0;
}

// "null" counts as no name because NameFromPost gives it to glyphs whose post entry says nothing
// useful; the character map may then name them.
bool NamedNull(const GLYPH& glyph) { return !glyph.Name() || std::strcmp(glyph.Name(), "null") == 0; }

// A post name made safe for the outline font: the characters its names may not hold become
// '_', and a name never starts with a digit.
std::string CleanGlyphName(std::string name) {
  static constexpr char kReplaced[] = "-= \\/()[],:;`\"'%$!<>|";
  if (name.size() > 255) name.resize(255);
  // strchr also finds the terminator of its list, so a zero character needs the extra test to stay
  // unchanged.
  for (char& c : name)
    if (std::strchr(kReplaced, c) && c != 0) c = '_';
  if (!name.empty() && name[0] >= '0' && name[0] <= '9') name.insert(name.begin(), '_');
  // Cut again, since the added '_' can make a name of 255 characters one too long.
  if (name.size() > 255) name.resize(255);
  return name;
}

// The map of the whole of Unicode, astral planes included, when the font has one.
TTcmapSubtable* FindFullUnicodeMap(const cmapTABLE& cmap) {
  // Windows comes before the Unicode platform. A subtable of another format, or one without
  // groups, is passed over so that the callers can go on to their next choice.
  for (auto [platform, encoding] : {std::pair{3, 10}, std::pair{0, 4}})
    if (TTcmapSubtable* s = cmap.FindSubtable(static_cast<uint16_t>(platform), static_cast<uint16_t>(encoding));
        s && s->format == 12 && !s->groups.empty())
      return s;
  return nullptr;
}

// Each code the groups map, with the glyph index it gives while that index is below
// `glyphs`, walked once: groups may overlap, each running to the end of Unicode, so a code
// that an earlier group walked is not walked again (a map gives a code one glyph, that of the
// first group holding it), and the walk is never longer than Unicode. Returns the steps taken,
// a group or a code each.
template <typename Visit>
int64_t ForEachMappedCode(const std::vector<TTcmapGroup>& groups, uint32_t glyphs, Visit visit) {
  std::map<uint32_t, uint32_t> walked;  // disjoint runs, first code to last
  int64_t steps = 0;
  for (const TTcmapGroup& group : groups) {
    ++steps;
    // Skips reversed groups and those starting past Unicode or past the last glyph. This also
    // covers a count of 0, which would wrap around in the subtraction below.
    if (group.endCharCode < group.startCharCode || group.startCharCode > kLastUnicode ||
        group.startGlyphID >= glyphs)
      continue;
    const uint32_t first = group.startCharCode;
    // Ends the group at the last existing glyph: with 20 glyphs, a group from 0x41 to 0x5A
    // starting at glyph 10 stops at 0x4A, which is glyph 19.
    const uint32_t last = std::min({group.endCharCode, kLastUnicode, first + (glyphs - 1 - group.startGlyphID)});
    auto walk = [&](uint32_t from, uint32_t to) {
      steps += to - from + 1;
      for (uint32_t c = from; c <= to; ++c) visit(c, c - first + group.startGlyphID);
    };
    uint32_t runFirst = first, runLast = last, c = first;
    auto it = walked.upper_bound(first);
    // The run before may start earlier and still reach into this group, so the search steps back
    // to it.
    if (it != walked.begin() && std::prev(it)->second >= first) --it;
    // Walks just the gaps between earlier runs and merges those runs into one. With 10 to 20
    // walked, a group from 15 to 30 visits 21 to 30 and leaves a single run from 10 to 30.
    while (it != walked.end() && it->first <= last) {
      if (it->first > c) walk(c, it->first - 1);
      c = std::max(c, it->second + 1);
      runFirst = std::min(runFirst, it->first);
      runLast = std::max(runLast, it->second);
      it = walked.erase(it);
    }
    if (c <= last) walk(c, last);
    walked[runFirst] = runLast;
  }
  return steps;
}

}  // namespace

void TTF_IMPORTER::NameFromPost(GLYPH& glyph, const TTGLYPH& source) {
  const TTGlyphName& post = source.GetName();
  if (post.standardIndex < 0 && post.text.empty()) return;
  // Standard name 0 is .notdef, which belongs to glyph 0. Any other glyph claiming it becomes
  // "null", so it can still be named from its code.
  std::string name = post.standardIndex == 0 && source.index != 0 ? std::string("null") : GlyphNameText(post);
  if (name.empty()) return;
  name = CleanGlyphName(name);
  glyph.SetName(name.c_str(), false);
}

void TTF_IMPORTER::AssignCharacterMap(FONT& font, uint32_t options) {
  cmapTABLE* cmap = ttf_->GetCmap();
  TTcmapSubtable* table = nullptr;
  symbolFont_ = macMode_ = false;
  mapSteps_ = 0;
  if (cmap) {
    // The order of preference is full Unicode, Windows Unicode, Windows symbol, Windows CJK, the
    // Unicode platform from encoding 4 down, Macintosh CJK and last Macintosh Roman. Each step
    // runs only while no table has been found.
    table = FindFullUnicodeMap(*cmap);
    if (!table) table = cmap->FindSubtable(3, 1);
    if (!table && (table = cmap->FindSubtable(3, 0)) != nullptr) {
      symbolFont_ = true;
      // Character set 2 is the Windows symbol set; ImportBitmapsByUnicode tests for it later to
      // shift the codes.
      font.info.windowsCharSet = 2;
      AssignString(&font.info.infoText, "");
    }
    // The conversion may fail and give null, in which case the loop tries the next encoding.
    for (uint16_t encoding = 2; !table && encoding <= 5; ++encoding)
      if (TTcmapSubtable* cjk = cmap->FindSubtable(3, encoding)) table = MakeUnicodeSubtable(cmap, cjk, encoding - 2);
    for (int32_t encoding = 4; !table && encoding >= 0; --encoding)
      table = cmap->FindSubtable(0, static_cast<uint16_t>(encoding));
    // Macintosh script numbers paired with indexes into kCjkWindowsCodePages; 25 is simplified
    // Chinese, hence index 1.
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
      // Glyph 0 gets no code, name or slot from the map, and indexes beyond the imported glyphs
      // are ignored.
      return g > 0 && g < static_cast<uint32_t>(count) ? font.GetGlyph(Slot(static_cast<int32_t>(g))) : nullptr;
    };
    auto nameFromCode = [&](GLYPH& glyph, int32_t code) {
      if (!NamedNull(glyph) || !names) return;
      const std::string name = names->NameFromUnicode(code);
      if (!name.empty()) glyph.SetName(name.c_str(), false);
    };
    auto defaultGlyph = [&](const GLYPH& glyph, int32_t code) {
      // A default character of 0 means none. The glyph is referred to by name, so this must run
      // after the glyph has been named from its code.
      if (code > 0 && code == defaultChar_ && glyph.Name()) AssignString(&font.referenceGlyphName, glyph.Name());
    };
    std::vector<int16_t> reverse;
    if (!symbolFont_ && !macMode_) {
      // Maps a Unicode value back to its Latin slot, or -1. Counting down from 255 lets the lowest
      // slot win when two slots share a value.
      reverse.assign(65536, -1);
      if (const CODEPAGEBLOCK* latin = GetCodePageTable(kLatin1Table))
        for (int32_t c = 255; c >= 0; --c)
          if (latin->codes[c] >= 0 && latin->codes[c] < 65536) reverse[static_cast<size_t>(latin->codes[c])] = static_cast<int16_t>(c);
    }
    const CODEPAGEBLOCK* mac = macMode_ ? GetCodePageTable(kMacRomanTable) : nullptr;
    GLYPHNAMETABLE* teach = (options & kTTImportTeachNames) ? GetGlyphNameTable() : nullptr;
    std::vector<std::pair<std::string, int32_t>> lessons;
    auto take = [&](uint32_t c, GLYPH& glyph) {
      // Codes beyond 0xFFFF have no slot in the encoding. They add the code once and name an
      // unnamed glyph by it, such as u1F600.
      if (c > 0xFFFF) {
        if (glyph.FindUnicode(static_cast<int32_t>(c)) < 0) glyph.AddUnicode(c);
        if (NamedNull(glyph)) {
          char name[16];
          std::snprintf(name, sizeof name, "u%X", c);
          glyph.SetName(name, false);
        }
        return;
      }
      int32_t u = static_cast<int32_t>(c);
      // Without a Macintosh table, or for a code of 256 or more, there is no Unicode value to add,
      // though a code below 256 can still fill its slot.
      if (macMode_) u = c < 256 && mac ? mac->codes[c] : -1;
      if (u >= 0) {
        glyph.AddUnicode(static_cast<uint32_t>(u));
        nameFromCode(glyph, u);
        defaultGlyph(glyph, u);
      }
      // Symbol fonts keep their characters from 0xF000 up, so 0xF041 fills slot 65 and codes below
      // 0xF000 turn negative and fill none.
      const int32_t slot = symbolFont_ ? static_cast<int32_t>(c) - 0xF000
                           : macMode_  ? static_cast<int32_t>(c)
                                       : reverse[c];
      // Slots hold glyph names, so naming has to come first; a glyph still without a name gets no
      // slot.
      if (slot >= 0 && slot < 256 && glyph.Name()) encoding.SetName(slot, glyph.Name());
      if (teach && glyph.Name()) lessons.emplace_back(glyph.Name(), static_cast<int32_t>(c));
    };
    if (table->format == 12) {
      // Steps are counted for grouped maps only; with a flat table mapSteps_ stays 0.
      mapSteps_ = ForEachMappedCode(table->groups, static_cast<uint32_t>(std::max(count, 0)), [&](uint32_t c, uint32_t g) {
        if (GLYPH* glyph = glyphAt(g)) take(c, *glyph);
      });
    } else {
      // The limit also keeps every code within the 65536 entries of reverse.
      const uint32_t codes = std::min<uint32_t>(table->entryCount, 65536);
      for (uint32_t c = 0; c < codes; ++c)
        if (GLYPH* glyph = glyphAt(table->glyphs ? table->glyphs[c] : 0)) take(c, *glyph);
    }
    // Taught after the walk, so names looked up during it come from the table as it was before.
    if (teach) teach->Learn(lessons);
  }
  encoding.RebuildUnicodes();
}

// Builds a Windows Unicode subtable inside cmap from one in a CJK code page, and returns cmap's
// own entry. Null means an unknown page, missing code page data or no subtable to fill.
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
      // Negative entries have no Unicode value, and 0xFFFF is kept out as it is not a character.
      if (u < 0 || u >= 0xFFFF) continue;
      // A double-byte code is the lead byte times 256 plus the trail byte: lead 0x88 and trail
      // 0x9F read source code 0x889F.
      made->GlyphSlot(static_cast<uint32_t>(u)) = GlyphOfCode(*source, lead * 256 + t);
    }
  };
  // The main block holds the single-byte codes, which equal double-byte codes with a lead of 0.
  // The other blocks are numbered by their lead byte.
  take(page->main, 0);
  for (int32_t i = 0; i < page->blocks.Count(); ++i)
    if (const CODEPAGEBLOCK* block = page->blocks.Data()[i]; block && block->number > 0 && block->number < 256)
      take(*block, static_cast<uint32_t>(block->number));
  return made;
}

namespace {

// A strike glyph as a piece: the data table's first row becomes the image's last, set bits
// stay ink (KGX files carry the rows so).
IMAGE* PieceImage(const TTBitglyphTable& bitmap) {
  // Held by the smart pointer until the rows are filled, then released to the caller. A failed
  // allocation gives null, and that bitmap alone is skipped.
  auto image = std::make_unique<IMAGE>();
  try {
    image->Allocate(bitmap.width, bitmap.height);
  } catch (...) {
    return nullptr;
  }
  // The two row lengths can differ through padding, so the shorter one limits the copy and the row
  // is cleared beforehand.
  const size_t stride = std::min<size_t>(static_cast<size_t>(image->rowBytes), bitmap.rowBytes);
  for (int32_t r = 0; r < bitmap.height; ++r) {
    uint8_t* row = image->Row(bitmap.height - 1 - r);
    std::memset(row, 0, static_cast<size_t>(image->rowBytes));
    std::memcpy(row, bitmap.Row(r), stride);
  }
  return image.release();
}

// Gives false when no image could be made; the glyph then stays as it was.
bool AddPiece(GLYPH& glyph, const TTBitmapTable& strike, const TTBitglyphTable& bitmap) {
  IMAGE* image = PieceImage(bitmap);
  if (!image) return false;
  glyph.imagePieces.Add(strike.ppem, bitmap.bearingX, bitmap.bottom, bitmap.advance, 0, image);
  return true;
}

// Glyphs with an image in a 1-bit strike, each with its strike.
template <typename Visit>
void ForEachMonoBitmap(const ebdtTABLE& table, int32_t glyphLimit, Visit visit) {
  for (int32_t s = 0; s < table.GetChildCount(); ++s) {
    const TTBitmapTable* strike = table.GetStrike(s);
    // Strikes with more than one bit per pixel are passed over whole.
    if (!strike || strike->bitDepth != 1) continue;
    for (int32_t i = 0; i < strike->GetChildCount(); ++i) {
      const TTBitglyphTable* bitmap = strike->GetGlyph(i);
      if (bitmap && !bitmap->IsEmpty() && bitmap->glyphIndex < glyphLimit) visit(*strike, *bitmap);
    }
  }
}

}  // namespace

void TTF_IMPORTER::ImportEmbeddedBitmaps(FONT& font) {
  const auto* ebdt = dynamic_cast<const ebdtTABLE*>(ttf_->GetTable(kTagEBDT));
  if (!ebdt) return;
  const int32_t count = font.GlyphCount() - base_;
  ForEachMonoBitmap(*ebdt, count, [&](const TTBitmapTable& strike, const TTBitglyphTable& bitmap) {
    if (GLYPH* glyph = font.GetGlyph(Slot(bitmap.glyphIndex))) AddPiece(*glyph, strike, bitmap);
  });
}

// Adds the file's bitmaps to glyphs already in the font, going from bitmap glyph to code to font
// glyph. Returns 0 when nothing could be read or no map was found, else 1, even if no bitmap found
// a glyph.
int32_t TTF_IMPORTER::ImportBitmapsByUnicode(FONT& font, int32_t replace) {
  if (state != 0 || !file_) return 0;
  // A separate reader, so the importer's own ttf_ keeps its tables. The offset has to be set
  // before reading.
  TTF ttf(4);
  ttf.fontOffset = fontOffset;
  ttf.ReadBitmapInfo(file_);
  const auto* ebdt = dynamic_cast<const ebdtTABLE*>(ttf.GetTable(kTagEBDT));
  cmapTABLE* cmap = ttf.GetCmap();
  if (!ebdt || !cmap) return 0;
  const maxpTABLE* maxp = ttf.GetMaxp();
  const int32_t fileGlyphs = maxp ? maxp->numGlyphs : 0;

  bool symbol = false;
  TTcmapSubtable* table = FindFullUnicodeMap(*cmap);
  if (!table) table = cmap->FindSubtable(3, 1);
  if (!table && (table = cmap->FindSubtable(3, 0)) != nullptr) symbol = true;
  for (auto [platform, encoding] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 0}})
    if (!table) table = cmap->FindSubtable(static_cast<uint16_t>(platform), static_cast<uint16_t>(encoding));
  for (uint16_t encoding = 1; !table && encoding <= 32; ++encoding) table = cmap->FindSubtable(1, encoding);
  if (!table) return 0;

  // 0xFFFF marks a glyph without a code. A glyph with several codes keeps the last one walked, so
  // its bitmaps go to one font glyph only.
  std::vector<uint32_t> codeOfGlyph(static_cast<size_t>(fileGlyphs), 0xFFFF);
  if (table->format == 12)
    ForEachMappedCode(table->groups, static_cast<uint32_t>(fileGlyphs), [&](uint32_t c, uint32_t g) {
      if (g != 0) codeOfGlyph[g] = c;
    });
  for (uint32_t code = 0; code < table->entryCount && table->glyphs; ++code) {
    const uint16_t g = table->glyphs[code];
    if (g == 0 || g >= fileGlyphs) continue;
    // Symbol codes are brought down to start at 0, so 0xF041 becomes 0x41. The font's codes are
    // shifted likewise below, or the two would not meet.
    codeOfGlyph[g] = symbol && code >= 0xF000 ? code - 0xF000 : code;
  }

  // 0 means no glyph, so the font's glyph 0 cannot receive bitmaps. If two glyphs share a code,
  // the later one gets them.
  std::vector<int32_t> glyphOfCode(0x10000, 0);
  std::map<int32_t, int32_t> astral;
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    const GLYPH* glyph = font.GetGlyph(i);
    if (!glyph) continue;
    for (int32_t k = 0; k < glyph->UnicodeCount(); ++k) {
      int32_t code = glyph->GetUnicode(k);
      if (font.info.windowsCharSet == 2 && code >= 0xF000) code -= 0xF000;
      if (code > 0xFFFF) astral[code] = i;
      else if (code >= 0) glyphOfCode[static_cast<size_t>(code)] = i;
    }
  }

  // Replacing empties a glyph once, before the first piece this call gives it, so every
  // strike of it arrives.
  std::vector<bool> emptied(static_cast<size_t>(font.GlyphCount()), false);
  ForEachMonoBitmap(*ebdt, fileGlyphs, [&](const TTBitmapTable& strike, const TTBitglyphTable& bitmap) {
    const uint32_t code = codeOfGlyph[bitmap.glyphIndex];
    if (code == 0xFFFF) return;
    int32_t target = 0;
    if (code > 0xFFFF) {
      const auto at = astral.find(static_cast<int32_t>(code));
      target = at == astral.end() ? 0 : at->second;
    } else {
      target = glyphOfCode[code];
    }
    if (target <= 0 || target == 0xFFFF || target >= font.GlyphCount()) return;
    GLYPH* glyph = font.GetGlyph(target);
    if (!glyph) return;
    // A glyph usually has one bitmap per strike; clearing it on each visit would leave only the
    // last strike's piece.
    if (replace && !emptied[static_cast<size_t>(target)]) {
      glyph->imagePieces.Clear();
      emptied[static_cast<size_t>(target)] = true;
    }
    AddPiece(*glyph, strike, bitmap);
  });
  return 1;
}
