/*
 * Puts questions and messages to the user in modal dialogs and hands the answer back as a button
 * id. Lower layers reach the dialogs through CAppPrompter, which registers itself on construction
 * and puts the former prompter back on destruction, so nested prompters must end in reverse order.
 * For a message it splits the text, picks the icon and button captions from the style bits, fills
 * the dialog's fields and only then runs it, since initialisation reads them.
 */
#include "app/message_dialogs.h"

#include "platform/core/string_table.h"
#include "platform/ui/app.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"
#include "resources/kv_res.h"
#include "ui/dialogs/msg_dlg.h"

using namespace plat;

// For "File exists. Replace it?" the last full stop is at index 11, which gives the statement
// "File exists." and the question "Replace it?". Both outputs are set before the early returns, so
// a text that does not split still yields a full statement and an empty question.
void SplitMessageText(const std::string& text, std::string& statement, std::string& question) {
  statement = text;
  question.clear();
  if (text.size() <= 1 || text.back() != '?') return;
  const size_t dot = text.rfind('.');
  if (dot == std::string::npos) return;
  size_t start = dot + 1;
  while (start < text.size() && static_cast<unsigned char>(text[start]) < '!') ++start;
  question = text.substr(start);
  statement = text.substr(0, dot) + ".";
}

uint32_t MessageIconForFlags(uint32_t flags) {
  // The mask keeps only the icon bits, so button flags may stay in the value; no icon bits at all
  // gives the attention icon.
  switch (flags & 0xF0) {
    case MB_ICONSTOP: return IDI_STOP;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONINFORMATION: return IDI_INFORMATION;
    default: return IDI_ATTENTION;
  }
}

// The save-or-close question.

CSaveCloseDlg::CSaveCloseDlg(Wnd* parent) : Dialog(IDD_SAVE_CLOSE, parent) {}

CSaveCloseDlg::~CSaveCloseDlg() {
  // The controls go before the bold font they show.
  if (IsWindow()) DestroyWindow();
}

const MessageMap* CSaveCloseDlg::ThisMap() {
  static constexpr MsgEntry entries[] = {MapCommand<&CSaveCloseDlg::OnSave>(IDC_SC_SAVE)};
  static constexpr MessageMap map{&Dialog::ThisMap, entries};
  return &map;
}

bool CSaveCloseDlg::OnInitDialog() {
  const bool result = Dialog::OnInitDialog();
  static const char* const kWhat[] = {"font", "project", "image"};
  // A kind outside 0 to 2 is worded as an image, which keeps the table index in range.
  const char* what = kWhat[kind >= 0 && kind <= 2 ? kind : 2];
  FontDesc bold = GetFont() ? GetFont()->Desc() : DialogFont()->Desc();
  bold.weight = FW_BOLD;
  boldFont_ = std::make_unique<Font>(bold);
  if (Wnd* q = GetDlgItem(IDC_SC_QUESTION)) q->SetFont(boldFont_.get());
  SetDlgItemText(IDC_SC_STATEMENT, std::string("You have unsaved changes in the ") + what + " you are closing:");
  SetDlgItemText(IDC_SC_NAME, documentName);
  SetDlgItemText(IDC_SC_QUESTION, std::string("Do you want to save this ") + what + "?");
  SetDlgItemText(IDC_SC_SAVE, std::string("&Yes, save the ") + what);
  return result;
}

// IDYES is the one answer that saves. IDOK here means closing without saving, so a caller must not
// read it as consent.
void CSaveCloseDlg::OnSave() { EndDialog(IDYES); }
void CSaveCloseDlg::OnOK() { EndDialog(IDOK); }

CAboutDlg::CAboutDlg(Wnd* parent) : Dialog(IDD_ABOUT, parent) {}

bool CAboutDlg::OnInitDialog() {
  const bool result = Dialog::OnInitDialog();
  if (auto* list = dynamic_cast<ComboBox*>(GetDlgItem(IDC_ABOUT_LIST))) {
    for (const char* entry : {"More about Korvane products", "Korvane website", "Download page"}) list->AddString(entry);
    list->SetCurSel(0);
  }
  return result;
}

// The prompter.

namespace {

// The message dialog with exactly the caption given, an empty one included.
class CCaptionedMsgDlg : public CMsgDlg {
public:
  using CMsgDlg::CMsgDlg;
  bool OnInitDialog() override {
    const bool result = CMsgDlg::OnInitDialog();
    SetWindowText(title);
    return result;
  }
};

}  // namespace

CAppPrompter::CAppPrompter() : previous_(SetPrompter(this)) {}
CAppPrompter::~CAppPrompter() { SetPrompter(previous_); }

int CAppPrompter::AskSaveOrClose(const std::string& displayName, SaveCloseKind kind) {
  CSaveCloseDlg dlg(GetApp() ? GetApp()->GetMainWnd() : nullptr);
  dlg.kind = static_cast<int32_t>(kind);
  dlg.documentName = displayName;
  const int32_t result = dlg.DoModal();
  // A negative result counts as Cancel, so a dialog that gave no answer leaves the document open.
  return result < 0 ? IDCANCEL : result;
}

int CAppPrompter::ShowMessageDlg(uint32_t templateId, const std::string& text, uint32_t captionId, uint32_t style) {
  CCaptionedMsgDlg dlg(GetApp() ? GetApp()->GetMainWnd() : nullptr, templateId ? templateId : IDD_MESSAGE);
  dlg.title = LoadStringResource(captionId).value_or("");
  SplitMessageText(text, dlg.message, dlg.question);
  dlg.iconId = static_cast<int32_t>(MessageIconForFlags(style));
  // The low four bits choose the buttons: MB_YESNO | MB_ICONEXCLAMATION is 0x34, whose 4 gives Yes
  // and No while the 0x30 went to the icon. Just the captions change, so a caller tests a Yes for
  // IDOK, as COptionsBaseDlg::Reset does.
  switch (style & 0x0F) {
    case MB_OK:
      dlg.showCancel = 0;
      break;
    case MB_YESNO:
      dlg.okCaption = "Yes";
      dlg.cancelCaption = "No";
      break;
    default:  // the template's own buttons
      dlg.okCaption = "&Yes, do it";
      break;
  }
  const int32_t result = dlg.DoModal();
  return result < 0 ? IDCANCEL : result;
}

int CAppPrompter::ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style) {
  return MessageBox(GetApp() ? GetApp()->GetMainWnd() : nullptr, text, caption, style);
}
