/*
 * Drives the live preview of the parameter dialogs and the check boxes they share. The dialog
 * template creates the preview window, reports each edit through MarkChanged and calls OnIdle from
 * its modal loop, which runs Update once the edits have paused. Update then has an image action
 * render the visible part of its image, or a font action change a copy of a sample glyph. The
 * preview window, the result and the copied glyph are owned here, while the action, the image and
 * the font are only borrowed and must outlive the dialog.
 */
#include "editor/dialogs/sampled_dialog.h"

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/actions/font_action.h"
#include "bitmapfont/model/glyph.h"
#include "editor/editor_res.h"
#include "editor/views/image_action.h"
#include "editor/views/targets.h"
#include "pixmap/core/color_rgba.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/app_settings.h"
#include "platform/core/key_state.h"
#include "platform/gdi/picture.h"
#include "platform/ui/wnd.h"

using namespace plat;

void FillComboBox(Dialog& dlg, uint32_t id, const char* const* items, size_t count) {
  // A control that is missing or is no combo box is passed over silently. Old entries are cleared
  // first, so a second call replaces the list.
  if (auto* combo = dynamic_cast<ComboBox*>(dlg.GetDlgItem(id))) {
    combo->ResetContent();
    for (size_t i = 0; i < count; ++i) combo->AddString(items[i]);
  }
}

void DressZoomButtons(Dialog& dlg, uint32_t zoomIn, uint32_t zoomOut, ToolTipCtrl& tips) {
  // The tip window is created once and reused if the buttons are dressed again.
  if (!tips.IsWindow()) tips.Create(&dlg);
  const struct {
    uint32_t id, picture;
    const char* tip;
  } buttons[] = {{zoomIn, IDI_ZOOM_IN, "Zoom In"}, {zoomOut, IDI_ZOOM_OUT, "Zoom Out"}};
  for (const auto& b : buttons) {
    auto* button = dynamic_cast<Button*>(dlg.GetDlgItem(b.id));
    if (!button) continue;
    button->SetWindowText("");
    button->SetIcon(LoadResourcePicture(b.picture, ImageKind::icon));
    if (tips.IsWindow()) tips.AddTool(button, b.tip);
  }
}

// ---- CSimpleWholeFontDialog ----

CSimpleWholeFontDialog::CSimpleWholeFontDialog(uint32_t templateId, Wnd* parent)
    : Dialog(templateId, parent), enableWholeFont(ActionDialogState() == 0 ? 1 : 0) {}

void CSimpleWholeFontDialog::DoDataExchange(DataExchange* dx) {
  Dialog::DoDataExchange(dx);
  // The box is bound to the shared flag itself, not to a copy, so each save changes the scope at
  // once, before OK. Templates without the box skip the exchange.
  if (GetDlgItem(kWholeFontCheck)) DDX_Check(dx, kWholeFontCheck, WholeFontScope());
}

bool CSimpleWholeFontDialog::OnInitDialog() {
  const bool r = Dialog::OnInitDialog();
  if (Wnd* check = GetDlgItem(kWholeFontCheck)) {
    check->ShowWindow(showWholeFont ? SW_SHOW : SW_HIDE);
    check->EnableWindow(enableWholeFont != 0);
  }
  return r;
}

// ---- CActionPreview ----

SPreviewGlyph RenderPreviewGlyph(CBmpFont& font, CGlyph* glyph) {
  SPreviewGlyph g;
  Point origin;
  Rect cell;
  font.GetGlyphCellRect(glyph, false, 0, 0, origin, cell);
  g.picture = std::make_unique<CPixMap>();
  // This first image supplies the depth and palette for the one of the cell's size, and stays as
  // the picture when the cell is empty.
  font.InitPixMap(g.picture.get());
  if (!cell.IsEmpty()) {
    g.picture = std::make_unique<CPixMap>(cell, g.picture->GetDepth(), g.picture->GetPalette());
    g.picture->Clear();
    font.DrawGlyph(glyph, origin, g.picture.get());
  }
  g.origin = origin;
  g.advanceEnd = origin.x + (glyph ? glyph->Advance() : 0);
  int32_t upper = 85, lower = -25;
  if (const SAppSettings* s = AppSettings()) {
    upper = s->Editor.FitAscender;
    lower = s->Editor.FitDescender;
  }
  const int32_t size = font.PixelSize(true);
  // The limits are percentages of the pixel size, and y grows downwards. At size 20 with 85 and
  // -25 the box runs from 17 above the baseline to 5 below it, one pixel wider than the advance on
  // either side.
  g.box = Rect{origin.x - 1, origin.y - size * upper / 100, g.advanceEnd + 1, origin.y - size * lower / 100};
  return g;
}

// A target without an image is allowed: sample stays null and the methods test for it.
CActionPreview::CActionPreview(CImageAction* a) : action(a) {
  if (!action) throw PixMapException(ErrCode::kInternalCheck, "parameter dialog without an action");
  sample = action->target ? action->target->image : nullptr;
}

CActionPreview::CActionPreview(CFontAction* a) : fontAction(a), isFontAction(1) {
  if (!fontAction) throw PixMapException(ErrCode::kInternalCheck, "parameter dialog without an action");
  sampleFont = fontAction->Font();
  fontAction->GetSampleGlyph(sampleFont, sampleGlyph);
}

CActionPreview::~CActionPreview() {
  // The window goes before the images it shows.
  preview.reset();
  result.reset();
  previewGlyph.reset();
}

void CActionPreview::Create(Dialog& dialog) {
  Wnd* placeholder = dialog.GetDlgItem(kPreviewControl);
  if (!placeholder) return;
  Rect r = placeholder->GetWindowRect();
  dialog.ScreenToClient(r);
  // Even sizes keep the centre on a whole pixel at every zoom.
  if (r.Width() & 1) --r.right;
  if (r.Height() & 1) --r.bottom;
  // The rectangle is taken before the static goes, and the static goes before its id is given to
  // the preview. If creation fails, preview stays null and the other methods do without it.
  placeholder->DestroyWindow();
  preview = std::make_unique<CPixMapView>();
  if (!preview->CreatePreview(r, &dialog, kPreviewControl)) {
    preview.reset();
    return;
  }
  if (SAppSettings* s = AppSettings()) {
    const STransparencyOptions& t = s->Transparency;
    preview->SetBackground(GetBackgroundPattern(static_cast<int16_t>(t.Mode), static_cast<int16_t>(t.Size),
                                                static_cast<ColorRef>(t.Background)));
  }
  if (sample) preview->SetPixMaps(sample, nullptr);
  DressZoomButtons(dialog, kZoomInButton, kZoomOutButton, tips);
}

void CActionPreview::MarkChanged(Dialog&) {
  dirty = 1;
  // Each edit restarts the pause, so steady typing puts the preview off.
  editTime = TickCount();
}

void CActionPreview::OnIdle(uint32_t now) {
  if (!initialised || !dirty) return;
  // Unsigned subtraction stays right when the tick count wraps: an edit at 0xFFFFFFF0 and now at
  // 0x20 give 48, which is past the pause.
  if (now - editTime <= kPreviewPauseMs) return;
  if (IsKeyDown(VK_LBUTTON)) return;
  Update();
  // Cleared after a failed preview too, as Update catches the exception; the same values are not
  // tried again until the next edit.
  dirty = 0;
}

void CActionPreview::Update() {
  if (isFontAction) {
    UpdateGlyph();
    return;
  }
  try {
    Rect visible;
    if (preview && sample) preview->GetVisibleImageRect(visible);
    else if (sample) visible = sample->GetBounds();
    // The view lets go of the old result before it is freed, or it would keep a dangling pointer
    // while the new one is computed.
    if (preview) preview->SetPixMaps(sample, nullptr);
    result.reset();
    if (sample) {
      // The view can reach past the image, so the action is given only the part that lies inside
      // it.
      visible = Intersect(visible, sample->GetBounds());
      result.reset(action->MakePreview(*sample, visible));
    }
    ++updates;
    if (preview) {
      if (action->PreviewsWholeImage()) preview->SetResultGeometry(true);
      preview->SetPixMaps(sample, result.get());
      preview->UpdateWindow();
    }
    if (afterUpdate) afterUpdate();
  } catch (...) {
    // A failing preview leaves the dialog usable: the user may pick other values.
    result.reset();
    if (preview) preview->SetPixMaps(sample, nullptr);
  }
}

void CActionPreview::UpdateGlyph() {
  try {
    previewGlyph.reset();
    sampleGlyph = nullptr;
    fontAction->GetSampleGlyph(sampleFont, sampleGlyph);
    if (sampleGlyph && sampleFont) {
      CPixMap from, to;
      sampleFont->InitPixMap(&from);
      sampleFont->InitPixMap(&to);
      auto copy = std::make_unique<CGlyph>(sampleGlyph, &from, &to, true);
      // The action works on the copy, so the font's own glyph is unchanged. The copy becomes
      // previewGlyph only once this succeeds.
      fontAction->ApplyToGlyph(copy.get());
      previewGlyph = std::move(copy);
      if (preview)
        preview->SetGlyphs(sampleFont, RenderPreviewGlyph(*sampleFont, sampleGlyph),
                           RenderPreviewGlyph(*sampleFont, previewGlyph.get()));
    }
    ++updates;
    if (preview) preview->UpdateWindow();
    // Called even without a preview window or sample glyph, so a dialog with its own display can
    // clear it.
    if (afterUpdate) afterUpdate();
  } catch (...) {
    // As for images: the dialog stays usable.
    previewGlyph.reset();
  }
}

void CActionPreview::Zoom(Dialog& dialog, int32_t step) {
  if (!preview) return;
  if (step == 0) preview->SetZoom(1);
  else preview->StepZoom(step);
  UpdateZoomCaption(dialog);
}

void CActionPreview::UpdateZoomCaption(Dialog& dialog) {
  if (preview && dialog.GetDlgItem(kZoomCaption)) dialog.SetDlgItemText(kZoomCaption, preview->FormatZoom());
}

bool CActionPreview::SampleDominantColour(uint32_t& colour) const {
  if (!sample) return false;
  const SColorRGBA c = sample->GetDominantColor();
  // Red goes in the low byte: red 0x12, green 0x34 and blue 0x56 give 0x00563412.
  colour = uint32_t{c.red} | uint32_t{c.green} << 8 | uint32_t{c.blue} << 16;
  return true;
}

// ---- CWholeFontOutlineDialog ----

void CWholeFontOutlineDialog::DoDataExchange(DataExchange* dx) {
  CWholeFontDialog::DoDataExchange(dx);
  if (GetDlgItem(kOutlineTooCheck)) DDX_Check(dx, kOutlineTooCheck, ApplyToOutline());
}

// For an image action, outlineFollows is required in each case; without a target, only
// outlineAlways can then make the answer true.
bool CWholeFontOutlineDialog::ActsOnOutline() const {
  if (sampled.isFontAction) return sampled.fontAction->HasOutlines();
  const CImageAction* a = sampled.action;
  return a->outlineFollows && (a->outlineAlways || (a->target && a->target->hasOutline));
}

bool CWholeFontOutlineDialog::OnInitDialog() {
  const bool r = CWholeFontDialog::OnInitDialog();
  MarkChanged();
  // The box is hidden, not destroyed, so DoDataExchange still finds it and goes on exchanging the
  // shared flag.
  if (Wnd* check = GetDlgItem(kOutlineTooCheck)) check->ShowWindow(ActsOnOutline() ? SW_SHOW : SW_HIDE);
  MarkChanged();
  return r;
}
