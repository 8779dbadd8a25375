/*
 * Builds a bitmap font glyph by glyph from a source that a derived class supplies through
 * NextGlyph. Import drives the run: CreateFont makes the empty font, Prepare readies the work
 * pixmap, GetGlyphCount sizes the index map and the progress display, then Begin, ImportGlyphs and
 * Finish fill the font. The steps share font_, count_, current_ and indexMap_, so an override can
 * rely on what the earlier steps left there.
 */
#include "bitmapfont/actions/font_importer.h"

#include <charconv>
#include <cstdio>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/tables/color_tables.h"
#include "bitmapfont/model/font_errors.h"
#include "platform/core/status_viewer.h"
#include "platform/core/string_table.h"
#include "platform/core/user_prompt.h"

namespace {

constexpr int32_t kDefaultProgressText = 50188;
constexpr uint32_t kNoGlyphsText = 50190;
constexpr uint32_t kCaptionId = 51566;
constexpr uint32_t kStopIcon = 16;

}  // namespace

CFontImporter::CFontImporter(const SImportSheet* sheet, int32_t textId) : sheet_(sheet) {
  if (sheet) {
    name_ = sheet->name;
    const std::string& id = sheet->secondText;
    // Text that does not start with a number leaves fondId_ at its initial 0, since from_chars
    // stores a value only on success.
    std::from_chars(id.data(), id.data() + id.size(), fondId_);
    third_ = sheet->third;
  }
  const uint32_t id = static_cast<uint32_t>(textId == -1 ? kDefaultProgressText : textId);
  progressFormat_ = plat::LoadStringResource(id).value_or("Rasterizing glyphs (%d pixels)...");
}

CFontImporter::~CFontImporter() = default;

bool CFontImporter::CreateFont(int32_t pointSize, int32_t resolutionX, int32_t resolutionY) {
  const int16_t depth = sheet_ ? sheet_->depth : 1;
  const int16_t index = sheet_ ? sheet_->tableIndex : 1;
  // Depth 4, for example, looks up a standard table by index, while depth 1 or 16 gets an empty
  // palette and standard table 1.
  const bool indexed = depth >= 2 && depth <= 8;
  const ColorTableArray* tables = GetColorTableArray();
  const CColorTable* table = indexed && tables ? tables->FindStandard(depth, index) : nullptr;
  const CPixMap format(plat::Rect{0, 0, 1, 1}, depth, table ? table->Palette() : PaletteRef());
  font_ = std::make_unique<CBmpFont>(&format);
  font_->SetStandardColorTable(indexed ? index : 1);
  font_->generalInfo.SetFamilyName(name_.c_str());
  font_->generalInfo.SetFondId(fondId_);
  font_->SetResolution(static_cast<int16_t>(resolutionX), static_cast<int16_t>(resolutionY));
  font_->dimensions.SetPointSize(pointSize, -1);
  font_->ResetAscentDescent();
  font_->generalInfo.defaultChar = 0;
  return true;
}

bool CFontImporter::Prepare() {
  font_->InitPixMap(&work_);
  return true;
}

// With a known count a missing glyph is skipped: three numbers, of which number 1 has no glyph,
// map to 0, -1, 1 in an empty font. Without a count the first missing glyph ends the loop. A stop
// by the user keeps the glyphs added so far and still counts as success if there are any.
bool CFontImporter::ImportGlyphs() {
  current_ = 0;
  if (count_ > 0 && count_ < 65536) font_->glyphs.Reserve(font_->GlyphCount() + count_);
  for (;;) {
    std::unique_ptr<CGlyph> glyph(NextGlyph(current_));
    const bool had = glyph != nullptr;
    int32_t index = -1;
    if (glyph) {
      font_->AddGlyph(glyph.release());
      index = font_->GlyphCount() - 1;
    }
    if (current_ >= 0 && current_ < static_cast<int32_t>(indexMap_.size()))
      indexMap_[static_cast<size_t>(current_)] = index;
    ++current_;
    if (count_ > 0) {
      if (status_ && status_->Step()) {
        stopped_ = true;
        break;
      }
      if (current_ >= count_) break;
    } else if (!had) {
      break;
    }
  }
  return font_->GlyphCount() > 0;
}

CBmpFont* CFontImporter::Import(int32_t pointSize) {
  font_.reset();
  const int32_t rx = sheet_ ? sheet_->resolutionX : 72, ry = sheet_ ? sheet_->resolutionY : 72;
  bool ok = false;
  if (CreateFont(pointSize, rx, ry)) {
    if (!font_) ThrowFontMissing("an importer made no font");
    if (Prepare()) {
      count_ = GetGlyphCount();
      if (count_ > 0) {
        indexMap_.assign(static_cast<size_t>(count_), -1);
        char text[256];
        std::snprintf(text, sizeof text, progressFormat_.c_str(), font_->PixelSize(false));
        status_ = std::make_unique<plat::StatusViewer>(0, count_, std::string(text));
        Begin();
        ok = ImportGlyphs();
        if (ok) Finish();
        status_.reset();
      } else {
        plat::ShowMessageDlgById(0, kNoGlyphsText, kCaptionId, kStopIcon);
      }
    }
    // Reached also when Prepare failed or the source has no glyphs, so End must not assume that
    // Begin ran.
    End();
  }
  if (!ok) font_.reset();
  return font_.release();
}
