/*
 * Shows a message dialog built from members the caller fills in beforehand, and gives the answer
 * back as the EndDialog result plus the check members. OnInitDialog decides which buttons show and
 * shifts controls to close gaps, while the message and question texts travel through
 * DoDataExchange. The button handlers all finish in End, which reads the check boxes while their
 * controls still exist.
 */
#include "ui/dialogs/msg_dlg.h"

#include "platform/ui/controls.h"

using namespace plat;

CMsgDlg::CMsgDlg(Wnd* parent, uint32_t templateId) : Dialog(templateId, parent) {}

CMsgDlg::~CMsgDlg() {
  // The controls go before the bold font they show.
  if (IsWindow()) DestroyWindow();
}

const MessageMap* CMsgDlg::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapCommand<&CMsgDlg::OnYesForAll>(IDC_YES_FOR_ALL),
  };
  static constexpr MessageMap map{&Dialog::ThisMap, entries};
  return &map;
}

namespace {
void MoveBy(Wnd& dlg, uint32_t id, int32_t dx, int32_t dy) {
  Wnd* c = dlg.GetDlgItem(id);
  if (!c) return;
  Rect r = c->GetWindowRect();
  dlg.ScreenToClient(r);
  r.Offset(dx, dy);
  c->MoveWindow(r);
}
}  // namespace

bool CMsgDlg::OnInitDialog() {
  const bool result = Dialog::OnInitDialog();
  if (!title.empty()) SetWindowText(title);

  if (Wnd* yesAll = GetDlgItem(IDC_YES_FOR_ALL)) {
    yesAll->ShowWindow(showYesForAll ? SW_SHOW : SW_HIDE);
    // Disabled as well as hidden, so the button cannot be triggered while the user does not see
    // it.
    yesAll->EnableWindow(showYesForAll != 0);
  }
  // An empty caption overrides the flag. This has to be settled before the flags decide where OK
  // goes and what is shown below.
  if (okCaption.empty()) showOk = 0;
  if (cancelCaption.empty()) showCancel = 0;
  Wnd* ok = GetDlgItem(IDOK);
  Wnd* cancel = GetDlgItem(IDCANCEL);
  // Without Cancel, OK takes its place.
  if (!showCancel && ok && cancel) MoveBy(*this, IDOK, cancel->GetWindowRect().right - ok->GetWindowRect().right, 0);
  if (ok) ok->ShowWindow(showOk ? SW_SHOW : SW_HIDE);
  if (cancel) cancel->ShowWindow(showCancel ? SW_SHOW : SW_HIDE);

  boldFont = MakeBold({IDC_MSG_QUESTION});

  SetDlgItemText(IDOK, okCaption);
  SetDlgItemText(IDCANCEL, cancelCaption);
  SetDlgItemText(IDC_YES_FOR_ALL, yesForAllCaption);
  SetDlgItemText(IDC_MSG_CHECK1, check1Caption);
  SetDlgItemText(IDC_MSG_CHECK2, check2Caption);

  if (iconId != IDI_ATTENTION) {
    icon = LoadResourcePicture(static_cast<uint32_t>(iconId), ImageKind::icon);
    if (auto* s = dynamic_cast<Static*>(GetDlgItem(IDC_MSG_ICON))) s->SetIcon(icon);
  }

  if (question.empty()) {
    if (Wnd* q = GetDlgItem(IDC_MSG_QUESTION)) {
      const int32_t h = q->GetWindowRect().Height();
      q->ShowWindow(SW_HIDE);
      const uint32_t below[] = {IDOK, IDCANCEL, IDC_YES_FOR_ALL, IDC_MSG_CHECK1, IDC_MSG_CHECK2};
      for (uint32_t id : below) MoveBy(*this, id, 0, -h);
      Rect me = GetWindowRect();
      me.bottom -= h;
      MoveWindow(me);
    }
  }
  return result;
}

void CMsgDlg::DoDataExchange(DataExchange* dx) {
  DDX_Check(dx, IDC_MSG_CHECK1, check1);
  DDX_Check(dx, IDC_MSG_CHECK2, check2);
  DDX_Text(dx, IDC_MSG_TEXT, message);
  DDX_Text(dx, IDC_MSG_QUESTION, question);
}

void CMsgDlg::ReadChecks() {
  check1 = IsDlgButtonChecked(IDC_MSG_CHECK1);
  check2 = IsDlgButtonChecked(IDC_MSG_CHECK2);
}

void CMsgDlg::End(int32_t result) {
  ReadChecks();
  EndDialog(result);
}

void CMsgDlg::OnOK() { End(IDOK); }
void CMsgDlg::OnCancel() { End(IDCANCEL); }
// Ends with IDYES, so the caller can tell this answer from a plain OK.
void CMsgDlg::OnYesForAll() { End(IDYES); }
