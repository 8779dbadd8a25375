/*
 * Drives an application in a test without a user or a real clock. FixEnvironment gives Qt,
 * fontconfig and the settings folders fixed values once per process; the harness then installs
 * itself as prompter, modal driver and dialog provider, with virtual timers as the clock. A test
 * queues its answers in the order in which the program will ask, and each question takes the front
 * one through Next; a missing or unfitting answer is a test failure and gives the program a
 * fallback result. Advance moves the time and delivers due timers. Helpers at the end compare
 * pictures and play a second start.
 */
#include "platform/test/harness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/core/resources.h"
#include "platform/core/string_table.h"
#include "platform/core/tick_count.h"
#include "platform/ui/frame.h"
#include "platform/ui/single_instance.h"
#include "platform/ui/ui_testing.h"
#include "test_support.h"

namespace plat::test {

namespace fs = std::filesystem;

namespace {

// Stays empty until mkdtemp has made the folder, which is what RemoveRoot checks before it deletes
// anything.
fs::path gRoot;

void RemoveRoot() {
  // Runs as an exit handler, where an exception would terminate the process, so errors go into a
  // code that nobody reads.
  std::error_code ec;
  if (!gRoot.empty()) fs::remove_all(gRoot, ec);
}

void WriteFontConfig(const fs::path& file, const fs::path& cache) {
  std::ofstream f(file);
  // Only these two font folders are named, so other fonts installed on a machine cannot change how
  // text is drawn.
  f << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
    << "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
    << "  <dir>/usr/share/fonts/truetype/liberation2</dir>\n"
    << "  <cachedir>" << cache.string() << "</cachedir>\n";
  // Each row is the family asked for, then its two replacements in order of preference.
  const char* const aliases[][3] = {
      {"sans-serif", "Liberation Sans", "DejaVu Sans"},  {"serif", "Liberation Serif", "DejaVu Serif"},
      {"monospace", "Liberation Mono", "DejaVu Sans Mono"}, {"Arial", "Liberation Sans", "DejaVu Sans"},
      {"Helvetica", "Liberation Sans", "DejaVu Sans"},   {"MS Shell Dlg", "Liberation Sans", "DejaVu Sans"},
      {"MS Sans Serif", "Liberation Sans", "DejaVu Sans"}, {"Times New Roman", "Liberation Serif", "DejaVu Serif"},
      {"Courier New", "Liberation Mono", "DejaVu Sans Mono"},
  };
  for (const auto& a : aliases)
    f << "  <alias binding=\"same\"><family>" << a[0] << "</family><prefer><family>" << a[1]
      << "</family><family>" << a[2] << "</family></prefer></alias>\n";
  // An interval of 0 turns off fontconfig's periodic check for changed fonts.
  f << "  <config><rescan><int>0</int></rescan></config>\n</fontconfig>\n";
}

const char* KindName(Answer::Kind k) {
  switch (k) {
    case Answer::Kind::dialog: return "dialog";
    case Answer::Kind::messageBox: return "message box";
    case Answer::Kind::fileDialog: return "file dialog";
    case Answer::Kind::color: return "colour dialog";
    case Answer::Kind::font: return "font dialog";
    case Answer::Kind::folder: return "folder dialog";
    case Answer::Kind::menu: return "popup menu";
  }
  return "dialog";
}

// Only a Dialog can take a result; another kind of window is just asked to close, and the result
// is dropped.
void EndModal(Wnd& w, int32_t result) {
  if (auto* d = dynamic_cast<Dialog*>(&w)) d->EndDialog(result);
  else w.SendMessage(WM_CLOSE);
}

}  // namespace

// Must run before the application is made, because Qt and fontconfig read these variables as they
// start. Later calls return at once, even when the first could not make its folder.
void FixEnvironment() {
  static bool done = false;
  if (done) return;
  done = true;
  // A fixed scale of 1 and 96 dpi keep sizes in pixels the same on different machines, which
  // comparing pictures depends on.
  const char* qpa = std::getenv("LUMI_QPA");
  ::setenv("QT_QPA_PLATFORM", qpa && *qpa ? qpa : "offscreen", 1);
  ::setenv("QT_SCALE_FACTOR", "1", 1);
  ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  ::setenv("QT_FONT_DPI", "96", 1);
  ::unsetenv("QT_SCREEN_SCALE_FACTORS");
  ::unsetenv("QT_STYLE_OVERRIDE");
  ::unsetenv("QT_QPA_PLATFORMTHEME");
  ::setenv("LC_ALL", "C.UTF-8", 1);

  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumi-gui-XXXXXX";
  // mkdtemp writes the folder's final name over the X's, so it needs the string's own writable
  // buffer.
  char* made = ::mkdtemp(pattern.data());
  if (!made) {
    ADD_FAILURE() << "cannot make a folder for the test's settings: " << pattern;
    return;
  }
  gRoot = made;
  std::atexit(RemoveRoot);
  for (const char* sub : {"config", "data", "state", "cache", "runtime"}) fs::create_directories(gRoot / sub);
  ::chmod((gRoot / "runtime").c_str(), 0700);
  ::setenv("XDG_CONFIG_HOME", (gRoot / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (gRoot / "data").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (gRoot / "state").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (gRoot / "cache").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (gRoot / "runtime").c_str(), 1);

  // The font cache is shared between test processes: building it is the slow part.
  const fs::path cache = fs::path(tmp && *tmp ? tmp : "/tmp") / ("lumitrac-fontconfig-" + std::to_string(::getuid()));
  // Lies outside gRoot, so RemoveRoot leaves it for the next process; the user number in the name
  // keeps users apart.
  fs::create_directories(cache);
  WriteFontConfig(gRoot / "fonts.conf", cache);
  ::setenv("FONTCONFIG_FILE", (gRoot / "fonts.conf").c_str(), 1);
}

// ---------------------------------------------------------------------------------------------
// Virtual timers.

void VirtualTimers::Set(Wnd* w, uintptr_t id, uint32_t ms) {
  // Setting a timer that already exists restarts it instead of adding a second. A period of 0
  // becomes 1, since Advance would otherwise find the same timer due for ever without time moving
  // on.
  Kill(w, id);
  // The window's serial is stored, not its pointer, so Advance can find out that the window has
  // gone.
  timers_.push_back({w->Serial(), id, std::max<uint32_t>(ms, 1), now_ + std::max<uint32_t>(ms, 1), order_++});
}

bool VirtualTimers::Kill(Wnd* w, uintptr_t id) {
  const size_t before = timers_.size();
  std::erase_if(timers_, [&](const Timer& t) { return t.serial == w->Serial() && t.id == id; });
  return timers_.size() != before;
}

void VirtualTimers::KillAll(Wnd* w) {
  std::erase_if(timers_, [&](const Timer& t) { return t.serial == w->Serial(); });
}

// Fires timers by due time, and those due together in the order they were set or last fired. From
// time 0, periods of 30 and 50 advanced by 100 fire at 30, 50, 60, 90 and 100.
void VirtualTimers::Advance(App& app, uint32_t ms) {
  const uint64_t target = now_ + ms;
  for (;;) {
    // Searched afresh on each turn, because a handler may set or kill timers and so invalidate the
    // iterator.
    auto next = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
      return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    if (next == timers_.end() || next->due > target) break;
    now_ = next->due;
    // Moved on before the message goes out, so that a handler's own Kill or Set has the last word.
    // Counting from the due time keeps the period exact.
    next->due += next->period;
    next->order = order_++;
    // Copied now, since `next` may no longer be valid once the handler has run.
    const uint64_t serial = next->serial;
    const uintptr_t id = next->id;
    Wnd* w = Wnd::FromSerial(serial);
    if (!w) {
      // The window was destroyed without killing its timers, so all of them go at once.
      std::erase_if(timers_, [&](const Timer& t) { return t.serial == serial; });
      continue;
    }
    Msg m;
    m.hwnd = w;
    m.message = WM_TIMER;
    m.wParam = id;
    app.DispatchMessage(m);
    // What the handler posted is dealt with at this timer's time, before the next one fires.
    app.PumpMessages();
  }
  now_ = target;
}

// ---------------------------------------------------------------------------------------------
// The harness.

Harness::Harness(const AppFactory& makeApp) {
  FixEnvironment();
  ResetKeyStates();
  // No splash: a test that wants one starts its application with arguments of its own.
  static int argc = 2;
  static char arg0[] = "lumitrac-test";
  static char nologo[] = "-nologo";
  static char* argv[] = {arg0, nologo, nullptr};
  // Installed before the application is made, so a question asked while it starts comes here too.
  previousPrompter_ = SetPrompter(this);
  app_ = makeApp ? makeApp(argc, argv) : std::make_unique<App>(argc, argv, "Lumitrac5");
  uitest::UseFixedLook();
  app_->SetTimerService(&timers_);
  app_->SetModalDriver(this);
  previousProvider_ = SetDialogProvider(this);
  SetTickSourceForTest([this] { return timers_.Now(); });
}

Harness::~Harness() {
  if (!answers_.empty()) ADD_FAILURE() << answers_.size() << " queued answer(s) were never asked for";
  // The application goes while the hooks are still in place, as closing down may ask or read the
  // time. They are then put back, since they point into this object.
  app_.reset();
  SetTickSourceForTest({});
  SetDialogProvider(previousProvider_);
  SetPrompter(previousPrompter_);
}

void Harness::AnswerDialog(int32_t result, std::string title) {
  Answer a;
  a.result = result;
  a.title = std::move(title);
  answers_.push_back(std::move(a));
}

// The script works on the open dialog and does not end it by itself; if the dialog is still modal
// afterwards, Drive takes another answer from the queue.
void Harness::ScriptDialog(std::function<void(Wnd&)> script, std::string title) {
  Answer a;
  a.script = std::move(script);
  a.title = std::move(title);
  answers_.push_back(std::move(a));
}

void Harness::AnswerMessageBox(int32_t result, std::string caption) {
  Answer a;
  a.kind = Answer::Kind::messageBox;
  a.result = result;
  a.title = std::move(caption);
  answers_.push_back(std::move(a));
}

void Harness::AnswerFile(std::vector<std::string> paths, int32_t filterIndex) {
  Answer a;
  a.kind = Answer::Kind::fileDialog;
  a.file.ok = true;
  a.file.paths = std::move(paths);
  a.file.filterIndex = filterIndex;
  answers_.push_back(std::move(a));
}

void Harness::CancelFile() {
  Answer a;
  a.kind = Answer::Kind::fileDialog;
  answers_.push_back(std::move(a));
}

// An empty colour reaches the program as nullopt, as with a missing answer, but without a test
// failure; fonts and folders work alike.
void Harness::AnswerColor(std::optional<ColorRef> c) {
  Answer a;
  a.kind = Answer::Kind::color;
  a.color = c;
  answers_.push_back(std::move(a));
}

void Harness::AnswerFont(std::optional<FontChoice> f) {
  Answer a;
  a.kind = Answer::Kind::font;
  a.font = std::move(f);
  answers_.push_back(std::move(a));
}

void Harness::AnswerFolder(std::optional<std::string> folder) {
  Answer a;
  a.kind = Answer::Kind::folder;
  a.folder = std::move(folder);
  answers_.push_back(std::move(a));
}

void Harness::AnswerMenu(uint32_t command) {
  Answer a;
  a.kind = Answer::Kind::menu;
  a.command = command;
  answers_.push_back(std::move(a));
}

std::optional<Answer> Harness::Next(Answer::Kind kind, const std::string& title, const std::string& text,
                                    uint32_t style) {
  // Recorded before any check, so questions that found no answer are listed as well.
  asked_.push_back({kind, title, text, style});
  if (answers_.empty()) {
    ADD_FAILURE() << "no answer queued for the " << KindName(kind) << " \"" << title << "\""
                  << (text.empty() ? "" : " saying \"" + text + "\"");
    return std::nullopt;
  }
  const Answer& front = answers_.front();
  // An answer that does not fit stays at the front, where a later question may take it; if none
  // does, the destructor reports it.
  if (front.kind != kind) {
    ADD_FAILURE() << "the " << KindName(kind) << " \"" << title << "\" came while a " << KindName(front.kind)
                  << " answer was queued next";
    return std::nullopt;
  }
  // An answer without a title fits any title.
  if (!front.title.empty() && front.title != title) {
    ADD_FAILURE() << "the answer queued for \"" << front.title << "\" met the " << KindName(kind) << " \"" << title
                  << "\"";
    return std::nullopt;
  }
  Answer a = std::move(answers_.front());
  answers_.pop_front();
  return a;
}

// Stands in for the user while a dialog is modal, spending one answer per turn until the dialog is
// gone or no longer modal.
void Harness::Drive(Wnd& dialog, const std::function<bool()>& stillModal) {
  // An answer may destroy the dialog, so each turn looks it up by serial before the reference is
  // used again.
  const uint64_t serial = dialog.Serial();
  for (int turns = 0; Wnd::FromSerial(serial) && stillModal(); ++turns) {
    const std::string title = dialog.GetWindowText();
    // Turns count from 0, so 65 answers may be spent on one dialog before it is cancelled.
    if (turns > 64) {
      ADD_FAILURE() << "the dialog \"" << title << "\" did not end";
      EndModal(dialog, IDCANCEL);
      return;
    }
    std::optional<Answer> a = Next(Answer::Kind::dialog, title, {}, 0);
    // Cancelling lets the test run on to its end with the failure noted, instead of waiting for
    // ever.
    if (!a) {
      EndModal(dialog, IDCANCEL);
      return;
    }
    if (a->script) {
      a->script(dialog);
      // Messages posted by the script, such as one that closes the dialog, take effect before
      // stillModal is asked again.
      app_->PumpMessages();
    } else {
      EndModal(dialog, a->result);
    }
  }
}

FileDialogResult Harness::FileDialog(const FileDialogRequest& req) {
  // The proposed file name and the flags are recorded as the question's text and style.
  std::optional<Answer> a = Next(Answer::Kind::fileDialog, req.title, req.fileName, req.flags);
  return a ? a->file : FileDialogResult{};
}

std::optional<ColorRef> Harness::ChooseColor(ColorRef, Wnd*) {
  std::optional<Answer> a = Next(Answer::Kind::color, {}, {}, 0);
  return a ? a->color : std::nullopt;
}

std::optional<FontChoice> Harness::ChooseFont(const FontChoice&, Wnd*) {
  std::optional<Answer> a = Next(Answer::Kind::font, {}, {}, 0);
  return a ? a->font : std::nullopt;
}

std::optional<std::string> Harness::BrowseForFolder(const std::string& title, const std::string&, Wnd*) {
  std::optional<Answer> a = Next(Answer::Kind::folder, title, {}, 0);
  return a ? a->folder : std::nullopt;
}

int32_t Harness::MessageBox(Wnd*, const std::string& text, const std::string& caption, uint32_t style) {
  std::optional<Answer> a = Next(Answer::Kind::messageBox, caption, text, style);
  if (a) return a->result;
  // With no fitting answer, a box that has only an OK button gives IDOK, the one reply a user
  // could choose.
  return (style & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
}

uint32_t Harness::PopupMenu(Menu& menu, Point, Wnd*) {
  std::optional<Answer> a = Next(Answer::Kind::menu, menu.title, {}, 0);
  return a ? a->command : 0;
}

int Harness::AskSaveOrClose(const std::string& displayName, SaveCloseKind) {
  // The question has no title, so an answer queued with one is refused; the document's name is
  // recorded as the text.
  std::optional<Answer> a = Next(Answer::Kind::dialog, {}, displayName, 0);
  return a ? a->result : IDCANCEL;
}

int Harness::ShowMessageDlg(uint32_t templateId, const std::string& text, uint32_t captionId, uint32_t style) {
  // The program's dialog cannot be built without its template and reads as cancelled; a
  // test must not answer a question the user would never see.
  if (templateId != 0 && !FindDialogTemplate(templateId)) {
    ADD_FAILURE() << "the message dialog template " << templateId << " is not in the resources, for \"" << text
                  << "\"";
    return IDCANCEL;
  }
  std::optional<Answer> a =
      Next(Answer::Kind::dialog, LoadStringResource(captionId).value_or(std::string()), text, style);
  return a ? a->result : IDCANCEL;
}

int Harness::ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style) {
  return MessageBox(nullptr, text, caption, style);
}

void Harness::Mouse(Wnd& w, uint32_t msg, Point client, uint32_t keyFlags) {
  uitest::MouseInput(w, msg, client, keyFlags);
}

void Harness::Click(Wnd& w, Point client) {
  uitest::MouseInput(w, WM_LBUTTONDOWN, client, MK_LBUTTON);
  // The flags tell which buttons are down after the event, so the release passes none.
  uitest::MouseInput(w, WM_LBUTTONUP, client, 0);
}

void Harness::Key(uint32_t vk, bool ctrl, bool shift, bool alt, Wnd* target) {
  uitest::KeyInput(vk, ctrl, shift, alt, target);
}

void Harness::Type(std::string_view text, Wnd* target) { uitest::TypeText(text, target); }

void Harness::ClickButton(Wnd& parent, uint32_t id) {
  Wnd* b = parent.GetDlgItem(id);
  if (!b) {
    ADD_FAILURE() << "no control " << id << " in \"" << parent.GetWindowText() << "\"";
    return;
  }
  uitest::ClickControl(*b);
}

std::unique_ptr<Surface> Harness::Render(Wnd& w) { return uitest::RenderWindow(w); }
std::unique_ptr<Surface> Harness::RenderDesktop(Size size) { return uitest::RenderDesktop(size); }

// ---------------------------------------------------------------------------------------------
// Pictures.

fs::path WriteArtifact(const Surface& s, const std::string& name) {
  const fs::path p = lumitest::ArtifactsDir() / (name + ".png");
  WritePng(s, p);
  return p;
}

::testing::AssertionResult SurfacesMatch(const Surface& actual, const Surface& expected, const std::string& name,
                                         int tolerance) {
  if (actual.Width() != expected.Width() || actual.Height() != expected.Height()) {
    // Returns before the loop, which reads both surfaces at the same coordinates; no difference
    // picture is made.
    const fs::path a = WriteArtifact(actual, name + ".actual");
    return ::testing::AssertionFailure() << "size " << actual.Width() << "x" << actual.Height() << " instead of "
                                         << expected.Width() << "x" << expected.Height() << "; picture in " << a;
  }
  Surface diff(actual.Width(), actual.Height());
  int64_t differing = 0;
  for (int32_t y = 0; y < actual.Height(); ++y) {
    for (int32_t x = 0; x < actual.Width(); ++x) {
      // The top byte is masked off and does not count in the comparison.
      const uint32_t a = actual.At(x, y) & 0xFFFFFF, e = expected.At(x, y) & 0xFFFFFF;
      bool same = true;
      // Each channel is judged alone: with a tolerance of 2, 0x102030 matches 0x122030 but not
      // 0x132030.
      for (int sh = 0; sh < 24; sh += 8)
        same = same && std::abs(static_cast<int>((a >> sh) & 0xFF) - static_cast<int>((e >> sh) & 0xFF)) <= tolerance;
      if (same) {
        // Matching pixels become pale grey, one part picture to two parts white: black gives 170
        // and white 255, so the red ones stand out.
        const uint32_t g = ((((e >> 16) & 0xFF) + ((e >> 8) & 0xFF) + (e & 0xFF)) / 3 + 2 * 255) / 3;
        diff.At(x, y) = (g << 16) | (g << 8) | g;
      } else {
        diff.At(x, y) = 0xFF0000;
        ++differing;
      }
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  const fs::path a = WriteArtifact(actual, name + ".actual");
  const fs::path d = WriteArtifact(diff, name + ".diff");
  return ::testing::AssertionFailure() << differing << " pixels differ; see " << a << " and " << d;
}

bool ForwardFromSecondStart(Harness& h, const std::vector<std::string>& paths) {
  // -1 while the second start is still waiting, then 1 or 0 for whether the paths were taken.
  std::atomic<int> result = -1;
  std::thread second([&] {
    SingleInstance other;
    result = other.ForwardToRunning(paths, 5000) ? 1 : 0;
  });
  // The second start waits on its own thread because this one must keep pumping messages for the
  // running program to reply.
  for (int i = 0; i < 2000 && result < 0; ++i) {
    h.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  second.join();
  // Handles what arrived between the last turn of the loop and the end of the thread, so the
  // caller sees its effect.
  h.Pump();
  return result == 1;
}

}  // namespace plat::test
