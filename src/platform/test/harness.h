// The headless test harness of the window layer. One Harness per test: it fixes the
// environment (offscreen platform unless LUMI_QPA names another, scale 1, C.UTF-8, fresh XDG
// folders, a font configuration with only the DejaVu and Liberation fonts), starts the
// application with the fixed look, drives timers from a virtual clock, and answers every dialog,
// message box, common dialog and popup menu from a queue. A dialog with no queued answer fails
// the test at once, naming the dialog, and is cancelled so that nothing waits.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/user_prompt.h"
#include "platform/gdi/bitmap.h"
#include "platform/ui/app.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/dialog.h"

namespace plat::test {

// Sets the fixed environment; done once per process, before the toolkit starts.
void FixEnvironment();

// WM_TIMER from a clock that only moves when the test says so.
class VirtualTimers : public TimerService {
public:
  void Set(Wnd* w, uintptr_t id, uint32_t ms) override;
  bool Kill(Wnd* w, uintptr_t id) override;
  void KillAll(Wnd* w) override;
  // Moves the clock on, delivering every timer that falls due on the way, in time order.
  void Advance(App& app, uint32_t ms);
  uint32_t Now() const { return static_cast<uint32_t>(now_); }
  size_t Count() const { return timers_.size(); }

private:
  struct Timer {
    uint64_t serial;
    uintptr_t id;
    uint32_t period;
    uint64_t due;
    uint64_t order;
  };
  std::vector<Timer> timers_;
  uint64_t now_ = 1000;
  uint64_t order_ = 0;
};

// One queued answer.
struct Answer {
  enum class Kind { dialog, messageBox, fileDialog, color, font, folder, menu };
  Kind kind = Kind::dialog;
  std::string title;                       // when not empty, the dialog's title must match
  int32_t result = 0;                      // dialogs and message boxes
  std::function<void(Wnd&)> script;        // dialogs: runs inside the modal loop
  FileDialogResult file;
  std::optional<ColorRef> color;
  std::optional<FontChoice> font;
  std::optional<std::string> folder;
  uint32_t command = 0;                    // popup menus
};

// What the program asked, in order.
struct Asked {
  Answer::Kind kind;
  std::string title;  // caption, file dialog title, menu title
  std::string text;   // message text
  uint32_t style = 0;
};

class Harness : public ModalDriver, public DialogProvider, public UserPrompt {
public:
  // Makes the application object of a test (a program's own class); the arguments are the
  // harness's: the program's name and -nologo.
  using AppFactory = std::function<std::unique_ptr<App>(int argc, char** argv)>;

  Harness() : Harness(AppFactory()) {}
  // The harness answers the lower layers' questions until the application installs its own
  // prompter, which then goes before the harness's.
  explicit Harness(const AppFactory& makeApp);
  ~Harness() override;
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  App& app() { return *app_; }
  VirtualTimers& timers() { return timers_; }

  // Answers, in the order the program will ask. A dialog (a Dialog or any modal window) ends
  // with `result`, or runs `script` inside its modal loop (the script ends it, or the next
  // queued answer does).
  void AnswerDialog(int32_t result, std::string title = {});
  void ScriptDialog(std::function<void(Wnd&)> script, std::string title = {});
  void AnswerMessageBox(int32_t result, std::string caption = {});
  void AnswerFile(std::vector<std::string> paths, int32_t filterIndex = 1);
  void CancelFile();
  void AnswerColor(std::optional<ColorRef> c);
  void AnswerFont(std::optional<FontChoice> f);
  void AnswerFolder(std::optional<std::string> folder);
  void AnswerMenu(uint32_t command);
  size_t PendingAnswers() const { return answers_.size(); }
  const std::vector<Asked>& AskedSoFar() const { return asked_; }

  // Time and the event loop.
  void Advance(uint32_t ms) { timers_.Advance(*app_, ms); }
  void Pump() { app_->PumpMessages(); }
  // Runs one turn of idle processing (what the loop does before it waits).
  void Idle() { app_->RunIdle(); }

  // Input as the user gives it.
  void Mouse(Wnd& w, uint32_t msg, Point client, uint32_t keyFlags = 0);
  void Click(Wnd& w, Point client);
  void Key(uint32_t vk, bool ctrl = false, bool shift = false, bool alt = false, Wnd* target = nullptr);
  void Type(std::string_view text, Wnd* target = nullptr);
  // Clicks the button with the id in `parent` (a dialog, usually).
  void ClickButton(Wnd& parent, uint32_t id);

  // Pictures.
  std::unique_ptr<Surface> Render(Wnd& w);
  std::unique_ptr<Surface> RenderDesktop(Size size = {});

  // ModalDriver, DialogProvider, UserPrompt.
  void Drive(Wnd& dialog, const std::function<bool()>& stillModal) override;
  FileDialogResult FileDialog(const FileDialogRequest& req) override;
  std::optional<ColorRef> ChooseColor(ColorRef initial, Wnd* owner) override;
  std::optional<FontChoice> ChooseFont(const FontChoice& initial, Wnd* owner) override;
  std::optional<std::string> BrowseForFolder(const std::string& title, const std::string& initial, Wnd* owner) override;
  int32_t MessageBox(Wnd* owner, const std::string& text, const std::string& caption, uint32_t style) override;
  uint32_t PopupMenu(Menu& menu, Point screen, Wnd* owner) override;
  int AskSaveOrClose(const std::string& displayName, SaveCloseKind kind) override;
  int ShowMessageDlg(uint32_t templateId, const std::string& text, uint32_t captionId, uint32_t style) override;
  int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style) override;

private:
  // The next answer of that kind for a dialog with the title, or nothing (the test fails).
  std::optional<Answer> Next(Answer::Kind kind, const std::string& title, const std::string& text, uint32_t style);

  std::unique_ptr<App> app_;
  VirtualTimers timers_;
  std::deque<Answer> answers_;
  std::vector<Asked> asked_;
  DialogProvider* previousProvider_ = nullptr;
  UserPrompt* previousPrompter_ = nullptr;
};

// A second start of the program handing `paths` to the running one: forwards them from a thread
// of its own while this (the UI) thread pumps; true when the running one took them.
bool ForwardFromSecondStart(Harness& h, const std::vector<std::string>& paths);

// Writes a surface as <name>.png in the test artifacts folder and answers the path.
std::filesystem::path WriteArtifact(const Surface& s, const std::string& name);

// Compares two pictures pixel by pixel (each channel within `tolerance`). On a mismatch writes
// <name>.actual.png and <name>.diff.png (differences in red over a pale copy of the expected
// picture) to the artifacts folder and says where.
::testing::AssertionResult SurfacesMatch(const Surface& actual, const Surface& expected, const std::string& name,
                                         int tolerance = 0);

}  // namespace plat::test
