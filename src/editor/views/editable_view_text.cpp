// The text tool's text, drawn with the chosen font into a floating selection.
#include "editor/views/editable_view.h"

#include <algorithm>

#include "pixmap/core/pix_map.h"
#include "platform/core/user_prompt.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/ui/app.h"

using namespace plat;

namespace {

constexpr uint32_t kProgramTitle = 51566;

}  // namespace

void CEditableZoomView::SetText(const std::string& newText, bool deferred) {
  text = newText;
  if (deferred && IsWindow()) {
    SetTimer(kTextTimer, 500);
    textTimerRunning = 1;
    return;
  }
  if (textTimerRunning && IsWindow()) KillTimer(kTextTimer);
  textTimerRunning = 0;
  RenderText();
}

void CEditableZoomView::SetTextFont(const plat::FontRecord& font) {
  textFont = font;
  textFont.quality = 4;  // anti-aliased
  if (!text.empty()) {
    if (IsWindow()) KillTimer(kTextTimer);
    textTimerRunning = 0;
    RenderText();
  }
}

void CEditableZoomView::RenderText() {
  // A long operation may be reading the image or the selection: the text waits for its end.
  if (const App* app = App::Get(); app && app->RefusesFor(this)) {
    if (IsWindow()) {
      SetTimer(kTextTimer, 500);
      textTimerRunning = 1;
    }
    return;
  }
  if (text.empty()) textRefused = 0;
  // Nothing typed yet: no empty floating selection to catch the next click.
  if (!image || (text.empty() && !HasSelection())) return;
  FontDesc desc;
  desc.height = textFont.height;
  desc.width = textFont.width;
  desc.weight = textFont.weight;
  desc.italic = textFont.italic;
  desc.underline = textFont.underline;
  desc.strikeOut = textFont.strikeOut;
  desc.quality = textFont.quality;
  desc.faceName = textFont.FaceName();
  const Font font(desc);
  const TextMetrics& m = font.Metrics();
  const int32_t lineHeight = std::max(1, m.height);
  // The estimate: every character as wide as the widest, twice the longest line.
  int32_t lines = 1, longest = 0, current = 0;
  for (const char c : text) {
    if (c == '\n' || c == '\r') {
      ++lines;
      current = 0;
    } else {
      longest = std::max(longest, ++current);
    }
  }
  Size extent{std::max(1, 2 * longest * std::max(1, m.maxCharWidth)), std::max(1, lines * lineHeight)};
  if (!text.empty()) {
    Surface probe(1, 1);
    DC measure(&probe);
    measure.SelectFont(&font);
    Rect r{0, 0, 0, 0};
    measure.DrawText(text, &r, DT_CALCRECT | DT_NOPREFIX);
    if (!r.IsEmpty()) extent = {r.Width(), r.Height()};
  }
  const bool replacing = HasSelection();
  Point anchor = textAnchor;
  if (replacing)
    anchor = {selection.Bounds().left, selection.Bounds().top};
  else
    anchor.y -= lineHeight;
  if (!FloatingFits(anchor, extent)) {
    // Said once for the text, not at every pause in the typing; what was placed stays.
    if (!textRefused)
      ShowMessageDlg(0,
                     "The text is too large to be placed into the image. Type a shorter line or choose a "
                     "smaller font.",
                     kProgramTitle, MB_ICONSTOP);
    textRefused = 1;
    return;
  }
  textRefused = 0;
  Surface sheet(extent.cx, extent.cy);
  sheet.Fill(0xFFFFFFFFu);
  {
    DC dc(&sheet);
    dc.SelectFont(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(Rgb(0, 0, 0));
    Rect r{0, 0, extent.cx, extent.cy};
    if (!text.empty()) dc.DrawText(text, &r, DT_NOPREFIX);
  }
  const CPixMap drawn(sheet, true, true);
  CPixMap coverage(drawn.GetBounds(), 32);
  const SColorRGBA fg = GetDrawColor();
  if (!text.empty()) {
    for (int32_t y = 0; y < extent.cy; ++y)
      for (int32_t x = 0; x < extent.cx; ++x) {
        const SColorRGBA c = drawn.GetPixelColor(x, y);
        SColorRGBA out = fg;
        out.alpha = static_cast<uint8_t>(fg.alpha * (255 - c.red) / 255);
        coverage.SetPixel(x, y, coverage.ColorToPixel(out));
      }
  }
  if (!replacing) AddOperation(new CPasteOperation(this));
  selection.PasteFloating(coverage, anchor, nullptr, replacing, true, true);
  // The paste redraws where the old text was; the new text may reach further.
  selection.InvalidateArea(nullptr);
  SetModified(true);
}
