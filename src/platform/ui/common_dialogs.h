// The system's common dialogs, message boxes and popup menus go through one replaceable
// provider: the layer's own shows the toolkit's dialogs; the test harness answers from a queue
// and fails at once, naming the dialog, when nothing is queued.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/gdi/font.h"

namespace plat {

class Wnd;
class Menu;

// Flags of the file dialogs that the program passes.
inline constexpr uint32_t OFN_READONLY = 0x1, OFN_OVERWRITEPROMPT = 0x2, OFN_HIDEREADONLY = 0x4, OFN_NOCHANGEDIR = 0x8,
  OFN_ALLOWMULTISELECT = 0x200, OFN_PATHMUSTEXIST = 0x800, OFN_FILEMUSTEXIST = 0x1000,
  OFN_CREATEPROMPT = 0x2000, OFN_EXPLORER = 0x80000, OFN_ENABLESIZING = 0x800000;

struct FileDialogRequest {
  bool open = true;
  std::string title;
  // The framework's filter text: "Description|*.a;*.b|...||".
  std::string filter;
  int32_t filterIndex = 1;  // 1-based
  std::string defaultExt;
  std::string initialDir;
  std::string fileName;
  uint32_t flags = 0;
  Wnd* owner = nullptr;
};

struct FileDialogResult {
  bool ok = false;
  std::vector<std::string> paths;  // one unless multiple selection was asked for
  int32_t filterIndex = 1;
};

// Splits a framework filter into (description, patterns) pairs.
std::vector<std::pair<std::string, std::string>> SplitFilter(const std::string& filter);
// The toolkit's name filter of one pair: the description with its patterns in brackets once,
// blank-separated ("JPEG Image (*.jpg;*.jpeg)" and "*.jpg;*.jpeg" give "JPEG Image (*.jpg *.jpeg)").
std::string NameFilterOf(const std::string& description, const std::string& patterns);

struct FontChoice {
  FontDesc desc;
  ColorRef color = 0;
  int32_t pointSize = 0;  // tenths of a point
};

class DialogProvider {
public:
  virtual ~DialogProvider() = default;
  virtual FileDialogResult FileDialog(const FileDialogRequest& req) = 0;
  virtual std::optional<ColorRef> ChooseColor(ColorRef initial, Wnd* owner) = 0;
  virtual std::optional<FontChoice> ChooseFont(const FontChoice& initial, Wnd* owner) = 0;
  virtual std::optional<std::string> BrowseForFolder(const std::string& title, const std::string& initial,
                                                     Wnd* owner) = 0;
  // Answers IDOK, IDCANCEL, IDYES, IDNO, IDABORT, IDRETRY or IDIGNORE.
  virtual int32_t MessageBox(Wnd* owner, const std::string& text, const std::string& caption, uint32_t style) = 0;
  // Answers the chosen command or 0.
  virtual uint32_t PopupMenu(Menu& menu, Point screen, Wnd* owner) = 0;
};

// The installed provider (the layer's own when none was set). Null restores the layer's own.
DialogProvider& Dialogs();
DialogProvider* SetDialogProvider(DialogProvider* p);  // answers the previous one (null: own)

// Shortcuts through the provider.
FileDialogResult GetFileName(const FileDialogRequest& req);
int32_t MessageBox(Wnd* owner, const std::string& text, const std::string& caption, uint32_t style);
// The program's message box: the caption is the application's name.
int32_t AfxMessageBox(const std::string& text, uint32_t style = 0);
int32_t AfxMessageBox(uint32_t stringId, uint32_t style = 0);

// Installs a prompter for the lower layers' questions that shows message boxes through the
// provider (the program replaces the message dialog with its own later).
void InstallProviderPrompter();

}  // namespace plat
