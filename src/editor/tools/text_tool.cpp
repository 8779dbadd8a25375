/*
 * Places a line of text in the image and keeps it in step with a small options window. A press
 * drops the old text, sets the anchor, opens or shows the window and starts with an empty string.
 * Changes then flow one way: from the edit field into the dialog's text by UpdateData, and from
 * there through CTextTool::OnTextChanged to the view. Keys typed at the view join the same path by
 * way of TakeKeyMessage. The frame owns the dialog, while the tool keeps plain pointers to both
 * and has to drop them when the window goes.
 */
#include "editor/tools/text_tool.h"

#include <cstdio>
#include <cstdlib>

#include "editor/editor_res.h"
#include "editor/panels/tool_frame.h"
#include "editor/views/editable_view.h"
#include "foundation/errors.h"
#include "platform/core/app_settings.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"
#include "platform/ui/cursor.h"

using namespace plat;

namespace {

constexpr int32_t kCursorText = IDC_VIEW_CURSOR, kCursorTextActive = IDC_THIN_CROSS_CURSOR;
constexpr int32_t kHintText = IDS_HINT_TEXT;
constexpr int32_t kTextPanelId = 1005;
// Popup with caption and system menu; the frame activates together with the main window.
constexpr uint32_t kTextFrameStyle = 0x80c80100u;
// The edit field's own font height, whatever size the text is rendered at.
constexpr int32_t kEditFontHeight = 24;
// What the tool raises when the options window has no edit field.
constexpr int32_t kMissingControl = 0x61737274;

// DescOf and RecordOf must cover the same fields. ChooseFont sends the font through both, so a
// field missing from either would fall back to its default after a visit to the font dialog.
FontDesc DescOf(const FontRecord& f) {
  FontDesc d;
  d.height = f.height;
  d.width = f.width;
  d.escapement = f.escapement;
  d.orientation = f.orientation;
  d.weight = f.weight;
  d.italic = f.italic;
  d.underline = f.underline;
  d.strikeOut = f.strikeOut;
  d.charSet = f.charSet;
  d.outPrecision = f.outPrecision;
  d.clipPrecision = f.clipPrecision;
  d.quality = f.quality;
  d.pitchAndFamily = f.pitchAndFamily;
  d.faceName = f.FaceName();
  return d;
}

FontRecord RecordOf(const FontDesc& d) {
  FontRecord f;
  f.height = d.height;
  f.width = d.width;
  f.escapement = d.escapement;
  f.orientation = d.orientation;
  f.weight = d.weight;
  f.italic = d.italic;
  f.underline = d.underline;
  f.strikeOut = d.strikeOut;
  f.charSet = d.charSet;
  f.outPrecision = d.outPrecision;
  f.clipPrecision = d.clipPrecision;
  f.quality = d.quality;
  f.pitchAndFamily = d.pitchAndFamily;
  f.SetFaceName(d.faceName);
  return f;
}

}  // namespace

// A weight of 0 adds no word, 1 to 399 adds Light, 400 to 699 adds none, and 700 or more adds
// Bold. A face "Sans" of weight 700 in italic at 24 gives "Sans Bold Italic at 24 pixels". A very
// long face name is cut to what the buffer holds.
std::string DescribeTextFont(const FontRecord& font, int32_t pixelHeight) {
  std::string name = font.FaceName();
  if (font.weight != 0 && font.weight < 400)
    name += " Light";
  else if (font.weight >= 700)
    name += " Bold";
  if (font.italic) name += " Italic";
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%s at %d pixels", name.c_str(), pixelHeight);
  return buffer;
}

// ---- the options dialog ----

CTextToolDlg::CTextToolDlg(CTextTool* t) : Dialog(IDD_TEXT_TOOL), tool(t) {
  // Without a tool or a view the record keeps its default values.
  if (tool && tool->View()) font = tool->View()->GetTextFont();
}

bool CTextToolDlg::OnInitDialog() {
  MakeEditFont();
  BuildDescription();
  return Dialog::OnInitDialog();
}

void CTextToolDlg::DoDataExchange(DataExchange* dx) {
  DDX_Text(dx, IDC_TEXT_TOOL_EDIT, text);
  DDX_Text(dx, IDC_TEXT_TOOL_DESCRIPTION, description);
}

bool CTextToolDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const uint32_t id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == IDC_TEXT_TOOL_EDIT && code == EN_CHANGE) {
    // The field must be read into text first, because OnTextChanged sends the dialog's text and
    // does not look at the field.
    UpdateData(true);
    if (tool) tool->OnTextChanged();
    return true;
  }
  if (id == IDC_TEXT_TOOL_FONT && code == BN_CLICKED) {
    ChooseFont();
    return true;
  }
  return Dialog::OnCommand(wParam, lParam);
}

void CTextToolDlg::MakeEditFont() {
  FontDesc d = DescOf(font);
  // Only the height is replaced; face, weight and italic still show the chosen font.
  d.height = kEditFontHeight;
  editFont_ = std::make_unique<Font>(d);
  if (Wnd* edit = GetDlgItem(IDC_TEXT_TOOL_EDIT)) edit->SetFont(editFont_.get());
}

void CTextToolDlg::BuildDescription() {
  const SAppSettings* s = AppSettings();
  // ChooseFont stores the new font in the settings before it calls this, so the height shown is
  // the new one. A font height may be negative, as in a Windows LOGFONT: -40 is shown as 40.
  const int32_t height = s ? s->Editor.LastTextFont.height : font.height;
  description = DescribeTextFont(font, height < 0 ? -height : height);
  // Before the window exists only the string is prepared.
  if (IsWindow()) SetDlgItemText(IDC_TEXT_TOOL_DESCRIPTION, description);
}

void CTextToolDlg::ChooseFont() {
  FontChoice initial;
  initial.desc = DescOf(tool && tool->View() ? tool->View()->GetTextFont() : font);
  // If the user cancels, there is no value and the font, the view and the settings stay as they
  // are.
  if (const std::optional<FontChoice> chosen = Dialogs().ChooseFont(initial, this)) {
    font = RecordOf(chosen->desc);
    if (tool && tool->View()) tool->View()->SetTextFont(font);
    if (SAppSettings* s = AppSettings()) s->Editor.LastTextFont = font;
    pointSize = chosen->pointSize;
    MakeEditFont();
  }
  BuildDescription();
}

// ---- the tool ----

CTextTool::CTextTool(CEditableZoomView* v) : CSelectionHelper<CStEditTool>(v, ID_TOOL_TEXT) {
  SetCursorId(kCursorText, true);
  hintId = defaultHintId = kHintText;
}

// The frame holds the address of this tool's frame member and the dialog points back to the tool,
// so the window has to go before the tool does.
CTextTool::~CTextTool() { CTextTool::DestroyOptionsWindow(); }

void CTextTool::UpdateCursor(int32_t) { SetCursorId(kCursorTextActive, true); }

int32_t CTextTool::ModeCursor(int32_t) const { return kCursorTextActive; }

Point CTextTool::GetOptionsWindowPosition() const {
  const Point mouse = GetCursorPos();
  // The window opens just below the mouse: with the mouse at (300,200) its corner is at (290,210).
  return {mouse.x - 10, mouse.y + 10};
}

void CTextTool::CreateOptionsWindow() {
  if (frame || !view) return;
  auto* made = new CTTFrame;
  dialog = new CTextToolDlg(this);
  // From here the frame owns the dialog. The tool's own pointer is only borrowed, so the failure
  // path below clears it and does not delete it.
  made->panel_.reset(dialog);
  made->templateId = IDD_TEXT_TOOL;
  made->panelId = kTextPanelId;
  made->ownerSlot = &frame;
  frame = made;
  if (!made->Create("Text Tool", kTextFrameStyle, view)) {
    delete made;  // clears the slot
    dialog = nullptr;
    return;
  }
  // Set only once Create has succeeded, since the failure path above deletes the frame itself.
  made->SetAutoDelete(true);
  optionsWindow = frame;
  try {
    // Throws when the dialog has no edit field; a window that cannot take text is taken down again
    // rather than shown.
    AttachOptionsControls();
  } catch (const CodedError&) {
    DestroyOptionsWindow();
    return;
  }
  const Point p = GetOptionsWindowPosition();
  // The two zeros for the size are ignored because of SWP_NOSIZE.
  frame->SetWindowPos(nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  frame->ShowWindow(SW_SHOW);
}

void CTextTool::DestroyOptionsWindow() {
  // The base class works on optionsWindow, while the frame clears only the frame member when it
  // goes. Copying it just before each base call hands over the live window or null, not a stale
  // pointer.
  optionsWindow = frame;
  CStEditTool::DestroyOptionsWindow();
  frame = nullptr;
  dialog = nullptr;
}

void CTextTool::AttachOptionsControls() {
  edit = dialog ? dialog->GetDlgItem(IDC_TEXT_TOOL_EDIT) : nullptr;
  if (!edit) throw CodedError(kMissingControl);
}

void CTextTool::Activate(int32_t bits) {
  optionsWindow = frame;
  CStEditTool::Activate(bits);
}

void CTextTool::HideOptionsWindow() {
  optionsWindow = frame;
  CStEditTool::HideOptionsWindow();
}

void CTextTool::SetEditText(const std::string& s) {
  if (frame && edit) edit->SetWindowText(s);
}

void CTextTool::OnTextChanged() {
  if (view && dialog) view->SetText(dialog->text, true);
}

void CTextTool::OnButtonDown(int32_t bits, Point p) {
  if (BeginSelectionDrag(bits, p)) return;
  CStEditTool::OnButtonDown(bits, p);
  UpdateCursor(bits);
  if (!view) return;
  // The text placed before stays in the image.
  view->Deselect();
  textPosition = p;
  view->SetTextAnchor(p);
  optionsWindow = frame;
  if (frame) {
    if (frame->IsWindow()) frame->ShowWindow(SW_SHOW);
  } else {
    CreateOptionsWindow();
  }
  // The field exists only after the window has been created, so it is emptied here. The old text
  // was already dropped by Deselect, so clearing now affects only the new one.
  SetEditText("");
  if (dialog) dialog->text.clear();
  view->SetText("", true);
}

int32_t CTextTool::OnButtonUp(int32_t bits, Point p) {
  if (EndSelectionDrag(bits, p)) return bits & kModControl;
  return CStEditTool::OnButtonUp(bits, p);
}

void CTextTool::OnMouseMove(int32_t bits, Point p) {
  if (!SelectionMouseMove(bits, p)) CStEditTool::OnMouseMove(bits, p);
}

void CTextTool::OnCancelDrag() {
  if (!CancelSelectionDrag()) CStEditTool::OnCancelDrag();
}

void CTextTool::OnDrawColorChanged() {
  // Setting the view's own text again renders it in the new colour; with no text there is nothing
  // to redo.
  if (view && !view->text.empty()) view->SetText(view->text, false);
}

bool CTextTool::TakeKeyMessage(uint32_t message, uint32_t key) {
  auto* field = dynamic_cast<plat::Edit*>(edit);
  // With no window open the key is not taken, and false tells the caller so.
  if (!frame || !field) return false;
  if (Wnd::GetFocus() != field) field->SetFocus();
  if (message == WM_KEYDOWN) {
    // The character is removed from the end of the string, wherever the caret stands; an empty
    // field is left alone.
    if (key == VK_BACK) {
      std::string s = field->GetWindowText();
      if (!s.empty()) {
        s.pop_back();
        field->SetWindowText(s);
        ChangedByKey();
      }
    }
    // The characters follow as their own messages.
    return true;
  }
  // Backspace also arrives as character 8, after its key-down has already removed a letter. Being
  // below 32 it is taken by the last return but adds nothing.
  if (message == WM_CHAR && key >= 32 && key != 127) {
    field->SetWindowText(field->GetWindowText() + static_cast<char>(key));
    field->SetSel(-1, -1);
    ChangedByKey();
    return true;
  }
  return message == WM_CHAR;
}

// Takes the same two steps as the field's EN_CHANGE, in the same order: read the field into the
// dialog, then pass the text to the view.
void CTextTool::ChangedByKey() {
  if (!dialog) return;
  dialog->UpdateData(true);
  OnTextChanged();
}
