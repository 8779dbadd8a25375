/*
 * Puts long texts into dialogs and returns the user's answer. The check and error consoles read
 * their stream to its end while they are constructed; the export question formats a string
 * resource and answers through the dialog result and the caller's skip flag. Messages reported
 * during work go to a modeless window that CErrorConsole creates when needed and that deletes
 * itself when closed. These two point at each other, and whichever goes first clears the other's
 * pointer.
 */
#include "imagedoc/dialogs/console_dialogs.h"

#include <algorithm>

#include "foundation/lstream.h"
#include "imagedoc/dialogs/imagedoc_dialogs_res.h"
#include "platform/core/string_table.h"
#include "platform/gdi/picture.h"
#include "platform/ui/app.h"

using namespace plat;

namespace {

// The message dialogs' attention sign.
constexpr uint32_t kAttentionIcon = 315;

}  // namespace

// The state lives outside the read loop, so a line or a CR LF pair split between two chunks is
// still read as one.
std::vector<std::string> ReadConsoleLines(LStream& stream) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;     // a line has started and not ended
  bool afterCR = false;  // the last byte ended a line with CR: an LF next belongs to it
  char chunk[4096];
  for (;;) {
    const int32_t n = stream.ReadAvailable(chunk, static_cast<int32_t>(sizeof chunk));
    // The end of the stream and a failed read both stop here, and the lines so far are kept.
    if (n <= 0) break;
    for (int32_t i = 0; i < n; ++i) {
      const char c = chunk[i];
      // The LF of a CR LF was dealt with at its CR. So a, CR, LF, LF, b gives three lines: a, an
      // empty one and b.
      if (c == '\n' && afterCR) {
        afterCR = false;
        continue;
      }
      afterCR = c == '\r';
      if (c == '\r' || c == '\n') {
        lines.push_back(std::move(line));
        line.clear();
        open = false;
        continue;
      }
      // The cut is made when a further character arrives, so a line of exactly 32000 characters
      // stays whole.
      if (line.size() == kConsoleLineLimit) lines.push_back(std::move(line)), line.clear();
      line.push_back(c);
      open = true;
    }
  }
  // Keeps a last line that has no line end; a text that does end with one gets no empty line
  // added.
  if (open) lines.push_back(std::move(line));
  return lines;
}

std::string ReadConsoleText(LStream& stream) {
  std::string text;
  for (const std::string& line : ReadConsoleLines(stream)) text += line + "\r\n";
  return text;
}

// Works in one pass over the format, so a %s inside an argument is not replaced again. With the
// single argument 3, the format "%s of %s" gives "3 of ".
std::string FormatConsoleMessage(const std::string& format, const std::vector<std::string>& args, size_t limit) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size() && out.size() < limit; ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      if (next < args.size()) out += args[next];
      ++next;
      ++i;
    } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
    } else {
      out += format[i];
    }
  }
  // The loop tests the length before it appends, so one long argument can run past the limit and
  // is cut here.
  if (out.size() > limit) out.resize(limit);
  return out;
}

// ---- the consoles ----

CErrorsConsoleDialog::CErrorsConsoleDialog(LStream& stream, uint32_t templateId, Wnd* parent)
    : Dialog(templateId, parent), text(ReadConsoleText(stream)) {}

void CErrorsConsoleDialog::DoDataExchange(DataExchange* dx) { DDX_Text(dx, IDC_CONSOLE_TEXT, text); }

CCheckConsoleDialog::CCheckConsoleDialog(LStream& stream, Wnd* parent)
    : CErrorsConsoleDialog(stream, IDD_CHECK_CONSOLE, parent) {}

const MessageMap* CCheckConsoleDialog::ThisMap() {
  static constexpr MsgEntry entries[] = {MapCommand<&CCheckConsoleDialog::OnSkip>(IDC_CONSOLE_SKIP)};
  // CErrorsConsoleDialog has no map of its own, so the chain goes straight to Dialog.
  static constexpr MessageMap map{&Dialog::ThisMap, entries};
  return &map;
}

bool CCheckConsoleDialog::OnInitDialog() {
  const bool result = CErrorsConsoleDialog::OnInitDialog();
  // The flag is read once, here, so the caller must set it before the dialog starts.
  if (Wnd* skip = GetDlgItem(IDC_CONSOLE_SKIP)) skip->EnableWindow(enabled != 0);
  return result;
}

void CCheckConsoleDialog::OnSkip() {
  // The result is IDOK as for the OK button; this flag tells the two apart.
  pressed = 1;
  EndDialog(IDOK);
}

// ---- the export question ----

CExportErrorsDialog::CExportErrorsDialog(uint32_t messageId, const std::string& a1, const std::string& a2,
                                         const std::string& a3, const std::string& a4, int32_t* canRemove,
                                         int32_t* skip, Wnd* parent)
    : Dialog(IDD_EXPORT_ERRORS, parent),
      text(FormatConsoleMessage(LoadStringResource(messageId).value_or(""), {a1, a2, a3, a4}, kExportMessageLimit)),
      canRemove_(canRemove),
      skip_(skip) {}

// Both flag pointers stay null, which OnInitDialog and OnSkip test for. A message id without a
// string gives an empty text.
CExportErrorsDialog::CExportErrorsDialog(uint32_t messageId, const std::string& a1, const std::string& a2,
                                         const std::string& a3, const std::string& a4, Wnd* parent)
    : Dialog(IDD_CHECK_CONSOLE, parent),
      text(FormatConsoleMessage(LoadStringResource(messageId).value_or(""), {a1, a2, a3, a4}, kExportMessageLimit)) {}

const MessageMap* CExportErrorsDialog::ThisMap() {
  static constexpr MsgEntry entries[] = {MapCommand<&CExportErrorsDialog::OnSkip>(IDC_CONSOLE_SKIP)};
  static constexpr MessageMap map{&Dialog::ThisMap, entries};
  return &map;
}

bool CExportErrorsDialog::OnInitDialog() {
  const bool result = Dialog::OnInitDialog();
  // Without a flag OK stays enabled; with one, its value at this moment decides.
  if (Wnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(!canRemove_ || *canRemove_ != 0);
  if (Wnd* skip = GetDlgItem(IDC_CONSOLE_SKIP)) skip->ShowWindow(skip_ ? SW_SHOW : SW_HIDE);
  if (auto* icon = dynamic_cast<Static*>(GetDlgItem(IDC_CONSOLE_ICON))) {
    icon->SetIcon(LoadResourcePicture(kAttentionIcon, ImageKind::icon));
    icon->ShowWindow(skip_ || canRemove_ ? SW_SHOW : SW_HIDE);
  }
  return result;
}

void CExportErrorsDialog::DoDataExchange(DataExchange* dx) { DDX_Text(dx, IDC_CONSOLE_TEXT, text); }

void CExportErrorsDialog::OnSkip() {
  // Skip ends the dialog with IDCANCEL, and the flag tells it from a real cancel. Nothing here
  // sets the flag to 0, so the caller has to.
  if (!skip_) return;
  *skip_ = 1;
  EndDialog(IDCANCEL);
}

// ---- the message window ----

CAutoCorrectMsg::CAutoCorrectMsg(Wnd* parent) : Dialog(IDD_AUTO_CORRECT, parent) {}

CAutoCorrectMsg::~CAutoCorrectMsg() {
  // The owner's pointer is cleared only if it still names this window. In a window whose creation
  // failed, owner is still null.
  if (owner && *owner == this) *owner = nullptr;
}

void CAutoCorrectMsg::DoDataExchange(DataExchange* dx) { DDX_Text(dx, IDC_CONSOLE_TEXT, text); }
// A modeless window ends with DestroyWindow, not EndDialog; PostNcDestroy then frees the object.
void CAutoCorrectMsg::OnOK() { DestroyWindow(); }
void CAutoCorrectMsg::OnCancel() { DestroyWindow(); }
// Requires that the object was made with new, and nothing may use it after this call.
void CAutoCorrectMsg::PostNcDestroy() { delete this; }

void CAutoCorrectMsg::Refresh() {
  if (!IsWindow()) return;
  SetDlgItemText(IDC_CONSOLE_TEXT, text);
}

CErrorConsole::~CErrorConsole() {
  // The window may outlive the console; without this its destructor would write to a pointer that
  // is gone.
  if (window_) window_->owner = nullptr;
}

void CErrorConsole::Report(const std::string& message) {
  if (!on) return;
  if (!window_) {
    auto* w = new CAutoCorrectMsg(parent);
    if (!w->CreateModeless(parent)) {
      delete w;
      return;
    }
    window_ = w;
    w->owner = &window_;
    w->CenterWindow();
    w->ShowWindow(SW_SHOW);
  }
  CAutoCorrectMsg& w = *window_;
  if (!w.skipped) {
    // The size is tested before the message is added, so the text can pass the limit by one
    // message. The next one adds the skipped line once, and later ones add nothing.
    if (w.text.size() <= kConsoleTextLimit) {
      w.text += prefix.empty() ? message : prefix + " : " + message;
    } else {
      w.text += kConsoleSkippedLine;
      w.skipped = 1;
    }
    w.text += "\r\n";
  }
  w.Refresh();
  // Lets the window repaint during the work. The user may also close it here, which deletes it, so
  // w must not be used after this call.
  if (App* app = App::Get()) app->PumpMessages();
}

CErrorConsole& ErrorConsole() {
  static CErrorConsole console;
  return console;
}

void ReportToErrorConsole(const std::string& message) { ErrorConsole().Report(message); }
