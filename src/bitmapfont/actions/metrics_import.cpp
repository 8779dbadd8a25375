/*
 * Runs a metrics import as a font action, from the file dialog to the changed glyphs. Prepare
 * reads the file through the installed reader and works out two scale factors, Begin builds index
 * tables between glyphs and file characters in both directions, and TransformGlyph then applies
 * one glyph's data at a time. Begin relies on the metrics Prepare stored, and TransformGlyph on
 * both. File values pass through thousandths of an em on their way to pixels.
 */
#include "bitmapfont/actions/metrics_import.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/actions/font_parameters.h"
#include "engine/core/points.h"
#include "foundation/text_utils.h"
#include "platform/core/string_table.h"

namespace {

constexpr int32_t kImportMetricsTitle = 50445;
constexpr uint32_t kReportTextId = 20003;
constexpr int32_t kPrinterMetricsFilter = 3;

CMetricsReader*& Reader() {
  static CMetricsReader* reader = nullptr;
  return reader;
}

}  // namespace

int32_t SMetricsFileData::FindCharMetrics(const char* name) const {
  if (!name || !*name) return -1;
  // If a name occurs twice in the file, the first character wins.
  for (size_t i = 0; i < characters.size(); ++i)
    if (characters[i].name == name) return static_cast<int32_t>(i);
  return -1;
}

CMetricsReader* GetMetricsReader() { return Reader(); }

// Only the pointer is swapped: the reader stays the caller's to delete, and the returned one can
// be put back later.
CMetricsReader* SetMetricsReader(CMetricsReader* reader) {
  CMetricsReader* previous = Reader();
  Reader() = reader;
  return previous;
}

CFontMetricsImportAction::CFontMetricsImportAction(int32_t kind, CBmpFont* font)
    : CFontAction(kind, font, kImportMetricsTitle) {}

CFontMetricsImportAction::~CFontMetricsImportAction() = default;

std::string& CFontMetricsImportAction::LastPath() {
  static std::string path;
  return path;
}

// Sets the glyph and index that TransformGlyph works from, for a call on a single glyph. Without
// the tables from Begin no character is found for it.
bool CFontMetricsImportAction::ApplyToGlyph(CGlyph* glyph) {
  directCall_ = true;
  glyph_ = glyph;
  currentIndex_ = font_->glyphs.IndexOfGlyph(glyph);
  return TransformGlyph(false);
}

bool CFontMetricsImportAction::AskParameters() {
  auto& v = FontDialogValues().metricsOpen;
  v.path = LastPath();
  if (!AskFontDialog(FontDialog::metricsOpen, this) || v.path.empty()) return false;
  path_ = v.path;
  fileType_ = v.fileType;
  // Remembered only once the dialog is confirmed with a path, so cancelling keeps the earlier one.
  LastPath() = path_;
  return true;
}

bool CFontMetricsImportAction::Prepare() {
  if (!FileExists(path_)) return false;
  CMetricsReader* reader = GetMetricsReader();
  if (!reader) return false;
  auto metrics = std::make_unique<SMetricsFileData>();
  // The chosen filter, not the extension, decides the reader.
  if (reader->Read(path_, fileType_ == kPrinterMetricsFilter ? kMetricsPfm : kMetricsAfm, *metrics) != 0) return false;
  const int32_t pixels = font_->PixelSize(false);
  // A file without units per em, or a font without a size, has no scale to import at.
  if (metrics->unitsPerEm == 0 || pixels <= 0) return false;
  // A file with 2048 units per em and a font of 20 pixels give factors of about 0.488 and 50: a
  // width of 1024 becomes 500 thousandths and then 10 pixels.
  unitsFactor_ = 1000.0 / metrics->unitsPerEm;
  pixelFactor_ = 1000.0 / pixels;

  std::string text = plat::LoadStringResource(kReportTextId).value_or("Import of metrics file %s was successful");
  // The path is put in by replacement, not by formatting, so a percent sign in it stays as it is.
  if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, path_);
  auto& o = FontDialogValues().metricsOptions;
  o.report = text;
  o.flags = 0;
  o.tolerance = 10;
  if (!AskFontDialog(FontDialog::metricsOptions, this)) return false;
  options_ = o.flags;
  // A percentage becomes a fraction of at most 1: 10 gives 0.1.
  tolerance_ = std::min(o.tolerance * 0.01, 1.0);
  metrics_ = std::move(metrics);
  return true;
}

void CFontMetricsImportAction::Begin() {
  glyphToMetrics_.assign(static_cast<size_t>(GlyphCount()), -1);
  metricsToGlyph_.assign(metrics_ ? metrics_->characters.size() : 0, -1);
  if (!metrics_) return;
  for (int32_t i = 0; i < GlyphCount(); ++i) {
    const char* name = GlyphAt(i)->GetNameOrUnicodeName();
    const int32_t m = metrics_->FindCharMetrics(name);
    if (m < 0) continue;
    glyphToMetrics_[static_cast<size_t>(i)] = m;
    // When several glyphs share a name, each finds the character, but the character leads back to
    // the last of them, which then receives the kerning as right partner.
    metricsToGlyph_[static_cast<size_t>(m)] = i;
  }
}

bool CFontMetricsImportAction::TransformGlyph(bool) {
  if (!metrics_ || !glyph_) return false;
  const int32_t i = currentIndex_;
  bool changed = false;
  // Comes before the name lookup, so a glyph the file does not know goes through the removal too.
  if (options_ & kMetricsReplaceKerning) {
    font_->glyphs.RemoveKerning(i, -1);
    changed = true;
  }
  const int32_t m = i >= 0 && i < static_cast<int32_t>(glyphToMetrics_.size()) ? glyphToMetrics_[static_cast<size_t>(i)] : -1;
  if (m < 0) return changed;
  const SCharMetricsData& c = metrics_->characters[static_cast<size_t>(m)];
  const bool validBox = c.right >= c.left && c.top >= c.bottom;
  const int32_t lsb = validBox ? RoundToInt32(c.left * unitsFactor_) : 0;
  const int32_t width = RoundToInt32(c.width * unitsFactor_);
  const int32_t sw = glyph_->ScalableWidth();
  // Without a scalable width no difference is within the tolerance.
  const bool withinTolerance = sw != 0 && std::fabs(static_cast<double>(width - sw)) / std::abs(sw) <= tolerance_;
  // One fulfilled condition is enough. A scalable width of 500 against 540 in the file differs by
  // 0.08, which a tolerance of 0.1 accepts.
  if ((options_ & kMetricsAlways) || ((options_ & kMetricsWhenNarrower) && width < sw) ||
      ((options_ & kMetricsWhenWider) && sw < width) || ((options_ & kMetricsWithinTolerance) && withinTolerance)) {
    // MoveBy takes a distance, so the current offset is subtracted: a target of 2 from an offset
    // of 3 moves by -1.
    glyph_->MoveBy(RoundToInt32(lsb / pixelFactor_) - glyph_->XOffset(), 0, font_->PixelSize(false), true);
    glyph_->SetWidths(static_cast<int16_t>(std::clamp(width, -32768, 32767)),
                      static_cast<int16_t>(std::clamp(RoundToInt32(width / pixelFactor_), -32768, 32767)));
    changed = true;
  }
  if (options_ & (kMetricsReplaceKerning | kMetricsAddKerning)) {
    for (const auto& [right, value] : c.kerning) {
      if (right < 0 || right >= static_cast<int32_t>(metricsToGlyph_.size())) continue;
      // The pair names its right partner by file index, which has to be turned into a glyph index;
      // partners the font lacks are skipped.
      const int32_t j = metricsToGlyph_[static_cast<size_t>(right)];
      if (j < 0) continue;
      font_->SetKerning(i, j, RoundToInt32(RoundToInt32(value * unitsFactor_) / pixelFactor_));
      changed = true;
    }
  }
  return changed;
}

CBmpFont* CFontMetricsImportAction::GetResult() {
  if (!changed_) return nullptr;
  font_->modified = 1;
  return font_;
}
