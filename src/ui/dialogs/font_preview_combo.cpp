/*
 * Fills an owner-drawn combo box with font families and paints each item as an icon plus the name,
 * a sample text or both. FillFontList does the preparation: it cuts the icons, adds the names,
 * builds the preview fonts and measures the items. DrawItem relies on what that pass left behind,
 * namely the icons, the font map keyed by face name and the two maximum widths, and
 * OnReflectedCommand uses the same widths to size the drop-down. A new height or style therefore
 * shows fully only after another FillFontList.
 */
#include "ui/dialogs/font_preview_combo.h"

#include <algorithm>

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/sys_colors.h"
#include "platform/ui/wnd.h"
#include "ui/dialogs/ui_dialogs_res.h"

using namespace plat;

namespace {

constexpr int32_t kTypeImageWidth = 15;
constexpr uint32_t kFontTypeDevice = 2, kFontTypeTrueType = 4, kFontTypeThird = 8;

// The whole value must match, not single bits, so a type with two flags set, such as 2 | 4 = 6,
// gets -1 and DrawItem draws no icon. Other results index typeImages.
int32_t TypeImage(uintptr_t type) {
  if (type == kFontTypeTrueType) return 0;
  if (type == kFontTypeDevice) return 1;
  if (type == kFontTypeThird) return 2;
  return -1;
}

}  // namespace

CFontPreviewCombo::CFontPreviewCombo() : sampleColor(GetSysColor(COLOR_WINDOWTEXT)) {}

CFontPreviewCombo::~CFontPreviewCombo() {
  // The window goes while this object is still whole, so messages sent during its destruction
  // still find their handlers and members.
  if (IsWindow()) DestroyWindow();
}

const MessageMap* CFontPreviewCombo::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CFontPreviewCombo::OnReflectedCommand>(WM_REFLECT_BASE + WM_COMMAND),
  };
  static constexpr MessageMap map{&ComboBox::ThisMap, entries};
  return &map;
}

bool CFontPreviewCombo::Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id) {
  // Fixed and variable owner-draw exclude each other, so one is cleared before the other is set.
  // CBS_HASSTRINGS keeps the face names in the control, where MeasureItem and DrawItem fetch them.
  style &= ~CBS_OWNERDRAWVARIABLE;
  return ComboBox::Create(style | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, rect, parent, id);
}

void CFontPreviewCombo::LoadTypeImages() {
  const Picture* strip = LoadResourcePicture(IDB_FONT_TYPES, ImageKind::bitmap);
  for (size_t i = 0; i < typeImages.size(); ++i) {
    typeImages[i].reset();
    const int32_t left = static_cast<int32_t>(i) * kTypeImageWidth;
    // Slice i needs the strip to reach (i + 1) * 15 pixels: a strip 40 wide fills slots 0 and 1
    // and leaves slot 2 null. DrawItem tests the slot before using it.
    if (!strip || strip->Width() < left + kTypeImageWidth) continue;
    const int32_t h = strip->Height();
    auto colour = std::make_unique<Surface>(kTypeImageWidth, h);
    std::vector<uint8_t> alpha(static_cast<size_t>(kTypeImageWidth) * static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < kTypeImageWidth; ++x) {
        const uint32_t p = strip->Colour().At(left + x, y);
        colour->At(x, y) = p;
        // White is the strip's transparent colour.
        alpha[static_cast<size_t>(y * kTypeImageWidth + x)] = (p & 0xFFFFFF) == 0xFFFFFF ? 0 : strip->AlphaAt(left + x, y);
      }
    }
    typeImages[i] = std::make_unique<Picture>(std::move(colour), std::move(alpha));
  }
}

std::unique_ptr<Font> CFontPreviewCombo::MakeFaceFont(const std::string& face) const {
  FontDesc d;
  d.height = fontHeight;
  d.weight = FW_NORMAL;
  d.quality = ANTIALIASED_QUALITY;
  d.faceName = face;
  auto font = std::make_unique<Font>(d);
  // The font system falls back to another face for one it does not have.
  if (font->FamilyName().empty()) return nullptr;
  return font;
}

void CFontPreviewCombo::FillFontList() {
  LoadTypeImages();
  ResetContent();
  DeleteFonts();
  // In the two-column styles MeasureItem only raises these, so without the reset a refill with
  // shorter names would keep the old widths.
  maxNameWidth = maxSampleWidth = 0;
  for (const FontFamilyInfo& family : EnumFontFamilies()) {
    if (!IncludeFont(family)) continue;
    const int32_t index = AddString(family.faceName);
    if (index < 0) continue;
    // The type travels with the item and comes back to DrawItem as itemData, where it chooses the
    // icon.
    SetItemData(index, family.fontType);
    // Names alone are drawn in the control's font, so no face fonts are built. In the other styles
    // a face without a map entry falls back to that font too.
    if (displayStyle == kFontPreviewName) continue;
    if (std::unique_ptr<Font> font = MakeFaceFont(family.faceName)) fonts[family.faceName] = std::move(font);
  }
  // Measured once for the whole list, as every item has the same height.
  MEASUREITEMSTRUCT mis;
  mis.CtlType = ODT_COMBOBOX;
  for (int32_t i = 0, n = GetCount(); i < n; ++i) {
    mis.itemID = static_cast<uint32_t>(i);
    MeasureItem(&mis);
  }
  SetCurSel(0);
}

// Without a refill the fonts already in the map keep their old height until the next FillFontList.
// An unchanged height returns early even when refill is set.
void CFontPreviewCombo::SetFontHeight(int32_t height, bool refill) {
  if (height == fontHeight) return;
  fontHeight = height;
  if (refill) FillFontList();
}

void CFontPreviewCombo::SetDisplayStyle(int32_t style, bool refill) {
  if (style == displayStyle) return;
  displayStyle = style;
  if (refill) FillFontList();
}

void CFontPreviewCombo::MeasureItem(MEASUREITEMSTRUCT* mis) {
  if (!mis) return;
  const std::string face = GetLBText(static_cast<int32_t>(mis->itemID));
  FontDesc d;
  d.height = fontHeight;
  d.weight = FW_NORMAL;
  d.quality = ANTIALIASED_QUALITY;
  d.faceName = face;
  const Font temporary(d);
  if (displayStyle == kFontPreviewNameThenSample || displayStyle == kFontPreviewSampleThenName) {
    DC dc;
    dc.SelectFont(GetStockFont(DEFAULT_GUI_FONT));
    maxNameWidth = std::max(maxNameWidth, dc.GetTextExtent(face).cx);
    dc.SelectFont(&temporary);
    maxSampleWidth = std::max(maxSampleWidth, dc.GetTextExtent(sampleText).cx);
  } else {
    maxNameWidth = maxSampleWidth = 0;
  }
  // A metrics height of 16 gives an item height of 20. Clamping at 0 before the cast keeps a
  // negative height from becoming a huge unsigned one.
  mis->itemHeight = static_cast<uint32_t>(std::max(temporary.Metrics().height, 0) + 4);
}

void CFontPreviewCombo::DrawItem(DRAWITEMSTRUCT* dis) {
  if (!dis || !dis->hDC) return;
  DC& dc = *dis->hDC;
  Rect r = dis->rcItem;
  if (dis->itemState & ODS_FOCUS) dc.DrawFocusRect(r);
  // This is -1 as unsigned, meaning there is no item to draw. It returns before SaveDC, so there
  // is nothing to restore.
  if (dis->itemID == 0xFFFFFFFF) return;
  // Paired with RestoreDC at the end, which undoes the font, colours and background mode set in
  // between. A new early return after this line would have to restore as well.
  const int32_t saved = dc.SaveDC();
  const bool selected = (dis->itemState & ODS_SELECTED) != 0;
  ColorRef sample = sampleColor;
  if (selected) {
    dc.FillRect(r, GetSysColorBrush(COLOR_HIGHLIGHT));
    dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
    sample = GetSysColor(COLOR_HIGHLIGHTTEXT);
  } else {
    const Brush back = Brush::Solid(dc.GetBkColor());
    dc.FillRect(r, &back);
  }
  dc.SetBkMode(TRANSPARENT);
  const int32_t image = TypeImage(dis->itemData);
  // The icon covers left + 5 to left + 20. Text then starts at 15 + 10 = 25, which leaves a gap of
  // 5.
  if (image >= 0 && typeImages[static_cast<size_t>(image)]) DrawPicture(dc, r.left + 5, r.top + 4, *typeImages[static_cast<size_t>(image)]);
  r.left += kTypeImageWidth;

  const std::string face = GetLBText(static_cast<int32_t>(dis->itemID));
  auto found = fonts.find(face);
  const Font* faceFont = found != fonts.end() ? found->second.get() : GetFont();
  const Font* controlFont = GetFont();
  const bool editPart = (dis->itemState & ODS_COMBOBOXEDIT) != 0;
  // Draws text centred vertically and returns its width, so that a second text can be placed after
  // it. Text 16 high in an item from 40 to 60 lands at 40 + (60 - 16 - 40) / 2 = 42.
  auto put = [&](const Font* font, int32_t x, const std::string& text) {
    dc.SelectFont(font);
    const Size extent = dc.GetTextExtent(text);
    dc.TextOut(x, r.top + (r.bottom - extent.cy - r.top) / 2, text);
    return extent.cx;
  };
  const ColorRef textColour = dc.GetTextColor();
  switch (displayStyle) {
    case kFontPreviewNameInFace: put(faceFont, r.left + 10, face); break;
    case kFontPreviewName: put(controlFont, r.left + 10, face); break;
    case kFontPreviewNameThenSample: {
      const int32_t named = put(controlFont, r.left + 10, face);
      dc.SetTextColor(sample);
      // In the list the samples line up behind the widest name; in the closed box the sample
      // follows its own name. With a name 40 wide and a maximum of 120, that is r.left + 140 or
      // r.left + 60.
      put(faceFont, r.left + (editPart ? named : maxNameWidth) + 20, sampleText);
      break;
    }
    case kFontPreviewSampleThenName: {
      dc.SetTextColor(sample);
      const int32_t sampled = put(faceFont, r.left + 10, sampleText);
      // textColour was read after the highlight branch, so the name gets the right colour whether
      // or not the item is selected.
      dc.SetTextColor(textColour);
      put(controlFont, r.left + (editPart ? sampled : maxSampleWidth) + 20, face);
      break;
    }
    case kFontPreviewSample: put(faceFont, r.left + 10, sampleText); break;
    default: break;
  }
  dc.RestoreDC(saved);
}

LRESULT CFontPreviewCombo::OnReflectedCommand(WPARAM wParam, LPARAM) {
  // CBN_DROPDOWN comes before the list is shown, so the width set below already applies to this
  // opening.
  if (HIWORD(wParam) != CBN_DROPDOWN) return 0;
  int32_t width = GetSystemMetrics(SM_CXVSCROLL) + 15;
  switch (displayStyle) {
    case kFontPreviewNameInFace:
    case kFontPreviewName: width += maxNameWidth; break;
    case kFontPreviewNameThenSample:
    case kFontPreviewSampleThenName: width += maxNameWidth + maxSampleWidth + 20; break;
    case kFontPreviewSample: width += maxSampleWidth; break;
    default: break;
  }
  SetDroppedWidth(width);
  return 0;
}

void DDX_FontPreviewCombo(DataExchange* dx, uint32_t id, std::string& face) {
  // The cast asks only for a ComboBox, so a plain combo box works here as well. If it fails, face
  // is left untouched.
  auto* combo = dynamic_cast<ComboBox*>(dx->PrepareCtrl(id));
  if (!combo) return;
  if (dx->saveAndValidate) {
    const int32_t selected = combo->GetCurSel();
    face = selected >= 0 ? combo->GetLBText(selected) : std::string();
    return;
  }
  const int32_t found = combo->FindString(-1, face);
  combo->SetCurSel(found >= 0 ? found : 0);
}
