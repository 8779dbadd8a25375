/*
 * Turns a bitmap font into an outline font by drawing shapes for its dark pixels, then delivers
 * the result as one KGX image. Options asks for the settings and checks the glyphs, Prepare
 * derives the grid step and scales, ProcessGlyph appends one converted glyph at a time to font2_,
 * and Finish adds the metrics, serialises font2_ into image_ and sends or saves it. The order
 * matters: ConvertGlyph is handed the step that Prepare sets, and FillFont multiplies the metrics
 * by the same step.
 */
#include "fontfiles/dialogs/kv_export_ff_action.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

#include "bitmapfont/actions/font_parameters.h"
#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/model/glyph.h"
#include "engine/core/cstrings.h"
#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/contour.h"
#include "fontfiles/dialogs/export_steps.h"
#include "fontfiles/dialogs/kv_dialogs.h"
#include "fontfiles/dialogs/kv_export_action.h"
#include "fontfiles/kgx/kgx_writer.h"
#include "fontfiles/link/link_session.h"
#include "foundation/ttf_file.h"
#include "outlinefont/font/font.h"
#include "outlineview/outline_contour.h"
#include "platform/core/app_settings.h"
#include "platform/core/file.h"
#include "platform/core/user_prompt.h"
#include "platform/ui/dialog.h"

namespace {

constexpr int32_t kTitle = 50169;     // "Export to Korvane"
constexpr int32_t kEm = 1000;
// The file's coordinates are int16.
constexpr int32_t kMaxUnits = 32767;
constexpr uint16_t kSmoothCurve = NODE_CURVE | NODE_SMOOTH | NODE_SMOOTH_AXIS;

// Exact halves go down on both sides of zero: 62.5 gives 62 and -62.5 gives -63, so the distance
// between them stays 125.
int32_t Round(double v) { return static_cast<int32_t>(std::ceil(v - 0.5)); }
int16_t Clamp(int32_t v) { return static_cast<int16_t>(std::clamp(v, -kMaxUnits, kMaxUnits)); }

// One closed contour: the first point a move, the rest lines.
void AddPolygon(GLYPH& glyph, const std::vector<PACKEDPOINT>& points) {
  for (size_t i = 0; i < points.size(); ++i) {
    NODE node;
    node.Set(1, i == 0 ? NODE_MOVE : NODE_LINE, &points[i]);
    glyph.AppendNode(node.Data());
  }
}

struct Cell {
  double cx, cy;  // centre
  double wf, hf;  // width and height factors, fractions
  // The offset is rounded before it meets the centre, and the sum again. At step 125 with full
  // factors and no extension, column 0 has centre 62.5 and offsets -63 and 62, so its edges are -1
  // and 124; column 1 starts at 187.5 - 63, rounded to 124, and the squares meet without a gap.
  PACKEDPOINT At(double px, double py) const {
    const int32_t sx = Round(px * wf), sy = Round(py * hf);
    return PACKEDPOINT{Clamp(Round(cx + sx)), Clamp(Round(cy + sy))};
  }
};

// Points are relative to the cell centre: h is half the cell with its extension, w half the
// thickness of a bar. A kind without a case, such as 9, adds nothing.
void AddPrimitive(GLYPH& out, int32_t kind, const Cell& cell, double h, double w) {
  // Shifting a diagonal by a in x and against it in y moves its edge by exactly w, so slanted bars
  // are as thick as straight ones.
  const double a = w * 0.7071067811865476;
  using P = std::pair<double, double>;
  std::vector<P> pts;
  switch (kind) {
    case 1: pts = {{-h, -h}, {h, -h}, {h, h}, {-h, h}}; break;
    case 2: {
      // Control point distance at which a cubic curve comes close to a quarter circle of radius h.
      const double k = 0.55197 * h;
      const PACKEDPOINT start = cell.At(-h, 0);
      NODE node;
      node.Set(1, NODE_MOVE, &start);
      out.AppendNode(node.Data());
      // Each row is the end point followed by the two control points; a quarter starts where the
      // row before it ended, the first at (-h, 0).
      const P curves[4][3] = {{{0, h}, {-h, k}, {-k, h}},
                              {{h, 0}, {k, h}, {h, k}},
                              {{0, -h}, {h, -k}, {k, -h}},
                              {{-h, 0}, {-k, -h}, {-h, -k}}};
      for (const auto& c : curves) {
        const PACKEDPOINT p[3] = {cell.At(c[0].first, c[0].second), cell.At(c[1].first, c[1].second),
                                  cell.At(c[2].first, c[2].second)};
        node.Set(1, kSmoothCurve, p);
        out.AppendNode(node.Data());
      }
      return;
    }
    case 3: pts = {{-h, -w}, {h, -w}, {h, w}, {-h, w}}; break;
    case 4: pts = {{-w, -h}, {-w, h}, {w, h}, {w, -h}}; break;
    case 5: pts = {{-h - a, -h + a}, {-h + a, -h - a}, {h + a, h - a}, {h - a, h + a}}; break;
    case 6: pts = {{h + a, -h + a}, {h - a, -h - a}, {-h - a, h - a}, {-h + a, h + a}}; break;
    case 7:
      pts = {{-h, -w}, {-w, -w}, {-w, -h}, {w, -h}, {w, -w}, {h, -w},
             {h, w},   {w, w},   {w, h},   {-w, h}, {-w, w}, {-h, w}};
      break;
    case 8:
      // The points at distance 2a on the axes are the inner notches, where the edges of the two
      // diagonal bars cross.
      pts = {{-h - a, -h + a}, {-h + a, -h - a}, {0, -2 * a}, {h - a, -h - a}, {h + a, -h + a}, {2 * a, 0},
             {h + a, h - a},   {h - a, h + a},   {0, 2 * a},  {-h + a, h + a}, {-h - a, h - a}, {-2 * a, 0}};
      break;
    default: return;
  }
  std::vector<PACKEDPOINT> points;
  for (const P& p : pts) points.push_back(cell.At(p.first, p.second));
  AddPolygon(out, points);
}

// The direction of the darkness around (x, y): -2 .. 6, in eighths of a turn.
int32_t Direction(const CPixMap& image, int32_t x, int32_t y) {
  // Sobel weights for the vertical and horizontal gradient, indexed row by row with rows running
  // down the image.
  static constexpr int32_t kv[9] = {-1, -2, -1, 0, 0, 0, 1, 2, 1};
  static constexpr int32_t kh[9] = {-1, 0, 1, -2, 0, 2, -1, 0, 1};
  double sv = 0, sh = 0;
  for (int32_t i = 0; i < 9; ++i) {
    if (i == 4) continue;
    const int32_t d = CKVExportFFAction::Darkness(image, x + i % 3 - 1, y + i / 3 - 1);
    if (d <= CKVExportFFAction::kMinDarkness) continue;
    sv += d / 255.0 * kv[i] * 0.5;
    sh += d / 255.0 * kh[i] * 0.5;
  }
  // The common factors cancel in atan2, so only the ratio counts. Darkness to the right gives 2,
  // darkness below gives 4, and a pixel without darker surroundings on either side also gives 2,
  // since atan2(0, 0) is 0.
  return Round((std::atan2(sv / 3, sh / 3) + std::numbers::pi / 2) * 4 / std::numbers::pi);
}

void AddLuminanceShape(GLYPH& out, int32_t darkness, int32_t direction, int32_t s, int32_t c, int32_t x,
                       int32_t r) {
  // The exponent below 1 lifts the middle tones: darkness 128 becomes 142, while 255 stays 255.
  const int32_t A = Round(255 * std::pow(darkness / 255.0, 0.85));
  const double x0 = s * x - c, x1 = s * (x + 1) + c, y0 = s * r - c, y1 = s * (r + 1) + c;
  const double cx = s * x + s / 2.0, cy = s * r + s / 2.0;
  const double t = direction * std::numbers::pi / 4 + 3 * std::numbers::pi / 4;
  double theta = 0;
  std::vector<std::pair<double, double>> pts;
  if (A > 205) {
    pts = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  } else if (direction % 2 != 0) {
    // Odd directions are diagonal. The shape is built in the lower left corner and turned about
    // the cell centre; direction 5, darkness below left, gives a full turn and leaves it there.
    theta = -t;
    if (A > 128) {
      const double F = std::sqrt((A - 128) / 128.0);
      pts = {{x0, y0}, {x1, y0}, {x1, s * (r + F)}, {s * (x + F), y1}, {x0, y1}};
    } else {
      // The triangle's area is E * E / 2 = A / 256 of the cell before the extension: A = 32 gives
      // legs of half a cell and an eighth of its area. At 128 it reaches half the cell, where the
      // five-point shape takes over.
      const double E = std::sqrt(A / 128.0);
      pts = {{x0, y0}, {s * (x + E), y0}, {x0, s * (r + E)}};
    }
  } else {
    // Even directions fill a bar from the bottom up to A / 255 of the cell; direction 4 keeps it
    // at the bottom, direction 2 turns it to the right side.
    theta = -(t + std::numbers::pi / 4);
    const double top = s * (r + A / 255.0);
    pts = {{x0, y0}, {x1, y0}, {x1, top}, {x0, top}};
  }
  const double co = std::cos(theta), si = std::sin(theta);
  std::vector<PACKEDPOINT> points;
  for (const auto& [X, Y] : pts)
    points.push_back(PACKEDPOINT{Clamp(Round(cx + (X - cx) * co - (Y - cy) * si)),
                                 Clamp(Round(cy + (Y - cy) * co + (X - cx) * si))});
  AddPolygon(out, points);
}

}  // namespace

CKVExportFFAction::CKVExportFFAction(int32_t kind, CBmpFont* font, int32_t bringToFront)
    : CFontTransformAction(kind, font, kTitle), bringToFront_(bringToFront) {
  font2_ = std::make_unique<FONT>(1);
  font2_->encodingMode = 3;
  font2_->paramWord = 1;
  (void)EnginePrefs();
}

CKVExportFFAction::CKVExportFFAction(CBmpFont* font, const CKVImportTarget*) : CKVExportFFAction(1, font, 1) {
  ownSession_ = 1;
}

// Defined here because the header only declares FONT, and the unique_ptr needs the complete type
// to delete it.
CKVExportFFAction::~CKVExportFFAction() = default;

int32_t CKVExportFFAction::StepForSize(int32_t targetSize) {
  return Round(1000.0 / std::max(1, targetSize));
}

int32_t CKVExportFFAction::Darkness(const CPixMap& image, int32_t x, int32_t y) {
  const SColorRGBA c = image.GetPixelColor(x, y);
  // The weights add up to 100 and the 50 rounds to nearest: pure red gives grey 77 and darkness
  // 178. Alpha plays no part.
  const int32_t grey = (c.red * 30 + c.green * 59 + c.blue * 11 + 50) / 100;
  return 255 - std::clamp(grey, 0, 255);
}

int32_t CKVExportFFAction::CountSetPixels(CPixMap& work, CGlyph& glyph) {
  if (glyph.HasNoImage()) return 0;
  glyph.ToPixMap(&work, false);
  const plat::Rect box = work.GetBounds();
  int32_t n = 0;
  for (int32_t y = box.top; y < box.bottom; ++y)
    for (int32_t x = box.left; x < box.right; ++x)
      if (Darkness(work, x, y) > kMinDarkness) ++n;
  work.Attach(nullptr, 0, 0, 0, 0, 0, false);
  return n;
}

std::unique_ptr<GLYPH> CKVExportFFAction::ConvertGlyph(CPixMap& work, CGlyph& glyph,
                                                       const SPixelPrimitiveOptions& o) {
  auto result = std::make_unique<GLYPH>(1);
  GLYPH copy(1);
  // Both glyphs carry the same codes and name; copy takes the bitmap glyph's own outline, result
  // the primitives. Code 0xFFFF is skipped.
  for (GLYPH* g : {result.get(), &copy}) {
    for (int32_t i = 0; i < glyph.CodeCount(); ++i)
      if (glyph.CodeAt(i) != 0xFFFF) g->AddUnicode(glyph.CodeAt(i));
    if (glyph.GetName() && *glyph.GetName()) g->SetName(glyph.GetName(), false);
  }
  const int32_t s = o.step;
  result->metrics[0].x = Clamp(static_cast<int32_t>(glyph.Advance() * static_cast<double>(s)));

  if (const COutlineContour* outline = glyph.Outline()) {
    outline->ToContour(copy, kEm, true);
    for (int32_t i = 0; i < copy.NodeCount(); ++i) {
      uint8_t* node = copy.GetNode(i);
      for (int32_t j = 0; j < NODE::PointCount(node); ++j) {
        const PACKEDPOINT p = NODE::Point(node, 1, j, 0);
        // Scales the outline from the bitmap font's pixel size to the target size, so that it
        // matches the pixel grid.
        NODE::SetPoint(node, 1, j, 0,
                       PACKEDPOINT{Clamp(Round(p.x * o.outlineScale)), Clamp(Round(p.y * o.outlineScale))});
      }
    }
  }

  if (glyph.HasImage()) {
    glyph.ToPixMap(&work, false);
    const plat::Rect box = work.GetBounds();
    const double h = s / 2.0 + o.extension;
    // Half of primitiveWidth percent of a cell: 10 percent of step 125 gives 6.25, a bar 12.5
    // units thick.
    const double w = s * o.primitiveWidth * 0.005;
    for (int32_t y = box.top; y < box.bottom; ++y) {
      // Image rows run down and font units up: row -1 becomes r = 0, just above the baseline, and
      // row 0 becomes r = -1, just below it.
      const int32_t r = -1 - y;
      for (int32_t x = box.left; x < box.right; ++x) {
        const int32_t dark = Darkness(work, x, y);
        if (dark <= kMinDarkness) continue;
        if (o.kind == 10) {
          // Full darkness draws the whole cell whatever the direction, so the neighbours need not
          // be read.
          const int32_t direction = dark == 255 ? 0 : Direction(work, x, y);
          AddLuminanceShape(*result, dark, direction, s, o.extension, x, r);
        } else {
          // Lighter pixels shrink their shape: darkness 51 at 100 percent gives a factor of 0.2.
          const Cell cell{s * x + s / 2.0, s * r + s / 2.0, dark * o.horizontalScale / 255.0 / 100.0,
                          dark * o.verticalScale / 255.0 / 100.0};
          AddPrimitive(*result, o.kind, cell, h, w);
        }
      }
    }
    work.Attach(nullptr, 0, 0, 0, 0, 0, false);
  }
  // Runs once the primitives are complete and before the glyph's own outline joins as an instance.
  if (o.overlap == 1 && result->NodeCount() > 0) result->RemoveOverlap(0, 4096);
  result->MakeInstance(&copy, nullptr, 1.0);
  return result;
}

int32_t CKVExportFFAction::Options() {
  // A reference, so the reads after the dialog see what the user has just entered.
  SFontDialogValues::PixelExport& v = FontDialogValues().pixelExport;
  if (!AskFontDialog(FontDialog::pixelExport, this)) return 0;
  targetSize_ = std::clamp(v.targetSize, 1, 2048);
  options_.kind = v.kind;
  options_.overlap = v.overlap != 0 ? 1 : 0;
  options_.horizontalScale = v.horizontalScale;
  options_.verticalScale = v.verticalScale;
  options_.primitiveWidth = v.primitiveWidth;

  // A glyph of too many pixels would make a font the editor chokes on.
  CPixMap scratch;
  if (font_) font_->InitPixMap(&scratch);
  target_->Reset(this);
  for (int32_t cursor = -1; target_->Next(cursor, WholeFontScope());) {
    CGlyph* glyph = GlyphAt(target_->GetItem(cursor).index);
    // Exactly kMaxSourcePixels still passes; one glyph above it cancels the whole export before
    // any conversion.
    if (glyph && CountSetPixels(scratch, *glyph) > kMaxSourcePixels) {
      ShowExportStop("This font contains glyphs with too many source pixels. It cannot be exported into a Flash-like "
           "font because this may cause problems with Korvane/Scribent application.");
      return 0;
    }
  }

  if (ExportSettings().KVServer.SaveKGX == 0) {
    editorTarget_ = 1;
    if (LinkCountFonts() > 0) {
      CKorvaneTargetDialog dlg(nullptr);
      if (dlg.DoModal() != plat::IDOK) return 0;
      const CKVImportTarget* chosen = dlg.GetSelectedTarget();
      editorTarget_ = chosen ? chosen->fontIndex + 2 : 1;
    }
  }
  return 1;
}

bool CKVExportFFAction::Prepare() {
  CFontTransformAction::Prepare();
  // Relies on the targetSize_ and overlap that Options stored; size 8 gives step 125, size 12
  // gives 83.
  options_.step = StepForSize(targetSize_);
  // Growing each edge by 3 units makes full neighbouring cells overlap by 6, so that overlap
  // removal can merge them.
  options_.extension = options_.overlap == 1 ? 3 : 0;
  const int32_t pixels = font_ ? font_->PixelSize(false) : 0;
  // A 16 pixel font at target size 8 gets 2.0; without a pixel size the outline keeps its scale.
  options_.outlineScale = pixels > 0 ? static_cast<double>(pixels) / targetSize_ : 1.0;
  return true;
}

bool CKVExportFFAction::TransformGlyph(bool done) {
  ProcessGlyph(done);
  return false;
}

void CKVExportFFAction::ProcessGlyph(bool skip) {
  if (skip || !font2_ || !glyph_ || stopped_ || directCall_) return;
  // release() gives up ownership, so from here the glyph belongs to font2_.
  font2_->AddGlyph(ConvertGlyph(work_, *glyph_, options_).release(), 0);
}

void CKVExportFFAction::FillFont() {
  FONT& f = *font2_;
  CKVExportAction::FillOutlineFontInfo(*font_, f);
  f.encodingMode = 3;
  const int32_t s = options_.step;
  char note[64];
  std::snprintf(note, sizeof note, "<grid_step=\"%d\"/>", s);
  AssignString(&f.info.infoText, note);
  const CFontDimensions& d = font_->dimensions;
  MASTERINFO& m = f.masterInfo[0];
  // Metrics count pixels, so an ascent of 7 at step 125 becomes 875; capitals get the same height.
  m.ascender = d.Get(CFontDimensions::kFontAscent) * s;
  m.capHeight = m.ascender;
  m.descender = -(d.Get(CFontDimensions::kFontDescent) - 1) * s;
  // One pixel is one step wide, which makes the step the standard stem in both directions.
  m.stemWidthH = m.stemWidthV = s;
  m.stemSnapH[0] = m.stemSnapV[0] = s;
  f.info.stemSnapHCount = f.info.stemSnapVCount = 1;
  FONTSTEM vertical(s, kEm), horizontal(s, kEm);
  std::snprintf(vertical.name, sizeof vertical.name, "X: %d", s);
  std::snprintf(horizontal.name, sizeof horizontal.name, "Y: %d", s);
  f.ttInfo.vStems.Append(&vertical, 1);
  f.ttInfo.hStems.Append(&horizontal, 1);
  // One size range in the TrueType import's form (size in the low half): every size up to
  // 0xFFFF, behaviour 0.
  f.ttInfo.int32List.assign(1, 0xFFFF);
  f.ttInfo.hasInt32List = true;
}

void CKVExportFFAction::Finish() {
  if (!font2_ || !font_) return;
  FillFont();
  {
    TTF_FILE_RAM memory(4096);
    KGX_WRITER writer(&memory);
    writer.flags = 4;
    writer.fontState = 0;
    // On failure image_ keeps its former content and nothing is sent or saved.
    if (!writer.WriteFont(font2_.get(), nullptr) || memory.Length() <= 0) return;
    image_.resize(static_cast<size_t>(memory.Length()));
    std::memcpy(image_.data(), memory.GetData(), image_.size());
  }
  if (ExportSettings().KVServer.SaveKGX != 0) {
    SaveImage();
    return;
  }
  LinkSession* session = nullptr;
  const int32_t opened = LinkOpenSession(ownSession_ ? 0 : ExportSettings().KVServer.ServerMode, &session);
  if (opened != 0) {
    // Once; the file is the way left.
    CKVExportAction::ReportLinkError(opened);
    if (session) LinkCloseSession(session);
    SaveImage();
    return;
  }
  try {
    // Turns 1 into -1 for a new font and k + 2 into k. The command gets the address, and the step
    // below runs only if the index is then not negative.
    int32_t font = editorTarget_ - 2;
    MustLink(LinkCommand29(session, -1, 0, 1, static_cast<int32_t>(image_.size()),
                       reinterpret_cast<const uint8_t*>(image_.data()), &font));
    if (font >= 0 && bringToFront_) MustLink(LinkSessionStart(session));
  } catch (const LinkFailure& f) {
    CKVExportAction::ReportLinkError(f.code);
  } catch (...) {
    CKVExportAction::ReportLinkError(LINK_NO_INTERFACE);
  }
  // Reached after success and after both handlers, so the opened session is closed on each of
  // these paths.
  LinkCloseSession(session);
}

void CKVExportFFAction::SaveImage() {
  const std::string& face = font_->styleInfo.faceName;
  // A font with face name "Fixed" at size 8 is proposed as "Fixed 8.kgx"; the family name stands
  // in for an empty face name.
  const std::string name = (face.empty() ? font_->generalInfo.familyName : face) + " " +
                           std::to_string(targetSize_) + ".kgx";
  std::string path;
  if (!CKVExportAction::ChooseKgxPath(name, path)) return;
  try {
    // Whole or not at all: a short write keeps the old file.
    plat::ReplaceFileAtomically(path, image_);
  } catch (const plat::FileError&) {
    ShowExportStop("Unable to write the KGX font file.");
  }
}
