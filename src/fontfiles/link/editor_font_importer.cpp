/*
 * Turns a font open in the outline editor into a bitmap font over a link session that lives as
 * long as the importer. Open downloads the whole glyph array and settles how many glyphs can be
 * read. CreateFont then queries the font's information and derives scale_, the editor units per
 * pixel, by which NextGlyph and Finish divide, so it has to run before them. NextGlyph rasterises
 * one downloaded glyph per call, and Finish carries the kerning over once the index map is filled.
 * LinkFetchProgress and LinkErrorText supply the download's progress window and the texts for link
 * failures.
 */
#include "fontfiles/link/editor_font_importer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/model/glyph.h"
#include "engine/core/points.h"
#include "engine/glyph/glyph.h"
#include "fontfiles/link/link_glyph.h"
#include "fontfiles/link/link_session.h"
#include "outlineview/outline_contour.h"
#include "outlineview/rasterizer.h"
#include "platform/core/app_settings.h"
#include "platform/core/status_viewer.h"
#include "platform/core/user_prompt.h"

namespace {

constexpr uint32_t kCaption = 51566;  // "Lumitrac 5"
constexpr int32_t kDefaultEm = 1000;

void Stop(const std::string& text) { plat::ShowMessageDlg(0, text, kCaption, plat::MB_ICONSTOP); }

// The window has to outlive the separate calls of LinkFetchProgress, which has no object to keep
// it in, so a function-local static holds it.
std::unique_ptr<plat::StatusViewer>& FetchStatus() {
  static std::unique_ptr<plat::StatusViewer> status;
  return status;
}

int32_t ServerMode() {
  const SAppSettings* s = plat::AppSettings();
  return s ? s->KVServer.ServerMode : 0;
}

}  // namespace

int32_t LinkFetchProgress(int32_t phase, int32_t value) {
  std::unique_ptr<plat::StatusViewer>& status = FetchStatus();
  switch (phase) {
    case 0:
      status = std::make_unique<plat::StatusViewer>(0, value, std::string("Getting outlines..."));
      return 0;
    case 1:
      // A move without an open window gives 0, which does not stop the download.
      return status && status->SetPosition(value) ? 1 : 0;
    default:
      status.reset();
      return 0;
  }
}

std::string LinkErrorText(int32_t code) {
  std::string text;
  switch (code) {
    case 128:
    case 135: text = "Unable to find the Korvane server application."; break;
    case 129: text = "Not enough free memory to launch Korvane server application."; break;
    case 130:
      text =
          "Cannot communicate with this version of the Korvane server. Update of Korvane, Scribent or other "
          "Korvane-family program is necessary.";
      break;
    case 131: text = "Data transfer canceled"; break;
    case 132: text = "Not enough memory."; break;
    case 138:
      text =
          "The outline editor is not accessible. You may save a KGX font file and open it manually in the "
          "outline editor or you may run the outline editor application; switch back to Lumitrac; and repeat "
          "the \"Place to font\" command. Do you want to save the font as a KGX font file?";
      break;
    default:
      // Codes without a case of their own, such as 133, 134, 136 and 137, get this text too.
      text =
          "Korvane server is not responding in time. Please, switch to Korvane and close unnecessary modal "
          "dialogs.";
      break;
  }
  return text;
}

void CKorvaneFontImporter::ReportError(int32_t code) { Stop(LinkErrorText(code)); }

CKorvaneFontImporter::CKorvaneFontImporter(const SImportSheet* sheet, int32_t fontIndex)
    : CFontImporter(sheet, -1), fontIndex_(fontIndex) {
  if (sheet && sheet->depth >= 2)
    rasterizer_ = std::make_unique<CGraysRasterizer>(100);
  else
    rasterizer_ = std::make_unique<CBlackWhiteRasterizer>();
}

CKorvaneFontImporter::~CKorvaneFontImporter() {
  // Freed no earlier than here, because NextGlyph and Finish read the downloaded glyphs in place.
  LinkFreeGlyphArray(glyphs_);
  if (session_) LinkCloseSession(session_);
}

int32_t CKorvaneFontImporter::Open() {
  // A failing step returns 0 without cleaning up: what was opened or downloaded stays in the
  // members for the destructor.
  if (LinkOpenSession(ServerMode(), &session_) != 0) return 0;
  // With no font chosen glyphCount_ stays 0, so NextGlyph returns null at once.
  if (fontIndex_ < 0) return 1;
  if (LinkFetchFontGlyphsNew(session_, fontIndex_, &glyphs_, &LinkFetchProgress) != 0 || !glyphs_) return 0;
  int32_t count = 0;
  // The count is asked for apart from the download: if the editor reports 300 glyphs and the array
  // holds 250, glyphCount_ becomes 250.
  if (LinkCommand17(session_, fontIndex_, &count) != 0) return 0;
  // Only what was downloaded can be read.
  glyphCount_ = std::clamp(count, 0, glyphs_->Count());
  return 1;
}

// Lets the base class make the font, then overwrites its fields with the editor's answers. An
// exception ends the filling early and is reported, but the result is still true and the font
// keeps what it has received so far.
bool CKorvaneFontImporter::CreateFont(int32_t pointSize, int32_t resolutionX, int32_t resolutionY) {
  if (!CFontImporter::CreateFont(pointSize, resolutionX, resolutionY) || !font_) return false;
  CBmpFont& f = *font_;
  const int32_t font = fontIndex_;
  const auto text = [&](int32_t key, int32_t size, std::string& out) {
    std::string buffer(static_cast<size_t>(size) + 1, '\0');
    if (LinkCommand13(session_, font, key, 0, size + 1, buffer.data()) != 0) return false;
    out = buffer.c_str();
    return true;
  };
  // AskInt, behind LinkCommand15, stores a value only after a good status, so a default set before
  // the call survives a refusal.
  const auto number = [&](int32_t key, int32_t& out) { return LinkCommand15(session_, font, key, 0, &out) == 0; };
  try {
    std::string s;
    f.generalInfo.SetFamilyName(text(LINK_FAMILY_NAME, 255, s) && !s.empty() ? s.c_str() : name_.c_str());
    int32_t charset = 0, codePage = 0;
    number(LINK_MS_CHARSET, charset);
    number(LINK_CODE_PAGE, codePage);
    try {
      // A nonzero code page wins over the charset. The inner try keeps an exception from these
      // setters away from the outer handlers, which would end the filling before scale_ is
      // computed.
      if (codePage != 0) f.generalInfo.SetCodePageById(codePage, true);
      else f.generalInfo.SetCharset(charset, false, 0);
    } catch (...) {
      // A code page the program does not know leaves the font's own.
    }
    if (text(LINK_PCL_CHARSET, 9, s) && !s.empty()) f.generalInfo.SetPCLCharset(s.c_str());

    unitsPerEm_ = kDefaultEm;
    int32_t em = 0;
    // An em of 0 (or less) would divide by zero: the default stands in for it.
    if (number(LINK_UNITS_PER_EM, em) && em > 0) unitsPerEm_ = em;
    const int32_t pixels = std::max<int32_t>(1, f.PixelSize(false));
    // An em of 1000 at 20 pixels gives a scale of 50, so an ascender of 700 units becomes 14
    // pixels. The lower limit of one pixel above keeps the divisor from being zero.
    scale_ = static_cast<double>(unitsPerEm_) / pixels;
    CFontDimensions& d = f.dimensions;
    int32_t v = 0;
    if (!number(LINK_ASCENDER, v) || v == 0) v = 700;
    d.Set(CFontDimensions::kFontAscent, RoundToInt32(v / scale_));
    v = 0;
    if (!number(LINK_DESCENDER, v) || v == 0) v = -200;
    // The descent is stored with its sign turned: -200 units at scale 50 become 4.
    d.Set(CFontDimensions::kFontDescent, -RoundToInt32(v / scale_));
    const std::pair<int32_t, CFontDimensions::Word> scaled[] = {{LINK_X_HEIGHT, CFontDimensions::kXHeight},
                                                  {LINK_CAP_HEIGHT, CFontDimensions::kCapHeight},
                                                  {LINK_UNDERLINE_POSITION, CFontDimensions::kUnderlinePosition},
                                                  {LINK_UNDERLINE_THICKNESS, CFontDimensions::kUnderlineThickness}};
    for (const auto& [key, field] : scaled)
      if (number(key, v)) d.Set(field, RoundToInt32(v / scale_));
    // Stored in tenths of a pixel: 430 units at scale 50 are 8.6 pixels and give 86.
    if (number(LINK_AVERAGE_WIDTH, v)) d.Set(CFontDimensions::kAverageWidth, RoundToInt32(v / scale_ * 10.0));
    d.Set(CFontDimensions::kAverageWidth, f.AverageWidth());
    if (number(LINK_HI_VERSION, v)) f.styleInfo.hiVersion = static_cast<int16_t>(v);
    if (number(LINK_LO_VERSION, v)) f.styleInfo.loVersion = static_cast<int16_t>(v);
    if (number(LINK_CREATION_YEAR, v)) f.generalInfo.creationYear = static_cast<int16_t>(v);

    // Pairs each key with the address of the field it fills. A refused query leaves the field
    // alone, while an empty answer does overwrite it.
    const std::pair<int32_t, std::string*> strings[] = {
        {LINK_VERSION, &f.styleInfo.version},        {LINK_COPYRIGHT, &f.generalInfo.copyright},
        {LINK_FOUNDRY, &f.generalInfo.foundry},      {LINK_ADD_STYLE_NAME, &f.styleInfo.addStyleName},
        {LINK_WEIGHT_NAME, &f.styleInfo.weightName}, {LINK_SETWIDTH_NAME, &f.styleInfo.setwidthName},
        {LINK_MENU_NAME, &f.styleInfo.menuName},     {LINK_FACE_NAME, &f.styleInfo.faceName},
        {LINK_FONT_NAME, &f.styleInfo.fontName},     {LINK_UNIQUE_FONT_ID, &f.styleInfo.uniqueFontId},
        {LINK_NOTICE, &f.generalInfo.notice},        {LINK_TRADEMARK, &f.generalInfo.trademark}};
    for (const auto& [key, field] : strings)
      if (text(key, 255, s)) *field = s;
    const auto comment = [&](int32_t key, const char* format) {
      if (!text(key, 255, s) || s.empty()) return;
      // Holds the longest result: 255 characters of text, 13 of the label "DesignerURL: " and the
      // terminator make 269.
      char line[300];
      std::snprintf(line, sizeof line, format, s.c_str());
      f.comments.AddComment(line);
    };
    comment(LINK_DESIGNER, "Designer: %s");
    comment(LINK_DESIGNER_URL, "DesignerURL: %s");
    if (text(LINK_VENDOR, 255, s)) f.generalInfo.vendor = s;
    comment(LINK_VENDOR_URL, "VendorURL: %s");
  } catch (int16_t code) {
    ReportError(code);
  } catch (...) {
    ReportError(LINK_NO_INTERFACE);
  }
  return true;
}

// Makes the bitmap glyph of downloaded glyph n, which the caller then owns. Null means that there
// is nothing to read or that a glyph failed.
CGlyph* CKorvaneFontImporter::NextGlyph(int32_t n) {
  if (glyphCount_ == 0 || !font_) return nullptr;
  // The handle only looks at the downloaded glyph: a copy would double the work.
  LinkGlyph view{glyphs_ && n >= 0 && n < glyphs_->Count() ? glyphs_->Data()[n] : nullptr, n, {0, 0, 0, 0}};
  LinkGlyph* handle = &view;
  // The whole font was downloaded before the first glyph is drawn, so its glyphs are read
  // cold: fetch the record two glyphs ahead, and the nodes of the next one (whose record came
  // in the last call), while this one is rasterised.
  if (glyphs_ && n >= 0) {
    if (n + 2 < glyphs_->Count())
      if (const GLYPH* ahead = glyphs_->Data()[n + 2])
        for (size_t at = 0; at < sizeof(GLYPH); at += 64) __builtin_prefetch(reinterpret_cast<const char*>(ahead) + at);
    // Fetches at most the first 2048 bytes of the nodes, 32 steps of 64, so a huge glyph does not
    // crowd the cache.
    if (n + 1 < glyphs_->Count())
      if (const GLYPH* next = glyphs_->Data()[n + 1]; next && next->Nodes())
        for (int32_t at = 0; at < std::min(next->UsedBytes(), 2048); at += 64)
          __builtin_prefetch(reinterpret_cast<const char*>(next->Nodes()) + at);
  }
  std::unique_ptr<CGlyph> glyph;
  if (view.glyph) {
    try {
      glyph = std::make_unique<CGlyph>(static_cast<int16_t>(font_->Depth()));
    } catch (...) {
      glyph.reset();
    }
  }
  // A null entry of the download and a failed allocation both end the import. With glyphCount_ at
  // 0 later calls return null without repeating the message, and Finish sets no kerning.
  if (!glyph) {
    Stop("An unknown error occured while importing glyphs");
    glyphCount_ = 0;
    count_ = 0;
    return nullptr;
  }
  int16_t advance = 0;
  if (LinkGlyphGetAdvance(handle, &advance) == 0) glyph->SetAdvance(*font_, advance / scale_);
  char name[256] = {};
  if (LinkGlyphGetName(handle, sizeof name, name) == 0) glyph->SetName(name);
  int16_t codes = 0;
  // A negative count is raised to 0 before the cast, which would turn -1 into 65535 rounds.
  if (LinkGlyphUnicodeCount(handle, &codes) == 0)
    for (uint16_t i = 0; i < static_cast<uint16_t>(std::max<int16_t>(codes, 0)); ++i)
      if (uint16_t code = 0; LinkGlyphUnicodeAt(handle, i, &code) == 0) glyph->AddCode(static_cast<int16_t>(code));
  // An outline the glyph does not keep is made once and refilled for every glyph.
  std::unique_ptr<COutlineContour> kept;
  if (keepOutlines) kept = std::make_unique<COutlineContour>(unitsPerEm_);
  else if (!outline_) outline_ = std::make_unique<COutlineContour>(unitsPerEm_);
  COutlineContour* outline = keepOutlines ? kept.get() : outline_.get();
  // A glyph whose outline cannot be read is still returned, with its advance, name and codes but
  // no image.
  if (LinkArrayOutline(glyphs_, n, unitsPerEm_, outline) == 0) {
    std::unique_ptr<CPixMap> image(
        outline->Rasterize(font_->PixelSize(true), font_->PixelSize(false), 0, *rasterizer_, 1, 0));
    // Given away only after rasterising, since the outline belongs to the glyph from here on.
    if (kept) glyph->SetOutline(kept.release());
    if (image && image->HasPixels()) glyph->PlaceImage(&work_, image.get(), 0, 0, nullptr, nullptr, false);
  }
  return glyph.release();
}

// The editor names kerning partners by its own glyph indices, so both sides of a pair are
// translated through indexMap_. There -1 marks a glyph without a place in the new font, and a pair
// touching one is dropped.
void CKorvaneFontImporter::Finish() {
  const int32_t mapped = static_cast<int32_t>(indexMap_.size());
  for (int32_t i = 0; i < glyphCount_ && i < mapped; ++i) {
    const int32_t left = indexMap_[static_cast<size_t>(i)];
    if (left == -1) continue;
    LinkGlyph view{i < glyphs_->Count() ? glyphs_->Data()[i] : nullptr, i, {0, 0, 0, 0}};
    if (!view.glyph) continue;
    LinkGlyph* handle = &view;
    int32_t pairs = 0;
    if (LinkGlyphKerningCount(handle, &pairs) == 0)
      for (int32_t j = 0; j < pairs; ++j) {
        int32_t key = -1;
        int16_t value = 0;
        if (LinkGlyphKerningAt(handle, j, &key, &value) != 0) continue;
        // The partner's index comes from the editor, so its range is checked before it is used on
        // the map: with 250 glyphs read, a pair with glyph 260 is skipped.
        if (key < 0 || key >= glyphCount_ || key >= mapped || indexMap_[static_cast<size_t>(key)] == -1) continue;
        // Rounds to whole pixels: -60 units at scale 50 are -1.2 and become -1, and values under
        // half a pixel become 0.
        font_->SetKerning(left, indexMap_[static_cast<size_t>(key)], RoundToInt32(value / scale_));
      }
  }
}
