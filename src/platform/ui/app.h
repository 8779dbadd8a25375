// The application object: the event loop with idle processing, posted messages, the
// pre-translation chain and accelerators, modal loops, timers, the wait cursor and the command
// line. One exists at a time; it starts the toolkit and ends it.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/cmd_target.h"
#include "platform/ui/wnd.h"

namespace plat {

class Dialog;
class FrameWnd;
class ProfileStore;

// What the command line asked for: the framework's flags and the file to open.
struct CommandLineInfo {
  enum Shell { FileNew, FileOpen, FilePrint, FileDDE, FileNothing };
  Shell shellCommand = FileNew;
  bool showSplash = true;   // cleared by /nologo, -nologo, /embedding and the like
  bool runEmbedded = false;
  bool runAutomated = false;
  std::string fileName;     // the first plain argument
  std::vector<std::string> files;  // every plain argument, in order

  // One argument: a flag when it starts with '/' or '-', otherwise a file.
  void ParseParam(const std::string& param, bool isFlag, bool isLast);
};

// Delivers WM_TIMER. The layer's own service runs on the toolkit's timers; the test harness
// installs one driven by its virtual clock.
class TimerService {
public:
  virtual ~TimerService() = default;
  virtual void Set(Wnd* w, uintptr_t id, uint32_t ms) = 0;
  virtual bool Kill(Wnd* w, uintptr_t id) = 0;
  virtual void KillAll(Wnd* w) = 0;
};

// Runs modal dialogs in place of the user (the test harness). `Drive` returns once the dialog
// no longer continues; it throws when it has nothing to answer with, naming the dialog.
class ModalDriver {
public:
  virtual ~ModalDriver() = default;
  virtual void Drive(Wnd& dialog, const std::function<bool()>& stillModal) = 0;
};

class App : public CmdTarget {
public:
  // Starts the toolkit with the program's arguments; `appName` is the profile's program name.
  App(int argc, char** argv, std::string appName = "Lumitrac5");
  ~App() override;

  static App* Get();  // the running application, or null

  static const MessageMap* ThisMap();
  const MessageMap* GetMessageMap() const override { return ThisMap(); }

  // The program's start-up and shut-down; Run calls them around the loop.
  virtual bool InitInstance() { return true; }
  virtual int ExitInstance() { return exitCode_; }
  // InitInstance, the loop until Quit (or the main window is destroyed), ExitInstance.
  virtual int Run();

  // Idle processing, once per loop turn while nothing waits: `count` counts the calls since
  // the last message; answer true to be called again. The default updates the command
  // states of every frame's bars at count 0.
  virtual bool OnIdle(int32_t count);
  // The pre-translation chain: the default offers the message to the target window and its
  // parents up to the top-level window. True consumes it.
  virtual bool PreTranslateMessage(Msg& msg);
  // An exception that left a command, message or dialog the toolkit called ends there: this
  // tells the user, the program goes on. The default shows its text in a message box.
  virtual void ReportUncaught(std::exception_ptr error);
  // The report's text: "Not enough memory." or what the command could not complete, and why.
  static std::string UncaughtText(std::exception_ptr error);
  // Processes one input or posted message: pre-translation, the accelerators of the active
  // frame, then the window. Returns whether the window received it.
  bool DispatchMessage(Msg& msg);
  // Pre-translation and accelerators only; true when they consumed the message.
  bool PreTranslateInput(Msg& msg);

  // True while a long operation runs: what it reads must stay as it is, so commands are
  // refused, and so are keys, clicks and the wheel, everywhere but in dialogs (the progress
  // dialog's Stop, a message the operation shows).
  virtual bool HoldsCommands() const { return false; }
  // Whether the hold refuses a command or input meant for `w`.
  bool RefusesFor(const Wnd* w) const;

  // Runs every message, posted message and toolkit event that waits, without blocking.
  void PumpMessages();
  // Waits for one batch of events and runs it (used by loops of the program's own).
  bool PumpMessage();
  void Quit(int exitCode = 0);
  bool QuitRequested() const { return quit_; }

  // Runs a nested loop for a modal window until `stillModal` answers false; wakes at least
  // every `wakeMs` milliseconds when that is not 0 (so that idle work in `stillModal` runs).
  void RunModalLoop(Wnd& modal, const std::function<bool()>& stillModal, uint32_t wakeMs);
  // Ends the innermost modal loop's wait so that it asks again.
  void WakeModalLoop();
  int32_t ModalDepth() const { return modalDepth_; }

  // The wait cursor is counted: each Begin needs an End.
  void BeginWaitCursor();
  void EndWaitCursor();
  bool InWaitCursor() const { return waitCursor_ > 0; }

  const std::vector<std::string>& Arguments() const { return args_; }
  void ParseCommandLine(CommandLineInfo& info) const { ParseArguments(args_, info); }
  // The program's arguments (the first is the program) into `info`. A leading '-' makes a
  // flag; so does a leading '/' when a flag of that name exists, since absolute paths start
  // with one too.
  static void ParseArguments(const std::vector<std::string>& args, CommandLineInfo& info);
  const std::string& AppName() const { return appName_; }

  Wnd* GetMainWnd() const { return mainWnd_; }
  void SetMainWnd(Wnd* w) { mainWnd_ = w; }

  // The settings file saved at idle when it changed (at most every few seconds) and at the end
  // of Run. A failed save is reported once in a message box, keeps the changes and is tried
  // again after the next change and at the end. Null stops it.
  void SetAutoSaveProfile(ProfileStore* store);
  // Saves it now when it changed; false (after the report) when that failed.
  bool SaveProfileNow();

  // Replaceable services (null restores the layer's own).
  TimerService* Timers();
  void SetTimerService(TimerService* s);
  ModalDriver* GetModalDriver() const { return modalDriver_; }
  void SetModalDriver(ModalDriver* d) { modalDriver_ = d; }

  // Called when a posted message reaches the front of the queue.
  void DeliverPosted(uint64_t serial, uint32_t msg, WPARAM w, LPARAM l);
  void RunIdle();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<std::string> args_;
  std::string appName_;
  Wnd* mainWnd_ = nullptr;
  TimerService* timers_ = nullptr;
  ModalDriver* modalDriver_ = nullptr;
  ProfileStore* autoSave_ = nullptr;
  uint64_t failedAtChange_ = 0;  // the change count a save last failed at (0: none failed)
  uint32_t lastSaveTick_ = 0;
  int32_t modalDepth_ = 0;
  int32_t waitCursor_ = 0;
  int exitCode_ = 0;
  bool quit_ = false;
};

// The running application, or null.
inline App* GetApp() { return App::Get(); }

// Posts WM_QUIT: the main loop ends with the exit code.
void PostQuitMessage(int exitCode);

// The system's sound for a message of that type (MB_ICON bits; 0 the default sound).
void MessageBeep(uint32_t type);

}  // namespace plat
