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
      MapCommand<&CMsgDlg::OnYesForAll>(kMsgYesForAll),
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

  if (Wnd* yesAll = GetDlgItem(kMsgYesForAll)) {
    yesAll->ShowWindow(showYesForAll ? SW_SHOW : SW_HIDE);
    yesAll->EnableWindow(showYesForAll != 0);
  }
  if (okCaption.empty()) showOk = 0;
  if (cancelCaption.empty()) showCancel = 0;
  Wnd* ok = GetDlgItem(IDOK);
  Wnd* cancel = GetDlgItem(IDCANCEL);
  // Without Cancel, OK takes its place.
  if (!showCancel && ok && cancel) MoveBy(*this, IDOK, cancel->GetWindowRect().right - ok->GetWindowRect().right, 0);
  if (ok) ok->ShowWindow(showOk ? SW_SHOW : SW_HIDE);
  if (cancel) cancel->ShowWindow(showCancel ? SW_SHOW : SW_HIDE);

  FontDesc bold = GetFont() ? GetFont()->Desc() : DialogFont()->Desc();
  bold.weight = FW_BOLD;
  boldFont = std::make_unique<Font>(bold);
  if (Wnd* q = GetDlgItem(kMsgQuestion)) q->SetFont(boldFont.get());

  SetDlgItemText(IDOK, okCaption);
  SetDlgItemText(IDCANCEL, cancelCaption);
  SetDlgItemText(kMsgYesForAll, yesForAllCaption);
  SetDlgItemText(kMsgCheck1, check1Caption);
  SetDlgItemText(kMsgCheck2, check2Caption);

  if (iconId != kMsgTemplateIcon) {
    icon = LoadResourcePicture(static_cast<uint32_t>(iconId), ImageKind::icon);
    if (auto* s = dynamic_cast<Static*>(GetDlgItem(kMsgIcon))) s->SetIcon(icon);
  }

  if (question.empty()) {
    if (Wnd* q = GetDlgItem(kMsgQuestion)) {
      const int32_t h = q->GetWindowRect().Height();
      q->ShowWindow(SW_HIDE);
      for (uint32_t id : {static_cast<uint32_t>(IDOK), static_cast<uint32_t>(IDCANCEL), kMsgYesForAll, kMsgCheck1,
                          kMsgCheck2})
        MoveBy(*this, id, 0, -h);
      Rect me = GetWindowRect();
      me.bottom -= h;
      MoveWindow(me);
    }
  }
  return result;
}

void CMsgDlg::DoDataExchange(DataExchange* dx) {
  DDX_Check(dx, kMsgCheck1, check1);
  DDX_Check(dx, kMsgCheck2, check2);
  DDX_Text(dx, kMsgText, message);
  DDX_Text(dx, kMsgQuestion, question);
}

void CMsgDlg::ReadChecks() {
  check1 = IsDlgButtonChecked(kMsgCheck1);
  check2 = IsDlgButtonChecked(kMsgCheck2);
}

void CMsgDlg::End(int32_t result) {
  ReadChecks();
  EndDialog(result);
}

void CMsgDlg::OnOK() { End(IDOK); }
void CMsgDlg::OnCancel() { End(IDCANCEL); }
void CMsgDlg::OnYesForAll() { End(IDYES); }
