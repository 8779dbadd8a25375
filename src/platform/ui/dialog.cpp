/*
 * Builds dialog windows and their controls from templates, runs them modally or modeless, and
 * moves values between controls and variables. BuildFromTemplate makes a hidden window,
 * WM_INITDIALOG then fills it through OnInitDialog and UpdateData(false), and it is shown
 * afterwards. OK runs the same DoDataExchange in the other direction; a refused field throws
 * DataExchangeFailure, which UpdateData turns into false, so the dialog stays open. EndDialog
 * records the result and hides the window, and DoModal destroys it once its loop has ended.
 * Keyboard handling and radio groups rely on the order of Children().
 */
#include "platform/ui/dialog.h"

#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/string_table.h"
#include "platform/ui/app.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/ui_internal.h"

namespace plat {

// ---------------------------------------------------------------------------------------------
// Dialog.

Dialog::Dialog(uint32_t templateId, Wnd* parent) : templateId_(templateId), parentWnd_(parent) {}

// A null template gives id 0, and BuildFromTemplate then looks the template up by that id.
Dialog::Dialog(const DialogTemplate* tmpl, Wnd* parent)
    : templateId_(tmpl ? tmpl->id : 0), tmpl_(tmpl), parentWnd_(parent) {}

Dialog::~Dialog() {
  // By now the derived part of the object is gone, so virtual calls made during this destruction
  // reach Dialog's versions, not a derived class's overrides.
  if (IsWindow()) DestroyWindow();
}

// The entries name the private Handle functions, which call the virtual OnOK, OnCancel and
// OnInitDialog. A derived dialog therefore changes the behaviour by overriding those, without map
// entries of its own.
const MessageMap* Dialog::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&Dialog::HandleInitDialog>(WM_INITDIALOG),
      MapMessage<&Dialog::HandleClose>(WM_CLOSE),
      MapCommand<&Dialog::HandleOk>(IDOK),
      MapCommand<&Dialog::HandleCancel>(IDCANCEL),
  };
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

// Makes the window and its controls but leaves it hidden and uninitialised; the callers send
// WM_INITDIALOG and show it. False when there is no template or the window could not be made.
bool Dialog::BuildFromTemplate(Wnd* parent, uint32_t addStyle, bool modal) {
  if (!tmpl_) tmpl_ = FindDialogTemplate(templateId_);
  if (!tmpl_) return false;
  // Controls left from an earlier run go first, so the same object can be built again.
  controls_.clear();
  const Rect client = DialogUnitsToPixels({0, 0, tmpl_->cx, tmpl_->cy});
  // WS_VISIBLE is held back so the dialog does not appear before its controls exist and hold their
  // data. CreateModeless looks at the template's own style again to decide whether to show it.
  uint32_t style = (tmpl_->style | addStyle) & ~WS_VISIBLE;
  const bool child = (style & WS_CHILD) != 0;
  if (!child) style |= WS_CAPTION | WS_SYSMENU | WS_POPUP;
  Rect r = child ? DialogUnitsToPixels({tmpl_->x, tmpl_->y, tmpl_->x + tmpl_->cx, tmpl_->y + tmpl_->cy})
                 : Rect{0, 0, client.Width(), client.Height()};
  SetBackgroundBrush(GetSysColorBrush(COLOR_BTNFACE));
  SetFont(DialogFont(), false);
  if (!CreateEx(tmpl_->exStyle | (child ? 0u : static_cast<uint32_t>(WS_EX_DLGMODALFRAME)), tmpl_->caption, style, r, parent,
                child ? tmpl_->id : 0))
    return false;
  // The template's size is that of the client area, but the window was created with it as its
  // outer size. Caption and border would otherwise take space from the controls.
  if (!child) internal::FixClientSize(*this, client.Width(), client.Height());
  defId_ = 0;
  for (const DlgItemTemplate& item : tmpl_->items) {
    const Rect px = DialogUnitsToPixels({item.x, item.y, item.x + item.cx, item.y + item.cy});
    if (auto c = CreateTemplateControl(item, px, this)) controls_.push_back(std::move(c));
    // The first default push button in template order wins; later ones do not replace it.
    if (!defId_ && item.cls == CtlClass::button && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) defId_ = item.id;
  }
  modal_ = modal;
  return true;
}

// Order matters here: the result and the loop flag are set before WM_INITDIALOG, because
// OnInitDialog may already call EndDialog. In that case the loop is skipped, the dialog is not
// shown, and the result given there is returned.
int32_t Dialog::DoModal() {
  App* app = App::Get();
  if (!app) return -1;
  Wnd* owner = parentWnd_ ? parentWnd_->GetTopLevelParent() : app->GetMainWnd();
  if (!BuildFromTemplate(owner, 0, true)) return -1;
  // The answer when the dialog goes away without a call to EndDialog.
  result_ = IDCANCEL;
  continueModal_ = true;
  // Handlers can destroy the dialog while they run, so it is looked up again by serial before it
  // is touched further.
  const uint64_t serial = Serial();
  SendMessage(WM_INITDIALOG, 0, 0);
  if (!FromSerial(serial)) return result_;
  if (continueModal_) {
    CenterWindow();
    internal::SetModal(*this, true);
    ShowWindow(SW_SHOW);
    try {
      app->RunModalLoop(*this, [this] { return ContinueModal(); }, wakeMs_);
    } catch (...) {
      // An exception from a handler leaves through here: the window and its controls are taken
      // down first, then the caller gets the exception.
      if (FromSerial(serial)) DestroyWindow();
      controls_.clear();
      throw;
    }
  }
  if (FromSerial(serial)) DestroyWindow();
  controls_.clear();
  return result_;
}

bool Dialog::CreateModeless(Wnd* parent, uint32_t addStyle) {
  if (!BuildFromTemplate(parent, addStyle, false)) return false;
  const uint64_t serial = Serial();
  SendMessage(WM_INITDIALOG, 0, 0);
  // The initialisation may have destroyed the dialog; the caller then gets false, as for a failed
  // creation.
  if (!FromSerial(serial)) return false;
  if ((tmpl_->style | addStyle) & WS_VISIBLE) ShowWindow(SW_SHOW);
  return true;
}

LRESULT Dialog::HandleInitDialog(WPARAM, LPARAM) {
  const bool focusDefault = OnInitDialog();
  // OnInitDialog returns false when it has placed the focus itself. A focus that already exists is
  // left alone too.
  if (focusDefault && IsWindow() && !Wnd::GetFocus()) {
    // The first control that takes the tab key gets the focus.
    for (Wnd* c : Children()) {
      // The style bit is tested instead of IsWindowVisible, as TakesTab does, because the dialog
      // itself is still hidden while it is being initialised.
      if ((c->GetStyle() & WS_TABSTOP) && c->IsWindowEnabled() && (c->GetStyle() & WS_VISIBLE)) {
        c->SetFocus();
        break;
      }
    }
  }
  return focusDefault ? 1 : 0;
}

bool Dialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void Dialog::DoDataExchange(DataExchange*) {}

// The exchange stops at the first refused field. Values stored before it stay stored, so after a
// false result the members may be partly updated.
bool Dialog::UpdateData(bool save) {
  DataExchange dx(this, save);
  try {
    DoDataExchange(&dx);
  } catch (const DataExchangeFailure&) {
    return false;
  }
  return true;
}

void Dialog::OnOK() {
  if (!UpdateData(true)) return;
  EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

void Dialog::HandleClose() { OnCancel(); }

// The window is hidden, not destroyed. For a modal dialog the loop is woken so that it asks
// ContinueModal again, and DoModal then destroys the window; a modeless one stays hidden until its
// owner destroys it.
void Dialog::EndDialog(int32_t result) {
  result_ = result;
  continueModal_ = false;
  ShowWindow(SW_HIDE);
  if (App* app = App::Get(); app && modal_) app->WakeModalLoop();
}

bool Dialog::ContinueModal() { return continueModal_; }

// Copies the dialog's font description and changes just the weight. Ids without a control are
// skipped. The controls are handed a plain pointer, so ownership stays with the returned object.
std::unique_ptr<Font> Dialog::MakeBold(std::initializer_list<uint32_t> ids) {
  FontDesc bold = GetFont() ? GetFont()->Desc() : DialogFont()->Desc();
  bold.weight = FW_BOLD;
  auto font = std::make_unique<Font>(bold);
  for (uint32_t id : ids)
    if (Wnd* w = GetDlgItem(id)) w->SetFont(font.get());
  return font;
}

uint32_t Dialog::GetDefID() const { return defId_ ? defId_ : static_cast<uint32_t>(IDOK); }

// Moves the default look from the old button to the new one. Just the two push button styles are
// swapped, so a check box or radio button with that id keeps its style. The id is remembered even
// if no such control exists yet.
void Dialog::SetDefID(uint32_t id) {
  if (auto* old = dynamic_cast<Button*>(GetDlgItem(GetDefID())); old && old->GetButtonStyle() == BS_DEFPUSHBUTTON)
    old->SetButtonStyle(BS_PUSHBUTTON);
  defId_ = id;
  if (auto* b = dynamic_cast<Button*>(GetDlgItem(id)); b && b->GetButtonStyle() == BS_PUSHBUTTON)
    b->SetButtonStyle(BS_DEFPUSHBUTTON);
}

void Dialog::GotoDlgCtrl(Wnd* ctl) {
  if (!ctl) return;
  ctl->SetFocus();
  // Selects the whole text, so that typing replaces it.
  if (auto* e = dynamic_cast<Edit*>(ctl)) e->SetSel(0, -1);
}

namespace {
bool TakesTab(const Wnd* c) {
  return (c->GetStyle() & WS_TABSTOP) && c->IsWindowEnabled() && c->IsWindowVisible();
}

// The first control after (or before) position `at` in template order that takes the tab key,
// wrapping round.
Wnd* NextTabStop(const std::vector<Wnd*>& kids, size_t at, bool back) {
  // The step count runs to n, so the starting control is tried last and is found again if it is
  // the sole tab stop. Adding n before subtracting k keeps the unsigned index from wrapping: with
  // n = 4, at = 0 and k = 1, going back gives 3.
  const size_t n = kids.size();
  for (size_t k = 1; k <= n; ++k) {
    Wnd* c = kids[back ? (at + n - k) % n : (at + k) % n];
    if (TakesTab(c)) return c;
  }
  return nullptr;
}

// A focus inside a compound control, such as the edit field of a combo box, counts as that
// control. `none` is the answer when the focus is elsewhere.
size_t IndexOfFocus(const std::vector<Wnd*>& kids, size_t none) {
  Wnd* focus = Wnd::GetFocus();
  auto it = std::find_if(kids.begin(), kids.end(), [&](Wnd* c) { return c == focus || c->IsChild(focus); });
  return it == kids.end() ? none : static_cast<size_t>(it - kids.begin());
}

// Moves the focus to the next (or previous) control that takes the tab key, in template order,
// wrapping round.
void TabTo(Dialog& dlg, bool back) {
  const auto& kids = dlg.Children();
  if (kids.empty()) return;
  // Without a focus the start is chosen so that the first step lands on an end of the list: with 4
  // controls, forward starts at 3 and reaches 0, back starts at 0 and reaches 3.
  if (Wnd* c = NextTabStop(kids, IndexOfFocus(kids, back ? 0 : kids.size() - 1), back)) dlg.GotoDlgCtrl(c);
}

// The letter a control's text marks with a single "&" (upper case), or 0.
char MnemonicOf(const Wnd* c) {
  // A label with SS_NOPREFIX shows "&" as a plain character, so it marks no letter.
  if (const auto* st = dynamic_cast<const Static*>(c); st && (st->GetStyle() & SS_NOPREFIX)) return 0;
  if (!dynamic_cast<const Static*>(c) && !dynamic_cast<const Button*>(c)) return 0;
  const std::string text = c->GetWindowText();
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
    // "&&" stands for a literal "&", and both characters are passed over: "Save && &Quit" gives
    // 'Q'.
    ++i;
  }
  return 0;
}

// Alt and a letter: the control whose text marks that letter acts, the search starting after
// the focus. A label or group box hands the focus to the control it names (the next one that
// takes the tab key); a push button is pressed; a check box or radio button takes the focus
// and is clicked.
bool Mnemonic(Dialog& dlg, uint32_t vk) {
  if (!((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))) return false;
  const auto& kids = dlg.Children();
  const size_t n = kids.size();
  // The search begins one past the focus and comes to the focused control last, so repeated
  // presses go round controls that share a letter. With no focus it begins at the first control.
  const size_t at = IndexOfFocus(kids, n - 1);
  for (size_t k = 1; k <= n; ++k) {
    const size_t i = (at + k) % n;
    Wnd* c = kids[i];
    if (MnemonicOf(c) != static_cast<char>(vk) || !c->IsWindowEnabled() || !c->IsWindowVisible()) continue;
    auto* b = dynamic_cast<Button*>(c);
    const uint32_t type = b ? b->GetButtonStyle() : 0;
    if (!b || type == BS_GROUPBOX) {
      // The search for the named control starts from the label's own position, not from the focus.
      // The key counts as handled even if no control takes the focus.
      if (Wnd* to = NextTabStop(kids, i, false)) dlg.GotoDlgCtrl(to);
    } else if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
      b->Click();
    } else {
      dlg.GotoDlgCtrl(b);
      b->Click();
    }
    return true;
  }
  return false;
}
}  // namespace

void Dialog::NextDlgCtrl() { TabTo(*this, false); }

bool Dialog::PreTranslateMessage(Msg& msg) {
  if (!msg.hwnd || !(msg.hwnd == this || IsChild(msg.hwnd))) return false;
  // A negative key state means the key is down. Alt together with Ctrl is how AltGr arrives, which
  // types characters, so it is not taken as a mnemonic.
  if (msg.message == WM_SYSKEYDOWN)
    return GetKeyState(VK_CONTROL) >= 0 && !Children().empty() && Mnemonic(*this, static_cast<uint32_t>(msg.wParam));
  if (msg.message != WM_KEYDOWN) return false;
  Wnd* focus = Wnd::GetFocus();
  switch (msg.wParam) {
    case VK_ESCAPE:
      // Sent as a command, so Escape takes the same path as the Cancel button and ends in
      // OnCancel.
      SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(IDCANCEL)));
      return true;
    case VK_RETURN: {
      // A multi-line field that wants Return gets the key itself, as a line break.
      if (auto* e = dynamic_cast<Edit*>(focus); e && (e->GetStyle() & ES_MULTILINE) && (e->GetStyle() & ES_WANTRETURN))
        return false;
      // A focused push button takes Enter ahead of the default button. The parent test leaves out
      // buttons nested inside another control.
      if (auto* b = dynamic_cast<Button*>(focus); b && b->GetParent() == this) {
        const uint32_t t = b->GetButtonStyle();
        if (t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON) {
          b->Click();
          return true;
        }
      }
      const uint32_t id = GetDefID();
      Wnd* def = GetDlgItem(id);
      // With the default button disabled, Enter is swallowed, so it cannot confirm what the button
      // would not.
      if (def && !def->IsWindowEnabled()) return true;
      SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(def));
      return true;
    }
    case VK_TAB: TabTo(*this, GetKeyState(VK_SHIFT) < 0); return true;
    default: return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Data exchange.

Wnd* DataExchange::PrepareCtrl(uint32_t id) {
  // Replaced even when the id has no control, so that Fail does not send the focus to a field
  // handled earlier.
  last_ = dialog ? dialog->GetDlgItem(id) : nullptr;
  lastIsEdit_ = false;
  return last_;
}

Wnd* DataExchange::PrepareEditCtrl(uint32_t id) {
  Wnd* w = PrepareCtrl(id);
  // Set after PrepareCtrl, which clears the flag.
  lastIsEdit_ = true;
  return w;
}

// The exception unwinds through DoDataExchange, so the exchanges written after the failing one do
// not run. The focus moves just when saving.
void DataExchange::Fail() {
  if (last_ && last_->IsWindow() && saveAndValidate) {
    last_->SetFocus();
    if (lastIsEdit_)
      if (auto* e = dynamic_cast<Edit*>(last_)) e->SetSel(0, -1);
  }
  throw DataExchangeFailure();
}

namespace {

// Used when the string table has no text for the prompt.
const char* DefaultPrompt(uint32_t id) {
  switch (id) {
    case AFX_IDP_PARSE_INT: return "Please enter an integer.";
    case AFX_IDP_PARSE_REAL: return "Please enter a number.";
    case AFX_IDP_PARSE_INT_RANGE: return "Please enter an integer between %1 and %2.";
    case AFX_IDP_PARSE_REAL_RANGE: return "Please enter a number between %1 and %2.";
    case AFX_IDP_PARSE_STRING_SIZE: return "Please enter no more than %1 characters.";
    case AFX_IDP_PARSE_RADIO_BUTTON: return "Please select a button.";
    case AFX_IDP_PARSE_BYTE: return "Please enter an integer between 0 and 255.";
    case AFX_IDP_PARSE_UINT: return "Please enter a positive integer.";
    default: return "";
  }
}

}  // namespace

void ShowParsePrompt(uint32_t promptId, const std::string& arg1, const std::string& arg2) {
  std::string text = LoadStringResource(promptId).value_or(DefaultPrompt(promptId));
  // Replaces the first occurrence of each marker: with "1" and "10", "between %1 and %2" becomes
  // "between 1 and 10".
  for (auto [key, arg] : {std::pair<const char*, const std::string*>{"%1", &arg1}, {"%2", &arg2}}) {
    const size_t at = text.find(key);
    if (at != std::string::npos) text.replace(at, 2, *arg);
  }
  AfxMessageBox(text, MB_ICONEXCLAMATION);
}

// The type behind `value` must fit the format: int16_t for "%sd", int32_t for "%d" and "%ld",
// uint32_t for "%u" and "%lu". Too large a number is cut to the 32-bit limit and accepted, so
// "99999999999" reads as 2147483647 with "%d"; the short form refuses instead.
bool SimpleScanf(const char* text, const char* format, void* value) {
  if (!text || !format || format[0] != '%') return false;
  const char* f = format + 1;
  bool isShort = false;
  if (*f == 'l') ++f;  // long is 32 bits, as on the program's platform
  else if (*f == 's') isShort = true, ++f;
  const bool isSigned = *f == 'd';
  while (*text == ' ' || *text == '\t') ++text;
  const char first = *text;
  int64_t v;
  char* end = nullptr;
  errno = 0;
  if (isSigned) {
    const long long l = strtoll_l(text, &end, 10, CLocale());
    // Out-of-range values stop at the ends of a 32-bit long.
    v = std::clamp<long long>(l, INT32_MIN, INT32_MAX);
  } else {
    // strtoull accepts a minus sign and wraps the value round, which would turn "-1" into a huge
    // number.
    if (*text == '-') return false;
    const unsigned long long u = strtoull_l(text, &end, 10, CLocale());
    v = static_cast<int64_t>(std::min<unsigned long long>(u, UINT32_MAX));
  }
  if (v == 0 && first != '0') return false;  // nothing converted
  text = end;
  while (*text == ' ' || *text == '\t') ++text;
  // Anything but blanks and tabs after the number refuses the text, so "12 " reads as 12 and "12a"
  // fails.
  if (*text != '\0') return false;
  if (isShort) {
    // The cast must give the number back: 40000 becomes -25536 as a 16-bit value and is refused.
    if (static_cast<int16_t>(v) != v) return false;
    *static_cast<int16_t*>(value) = static_cast<int16_t>(v);
  } else if (isSigned) {
    *static_cast<int32_t*>(value) = static_cast<int32_t>(v);
  } else {
    *static_cast<uint32_t*>(value) = static_cast<uint32_t>(v);
  }
  return true;
}

bool SimpleFloatParse(const char* text, double& value) {
  while (*text == ' ' || *text == '\t') ++text;
  const char first = *text;
  // Only a decimal number is read: sign, digits, point, digits, exponent; no hexadecimal,
  // infinity or not-a-number forms.
  const char* p = text;
  if (*p == '+' || *p == '-') ++p;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') ++p;
  }
  // At least one digit is needed: ".5" and "5." pass, a lone "." does not.
  const bool mantissa = p > digits && !(p == digits + 1 && *digits == '.');
  if (mantissa && (*p == 'e' || *p == 'E')) {
    const char* e = p + 1;
    if (*e == '+' || *e == '-') ++e;
    // The exponent is taken just when a digit follows. In "1e" the number ends before the "e",
    // which is then left over and makes the parse fail.
    if (*e >= '0' && *e <= '9') {
      while (*e >= '0' && *e <= '9') ++e;
      p = e;
    }
  }
  if (!mantissa) p = text;
  const std::string number(text, p);
  // Converting the copied piece keeps strtod from reading further than the scan above: of "0x10"
  // it sees "0". The C locale fixes the decimal point as "." whatever the user's settings.
  value = number.empty() ? 0.0 : strtod_l(number.c_str(), nullptr, CLocale());
  if (value == 0.0 && first != '0') return false;
  while (*p == ' ' || *p == '\t') ++p;
  return *p == '\0';
}

namespace {

// Reads a field's text the way the framework does: a short buffer for numbers.
std::string FieldText(Wnd* c, size_t max) {
  // Text beyond `max` bytes is dropped before parsing.
  std::string t = c ? c->GetWindowText() : std::string();
  if (t.size() > max) t.resize(max);
  return t;
}

// T must match what SimpleScanf writes for `scanFormat`, since the pointer is passed untyped.
// Parsing goes into a local, so the member keeps its old value when the text is refused. A missing
// control leaves both sides as they are.
template <class T>
void DdxNumber(DataExchange* dx, uint32_t id, T& value, const char* scanFormat, const char* printFormat,
               uint32_t prompt) {
  Wnd* c = dx->PrepareEditCtrl(id);
  if (!c) return;
  if (dx->saveAndValidate) {
    const std::string t = FieldText(c, 63);
    T v{};
    if (!SimpleScanf(t.c_str(), scanFormat, &v)) {
      ShowParsePrompt(prompt);
      dx->Fail();
    }
    value = v;
  } else {
    c->SetWindowText(FormatC(printFormat, value));
  }
}

// `digits` is the count of decimal digits the type holds reliably. It hides the noise of the wider
// type: 0.1f as a double is about 0.100000001, but shows as "0.1" with FLT_DIG.
template <class T>
void DdxFloat(DataExchange* dx, uint32_t id, T& value, int digits) {
  Wnd* c = dx->PrepareEditCtrl(id);
  if (!c) return;
  if (dx->saveAndValidate) {
    const std::string t = FieldText(c, 63);
    double d = 0;
    if (!SimpleFloatParse(t.c_str(), d)) {
      ShowParsePrompt(AFX_IDP_PARSE_REAL);
      dx->Fail();
    }
    value = static_cast<T>(d);
  } else {
    c->SetWindowText(FormatC("%.*g", digits, static_cast<double>(value)));
  }
}

// The radio buttons of the group that starts with the control `id`.
std::vector<Button*> RadioGroup(Dialog* dlg, uint32_t id) {
  std::vector<Button*> group;
  const auto& kids = dlg->Children();
  auto it = std::find_if(kids.begin(), kids.end(), [&](Wnd* c) { return c->GetDlgCtrlID() == id; });
  for (; it != kids.end(); ++it) {
    // The group ends at the next control with WS_GROUP, or at the first one that is not a radio
    // button. The first button usually has WS_GROUP itself, hence the test for an empty group. An
    // unknown id gives an empty group.
    if (!group.empty() && ((*it)->GetStyle() & WS_GROUP)) break;
    auto* b = dynamic_cast<Button*>(*it);
    if (!b) break;
    const uint32_t t = b->GetButtonStyle();
    if (t != BS_RADIOBUTTON && t != BS_AUTORADIOBUTTON) break;
    group.push_back(b);
  }
  return group;
}

}  // namespace

void DDX_Text(DataExchange* dx, uint32_t id, std::string& value) {
  Wnd* c = dx->PrepareEditCtrl(id);
  if (!c) return;
  if (dx->saveAndValidate) value = c->GetWindowText();
  else c->SetWindowText(value);
}

void DDX_Text(DataExchange* dx, uint32_t id, int16_t& value) {
  DdxNumber(dx, id, value, "%sd", "%hd", AFX_IDP_PARSE_INT);
}
void DDX_Text(DataExchange* dx, uint32_t id, int32_t& value) {
  DdxNumber(dx, id, value, "%d", "%d", AFX_IDP_PARSE_INT);
}
void DDX_Text(DataExchange* dx, uint32_t id, uint32_t& value) {
  DdxNumber(dx, id, value, "%u", "%u", AFX_IDP_PARSE_UINT);
}
void DDX_Text(DataExchange* dx, uint32_t id, float& value) { DdxFloat(dx, id, value, FLT_DIG); }
void DDX_Text(DataExchange* dx, uint32_t id, double& value) { DdxFloat(dx, id, value, DBL_DIG); }

// States are 0 unchecked, 1 checked and 2 indeterminate; a member outside that range shows as
// unchecked.
void DDX_Check(DataExchange* dx, uint32_t id, int32_t& value) {
  auto* b = dynamic_cast<Button*>(dx->PrepareCtrl(id));
  if (!b) return;
  if (dx->saveAndValidate) value = b->GetCheck();
  else b->SetCheck(value >= 0 && value <= 2 ? value : 0);
}

void DDX_Radio(DataExchange* dx, uint32_t id, int32_t& value) {
  // Called for its side effect: Fail needs to know the control if a later check refuses the value.
  dx->PrepareCtrl(id);
  const std::vector<Button*> group = RadioGroup(dx->dialog, id);
  if (dx->saveAndValidate) {
    value = -1;
    for (size_t i = 0; i < group.size(); ++i)
      if (group[i]->GetCheck()) value = static_cast<int32_t>(i);
  } else {
    // An index outside the group, such as -1, clears all its buttons.
    for (size_t i = 0; i < group.size(); ++i) group[i]->SetCheck(static_cast<int32_t>(i) == value ? 1 : 0);
  }
}

void DDX_CBIndex(DataExchange* dx, uint32_t id, int32_t& index) {
  auto* c = dynamic_cast<ComboBox*>(dx->PrepareCtrl(id));
  if (!c) return;
  if (dx->saveAndValidate) index = c->GetCurSel();
  else c->SetCurSel(index);
}

// When loading, a value that matches no entry is put in as the combo box's text instead.
void DDX_CBString(DataExchange* dx, uint32_t id, std::string& value) {
  auto* c = dynamic_cast<ComboBox*>(dx->PrepareCtrl(id));
  if (!c) return;
  if (dx->saveAndValidate) {
    value = c->GetWindowText();
  } else if (c->SelectString(-1, value) == CB_ERR) {
    c->SetWindowText(value);
  }
}

// Unlike DDX_CBString, this compares whole entries; SelectString, as in Win32, accepts an entry
// that merely begins with the value.
void DDX_CBStringExact(DataExchange* dx, uint32_t id, std::string& value) {
  auto* c = dynamic_cast<ComboBox*>(dx->PrepareCtrl(id));
  if (!c) return;
  if (dx->saveAndValidate) {
    value = c->GetWindowText();
  } else if (const int32_t i = c->FindStringExact(-1, value); i != CB_ERR) {
    c->SetCurSel(i);
  } else {
    c->SetWindowText(value);
  }
}

void DDX_LBIndex(DataExchange* dx, uint32_t id, int32_t& index) {
  auto* l = dynamic_cast<ListBox*>(dx->PrepareCtrl(id));
  if (!l) return;
  if (dx->saveAndValidate) index = l->GetCurSel();
  else l->SetCurSel(index);
}

void DDX_LBString(DataExchange* dx, uint32_t id, std::string& value) {
  auto* l = dynamic_cast<ListBox*>(dx->PrepareCtrl(id));
  if (!l) return;
  if (dx->saveAndValidate) {
    const int32_t i = l->GetCurSel();
    value = i >= 0 ? l->GetText(i) : std::string();
  } else if (l->SelectString(-1, value) == LB_ERR) {
    // A list box has no text of its own to hold an unmatched value, so the selection is cleared.
    // Saving without a selection gives an empty string.
    l->SetCurSel(-1);
  }
}

void DDX_Scroll(DataExchange* dx, uint32_t id, int32_t& value) {
  auto* s = dynamic_cast<ScrollBar*>(dx->PrepareCtrl(id));
  if (!s) return;
  if (dx->saveAndValidate) value = s->GetScrollPos();
  else s->SetScrollPos(value);
}

void DDX_Slider(DataExchange* dx, uint32_t id, int32_t& value) {
  auto* s = dynamic_cast<SliderCtrl*>(dx->PrepareCtrl(id));
  if (!s) return;
  if (dx->saveAndValidate) value = s->GetPos();
  else s->SetPos(value);
}

void DDX_Control(DataExchange* dx, uint32_t id, Wnd& control) {
  // The test lets DoDataExchange run repeatedly over the same member; the direction of the
  // exchange plays no part.
  if (!control.IsWindow()) control.SubclassDlgItem(id, dx->dialog);
}

// Belongs directly after the DDX call for the same field, because Fail focuses the last prepared
// control. Both limits are allowed values. The member already holds the refused number when the
// check fails.
void DDV_MinMaxInt(DataExchange* dx, int32_t value, int32_t min, int32_t max) {
  if (!dx->saveAndValidate || (value >= min && value <= max)) return;
  ShowParsePrompt(AFX_IDP_PARSE_INT_RANGE, std::to_string(min), std::to_string(max));
  dx->Fail();
}

void DDV_MinMaxUInt(DataExchange* dx, uint32_t value, uint32_t min, uint32_t max) {
  if (!dx->saveAndValidate || (value >= min && value <= max)) return;
  ShowParsePrompt(AFX_IDP_PARSE_INT_RANGE, std::to_string(min), std::to_string(max));
  dx->Fail();
}

void DDV_MinMaxDouble(DataExchange* dx, double value, double min, double max) {
  if (!dx->saveAndValidate || (value >= min && value <= max)) return;
  ShowParsePrompt(AFX_IDP_PARSE_REAL_RANGE, FormatC("%.*g", DBL_DIG, min), FormatC("%.*g", DBL_DIG, max));
  dx->Fail();
}

void DDV_MinMaxFloat(DataExchange* dx, float value, float min, float max) {
  if (!dx->saveAndValidate || (value >= min && value <= max)) return;
  ShowParsePrompt(AFX_IDP_PARSE_REAL_RANGE, FormatC("%.*g", FLT_DIG, static_cast<double>(min)),
                  FormatC("%.*g", FLT_DIG, static_cast<double>(max)));
  dx->Fail();
}

// Works in both directions: loading sets the limit on the edit field prepared last, so it has to
// follow that field's DDX_Text, and saving checks the length. The length is counted in bytes of
// the string.
void DDV_MaxChars(DataExchange* dx, const std::string& value, int32_t maxChars) {
  if (!dx->saveAndValidate) {
    if (auto* e = dynamic_cast<Edit*>(dx->LastControl())) e->LimitText(maxChars);
    return;
  }
  if (static_cast<int32_t>(value.size()) <= maxChars) return;
  ShowParsePrompt(AFX_IDP_PARSE_STRING_SIZE, std::to_string(maxChars));
  dx->Fail();
}

}  // namespace plat
