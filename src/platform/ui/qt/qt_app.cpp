// The application object on the toolkit's event loop: posted messages, idle processing, modal
// loops, timers and the wait cursor.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QTimerEvent>

#include <clocale>
#include <cstring>
#include <atomic>
#include <map>
#include <mutex>
#include <new>

#include "platform/core/clipboard_hook.h"
#include "platform/core/file.h"
#include "platform/core/profile_store.h"
#include "platform/core/tick_count.h"
#include "platform/core/user_prompt.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/frame.h"
#include "platform/ui/qt/qt_host.h"
#include "platform/ui/ui_internal.h"

namespace plat {

namespace {

// Set first in the constructor and cleared last in the destructor; events that arrive outside that
// span find null and are dropped.
App* gApp = nullptr;
// Least gap between saves made from idle: after an attempt at tick 10000 the next may come at
// 12000. Direct calls of SaveProfileNow do not heed it.
constexpr uint32_t kAutoSaveGapMs = 2000;

// Every event passes here first, so that input meets the program's pre-translation chain
// once, before the toolkit hands it to a widget or its parents.
class LumiApplication : public QApplication {
public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* e) override {
    internal::ToolkitTurn turn;
    bool routed = false;
    // Input whose handling threw is used up.
    if (!internal::CallProgram([&] { routed = qtl::RouteInput(receiver, e); }) || routed) return true;
    try {
      return QApplication::notify(receiver, e);
    } catch (...) {
      // Program code the toolkit called other than through a message; the toolkit's own frames
      // were left behind, which is still better than ending the program.
      internal::ReportUncaught(std::current_exception());
      return true;
    }
  }
};

const QEvent::Type kPosted = static_cast<QEvent::Type>(QEvent::User + 101);
const QEvent::Type kWake = static_cast<QEvent::Type>(QEvent::User + 102);

// Names its window by serial, not by pointer, because the window may be destroyed between the post
// and the delivery.
struct PostedEvent : QEvent {
  PostedEvent(uint64_t s, uint32_t m, WPARAM w, LPARAM l) : QEvent(kPosted), serial(s), msg(m), wp(w), lp(l) {}
  uint64_t serial;
  uint32_t msg;
  WPARAM wp;
  LPARAM lp;
};

// Receives the posted messages. Qt delivers an event on the thread its receiver lives in, so a
// post from a worker thread is handled on the thread that built App.
class Dispatcher : public QObject {
public:
  std::atomic<int64_t> outstanding = 0;  // posted and not yet delivered
  bool event(QEvent* e) override {
    if (e->type() == kPosted) {
      auto* p = static_cast<PostedEvent*>(e);
      // Counted down before the delivery: a handler that calls PumpMessages would otherwise find
      // its own message outstanding and keep that loop going to its last round.
      --outstanding;
      if (gApp) gApp->DeliverPosted(p->serial, p->msg, p->wp, p->lp);
      return true;
    }
    // Nothing to do here: the arrival alone turns the event loop, after which a modal loop tests
    // its condition again.
    if (e->type() == kWake) return true;
    return QObject::event(e);
  }
};

// WM_TIMER on the toolkit's timers.
class QtTimers : public QObject, public TimerService {
public:
  void Set(Wnd* w, uintptr_t id, uint32_t ms) override {
    // Setting an id that is already running replaces its timer, with the full interval starting
    // anew.
    Kill(w, id);
    // An interval of 0 would fire at every turn of the event loop, so it is raised to 1 ms.
    const int qid = startTimer(static_cast<int>(std::max<uint32_t>(ms, 1)));
    if (qid == 0) return;
    byQt_[qid] = {w->Serial(), id};
    byWnd_[{w->Serial(), id}] = qid;
  }
  bool Kill(Wnd* w, uintptr_t id) override {
    auto it = byWnd_.find({w->Serial(), id});
    if (it == byWnd_.end()) return false;
    killTimer(it->second);
    byQt_.erase(it->second);
    byWnd_.erase(it);
    return true;
  }
  void KillAll(Wnd* w) override {
    for (auto it = byWnd_.begin(); it != byWnd_.end();) {
      if (it->first.first == w->Serial()) {
        killTimer(it->second);
        byQt_.erase(it->second);
        it = byWnd_.erase(it);
      } else {
        ++it;
      }
    }
  }

protected:
  void timerEvent(QTimerEvent* e) override {
    auto it = byQt_.find(e->timerId());
    if (it == byQt_.end()) return;
    // Copied out of the map, since the handler may kill or set timers and so remove this entry
    // while it runs.
    const auto [serial, id] = it->second;
    Wnd* w = Wnd::FromSerial(serial);
    if (!w || !gApp) return;
    Msg m;
    m.hwnd = w;
    m.message = WM_TIMER;
    m.wParam = id;
    // Goes the way of other messages, so the windows' PreTranslateMessage sees a timer tick too.
    gApp->DispatchMessage(m);
  }

private:
  std::map<int, std::pair<uint64_t, uintptr_t>> byQt_;
  std::map<std::pair<uint64_t, uintptr_t>, int> byWnd_;
};

}  // namespace

// QApplication keeps references to argc and argv, and argv points into argStore, so these must
// stay unchanged in place for as long as qapp lives.
struct App::Impl {
  int argc = 0;
  std::vector<std::string> argStore;
  std::vector<char*> argv;
  std::unique_ptr<LumiApplication> qapp;
  std::unique_ptr<Dispatcher> dispatcher;
  std::unique_ptr<QtTimers> timers;
  // Set only while Run is inside its loop; Quit uses it to tell whether there is a loop to end.
  QEventLoop* mainLoop = nullptr;
  bool inIdle = false;
  QMetaObject::Connection idleConn;
};

namespace {
// Worker threads post while the application may be ending: the dispatcher goes only under the
// lock, so a post either reaches it or finds none.
std::mutex gDispatcherLock;
Dispatcher* gDispatcher = nullptr;

void SetDispatcher(Dispatcher* d) {
  std::lock_guard lock(gDispatcherLock);
  gDispatcher = d;
}
}  // namespace

namespace internal {
// Returns false when there is no dispatcher to take the message. After postEvent the event belongs
// to Qt, which deletes it.
bool PostToQueue(uint64_t serial, uint32_t msg, WPARAM w, LPARAM l) {
  std::lock_guard lock(gDispatcherLock);
  if (!gDispatcher) return false;
  // Raised before the post, so the delivery on the other thread cannot count down first.
  ++gDispatcher->outstanding;
  QCoreApplication::postEvent(gDispatcher, new PostedEvent(serial, msg, w, l));
  return true;
}
}  // namespace internal

App::App(int argc, char** argv, std::string appName) : impl_(std::make_unique<Impl>()), appName_(std::move(appName)) {
  gApp = this;
  for (int i = 0; i < argc; ++i) args_.emplace_back(argv[i]);
  // A copy, because QApplication strips the options it knows from argc and argv; args_ keeps the
  // full command line.
  impl_->argStore = args_;
  if (impl_->argStore.empty()) impl_->argStore.emplace_back("lumitrac");
  // The pointers are taken after the last append, as a growing vector would move the strings away
  // from under them.
  for (auto& a : impl_->argStore) impl_->argv.push_back(a.data());
  impl_->argv.push_back(nullptr);
  impl_->argc = static_cast<int>(impl_->argStore.size());
  impl_->qapp = std::make_unique<LumiApplication>(impl_->argc, impl_->argv.data());
  // The toolkit takes the user's locale; numbers are read and written in the C locale.
  std::setlocale(LC_NUMERIC, "C");
  // Closing the last window does not end the program; Quit does.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  impl_->dispatcher = std::make_unique<Dispatcher>();
  SetDispatcher(impl_->dispatcher.get());
  impl_->timers = std::make_unique<QtTimers>();
  qtl::StartToolkit(this);
  // aboutToBlock comes when the event loop has nothing left to do and is about to wait, which is
  // the moment for idle work.
  impl_->idleConn = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                     impl_->dispatcher.get(), [this] { RunIdle(); });
  if (!Prompter()) InstallProviderPrompter();
  SetClipboardService(qtl::LowerLayerClipboardService());
}

App::~App() {
  SetClipboardService(nullptr);
  // Idle work must not run over windows that are being destroyed below.
  QObject::disconnect(impl_->idleConn);
  // Every window goes before the toolkit does.
  for (int round = 0; round < 4; ++round) {
    // Serials, because destroying one window can take others of the list with it. A further round
    // catches windows opened during the last one, and the limit of four lets the exit go on if
    // they keep coming.
    std::vector<uint64_t> tops;
    for (Wnd* w : qtl::TopLevelOrder()) tops.push_back(w->Serial());
    if (tops.empty()) break;
    for (uint64_t s : tops)
      if (Wnd* w = Wnd::FromSerial(s)) w->DestroyWindow();
  }
  // Widgets given to deleteLater are deleted here, while the application object still exists.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  while (waitCursor_ > 0) EndWaitCursor();
  qtl::StopToolkit();
  impl_->timers.reset();
  SetDispatcher(nullptr);
  impl_->dispatcher.reset();
  impl_->qapp.reset();
  gApp = nullptr;
}

App* App::Get() { return gApp; }

const MessageMap* App::ThisMap() {
  static constexpr MessageMap map{&CmdTarget::ThisMap, nullptr, 0};
  return &map;
}

int App::Run() {
  // When InitInstance fails, ExitInstance still runs, but the loop and the final save are skipped.
  if (!InitInstance()) return ExitInstance();
  // InitInstance may have called Quit already. There was no loop to end then, so one started now
  // would not see that request.
  if (!quit_) {
    QEventLoop loop;
    impl_->mainLoop = &loop;
    loop.exec();
    impl_->mainLoop = nullptr;
  }
  // Runs before the save, so that settings changed in ExitInstance are still written.
  const int code = ExitInstance();
  failedAtChange_ = 0;  // the last chance: try even what failed before
  SaveProfileNow();
  return code;
}

void App::Quit(int exitCode) {
  quit_ = true;
  exitCode_ = exitCode;
  if (impl_->mainLoop) impl_->mainLoop->exit(exitCode);
}

void PostQuitMessage(int exitCode) {
  if (App* a = App::Get()) a->Quit(exitCode);
}

// The toolkit has one sound for every type.
void MessageBeep(uint32_t) { QApplication::beep(); }

// All the work is done at count 0, and false says that no further pass is wanted.
bool App::OnIdle(int32_t count) {
  if (count > 0) return false;
  // Toolbars, status panes and dialog bars of every frame on screen.
  std::vector<uint64_t> frames;
  for (Wnd* w : qtl::TopLevelOrder())
    if (dynamic_cast<FrameWnd*>(w) && w->IsWindowVisible()) frames.push_back(w->Serial());
  for (uint64_t s : frames)
    if (auto* f = dynamic_cast<FrameWnd*>(Wnd::FromSerial(s))) f->UpdateControlBars();
  // And the windows along the focus chain.
  if (Wnd* f = Wnd::GetFocus()) {
    std::vector<uint64_t> chain;
    // Goes from the focused window up to its top-level window and stops there, so an owner behind
    // a dialog is not asked.
    for (Wnd* w = f; w; w = w->IsTopLevel() ? nullptr : w->GetParent()) chain.push_back(w->Serial());
    for (uint64_t s : chain)
      if (Wnd* w = Wnd::FromSerial(s)) w->SendMessage(WM_IDLEUPDATECMDUI, 1, 0);
  }
  return false;
}

void App::RunIdle() {
  // An idle handler may run a loop of its own, whose aboutToBlock calls this again; the flag turns
  // the inner call away.
  if (impl_->inIdle || quit_) return;
  impl_->inIdle = true;
  internal::ToolkitTurn turn;
  internal::CallProgram([&] {
    // OnIdle is called with 0, 1, 2 and so on while it returns true, at most 64 times, so that
    // endless idle work cannot shut out input.
    for (int32_t i = 0; i < 64 && OnIdle(i); ++i) {
    }
    // Settings that changed reach the disk soon, not only at exit; a failure that was reported
    // waits for the next change rather than reporting again at every idle turn.
    if (autoSave_ && autoSave_->IsDirty() && autoSave_->ChangeCount() != failedAtChange_ && modalDepth_ == 0 &&
        (lastSaveTick_ == 0 || TickCount() - lastSaveTick_ >= kAutoSaveGapMs))
      SaveProfileNow();
  });
  impl_->inIdle = false;
}

std::string App::UncaughtText(std::exception_ptr error) {
  try {
    // Rethrowing is the way to learn the type inside an exception_ptr. bad_alloc is caught before
    // std::exception, its base, which would otherwise take it.
    if (error) std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return "Not enough memory.";
  } catch (const std::exception& e) {
    if (*e.what()) return std::string("The command could not be completed: ") + e.what() + ".";
  } catch (...) {
  }
  return "The command could not be completed.";
}

void App::ReportUncaught(std::exception_ptr error) {
  ShowMessageBox(UncaughtText(error), appName_, MB_OK | MB_ICONSTOP);
}

void App::SetAutoSaveProfile(ProfileStore* store) {
  autoSave_ = store;
  failedAtChange_ = 0;
}

bool App::SaveProfileNow() {
  // True also means that there was nothing to save.
  if (!autoSave_ || !autoSave_->IsDirty()) return true;
  // Noted before the attempt, so a failed save counts for the gap as well.
  lastSaveTick_ = TickCount();
  try {
    autoSave_->Save();
    failedAtChange_ = 0;
    return true;
  } catch (const FileError& e) {
    // Remembers which state failed: after a failure at change 7, RunIdle leaves the store alone
    // until the count moves on.
    failedAtChange_ = autoSave_->ChangeCount();
    ShowMessageBox("The settings could not be saved to '" + autoSave_->Path() + "': " + e.what() +
                       "\nThe changes are kept and saved again later.",
                   appName_, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
}

bool App::PreTranslateMessage(Msg& msg) {
  std::vector<uint64_t> chain;
  // The target comes first, then its parents up to the top-level window; the first to return true
  // uses the message up. Serials let a handler destroy windows of the chain.
  for (Wnd* w = msg.hwnd; w; w = w->IsTopLevel() ? nullptr : w->GetParent()) chain.push_back(w->Serial());
  for (uint64_t s : chain) {
    Wnd* w = Wnd::FromSerial(s);
    if (w && w->PreTranslateMessage(msg)) return true;
  }
  return false;
}

// While commands are held, a window inside a dialog still takes input and others do not.
bool App::RefusesFor(const Wnd* w) const {
  if (!HoldsCommands()) return false;
  for (; w; w = w->IsTopLevel() ? nullptr : w->GetParent())
    if (dynamic_cast<const Dialog*>(w)) return false;
  return true;
}

namespace {
// Input that acts: key and character presses, button presses and the wheel (releases still
// end what a press started before the hold).
bool IsActingInput(uint32_t message) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_MOUSEWHEEL: return true;
    default: return false;
  }
}
}  // namespace

// True means that the message is used up and must not reach the window. The hold is tested first,
// then the PreTranslateMessage chain, then the accelerators, so a window can claim a key before
// the frame turns it into a command.
bool App::PreTranslateInput(Msg& msg) {
  if (!msg.hwnd) return false;
  if (IsActingInput(msg.message) && RefusesFor(msg.hwnd)) return true;
  const uint64_t serial = msg.hwnd->Serial();
  if (PreTranslateMessage(msg)) return true;
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  Wnd* w = Wnd::FromSerial(serial);
  // A handler destroyed the window, so nothing is left to deliver to.
  if (!w) return true;
  // The accelerators of the frame the window sits in.
  FrameWnd* frame = dynamic_cast<FrameWnd*>(w->GetTopLevelParent());
  return frame && frame->TranslateAccelerator(msg);
}

// Tells whether the message was sent on to the window, not what the window answered; one used up
// by PreTranslateInput gives false.
bool App::DispatchMessage(Msg& msg) {
  if (!msg.hwnd) return false;
  bool received = false;
  internal::CallProgram([&] {
    const uint64_t serial = msg.hwnd->Serial();
    if (PreTranslateInput(msg)) return;
    Wnd* w = Wnd::FromSerial(serial);
    if (!w) return;
    received = true;
    w->SendMessage(msg.message, msg.wParam, msg.lParam);
  });
  return received;
}

void App::DeliverPosted(uint64_t serial, uint32_t msg, WPARAM w, LPARAM l) {
  Wnd* target = Wnd::FromSerial(serial);
  if (!target) return;  // the window went: the message goes with it
  Msg m;
  m.hwnd = target;
  m.message = msg;
  m.wParam = w;
  m.lParam = l;
  // The cursor's place at delivery, not at the time of the post.
  m.pt = GetCursorPos();
  DispatchMessage(m);
}

void App::PumpMessages() {
  for (int round = 0; round < 64; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Sent explicitly, since processEvents can leave deferred deletes waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // At least two rounds run, so that what the first one set off is handled too. The limit of 64
    // ends the pump even if handlers go on posting.
    if (impl_->dispatcher->outstanding <= 0 && round > 0) break;
  }
}

bool App::PumpMessage() {
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return !quit_;
}

void App::RunModalLoop(Wnd& modal, const std::function<bool()>& stillModal, uint32_t wakeMs) {
  // Restores the count on each way out, an exception included; RunIdle does not save while it is
  // above 0.
  struct Depth {
    int32_t& d;
    explicit Depth(int32_t& x) : d(x) { ++d; }
    ~Depth() { --d; }
  } depth(modalDepth_);
  internal::ToolkitTurn turn;
  // A driver, when set, takes the place of the event loop altogether.
  if (modalDriver_) {
    modalDriver_->Drive(modal, stillModal);
    return;
  }
  if (!stillModal()) return;
  QEventLoop loop;
  QTimer wake;
  // The timer turns the loop at this interval, so a condition that changes without any event is
  // still noticed.
  if (wakeMs) {
    wake.setInterval(static_cast<int>(wakeMs));
    wake.start();
  }
  // The condition is tested each time the loop has run out of events, before it waits. The handler
  // uses the local loop, so it is disconnected as soon as exec returns.
  const auto conn = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                     &loop, [&] {
                                       if (!stillModal()) loop.exit(0);
                                     });
  loop.exec(QEventLoop::DialogExec);
  QObject::disconnect(conn);
}

void App::WakeModalLoop() { QCoreApplication::postEvent(impl_->dispatcher.get(), new QEvent(kWake)); }

void App::BeginWaitCursor() {
  // Calls nest: the cursor is set by the first and restored by the matching last, as Qt stacks
  // override cursors.
  if (waitCursor_++ == 0) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void App::EndWaitCursor() {
  if (waitCursor_ <= 0) return;
  if (--waitCursor_ == 0) QGuiApplication::restoreOverrideCursor();
}

// A service given to SetTimerService takes precedence; null brings back the toolkit's timers.
TimerService* App::Timers() { return timers_ ? timers_ : impl_->timers.get(); }
void App::SetTimerService(TimerService* s) { timers_ = s; }

}  // namespace plat
