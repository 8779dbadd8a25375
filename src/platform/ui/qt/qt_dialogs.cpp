// The layer's own dialog provider on the toolkit's dialogs, the prompter that lower layers
// ask through, and window modality.
#include <algorithm>

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "platform/core/string_table.h"
#include "platform/core/user_prompt.h"
#include "platform/ui/app.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/frame.h"
#include "platform/ui/qt/qt_host.h"
#include "platform/ui/ui_internal.h"

namespace plat {

using namespace qtl;

// Shows file, colour, font, folder and message dialogs and popup menus through a replaceable
// provider, with one built on Qt's dialogs as the default. The free functions and the prompter for
// the lower layers reach it through Dialogs(), which looks up the installed provider at each call.
// Requests arrive with Windows-style flags and filter strings, are translated into Qt settings,
// and the outcome is translated back into Windows-style ids and values. A dialog runs its own
// event loop until it is answered, so other program code may run before the call returns.
std::vector<std::pair<std::string, std::string>> SplitFilter(const std::string& filter) {
  std::vector<std::pair<std::string, std::string>> out;
  std::vector<std::string> parts;
  size_t start = 0;
  // The loop runs one step past the end so that the last piece is stored too. "Text|*.txt||"
  // splits into "Text", "*.txt", "" and "".
  for (size_t i = 0; i <= filter.size(); ++i) {
    if (i == filter.size() || filter[i] == '|') {
      parts.push_back(filter.substr(start, i - start));
      start = i + 1;
    }
  }
  // Pieces are taken in twos; an empty pair ends the list and a last piece without a partner is
  // ignored.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty() && parts[i + 1].empty()) break;
    out.emplace_back(parts[i], parts[i + 1]);
  }
  return out;
}

// Builds the row form Qt parses, patterns in brackets with spaces between them. "Pics
// (*.bmp;*.jpg)" with "*.bmp;*.jpg" loses its own bracket first and becomes "Pics (*.bmp *.jpg)",
// not a row with two brackets.
std::string NameFilterOf(const std::string& description, const std::string& patterns) {
  std::string spaced = patterns;
  std::replace(spaced.begin(), spaced.end(), ';', ' ');
  std::string name = description;
  // A description that shows its patterns already keeps them once.
  for (const std::string& shown : {patterns, spaced}) {
    const std::string bracketed = " (" + shown + ")";
    if (name.size() >= bracketed.size() && name.compare(name.size() - bracketed.size(), bracketed.size(), bracketed) == 0) {
      name.resize(name.size() - bracketed.size());
      break;
    }
  }
  return name + " (" + spaced + ")";
}

namespace {

// The extension a save gives a name typed without one: that of the chosen row when its first
// pattern is a plain "*.ext", else the request's default.
std::string SuffixOfRow(const std::string& patterns, const std::string& fallback) {
  const std::string first = patterns.substr(0, patterns.find(';'));
  // Three characters is the least for "*." and something after it.
  if (first.size() < 3 || first.compare(0, 2, "*.") != 0) return fallback;
  const std::string ext = first.substr(2);
  // A wildcard in the rest cannot serve as an extension: "*.*" leaves "*" and takes the fallback,
  // while "*.jpg;*.jpeg" gives "jpg".
  return ext.find_first_of("*?[]") == std::string::npos ? ext : fallback;
}

// The toolkit's file dialog; in a save, the default extension follows the row chosen when the
// user accepts.
class ProgramFileDialog : public QFileDialog {
public:
  ProgramFileDialog(QWidget* owner, const QString& title, std::vector<std::pair<QString, std::string>> suffixes,
                    std::string fallback)
      : QFileDialog(owner, title), suffixes_(std::move(suffixes)), fallback_(std::move(fallback)) {}

  void accept() override {
    std::string suffix = fallback_;
    for (const auto& [row, ext] : suffixes_)
      if (row == selectedNameFilter()) suffix = ext;
    // Must precede the base accept, which completes the typed name with this suffix. If two rows
    // have the same text, the later one's extension is used.
    setDefaultSuffix(ToQ(suffix));
    QFileDialog::accept();
  }

private:
  std::vector<std::pair<QString, std::string>> suffixes_;
  std::string fallback_;
};

// Dialogs without an owner stand over the main window.
QWidget* DialogOwner(Wnd* owner) {
  if (!owner) {
    App* app = App::Get();
    owner = app ? app->GetMainWnd() : nullptr;
  }
  return OwnerWidget(owner);
}

class ToolkitDialogs : public DialogProvider {
public:
  FileDialogResult FileDialog(const FileDialogRequest& req) override {
    QStringList filters;
    std::vector<std::pair<QString, std::string>> suffixes;
    for (const auto& [desc, patterns] : SplitFilter(req.filter)) {
      filters << ToQ(NameFilterOf(desc, patterns));
      // The key is the row text exactly as Qt shows it, since accept() compares it with the
      // selected filter.
      suffixes.emplace_back(filters.back(), SuffixOfRow(patterns, req.defaultExt));
    }
    // An open dialog gets no row suffixes, so accept() uses the request's default extension
    // whichever row is chosen.
    ProgramFileDialog dlg(DialogOwner(req.owner), ToQ(req.title), req.open ? decltype(suffixes){} : suffixes,
                          req.defaultExt);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(req.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (req.open) {
      // Multiple selection is tested first; its mode also demands existing files, so the second
      // flag adds nothing to it.
      dlg.setFileMode((req.flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
                      : (req.flags & OFN_FILEMUSTEXIST)  ? QFileDialog::ExistingFile
                                                         : QFileDialog::AnyFile);
    } else {
      dlg.setFileMode(QFileDialog::AnyFile);
      // Qt asks before overwriting unless told otherwise, so a missing flag has to switch the
      // question off.
      if (!(req.flags & OFN_OVERWRITEPROMPT)) dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    }
    if (!filters.isEmpty()) {
      dlg.setNameFilters(filters);
      // The request counts rows from 1. With three rows, 0 selects the first and 9 the third. The
      // clamp needs at least one row, which the enclosing test ensures.
      const int i = std::clamp(req.filterIndex, 1, static_cast<int>(filters.size())) - 1;
      dlg.selectNameFilter(filters[i]);
    }
    if (!req.defaultExt.empty()) dlg.setDefaultSuffix(ToQ(req.defaultExt));
    if (!req.initialDir.empty()) dlg.setDirectory(PathToQ(req.initialDir));
    // Comes after the directory, so that a file name with a full path can move the dialog to its
    // own folder.
    if (!req.fileName.empty()) dlg.selectFile(PathToQ(req.fileName));
    FileDialogResult r;
    if (dlg.exec() != QDialog::Accepted) return r;
    r.ok = true;
    for (const QString& f : dlg.selectedFiles()) r.paths.push_back(PathFromQ(f));
    // Back to counting from 1; a filter not found in the list gives -1 + 1 = 0.
    r.filterIndex = static_cast<int32_t>(filters.indexOf(dlg.selectedNameFilter())) + 1;
    return r;
  }

  std::optional<ColorRef> ChooseColor(ColorRef initial, Wnd* owner) override {
    const QColor c =
        QColorDialog::getColor(ToQColor(initial), DialogOwner(owner), QString(), QColorDialog::DontUseNativeDialog);
    // Qt reports a cancelled dialog as an invalid colour.
    if (!c.isValid()) return std::nullopt;
    return Rgb(static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue()));
  }

  std::optional<FontChoice> ChooseFont(const FontChoice& initial, Wnd* owner) override {
    QFont start(QString::fromStdString(initial.desc.faceName));
    // Sizes travel in tenths of a point: 105 is 10.5 points. Zero or less keeps Qt's default size.
    if (initial.pointSize > 0) start.setPointSizeF(initial.pointSize / 10.0);
    start.setBold(initial.desc.weight >= 600);
    start.setItalic(initial.desc.italic != 0);
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, start, DialogOwner(owner), QString(), QFontDialog::DontUseNativeDialog);
    if (!ok) return std::nullopt;
    // Starting from the initial choice keeps the fields that the dialog does not set.
    FontChoice out = initial;
    out.desc.faceName = f.family().toStdString();
    // Only two weights come back, so 600 goes in as bold and returns as FW_BOLD.
    out.desc.weight = f.bold() ? FW_BOLD : FW_NORMAL;
    out.desc.italic = f.italic() ? 1 : 0;
    out.desc.underline = f.underline() ? 1 : 0;
    out.desc.strikeOut = f.strikeOut() ? 1 : 0;
    out.pointSize = static_cast<int32_t>(f.pointSizeF() * 10 + 0.5);
    // Converts points to pixels at 96 to the inch: 12 points give 16 + 0.5, cut to 16 and stored
    // as -16. The minus sign marks a character height, not a cell height.
    out.desc.height = -static_cast<int32_t>(f.pointSizeF() * 96 / 72 + 0.5);
    return out;
  }

  std::optional<std::string> BrowseForFolder(const std::string& title, const std::string& initial, Wnd* owner) override {
    const QString dir = QFileDialog::getExistingDirectory(DialogOwner(owner), ToQ(title), PathToQ(initial),
                                                          QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (dir.isEmpty()) return std::nullopt;
    return PathFromQ(dir);
  }

  int32_t MessageBox(Wnd* owner, const std::string& text, const std::string& caption, uint32_t style) override {
    QMessageBox box(DialogOwner(owner));
    box.setWindowTitle(ToQ(caption));
    box.setText(ToQ(text));
    switch (style & MB_ICONMASK) {
      case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
      case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
      case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
      case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
      default: break;
    }
    struct B {
      QMessageBox::StandardButton button;
      int32_t result;
    };
    std::vector<B> buttons;
    switch (style & MB_TYPEMASK) {
      case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
      case MB_ABORTRETRYIGNORE:
        buttons = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        break;
      case MB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
      case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
      case MB_RETRYCANCEL: buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
      default: buttons = {{QMessageBox::Ok, IDOK}}; break;
    }
    QMessageBox::StandardButtons set;
    for (const B& b : buttons) set |= b.button;
    box.setStandardButtons(set);
    // Position in the list above, from 0. A position past the end, such as the third button of a
    // Yes/No box, sets no default here.
    const size_t def = (style & MB_DEFBUTTON3) ? 2 : (style & MB_DEFBUTTON2) ? 1 : 0;
    if (def < buttons.size()) box.setDefaultButton(buttons[def].button);
    const int chosen = box.exec();
    for (const B& b : buttons)
      if (chosen == b.button) return b.result;
    // Reached when the result matches none of the listed buttons: a box with only OK counts as
    // confirmed, the others as cancelled.
    return (style & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
  }

  uint32_t PopupMenu(Menu& menu, Point screen, Wnd* owner) override {
    QMenu qm(DialogOwner(owner));
    uint32_t chosen = 0;
    // A named std::function, because the filler passes itself on so that nested menus can be
    // filled the same way.
    std::function<void(QMenu*, Menu*)> fill = [&](QMenu* into, Menu* m) {
      AddMenuItems(into, *m, [&chosen](uint32_t id) { chosen = id; }, fill);
    };
    fill(&qm, &menu);
    qm.exec(QPoint(screen.x, screen.y));
    // Stays 0 when the menu closes without a choice.
    return chosen;
  }
};

ToolkitDialogs& Own() {
  static ToolkitDialogs own;
  return own;
}

// Returns a reference to the pointer itself, so SetDialogProvider can assign through it. Null
// stands for the default provider.
DialogProvider*& Installed() {
  static DialogProvider* p = nullptr;
  return p;
}

std::string AppCaption() {
  App* app = App::Get();
  return app ? app->AppName() : std::string();
}

// The lower layers' questions, answered through the provider's message boxes.
class ProviderPrompter : public UserPrompt {
public:
  int AskSaveOrClose(const std::string& displayName, SaveCloseKind) override {
    const int32_t r = Dialogs().MessageBox(nullptr, "Save changes to " + displayName + "?", AppCaption(),
                                           MB_YESNOCANCEL | MB_ICONEXCLAMATION);
    // The answers are renumbered for the asker: Yes stays IDYES, No becomes IDOK, and anything
    // else is IDCANCEL.
    return r == IDYES ? IDYES : r == IDNO ? IDOK : IDCANCEL;
  }
  int ShowMessageDlg(uint32_t, const std::string& text, uint32_t captionId, uint32_t style) override {
    const int32_t r = Dialogs().MessageBox(nullptr, text, LoadStringResource(captionId).value_or(std::string()), style);
    // Only Yes changes, to IDOK; No remains IDNO, unlike in AskSaveOrClose.
    return r == IDYES ? IDOK : r;
  }
  int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style) override {
    return Dialogs().MessageBox(nullptr, text, caption, style);
  }
};

}  // namespace

DialogProvider& Dialogs() {
  DialogProvider* p = Installed();
  return p ? *p : Own();
}

// The provider is not owned and must live as long as it is installed. The old pointer is null if
// the default was in use, and passing it back restores the default.
DialogProvider* SetDialogProvider(DialogProvider* p) {
  DialogProvider* old = Installed();
  Installed() = p;
  return old;
}

FileDialogResult GetFileName(const FileDialogRequest& req) { return Dialogs().FileDialog(req); }

int32_t MessageBox(Wnd* owner, const std::string& text, const std::string& caption, uint32_t style) {
  return Dialogs().MessageBox(owner, text, caption, style);
}

int32_t AfxMessageBox(const std::string& text, uint32_t style) {
  Wnd* owner = Wnd::GetActiveWindow();
  // Without an active window, the top-level window around the focus becomes the owner. If there is
  // no focus either, the owner stays null and the default provider turns to the main window.
  if (!owner) owner = Wnd::GetFocus() ? Wnd::GetFocus()->GetTopLevelParent() : nullptr;
  return Dialogs().MessageBox(owner, text, AppCaption(), style);
}

int32_t AfxMessageBox(uint32_t stringId, uint32_t style) {
  // An id without a string shows an empty message instead of failing.
  return AfxMessageBox(LoadStringResource(stringId).value_or(std::string()), style);
}

void InstallProviderPrompter() {
  // Static because SetPrompter is given its address, which has to stay valid after this returns.
  static ProviderPrompter prompter;
  SetPrompter(&prompter);
}

namespace internal {

void SetModal(Wnd& w, bool modal) {
  // Qt applies a changed modality when the window is next shown, so set it before showing.
  if (QWidget* o = OuterWidget(&w)) o->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
}

void FixClientSize(Wnd& w, int32_t cx, int32_t cy) {
  // Sets the minimum and maximum to the same size, so the user can no longer resize the window.
  // The window frame is not counted in it.
  if (QWidget* o = OuterWidget(&w)) o->setFixedSize(cx, cy);
}

}  // namespace internal

}  // namespace plat
