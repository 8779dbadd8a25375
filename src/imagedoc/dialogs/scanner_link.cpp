/*
 * Lets the user pick a scanner, runs a scan on a worker and hands the page to a parent window as a
 * CPixMap. SelectSource loads the manager, shows the list and unloads again; Acquire leaves
 * manager, source and a modeless dialog open and returns at once. The dialog's OK calls StartScan,
 * whose callbacks store page and end under lock_ and post kSourceEvent; the dialog forwards that
 * to ProcessEvent, which builds and delivers the image. CloseAll takes down dialog, source and
 * manager in that order. Failures travel as returnCode_ and conditionCode_, which ReportError
 * turns into text.
 */
#include "imagedoc/dialogs/scanner_link.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "foundation/errors.h"
#include "imagedoc/dialogs/imagedoc_dialogs_res.h"
#include "imagedoc/io/image_file_converter.h"
#include "imagedoc/document/new_image_limits.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/messages.h"
#include "platform/core/profile_store.h"
#include "platform/core/user_prompt.h"
#include "platform/ui/app.h"

using namespace plat;

namespace {

// "Lumitrac 5" in the program's string table.
constexpr uint32_t kProgramTitle = 51566;
constexpr int32_t kMaxHeight = 32767;
// The failure was told to the user already.
constexpr uint16_t kReported = 5;

// Runs parallel to kModes: the same index is the combo entry and the number saved in the profile,
// so reordering either array changes what saved settings mean.
constexpr const char* kModeNames[] = {"Color", "Gray", "Black & White"};
constexpr ScanMode kModes[] = {ScanMode::color, ScanMode::grey, ScanMode::lineart};
constexpr int32_t kMaxDpi = 9600;
constexpr const char* kSection = "Scanner";

std::string Format(const char* pattern, unsigned value) {
  char text[200];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// Listing the sources may probe every bus and the network.
class WaitCursor {
public:
  WaitCursor() {
    if (App* app = App::Get()) app->BeginWaitCursor();
  }
  ~WaitCursor() {
    if (App* app = App::Get()) app->EndWaitCursor();
  }
  // A copy would end the wait cursor a second time.
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// Vendor "A", model "B" and name "C" give "A B (C)"; with vendor and model both empty the bare
// name is used.
std::string Describe(const ScanSource& s) {
  std::string text = s.vendor;
  if (!s.model.empty()) text += (text.empty() ? "" : " ") + s.model;
  if (text.empty()) return s.name;
  return text + " (" + s.name + ")";
}

}  // namespace

// An empty result means there is nothing to tell the user, as after a success or a cancel. The
// condition code counts only together with kFailure.
std::string twain::ErrorText(uint16_t returnCode, uint16_t conditionCode) {
  switch (returnCode) {
    case kFailure:
      switch (conditionCode) {
        case kLowMemory: return "Not enough free memory to complete operation.";
        case kNoSource: return "No Source available.";
        case kSourceBusy: return "No free connections to Source available.";
        case kReported: return {};
        case 6: case 9: case 10: case 11: case 12:
          return Format("Internal error. Communication with TWAIN failed (C-%04X).", conditionCode);
        default:
          return Format("Internal error. Communication with TWAIN failed due to an unknown reason (C-%04X).",
                        conditionCode);
      }
    case kSuccess: case 2: case kCancel: case 4: case 5: case kTransferDone: case 7: return {};
    case kNoManager: return "Unable to initialize TWAIN SourceManager.\nMake sure TWAIN installed properly.";
    case kBadPixelType: return "Can't acquire color and grayscale images.\nOnly monochrome images are supported.";
    case kCompressed: case kCompressed + 1:
      return "Lumitrac can't configure Source for uncompressed data transfer.\n"
             "Lumitrac does not support compressed data transfer, operation aborted.";
    default: return Format("Internal error. Communication with TWAIN failed (S-%04X).", returnCode);
  }
}

// ---- the link ----

CTWAIN::CTWAIN(ScannerFactory makeScanner) : makeScanner_(std::move(makeScanner)) {}

// The worker's callbacks hold a pointer to this object, so the service has to end before the
// members go.
CTWAIN::~CTWAIN() { CloseAll(); }

// Keeps the window's serial number instead of a pointer; Parent() looks the window up at each use,
// and callers must expect null.
void CTWAIN::SetParent(Wnd* parent) {
  if (!parent && App::Get()) parent = App::Get()->GetMainWnd();
  parent_ = parent ? parent->Serial() : 0;
}

// A missing or out-of-range entry leaves the current value alone: a saved mode of 3 or a
// resolution of 0 is ignored.
void CTWAIN::LoadChoices() {
  const Profile* profile = AppProfile();
  if (!profile) return;
  if (auto source = profile->GetString(kSection, "Source")) sourceName_ = *source;
  if (auto mode = profile->GetInt(kSection, "Mode"); mode && *mode >= 0 && *mode <= 2) settings_.mode = kModes[*mode];
  if (auto dpi = profile->GetInt(kSection, "Resolution"); dpi && *dpi >= 1 && *dpi <= kMaxDpi) settings_.dpi = *dpi;
}

// The mode is written as its index in kModes, so grey is saved as 1 and LoadChoices reads it back
// through the same array.
void CTWAIN::SaveChoices() {
  Profile* profile = AppProfile();
  if (!profile) return;
  profile->WriteString(kSection, "Source", sourceName_);
  profile->WriteInt(kSection, "Mode",
                    static_cast<int32_t>(std::find(std::begin(kModes), std::end(kModes), settings_.mode) - std::begin(kModes)));
  profile->WriteInt(kSection, "Resolution", settings_.dpi);
}

Wnd* CTWAIN::Parent() const { return parent_ ? Wnd::FromSerial(parent_) : nullptr; }

Dialog* CTWAIN::SourceDialog() const { return dialog_ ? dynamic_cast<Dialog*>(Wnd::FromSerial(dialog_)) : nullptr; }

// Stays silent when ErrorText is empty, so callers may come here after a cancel without checking
// first.
void CTWAIN::ReportError() {
  const std::string text = twain::ErrorText(returnCode_, conditionCode_);
  if (!text.empty()) ShowMessageDlg(0, text, kProgramTitle, MB_ICONSTOP);
}

// The parent is checked before the service is made, since the dialogs that follow need it. An
// empty factory and a factory that returns null both count as no manager.
bool CTWAIN::LoadManager() {
  if (managerLoaded_) return true;
  if (!Parent()) {
    Fail(twain::kNoParent);
    return false;
  }
  scanner_ = makeScanner_ ? makeScanner_() : nullptr;
  if (!scanner_) {
    Fail(twain::kNoManager);
    return false;
  }
  managerLoaded_ = true;
  return true;
}

bool CTWAIN::UnloadManager() {
  if (!managerLoaded_) return true;
  // Ending the service stops its worker and waits for it.
  scanner_.reset();
  managerLoaded_ = false;
  // Cleared after the service has ended, so a late callback cannot put an old page back.
  std::lock_guard lock(lock_);
  page_.reset();
  end_.reset();
  return true;
}

// Needs a loaded manager, as scanner_ is used unchecked. An empty list has its failure recorded
// here, so callers just return.
std::vector<ScanSource> CTWAIN::ListSources() {
  WaitCursor wait;
  std::vector<ScanSource> sources = scanner_->Sources();
  if (sources.empty()) Fail(twain::kFailure, twain::kNoSource);
  return sources;
}

// Returns true after a cancel as well: false means the dialog could not be offered, and the
// recorded code tells a choice from a cancel. The saved source is preselected if it is still
// listed, else the first one.
bool CTWAIN::ChooseSource() {
  if (sourceOpen_ || !scanner_) {
    Fail(twain::kSequenceError);
    return false;
  }
  const std::vector<ScanSource> sources = ListSources();
  if (sources.empty()) return false;
  const bool known = std::any_of(sources.begin(), sources.end(), [&](const ScanSource& s) { return s.name == sourceName_; });
  CSelectSourceDlg dlg(sources, known ? sourceName_ : sources[0].name, Parent());
  if (dlg.DoModal() != IDOK || dlg.chosen.empty()) {
    Fail(twain::kCancel);
    return true;
  }
  sourceName_ = dlg.chosen;
  SaveChoices();
  Fail(twain::kSuccess);
  return true;
}

// Copies the source's record and does not start the device. Falling back to the first source
// leaves sourceName_ alone, so the saved choice applies again once that source is back.
bool CTWAIN::OpenSource() {
  if (!managerLoaded_) {
    Fail(twain::kSequenceError);
    return false;
  }
  if (sourceOpen_) return true;
  const std::vector<ScanSource> sources = ListSources();
  if (sources.empty()) return false;
  // The chosen source, else the first: a scanner plugged in again may come back under
  // another name.
  auto it = std::find_if(sources.begin(), sources.end(), [&](const ScanSource& s) { return s.name == sourceName_; });
  openSource_ = it != sources.end() ? *it : sources[0];
  sourceOpen_ = true;
  Fail(twain::kSuccess);
  return true;
}

bool CTWAIN::CloseSource() {
  sourceOpen_ = false;
  return true;
}

// Shows the source's dialog and returns while it is open; the scan itself starts from that
// dialog's OK.
bool CTWAIN::EnableSource() {
  if (!sourceOpen_) {
    Fail(twain::kSequenceError);
    return false;
  }
  if (!Parent()) {
    Fail(twain::kNoParent);
    return false;
  }
  if (sourceEnabled_) return true;
  auto* dlg = new CScanSourceDlg(*this, openSource_);
  sourceEnabled_ = true;
  if (!dlg->CreateModeless(Parent())) {
    // Only a template that cannot be built fails, before any window exists.
    delete dlg;
    sourceEnabled_ = false;
    Fail(twain::kSequenceError);
    return false;
  }
  // This serial is the address for the worker's posted message and the test by which ProcessEvent
  // knows its own events.
  dialog_ = dlg->Serial();
  return true;
}

bool CTWAIN::DisableSource() {
  if (!sourceEnabled_) return true;
  CancelScan();
  // Dropped before the window is destroyed, so an event arriving meanwhile is ignored by
  // ProcessEvent and a nested call returns at once.
  sourceEnabled_ = false;
  if (Dialog* dlg = SourceDialog()) dlg->DestroyWindow();
  dialog_ = 0;
  return true;
}

// Returns 1 if a manager was loaded and has been unloaded, 0 if there was none. Unloading waits
// for a worker that is still running.
int32_t CTWAIN::CloseAll() {
  DisableSource();
  CloseSource();
  scanning_ = false;
  if (!managerLoaded_) return 0;
  return UnloadManager() ? 1 : 0;
}

// Refuses while a manager is loaded, which is the case as long as an Acquire session is open.
int32_t CTWAIN::SelectSource() {
  if (managerLoaded_) return 0;
  if (!LoadManager()) {
    ReportError();
    return 0;
  }
  if (!ChooseSource()) ReportError();
  // ChooseSource returns true for a cancel too, so the code decides: the result is 1 only when a
  // source was chosen.
  const uint16_t kept = returnCode_;
  UnloadManager();
  return kept == twain::kSuccess ? 1 : 0;
}

// A result of 1 means the dialog is up, not that a page was scanned; manager and source then stay
// open for the events to come. On failure, whatever was opened is closed again.
int32_t CTWAIN::Acquire() {
  if (managerLoaded_) return 0;
  if (!LoadManager()) {
    ReportError();
    return 0;
  }
  if (!OpenSource()) {
    ReportError();
    UnloadManager();
    return 0;
  }
  if (EnableSource()) return 1;
  // Said aloud: the command would otherwise do nothing without a word.
  ReportError();
  CloseSource();
  UnloadManager();
  return 0;
}

bool CTWAIN::StartScan() {
  if (!sourceEnabled_ || scanning_ || !scanner_) return false;
  {
    // Emptied before the worker starts, so the remains of an earlier scan cannot pass for the new
    // one's result.
    std::lock_guard lock(lock_);
    page_.reset();
    end_.reset();
  }
  // Copied for the worker, which then need not read dialog_ while the window's side may be
  // changing it.
  const uint64_t target = dialog_;
  // The worker's callbacks may use `this`: ending the service joins the worker first.
  const bool started = scanner_->Acquire(
      openSource_.name, settings_,
      [this](ScanPage page) {
        // A further page would replace this one, so a scan delivers at most one image.
        std::lock_guard lock(lock_);
        page_ = std::move(page);
      },
      [this, target](const ScanEnd& end) {
        {
          // Stored before the message is posted, so the handler finds it, and the lock is released
          // before the post.
          std::lock_guard lock(lock_);
          end_ = end;
        }
        Wnd::PostTo(target, twain::kSourceEvent, twain::kTransferReady, 0);
      });
  if (!started) {
    Fail(twain::kFailure, twain::kNoSource);
    ReportError();
    return false;
  }
  scanning_ = true;
  SaveChoices();
  return true;
}

// Only asks the worker to stop. scanning_ stays set until the end arrives in OnTransferReady, so
// no second scan can start in between.
void CTWAIN::CancelScan() {
  if (scanning_ && scanner_) scanner_->Cancel();
}

// Returns 1 for an event addressed to the current dialog and 0 for anything else, including a late
// message to an earlier dialog.
int32_t CTWAIN::ProcessEvent(const Msg& msg) {
  if (!sourceEnabled_) return 0;
  if (msg.message != twain::kSourceEvent || !msg.hwnd || msg.hwnd->Serial() != dialog_) return 0;
  if (msg.wParam == twain::kTransferReady) {
    OnTransferReady();
    // The source closes once its page is delivered; after a cancel or a failure it stays up
    // for another try.
    if (returnCode_ == twain::kTransferDone) OnCloseRequest();
  } else if (msg.wParam == twain::kCloseRequest) {
    OnCloseRequest();
  }
  return 1;
}

// Translates the worker's end into the code pair that ErrorText understands.
void CTWAIN::TakeEnd(const ScanEnd& end) {
  switch (end.status) {
    case ScanStatus::done: Fail(twain::kTransferDone); return;
    case ScanStatus::cancelled: Fail(twain::kCancel); return;
    case ScanStatus::failed: break;
  }
  switch (end.fault) {
    case ScanFault::noMemory: Fail(twain::kFailure, twain::kLowMemory); break;
    case ScanFault::noDevice: Fail(twain::kFailure, twain::kNoSource); break;
    case ScanFault::deviceBusy: Fail(twain::kFailure, twain::kSourceBusy); break;
    case ScanFault::badPage: Fail(twain::kSequenceError); break;
    case ScanFault::none:
    case ScanFault::other:
      // A negative code counts as 0 and a larger one stops at 0xFEFF, which leaves room for an
      // offset of up to 0x100 before the 16-bit cast would wrap.
      Fail(twain::kFailure, static_cast<uint16_t>(twain::kLibraryStatus + std::clamp(end.code, 0, 0xFEFF)));
      break;
  }
}

void CTWAIN::OnTransferReady() {
  std::optional<ScanPage> page;
  std::optional<ScanEnd> end;
  {
    // Swapping takes both out in one short lock, and a repeated message then finds no end and does
    // nothing.
    std::lock_guard lock(lock_);
    page.swap(page_);
    end.swap(end_);
  }
  if (!end) return;
  // The end is announced from a callback of the worker, which may still be finishing; a new scan
  // is allowed only after this wait.
  if (scanner_) scanner_->Wait();
  scanning_ = false;
  if (auto* dlg = dynamic_cast<CScanSourceDlg*>(SourceDialog())) dlg->ShowScanning(false);
  TakeEnd(*end);
  if (returnCode_ == twain::kTransferDone) {
    std::unique_ptr<CPixMap> image = page ? MakeImage(*page) : nullptr;
    // A scan that reports success without having handed over a page is a failure.
    if (!page) Fail(twain::kSequenceError);
    if (image) {
      Deliver(std::move(image));
      return;
    }
  }
  ReportError();
}

// Returns null with the reason recorded, or the image with kTransferDone, the code on which
// ProcessEvent closes the source.
std::unique_ptr<CPixMap> CTWAIN::MakeImage(const ScanPage& page) {
  if (page.depth != 1 && page.depth != 8 && page.depth != 24) {
    Fail(twain::kBadPixelType);
    return nullptr;
  }
  // A 24-bit page goes into a 32-bit image; depths 1 and 8 stay as they are.
  const int32_t depth = page.depth == 24 ? 32 : page.depth;
  // The least bytes a row needs: ten pixels take (10 + 7) / 8 = 2 bytes at depth 1 and 30 at depth
  // 24. Computed in 64 bits so that a huge width cannot overflow.
  const int64_t rowBytes = page.depth == 1 ? (int64_t{page.width} + 7) / 8 : int64_t{page.width} * (page.depth / 8);
  // The order matters: with a width of at least 1 and a row no shorter than rowBytes, the divisor
  // cannot be zero. Dividing avoids an overflowing product: 100 rows of 30 bytes with 2999 bytes
  // present give 99, and the page is refused.
  if (page.width < 1 || page.height < 1 || page.bytesPerRow < rowBytes ||
      page.bits.size() / static_cast<size_t>(page.bytesPerRow) < static_cast<size_t>(page.height)) {
    Fail(twain::kSequenceError);
    return nullptr;
  }
  const int32_t widest = GetMaxRowPixels(depth);
  if (page.width > widest || page.height > kMaxHeight) {
    // Scanned pages name their depth as colours, grey ones too.
    ShowWidthLimitMessage(depth, false, widest + 1);
    // The message was shown just above, and this code keeps ReportError from adding another.
    Fail(twain::kFailure, kReported);
    return nullptr;
  }
  // Until the image is made, a failure is a lack of memory.
  Fail(twain::kFailure, twain::kLowMemory);
  try {
    auto image = std::make_unique<CPixMap>(Rect{0, 0, page.width, page.height}, depth,
                                           depth == 8 ? StandardPaletteOfDepth(8, true) : nullptr);
    if (!image->HasPixels()) return nullptr;
    // Describes the page, not the image: depth 24 goes in as 3 and 8, depth 8 as 1 and 8, depth 1
    // as 1 and 1.
    if (!image->SetBits(page.bits.data(), page.width, page.height, page.bytesPerRow, page.depth == 24 ? 3 : 1,
                        page.depth, page.depth == 1 ? 1 : 8)) {
      Fail(twain::kSequenceError);
      return nullptr;
    }
    Fail(twain::kTransferDone);
    return image;
  } catch (const PixMapException&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The send is synchronous, and a reply of -1 takes ownership. With any other reply, or without a
// parent, the image is deleted on return, so a receiver must not keep the pointer unless it
// answers -1.
void CTWAIN::Deliver(std::unique_ptr<CPixMap> image) {
  Wnd* parent = Parent();
  if (parent && parent->SendMessage(twain::kAcquiredImage, 0, reinterpret_cast<LPARAM>(image.get())) == -1)
    image.release();  // the receiver owns it now
}

// ---- Select Source ----

CSelectSourceDlg::CSelectSourceDlg(std::vector<ScanSource> sources, std::string selected, Wnd* parent)
    : Dialog(IDD_SELECT_SOURCE, parent), chosen(std::move(selected)), sources_(std::move(sources)) {}

const MessageMap* CSelectSourceDlg::ThisMap() {
  static constexpr MsgEntry entries[] = {MapControl<&CSelectSourceDlg::OnDoubleClick>(LBN_DBLCLK, IDC_SCAN_SOURCES)};
  static constexpr MessageMap map{&Dialog::ThisMap, entries};
  return &map;
}

// The list must keep the order of adding, because OnOK uses the selected row as an index into
// sources_.
bool CSelectSourceDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  if (auto* list = dynamic_cast<ListBox*>(GetDlgItem(IDC_SCAN_SOURCES))) {
    for (size_t i = 0; i < sources_.size(); ++i) {
      list->AddString(Describe(sources_[i]));
      if (sources_[i].name == chosen) list->SetCurSel(static_cast<int32_t>(i));
    }
    if (list->GetCurSel() < 0 && !sources_.empty()) list->SetCurSel(0);
  }
  return true;
}

void CSelectSourceDlg::OnOK() {
  auto* list = dynamic_cast<ListBox*>(GetDlgItem(IDC_SCAN_SOURCES));
  const int32_t at = list ? list->GetCurSel() : -1;
  // Without a valid selection the dialog stays open.
  if (at < 0 || static_cast<size_t>(at) >= sources_.size()) return;
  chosen = sources_[static_cast<size_t>(at)].name;
  EndDialog(IDOK);
}

// ---- the source's dialog ----

CScanSourceDlg::CScanSourceDlg(CTWAIN& link, const ScanSource& source)
    : Dialog(IDD_SCAN_SOURCE), link_(link), title_(Describe(source)) {
  const ScanSettings& s = link_.Settings();
  mode_ = static_cast<int32_t>(std::find(std::begin(kModes), std::end(kModes), s.mode) - std::begin(kModes));
  // A resolution that is zero or negative starts as 300.
  dpi_ = s.dpi > 0 ? s.dpi : 300;
}

const MessageMap* CScanSourceDlg::ThisMap() {
  static constexpr MsgEntry entries[] = {MapMessage<&CScanSourceDlg::OnSourceEvent>(twain::kSourceEvent)};
  static constexpr MessageMap map{&Dialog::ThisMap, entries};
  return &map;
}

bool CScanSourceDlg::OnInitDialog() {
  // The mode is selected by index, so the entries are put in before the base class initialises the
  // dialog.
  if (auto* combo = dynamic_cast<ComboBox*>(GetDlgItem(IDC_SCAN_MODE)))
    for (const char* name : kModeNames) combo->AddString(name);
  SetDlgItemText(IDC_SCAN_SOURCE_NAME, title_);
  Dialog::OnInitDialog();
  ShowScanning(false);
  return true;
}

void CScanSourceDlg::DoDataExchange(DataExchange* dx) {
  DDX_CBIndex(dx, IDC_SCAN_MODE, mode_);
  DDX_Text(dx, IDC_SCAN_RESOLUTION, dpi_);
}

// Cancel is left enabled during a scan, since it is the way to stop one.
void CScanSourceDlg::ShowScanning(bool on) {
  for (uint32_t id : {uint32_t{IDC_SCAN_MODE}, uint32_t{IDC_SCAN_RESOLUTION}, static_cast<uint32_t>(IDOK)})
    if (Wnd* w = GetDlgItem(id)) w->EnableWindow(!on);
  SetDlgItemText(IDC_SCAN_STATUS, on ? "Scanning..." : "");
}

// Starts a scan instead of closing the dialog. Values are clamped and written back so the user
// sees what is used: 20000 becomes 9600. The settings go to the link first, as StartScan passes
// them on and saves them; if it fails it has already reported, and the controls stay enabled.
void CScanSourceDlg::OnOK() {
  if (link_.Scanning() || !UpdateData(true)) return;
  dpi_ = std::clamp(dpi_, 1, kMaxDpi);
  mode_ = std::clamp(mode_, 0, 2);
  UpdateData(false);
  link_.Settings() = {kModes[mode_], dpi_};
  if (link_.StartScan()) ShowScanning(true);
}

// During a scan the first press stops it and keeps the dialog; a press when idle closes the
// source.
void CScanSourceDlg::OnCancel() {
  if (link_.Scanning()) {
    link_.CancelScan();
    return;
  }
  // Through the link's event road, as every close of the source is.
  PostMessage(twain::kSourceEvent, twain::kCloseRequest, 0);
}

// Rebuilds the message with this window as its target, because ProcessEvent compares the target's
// serial with the dialog it opened.
LRESULT CScanSourceDlg::OnSourceEvent(WPARAM w, LPARAM l) {
  Msg msg;
  msg.hwnd = this;
  msg.message = twain::kSourceEvent;
  msg.wParam = w;
  msg.lParam = l;
  // May destroy this dialog: nothing of it is touched afterwards.
  link_.ProcessEvent(msg);
  return 0;
}
