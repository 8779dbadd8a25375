/*
 * Carries the glyphs of a bitmap font into an outline editor over a link, or into a KGX file.
 * Options settles how outlines are obtained and which font receives them. ProcessGlyph then builds
 * one link glyph at a time and appends it to glyphs_, and Finish sends the whole list in one
 * session or hands it to SaveAsKgx. Finish has to come last, since it relies on target_, glyphs_
 * and glyphCount_ as the earlier steps left them. Pixel measures are converted to an em of 1000
 * units on the way.
 */
#include "fontfiles/dialogs/kv_export_action.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/actions/font_parameters.h"
#include "bitmapfont/model/glyph.h"
#include "engine/outline/contour.h"
#include "engine/core/cstrings.h"
#include "engine/core/engine_prefs.h"
#include "engine/image/image.h"
#include "fontfiles/dialogs/export_steps.h"
#include "fontfiles/dialogs/fontfiles_dialogs_res.h"
#include "fontfiles/dialogs/kv_dialogs.h"
#include "fontfiles/kgx/kgx_writer.h"
#include "fontfiles/link/editor_font_importer.h"
#include "fontfiles/link/link_glyph.h"
#include "fontfiles/link/link_session.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/font_prefs.h"
#include "outlinefont/tables/weight_names.h"
#include "outlineview/outline_contour.h"
#include "platform/core/app_settings.h"
#include "platform/core/messages.h"
#include "platform/core/user_prompt.h"
#include "platform/ui/app.h"
#include "platform/ui/common_dialogs.h"

namespace {

constexpr int32_t kTitle = 50169;     // "Export to Korvane"
constexpr uint32_t kCaption = 51566;  // "Lumitrac 5"
constexpr uint32_t kQuestionTemplate = IDD_KV_SAVE_KGX;
constexpr int kNilPointer = 0x6E696C50;  // 'nilP'
constexpr int32_t kEm = 1000;
// The tracer's and the file's coordinates are int16: a glyph far beyond the em would wrap.
constexpr double kMaxUnits = 32767;

// Rounds to the nearest integer with halves going down: 2.5 gives 2, 2.6 gives 3 and -2.5 gives
// -3.
int32_t Round(double v) { return static_cast<int32_t>(std::ceil(v - 0.5)); }

void Stop(const std::string& text) { ShowExportStop(text); }

SAppSettings& Settings() { return ExportSettings(); }

void Must(int32_t result) { MustLink(result); }

bool HasAnyOutline(const CBmpFont& font) {
  for (int32_t i = 0; i < font.GlyphCount(); ++i)
    if (const CGlyph* g = font.GetGlyph(i); g && g->HasOutline()) return true;
  return false;
}

// ApplyToGlyph and ProcessGlyph both take their threshold from here, so the preview and the image
// sent follow the same values. Null options leave the defaults of SThresholdOptions.
SThresholdOptions Threshold(const TRACEOPTIONS* options) {
  SThresholdOptions t;
  if (options) {
    t.Threshold = options->Threshold;
    t.ThrMode = options->ThrMode;
    t.ThrColor = static_cast<uint32_t>(options->ThrColor);
  }
  return t;
}

PACKEDPOINT PointOf(const uint8_t* node, int32_t masters, int32_t j) {
  return NODE::Point(node, masters, j, 0);
}

}  // namespace

// The fallback is a single static object, so a value changed in it without a shell is still there
// at the next call.
SAppSettings& ExportSettings() {
  static SAppSettings fallback;
  SAppSettings* s = plat::AppSettings();
  return s ? *s : fallback;
}

void ShowExportStop(const std::string& text) { plat::ShowMessageDlg(0, text, kCaption, plat::MB_ICONSTOP); }

// Zero is the one success value; positive and negative codes both throw.
void MustLink(int32_t result) {
  if (result != 0) throw LinkFailure{static_cast<int16_t>(result)};
}

// The options, dontAsk and outlineMode pointers are borrowed, may be null, and have to outlive the
// action because Options writes the answers back through them. A font of 20 pixels gets a scale_
// of 50, so Scale(3) is 150. Without a font or a pixel size scale_ is 0, and Options refuses to go
// on.
CKVExportAction::CKVExportAction(int32_t kind, CBmpFont* font, int32_t stored, TRACEOPTIONS* options,
                                 int32_t* dontAsk, int32_t* outlineMode)
    : CFontTransformAction(kind, font, kTitle),
      options_(options),
      dontAsk_(dontAsk),
      outlineMode_(outlineMode),
      stored_(stored) {
  if (const int32_t r = LinkGlyphListNew(&glyphs_)) throw static_cast<int16_t>(r);
  const int16_t pixels = font ? font->PixelSize(false) : 0;
  scale_ = pixels > 0 ? 1000.0 / pixels : 0.0;
}

// This form already knows its target. With replaceForm_ set, Options skips the question about the
// receiving font, and Finish opens the session with mode 0 and tries the replacing command first.
CKVExportAction::CKVExportAction(CBmpFont* font, CKVImportTarget* target, TRACEOPTIONS* options,
                                 int32_t* dontAsk, int32_t* outlineMode)
    : CKVExportAction(1, font, 1, options, dontAsk, outlineMode) {
  importTarget_ = target;
  // 1 stands for a new font and n + 2 for the editor's font n, so font 0 is stored as 2. Finish
  // subtracts the 2 again.
  target_ = target ? target->fontIndex + 2 : 1;
  replaceForm_ = 1;
}

CKVExportAction::~CKVExportAction() {
  LinkGlyphListFree(glyphs_);
  LinkGlyphDelete(glyphs_);
}

int32_t CKVExportAction::Scale(int32_t value) const { return Round(value * scale_); }

// Returns 1 to go on and 0 when the font cannot be scaled or a question is not accepted. The
// answers go through the borrowed pointers, and the receiving font goes into target_.
int32_t CKVExportAction::Options() {
  // A font without a pixel size has no em to scale by.
  if (!font_ || font_->PixelSize(false) <= 0 || font_->PixelSize(true) <= 0) {
    Stop("The font has no pixel size, so its glyphs cannot be scaled to an outline font.");
    return 0;
  }
  SAppSettings& settings = Settings();
  int32_t dontAsk = dontAsk_ ? *dontAsk_ : 0;
  int32_t mode = outlineMode_ ? *outlineMode_ : 0;
  if (dontAsk == 0) {
    const bool outlines = HasAnyOutline(*font_);
    // If the font has outlines and AskEachTime is set, the user picks the mode. If it has none, or
    // mode 1 traces everything, just the tracing options are asked. With outlines, AskEachTime off
    // and mode 0 or 2, no question appears and the stored options apply.
    if (outlines && settings.ImageImport.AskEachTime != 0) {
      CKorvaneExportDialog dlg(this, options_, nullptr);
      dlg.outlineChoice = mode;
      const int32_t result = dlg.DoModal();
      // The test is for non-zero, not for IDOK, so a dontAsk set in the nested tracing question is
      // kept even if this dialog is not accepted.
      if (result != 0) {
        if (dontAsk_) *dontAsk_ = dlg.dontAsk;
        if (outlineMode_) *outlineMode_ = dlg.outlineChoice;
      }
      if (result != plat::IDOK) return 0;
    } else if (!outlines || mode == 1) {
      SFontDialogValues::Tracing& tracing = FontDialogValues().tracing;
      if (options_) tracing.options = *options_;
      tracing.colour = font_->Depth() != 1;
      tracing.dontAsk = dontAsk;
      const bool ok = AskFontDialog(FontDialog::tracingOptions, this);
      if (ok) {
        if (options_) *options_ = tracing.options;
        if (dontAsk_) *dontAsk_ = tracing.dontAsk;
      }
      if (!ok) return 0;
    }
  }
  // A file needs no receiving font, and the replace form has one already. An editor without open
  // fonts offers no choice either, so target_ stays 1, a new font.
  if (settings.KVServer.SaveKGX == 0 && replaceForm_ == 0) {
    target_ = 1;
    if (LinkCountFonts() > 0) {
      CKorvaneTargetDialog dlg(nullptr);
      if (dlg.DoModal() != plat::IDOK) return 0;
      // chosen points into the dialog's own list, so its index is copied while dlg still exists.
      const CKVImportTarget* chosen = dlg.GetSelectedTarget();
      target_ = chosen ? chosen->fontIndex + 2 : 1;
    }
  }
  return 1;
}

// The outcome is the image left in work_; the return value is false with or without an image, so
// it tells a caller nothing about success.
bool CKVExportAction::ApplyToGlyph(CGlyph* glyph) {
  previewMade_ = true;
  PrepareWork();
  if (!glyph || glyph->HasNoImage()) return false;
  glyph->ToPixMap(&work_, false);
  // The bitmap thresholded as the tracer will see it, in storage of the work image's own: the
  // glyph keeps its bits.
  CPixMap mono(work_.GetBounds(), 1);
  work_.ConvertInto(mono, Threshold(options_));
  work_.Attach(nullptr, 0, 0, 0, 0, 0, false);
  work_.Create(mono.GetBounds(), 1);
  work_.CopyFrom(mono);
  return false;
}

bool CKVExportAction::TransformGlyph(bool) {
  ProcessGlyph();
  return false;
}

// Builds the link glyph in three steps: image and contour, then the contour's nodes one by one,
// then name, codes and advance. A glyph without an image skips the first step and goes out with an
// empty contour. Link errors are thrown as int16_t and null pointers as int, so a caller that
// wants both needs two handlers.
int32_t CKVExportAction::ProcessGlyph() {
  CGlyph* glyph = glyph_;
  if (!glyph) throw kNilPointer;
  LinkGlyph* handle = nullptr;
  if (const int32_t r = LinkGlyphNew(&handle)) throw static_cast<int16_t>(r);
  // Until the list takes the handle, owned deletes it on each throw below.
  std::unique_ptr<LinkGlyph, int32_t (*)(LinkGlyph*)> owned(handle, &LinkGlyphDelete);

  // The glyph's own resolution comes first and the font's pixel size fills in for a missing one. h
  // serves horizontal measures and v vertical ones, as the two may differ.
  const int32_t h = glyph->PpmX() > 0 ? glyph->PpmX() : font_->PixelSize(true);
  const int32_t v = glyph->PpmY() > 0 ? glyph->PpmY() : font_->PixelSize(false);
  const int32_t mode = outlineMode_ ? *outlineMode_ : 0;
  CONTOUR contour(1);
  if (glyph->HasImage() && h > 0 && v > 0) {
    // Mode 0 uses an existing outline and traces a glyph that lacks one, mode 1 traces even where
    // an outline exists, and mode 2 never traces. A glyph that mode 2 passes over, or whose trace
    // fails, keeps an empty contour and is still exported with its image and advance.
    if (mode != 1 && glyph->HasOutline()) {
      glyph->Outline()->ToContour(contour, kEm, true);
    } else if (mode != 2) {
      TRACEOPTIONS defaults;
      COutlineContour traced(kEm);
      glyph->ToPixMap(&work_, false);
      const int32_t traceResult =
          traced.TraceContours(work_, h, v, kEm, options_ ? *options_ : defaults, true);
      work_.Attach(nullptr, 0, 0, 0, 0, 0, false);
      if (traceResult == 0) traced.ToContour(contour, kEm, true);
    }
    IMAGE image;
    const SThresholdOptions threshold = Threshold(options_);
    glyph->CopyToImage(&work_, &threshold, &image, false);
    // The limit is applied before the cast, because a value such as 70000 would wrap in int16_t;
    // here it becomes 32767.
    const auto clamp = [](double units) {
      return static_cast<int16_t>(Round(std::clamp(units, -kMaxUnits, kMaxUnits)));
    };
    // The box holds the two offsets and then the two far edges, each scaled on its own axis. At 20
    // pixels per em, an offset of 2 and a width of 10 give 100 and 600. The description borrows
    // image.bits, so image has to stay alive through the call.
    LinkImage description{static_cast<uint16_t>(image.width),
                          static_cast<uint16_t>(image.height),
                          static_cast<uint16_t>(image.rowBytes),
                          image.bits,
                          {clamp(glyph->XOffset() * 1000.0 / h), clamp(glyph->YOffset() * 1000.0 / v),
                           clamp((glyph->XOffset() + glyph->Width()) * 1000.0 / h),
                           clamp((glyph->YOffset() + glyph->Height()) * 1000.0 / v)}};
    if (const int32_t r = LinkGlyphSetImage(handle, &description)) throw static_cast<int16_t>(r);
  }

  const int32_t masters = contour.Masters();
  for (int32_t i = 0; i < contour.NodeCount(); ++i) {
    const uint8_t* node = contour.GetNode(i);
    if (!node) throw kNilPointer;
    int32_t r = 0;
    switch (NODE::Kind(node)) {
      case NODE_MOVE:
        r = LinkGlyphAddMove(handle, PointOf(node, masters, 0));
        break;
      case NODE_LINE:
        r = LinkGlyphAddLine(handle, PointOf(node, masters, 0));
        break;
      case NODE_OFFCURVE:
        r = LinkGlyphAddOffCurve(handle, PointOf(node, masters, 0));
        break;
      case NODE_CURVE:
        // The argument order differs from the node's: points 1 and 2 go first and point 0 last. A
        // move, a line or an off-curve node uses point 0 alone.
        r = LinkGlyphAddCurve(handle, PointOf(node, masters, 1), PointOf(node, masters, 2),
                              PointOf(node, masters, 0));
        break;
      default:
        break;
    }
    if (r) throw static_cast<int16_t>(r);
  }

  LinkGlyphSetName(handle, glyph->GetName() ? glyph->GetName() : "");
  const CUnicodeValues& codes = glyph->Codes();
  // 0xFFFF is a Unicode noncharacter and is left out. A glyph may carry several codes or none.
  for (int32_t i = 0; i < codes.Count(); ++i)
    if (codes.At(i) != 0xFFFF) LinkGlyphAddUnicode(handle, codes.At(i));
  // This also runs for a glyph that skipped the image step, where h can be 0, hence the divisor of
  // at least 1. An advance of 12 pixels at 20 per em becomes 600.
  LinkGlyphSetAdvance(handle, static_cast<int16_t>(Round(std::clamp(
                                  glyph->Advance() * 1000.0 / std::max(h, 1), -kMaxUnits, kMaxUnits))));
  if (const int32_t r = LinkGlyphListAppend(glyphs_, handle)) throw static_cast<int16_t>(r);
  // The list holds the handle now. Releasing it any earlier would leak it if the append failed,
  // and not releasing it would delete a glyph the list still refers to.
  owned.release();
  ++glyphCount_;
  return 0;
}

void CKVExportAction::ReportLinkError(int32_t code) {
  // The export knows a busy editor; no failure of the link is 138.
  if (code == 136)
    Stop("Korvane server application is currently busy and cannot be accessed. Please try later.");
  else
    Stop(LinkErrorText(code == 138 ? 0 : code));
}

namespace {

// A name of printable ASCII without the characters that delimit PostScript tokens.
std::string PostScriptName(const std::string& text) {
  std::string name;
  // Spaces are dropped too, so "My Font (1)" becomes "MyFont1". The result stops at 63 characters
  // and is empty when no character qualifies, which callers have to check. The test against ' '
  // also keeps a zero byte from strchr, which would find it as the terminator.
  for (char c : text)
    if (c > ' ' && c < 127 && !std::strchr("()[]{}<>/%", c) && name.size() < 63) name += c;
  return name;
}

bool IsUnnamed(const char* name) { return !name || !*name; }

bool AskForKgxFile() {
  const std::string question =
      "The outline editor is not accessible. You may save a KGX font file and open it manually in the "
      "outline "
      "editor or you may run the outline editor application; switch back to Lumitrac; and repeat the "
      "\"Place to font\" command. Do you want to save the font as a KGX font file?";
  return plat::ShowMessageDlg(kQuestionTemplate, question, kCaption,
                              plat::MB_ICONQUESTION | plat::MB_YESNO) == plat::IDOK;
}

// Empty texts and zero numbers are not sent, so nothing overrides the editor's own value for them.
// The first command that fails throws through Must and leaves the rest unsent.
void SendFontInfo(LinkSession* session, int32_t font, const CBmpFont& bmp, const CKVExportAction& action) {
  const CGeneralInfo& g = bmp.generalInfo;
  const CStyleInfo& s = bmp.styleInfo;
  const CFontDimensions& d = bmp.dimensions;
  auto text = [&](int32_t key, const std::string& value) {
    if (!value.empty()) Must(LinkCommand14(session, font, key, 0, value.c_str()));
  };
  auto number = [&](int32_t key, int32_t value) {
    if (value != 0) Must(LinkCommand16(session, font, key, 0, value));
  };
  text(LINK_FAMILY_NAME, g.familyName);
  text(LINK_FONT_NAME, s.fontName);
  text(LINK_FACE_NAME, s.faceName);
  text(LINK_MENU_NAME, s.menuName);
  text(LINK_ADD_STYLE_NAME, s.addStyleName);
  text(LINK_WEIGHT_NAME, s.weightName);
  text(LINK_SETWIDTH_NAME, s.setwidthName);
  text(LINK_VERSION, s.version);
  text(LINK_COPYRIGHT, g.copyright);
  text(LINK_FOUNDRY, g.foundry);
  text(LINK_NOTICE, g.notice);
  text(LINK_UNIQUE_FONT_ID, s.uniqueFontId);
  number(LINK_ASCENDER, action.Scale(d.Get(CFontDimensions::kFontAscent)));
  // The descent is counted as a positive number of pixels and goes out negated: 4 pixels at 20 per
  // em become -200.
  number(LINK_DESCENDER, -action.Scale(d.Get(CFontDimensions::kFontDescent)));
  number(LINK_X_HEIGHT, action.Scale(d.Get(CFontDimensions::kXHeight)));
  number(LINK_CAP_HEIGHT, action.Scale(d.Get(CFontDimensions::kCapHeight)));
  // Tenths of a pixel: a width that scales to 1 .. 9 goes as 0, one that scales to 0 not at all.
  const double average = action.Scale(d.Get(CFontDimensions::kAverageWidth)) * 0.1;
  if (average != 0.0)
    Must(LinkCommand16(session, font, LINK_AVERAGE_WIDTH, 0, static_cast<int32_t>(average)));
  number(LINK_UNDERLINE_POSITION, action.Scale(d.Get(CFontDimensions::kUnderlinePosition)));
  number(LINK_UNDERLINE_THICKNESS, action.Scale(d.Get(CFontDimensions::kUnderlineThickness)));
  text(LINK_TRADEMARK, g.trademark);
  number(LINK_HI_VERSION, s.hiVersion);
  number(LINK_LO_VERSION, s.loVersion);
  number(LINK_MAC_FONT_STYLE, s.macFontStyle);
  number(LINK_CREATION_YEAR, g.creationYear);
  number(LINK_MS_CHARSET, g.msCharset);
}

}  // namespace

// With no glyph collected it returns before touching the link, and with SaveKGX set it goes
// straight to the file. Otherwise it opens a session, finds or creates the font and sends the
// list. Failures inside the session are thrown, so that one of the handlers below reports them
// once.
void CKVExportAction::Finish() {
  if (glyphCount_ == 0) return;
  SAppSettings& settings = Settings();
  std::string path;
  if (settings.KVServer.SaveKGX != 0) {
    SaveAsKgx(path);
    return;
  }
  LinkSession* session = nullptr;
  const int32_t opened = LinkOpenSession(replaceForm_ ? 0 : settings.KVServer.ServerMode, &session);
  if (opened != 0) {
    // Reported once; the editor cannot take the font, a file can.
    ReportLinkError(opened);
    // A failed open may still have handed back a session; it is closed before the question holds
    // things up.
    if (session) LinkCloseSession(session);
    if (AskForKgxFile()) SaveAsKgx(path);
    return;
  }
  try {
    Must(LinkSessionStart(session));
    // A target_ of 5 addresses font 3. A target_ of 1 starts at -1 and needs LinkCommand12 to
    // supply the index; if font is still negative afterwards, a KGX file is offered instead.
    int32_t font = target_ - 2;
    if (target_ < 2) {
      LinkTrace("Creating New Font\n");
      Must(LinkCommand12(session, &font));
      LinkTrace("Font Created\n");
    }
    if (font < 0) {
      if (AskForKgxFile()) SaveAsKgx(path);
    } else {
      // Names and metrics go just to a font created here, so a font the user picked keeps its own.
      if (target_ == 1 && replaceForm_ == 0) SendFontInfo(session, font, *font_, *this);
      const uint8_t replace = static_cast<uint8_t>(settings.ImageImport.Replace);
      if (replaceForm_) {
        // LINK_REFUSED alone leads to the plain list command as a second try; another error code
        // goes to Must and ends the transfer.
        const int32_t r = LinkCommand25List(session, font, importTarget_ ? importTarget_->fontIndex : 0,
                                            glyphs_, replace, 1, kEm, nullptr);
        Must(r == LINK_REFUSED ? LinkCommand3List(session, font, glyphs_, replace, 1, kEm) : r);
      } else {
        Must(LinkCommand3List(session, font, glyphs_, replace, 1, kEm));
      }
      Must(LinkCommand11(session, font));
    }
  } catch (const LinkFailure& f) {
    ReportLinkError(f.code);
  } catch (int code) {
    ReportLinkError(code);
  } catch (...) {
    // Exceptions of other types, such as std::bad_alloc, stop here too, so the close below is
    // still reached.
    ReportLinkError(LINK_NO_INTERFACE);
  }
  // Placed after the handlers so that success and reported failure both close the session.
  LinkCloseSession(session);
}

void CKVExportAction::FillOutlineFontInfo(const CBmpFont& bmp, FONT& font) {
  FONTINFO& info = font.info;
  info.SetUnitsPerEm(kEm);
  font.ttInfo.FreeData();
  font.ttInfo.SetDefaults(kEm);
  const CStyleInfo& s = bmp.styleInfo;
  AssignString(&info.fontName, s.fontName.c_str());
  AssignString(&info.familyName, bmp.generalInfo.familyName.c_str());
  AssignString(&info.appleName, s.fontName.c_str());
  AssignString(&info.menuName, s.menuName.c_str());
  AssignString(&info.weightName, s.weightName.c_str());
  AssignString(&info.fullName, s.faceName.c_str());
  AssignString(&info.styleName, s.addStyleName.c_str());
  AssignString(&info.widthName, s.setwidthName.c_str());
  AssignString(&info.extraNames[11], s.uniqueFontId.c_str());
  info.weightClass = WeightValueFromName(s.weightName.c_str());
  // Weight 400 gives 0x40 and weight 700 gives 0x20. The exact style name "Italic" then clears
  // 0x40 and sets bit 0, so the two become 0x01 and 0x21.
  info.styleFlags = info.weightClass <= 400 ? 0x40 : 0x20;
  if (s.addStyleName == "Italic") info.styleFlags = static_cast<uint16_t>((info.styleFlags & ~0x40) | 1);
  font.encodingMode = 1;
}

// Builds a complete FONT from the bitmap font's data and the collected glyphs, then asks for the
// path and writes it. The glyphs leave their handles before the path is asked, so one list can
// feed one save. Returns 0 if no path is chosen and 1 once writing was attempted; a failed write
// is told by the stop message.
int32_t CKVExportAction::SaveAsKgx(std::string& path) {
  auto font = std::make_unique<FONT>(1);
  FillOutlineFontInfo(*font_, *font);
  const std::string imageStem = std::filesystem::path(imageName_).stem().string();
  // Cells placed from an image make a font without names, and a file of an unnamed font
  // opens as nothing the editor can list: it takes the image's name.
  if (FONTINFO& info = font->info; IsUnnamed(info.fontName) && IsUnnamed(info.familyName) &&
                                   !PostScriptName(imageStem).empty()) {
    // An image "My Font (1).png" gives the font name "MyFont1", while the family name keeps the
    // stem as it is.
    AssignString(&info.fontName, PostScriptName(imageStem).c_str());
    AssignString(&info.appleName, info.fontName);
    AssignString(&info.familyName, imageStem.c_str());
    if (IsUnnamed(info.fullName)) AssignString(&info.fullName, imageStem.c_str());
  }
  const CFontDimensions& d = font_->dimensions;
  MASTERINFO& master = font->masterInfo[0];
  master.ascender = Scale(d.Get(CFontDimensions::kFontAscent));
  master.descender = -Scale(d.Get(CFontDimensions::kFontDescent));
  master.xHeight = Scale(d.Get(CFontDimensions::kXHeight));
  master.capHeight = Scale(d.Get(CFontDimensions::kCapHeight));
  // The same tenth that SendFontInfo sends, cut to an integer: a scaled width of 525 is stored as
  // 52. Unlike there, a zero is written as well.
  master.avgWidth = static_cast<int32_t>(Scale(d.Get(CFontDimensions::kAverageWidth)) * 0.1);
  font->info.underlinePosition = static_cast<int16_t>(Scale(d.Get(CFontDimensions::kUnderlinePosition)));
  font->info.underlineThickness = static_cast<int16_t>(Scale(d.Get(CFontDimensions::kUnderlineThickness)));
  font->paramRecord = std::make_unique<FONTPREFS>();
  font->paramRecord->FromPrefs(EnginePrefs());
  font->paramRecord->value18 = 1;
  font->paramRecord->value22 = 0;
  font->paramWord = 1;
  // The font owns the glyphs from here on; the handles keep none.
  for (int32_t i = 0; i < LinkGlyphListCount(glyphs_); ++i) {
    LinkGlyph* h = LinkGlyphListAt(glyphs_, i);
    if (!h || !h->glyph) continue;
    GLYPH* glyph = h->glyph;
    // Cleared before the hand-over, so the handle and the font do not both hold the glyph.
    h->glyph = nullptr;
    font->AddGlyph(glyph, 0);
  }
  // The suggested file name is the face name, then the family name, then the image's stem,
  // whichever is first not empty.
  const std::string& face = font_->styleInfo.faceName;
  std::string name = face.empty() ? font_->generalInfo.familyName : face;
  if (name.empty()) name = imageStem;
  name += ".kgx";
  if (!ChooseKgxPath(name, path)) return 0;
  KGX_WRITER writer(path);
  writer.flags = 4;
  writer.fontState = 0;
  if (!writer.WriteFont(font.get(), nullptr)) Stop("Unable to write the KGX font file.");
  return 1;
}

// path changes only when a file was chosen, so the caller's string survives a cancel. The dialog
// itself asks before an existing file is replaced, through OFN_OVERWRITEPROMPT; SaveAsKgx makes no
// check of its own.
bool CKVExportAction::ChooseKgxPath(const std::string& name, std::string& path) {
  plat::FileDialogRequest request;
  request.open = false;
  request.fileName = name;
  request.defaultExt = "kgx";
  request.filter = "KGX files (*.kgx)|*.kgx|All files (*.*)|*.*||";
  request.flags = plat::OFN_OVERWRITEPROMPT | plat::OFN_HIDEREADONLY | plat::OFN_ENABLESIZING;
  // Without an application object the dialog opens with no owner window.
  request.owner = plat::App::Get() ? plat::App::Get()->GetMainWnd() : nullptr;
  const plat::FileDialogResult chosen = plat::GetFileName(request);
  if (!chosen.ok || chosen.paths.empty()) return false;
  path = chosen.paths.front();
  return true;
}
