/*
 * Brings glyphs from outside into a bitmap font, here those cut from the cells of a picture. The
 * base class first collects them in incoming_, then merges those that match an existing glyph and
 * adds the rest, while CPictureImport supplies one glyph per cell. incoming_ owns its glyphs until
 * a slot is set to null, which marks them as merged or handed to the font. Prepare has to set the
 * item count before collecting, as it decides how the collecting loop ends.
 */
#include "bitmapfont/actions/picture_import.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/model/font_errors.h"
#include "bitmapfont/tables/name_table.h"
#include "engine/core/points.h"
#include "foundation/name_range.h"
#include "outlineview/outline_contour.h"
#include "platform/core/app_settings.h"
#include "platform/core/status_viewer.h"

// ---- the import base ----

CImportAction::CImportAction(int32_t kind, CBmpFont* font, int32_t titleId) : CFontAction(kind, font, titleId) {}

// Deletes what was never handed over, as after a cancelled import; merged and added glyphs have
// left null slots behind. The list counts from 1.
CImportAction::~CImportAction() {
  for (uint32_t i = 1; i <= incoming_.GetCount(); ++i) delete *incoming_.ItemAt(static_cast<int32_t>(i));
}

void CImportAction::PrepareImport() {
  if (font_) {
    font_->InitPixMap(&work_);
    const int16_t* box = font_->FontBoundingBox();
    std::copy(box, box + 4, glyphBox_);
  }
  // Zero means that the number of items is unknown. A derived Prepare that knows it must set it
  // after this call.
  itemCount_ = 0;
}

bool CImportAction::Prepare() {
  PrepareImport();
  return true;
}

bool CImportAction::AskTarget() {
  keepCopies_ = 0;
  for (uint32_t i = 1; i <= incoming_.GetCount(); ++i) {
    // One match between an incoming and an existing glyph is enough to turn on keeping copies.
    CGlyph* g = *incoming_.ItemAt(static_cast<int32_t>(i));
    if (g && FindExistingGlyph(g) >= 0) {
      keepCopies_ = 1;
      break;
    }
  }
  return true;
}

CBmpFont* CImportAction::GetResult() {
  if (!changed_ || !font_) return nullptr;
  font_->modified = 1;
  return font_;
}

void CImportAction::Run() {
  if (!AskParameters()) return;
  ImportSteps();
}

// Skips the parameter dialog that Run shows first.
CBmpFont* CImportAction::ExecuteImport() { return ImportSteps(); }

CBmpFont* CImportAction::ImportSteps() {
  if (!Prepare()) return nullptr;
  if (ShowsProgress()) status_ = std::make_unique<plat::StatusViewer>(0, itemCount_, titleId_);
  Begin();
  if (CollectGlyphs() && AskTarget()) {
    target_->BeforeExecute();
    BeforeLoopHook();
    // Merging has to come first: it empties the slots of matched glyphs and appends copies, and
    // the second step adds whatever is left in the list.
    changed_ |= MergeIntoExisting();
    changed_ |= AddRemainingGlyphs();
    AfterLoopHook();
  }
  // Reached also when nothing was collected or the target was refused, so End always follows
  // Begin.
  End();
  CBmpFont* result = GetResult();
  if (ShowsProgress()) status_.reset();
  return result;
}

bool CImportAction::CollectGlyphs() {
  itemNumber_ = 0;
  if (itemCount_ > 0) incoming_.Reserve(static_cast<uint32_t>(itemCount_));
  // With a known count a null glyph only skips its item, and the loop goes on to the last one;
  // without a count the first null ends it.
  CGlyph* glyph;
  do {
    glyph = NextImportedGlyph();
    if (glyph) incoming_.Append(glyph);
    if (itemCount_ > 0 && status_ && status_->Step()) {
      // The glyphs gathered up to here stay in the list and count for the result.
      stopped_ = true;
      break;
    }
    ++itemNumber_;
  } while (itemCount_ > 0 ? itemNumber_ < itemCount_ : glyph != nullptr);
  return incoming_.GetCount() > 0;
}

int32_t CImportAction::FindExistingGlyph(CGlyph* glyph) {
  if (!glyph || !font_) return -1;
  // Codes are tried in order and the first hit wins; the name is looked at only when no code
  // matches.
  for (int32_t i = 0; i < glyph->CodeCount(); ++i) {
    const SGlyphLookup hit = font_->glyphs.FindGlyphByUnicode(glyph->CodeAt(i));
    if (hit.index >= 0) return hit.index;
  }
  if (glyph->HasName()) return font_->FindGlyphByName(glyph->GetName()).index;
  return -1;
}

void CImportAction::AddGlyph(CGlyph* glyph) { font_->AddGlyph(glyph); }

// Gives a numbered name even if the plain one is free: "A" becomes "A.001" and "A.007" becomes
// "A.008", counting up until the set lacks it. An empty name stays empty.
std::string UniqueGlyphName(const std::string& name, const std::set<std::string>& names) {
  if (name.empty()) return {};
  int32_t n = 1;
  std::string base = name;
  const size_t len = name.size();
  // The length must exceed 4, so that something is left in front of the number: ".007" alone is
  // not split.
  if (len > 4 && name[len - 4] == '.' &&
      std::all_of(name.end() - 3, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    base = name.substr(0, len - 4);
    n = std::stoi(name.substr(len - 3)) + 1;
  }
  for (;;) {
    char number[16];
    std::snprintf(number, sizeof number, ".%03d", n);
    // The base is cut, not the number, to stay within 255 characters: with ".001" it keeps at most
    // 251.
    const std::string text = base.substr(0, 255 - std::min<size_t>(255, std::char_traits<char>::length(number))) + number;
    if (!names.count(text)) return text;
    ++n;
  }
}

bool CImportAction::MergeIntoExisting() {
  std::set<std::string> names;
  {
    std::unique_ptr<TArray<const char*>> sorted(font_->glyphs.GetSortedNames());
    for (uint32_t i = 1; i <= sorted->GetCount(); ++i) names.insert(*sorted->ItemAt(static_cast<int32_t>(i)));
  }
  // Each name given here joins the list, so that two incoming glyphs never get the same one.
  auto rename = [&names](CGlyph* g, const char* from) {
    const std::string unique = UniqueGlyphName(from, names);
    names.insert(unique);
    g->SetName(unique.empty() ? nullptr : unique.c_str());
    // With its codes the renamed glyph would still match the characters of the glyph it collided
    // with.
    g->ClearCodes();
  };
  // Taken before the loops, so that copies appended on the way are not treated as incoming glyphs
  // themselves.
  const int32_t count = static_cast<int32_t>(incoming_.GetCount());
  if (KeepAllAsNew()) {
    for (int32_t i = 1; i <= count; ++i) {
      CGlyph* g = *incoming_.ItemAt(i);
      if (g && FindExistingGlyph(g) >= 0) rename(g, g->GetName());
    }
    // Only incoming glyphs were renamed and the font is unchanged so far; the adding step reports
    // the change.
    return false;
  }
  bool result = false;
  for (int32_t i = 1; i <= count; ++i) {
    CGlyph* g = *incoming_.ItemAt(i);
    if (!g) continue;
    const int32_t match = FindExistingGlyph(g);
    if (match < 0) continue;
    CGlyph* existing = font_->GetGlyph(match);
    // Saves the existing glyph under a new name before it is overwritten; the appended copy enters
    // the font with the remaining glyphs.
    if (keepCopies_) {
      auto copy = std::make_unique<CGlyph>(existing, nullptr, nullptr);
      rename(copy.get(), existing->GetName());
      incoming_.Append(copy.get());
      // Ownership is given up only after the append, so a copy is not lost if the append throws.
      copy.release();
      // The append may have moved the list's storage.
      g = *incoming_.ItemAt(i);
    }
    if (OutlinesOnly() && ClearTargetFirst()) existing->ClearBitmap();
    existing->Assign(g, nullptr, nullptr, true, OutlinesOnly());
    delete g;
    CGlyph* none = nullptr;
    // The emptied slot keeps the deleted glyph from being added later or deleted again by the
    // destructor.
    incoming_.SetItems(1, i, &none);
    result = true;
  }
  return result;
}

bool CImportAction::AddRemainingGlyphs() {
  bool added = false;
  for (uint32_t i = 1; i <= incoming_.GetCount(); ++i) {
    CGlyph* g = *incoming_.ItemAt(static_cast<int32_t>(i));
    if (!g) continue;
    if (OutlinesOnly()) g->ClearBitmap();
    CGlyph* none = nullptr;
    // The slot is emptied before the font takes the glyph, so that the destructor does not delete
    // it as well.
    incoming_.SetItems(1, static_cast<int32_t>(i), &none);
    AddGlyph(g);
    added = true;
  }
  return added;
}

// ---- pictures ----

CPictureImport::CPictureImport(int32_t kind, CBmpFont* font, const SCellRecord* cells, int32_t cellCount,
                               const int32_t viewState[3], int32_t viewValue, const CPixMap* image,
                               const COutlineContour* outline, int32_t outlineResolution)
    : CImportAction(kind, font, kImportTitle),
      image_(image),
      outline_(outline),
      outlineResolution_(outlineResolution),
      cells_(cells),
      cellCount_(cells ? std::max(cellCount, 0) : 0),
      viewState_{viewState ? viewState[0] : 0, viewState ? viewState[1] : 0, viewState ? viewState[2] : 0},
      viewValue_(viewValue) {}

const SImageImportOptions& CPictureImport::Options() const {
  static const SImageImportOptions defaults;
  const SAppSettings* settings = plat::AppSettings();
  return settings ? settings->ImageImport : defaults;
}

bool CPictureImport::AskTarget() {
  CImportAction::AskTarget();
  // The Replace option overrules what the base class worked out from the matches.
  keepCopies_ = Options().Replace == 0 ? 1 : 0;
  return true;
}

bool CPictureImport::Prepare() {
  PrepareImport();
  // Must follow PrepareImport, which resets the count to 0.
  itemCount_ = cellCount_;
  nameRange_ = FindNameRange(Options().NameRange.c_str());
  return true;
}

namespace {

// The template name: Prefix, the number in 1..64 digits of the base, Suffix; at most 79
// characters. Prefix and suffix are arguments, never part of the format.
std::string TemplateName(const SImageImportOptions& o, int32_t number) {
  const int32_t digits = std::clamp(o.NameIndexDigits, 1, 64);
  const char conversion = o.NameIndexNumericBase == 2 ? 'o' : o.NameIndexNumericBase == 3 ? 'X' : 'd';
  char format[16];
  // Only the digit count and conversion go into the format. With prefix "g", 4 digits and number
  // 65 the name is "g0065" in decimal, "g0041" for base 3 and "g0101" for base 2.
  std::snprintf(format, sizeof format, "%%s%%.%d%c%%s", digits, conversion);
  char text[80];
  if (conversion == 'd')
    std::snprintf(text, sizeof text, format, o.Prefix.c_str(), number, o.Suffix.c_str());
  else
    std::snprintf(text, sizeof text, format, o.Prefix.c_str(), static_cast<unsigned>(number), o.Suffix.c_str());
  return text;
}

}  // namespace

// Numbers characters while leaving out 0x7F to 0x9F. From 0x20, ordinal 95 would land on 0x7F and
// is moved by 0x21 to 0xA0; a start inside the gap begins at 0xA0. The 64-bit sum cannot overflow.
int64_t NumberedUnicode(int32_t start, int32_t ordinal) {
  constexpr int64_t kFirstControl = 0x7F, kPastControls = 0xA0;
  int64_t from = start;
  if (from >= kFirstControl && from < kPastControls) from = kPastControls;
  int64_t value = from + ordinal;
  if (from < kFirstControl && value >= kFirstControl) value += kPastControls - kFirstControl;
  return value;
}

CGlyph* CPictureImport::NextImportedGlyph() {
  // Also covers an import without cells, as the collecting loop asks for one glyph before it tests
  // the count.
  if (itemNumber_ < 0 || itemNumber_ >= cellCount_) return nullptr;
  const SCellRecord& cell = cells_[itemNumber_];
  const SImageImportOptions& o = Options();
  const int16_t box[4] = {glyphBox_[0], glyphBox_[1], glyphBox_[2], glyphBox_[3]};
  std::unique_ptr<CGlyph> glyph(new (std::nothrow) CGlyph(box, static_cast<int16_t>(font_->Depth()), 0, nullptr,
                                                          0, kLayoutRows));
  if (!glyph) ThrowFontMissing("no memory for an imported glyph");

  const int32_t baseline = RoundToInt32(cell.baseline);
  // The baseline counts from the cell's top: a top of 100 and a baseline of 12 put the glyph's
  // origin at row 112 of the picture.
  const int32_t x0 = cell.left, y0 = cell.top + baseline;
  const plat::Rect rect{cell.left, cell.top, cell.right, cell.bottom};
  glyph->PlaceImage(&work_, image_, x0, y0, &rect, cell.mask, false);
  glyph->SetAdvance(*font_, cell.advance);
  // Set before the bearings are worked out below, which use this size as the em when it is not 0.
  if (cell.size != 0) {
    const auto ppm = static_cast<int16_t>(RoundToInt32(cell.size));
    glyph->SetPPM(ppm, ppm);
  }
  if (outline_ && outlineResolution_ > 0) {
    // A cell without a size of its own takes the font's.
    const double size = cell.size > 0 ? cell.size : font_->PixelSize(false);
    if (size > 0) {
      const SPixelBox cellBox{cell.left, cell.top, cell.right, cell.bottom};
      // Cut with the same origin as the bitmap, so that outline and pixels line up.
      if (auto part = outline_->ExtractInRect(outlineResolution_, cellBox, size, x0, y0, true, 1000))
        glyph->SetOutline(part.release());
    }
  }
  // Judged by the pixels alone, so a cell with only an outline is dropped too. The null skips this
  // cell without ending the import.
  if (o.SkipEmpty && glyph->HasNoImage()) return nullptr;

  const int32_t ordinal = cell.ordinal;
  std::string name;
  if (o.AssignMode == 1) {
    const auto& ranges = NameRangeList();
    if (nameRange_ >= 0 && nameRange_ < static_cast<int32_t>(ranges.size()) &&
        ordinal < static_cast<int32_t>(ranges[static_cast<size_t>(nameRange_)]->names.size()))
      name = ranges[static_cast<size_t>(nameRange_)]->names[static_cast<size_t>(ordinal)].substr(0, 79);
  } else {
    name = TemplateName(o, o.NameIndexStartFrom + ordinal);
  }
  const int64_t value = NumberedUnicode(o.StartUnicodesFrom, ordinal);
  if (o.AssignMode == 1 || o.AssignMode == 3) {
    glyph->SetName(name.empty() ? nullptr : name.c_str());
    if (const CNameTable* table = GetNameTable(); table && !name.empty()) {
      // 0xFFFF is the lookup's answer for a name without a character; the glyph then keeps its
      // name and gets no code.
      const uint16_t u = table->UnicodeForName(name.c_str(), true);
      if (u != 0xFFFF) glyph->AddCode(static_cast<int16_t>(u));
    }
  } else if (o.AssignMode == 2) {
    // The glyph holds values of the basic plane only: one past it would wrap round to a control
    // character, so such a glyph is named after its value instead.
    if (value >= 0 && value < 0xFFFF) {
      // Values above 0x7FFF turn negative in the cast but keep their 16 bits.
      glyph->AddCode(static_cast<int16_t>(value));
    } else if (value > 0xFFFF && value <= 0x10FFFF) {
      char text[16];
      // A value such as 0x1F600 gives the name "u1F600"; 0xFFFF itself gets neither code nor name.
      std::snprintf(text, sizeof text, "u%X", static_cast<unsigned>(value));
      glyph->SetName(text);
    }
  }
  // Comes last because it measures the finished bitmap and moves the outline along with it. Modes
  // 0 and 1 replace the cell's advance, and other modes leave it. The minimum ratio of 0 lets each
  // optical result through.
  glyph->AutoSideBearings(&work_, *font_, 1, 1, o.MetricsGenerationMode, o.MetricsLSB, o.MetricsRSB, 0);
  return glyph.release();
}
