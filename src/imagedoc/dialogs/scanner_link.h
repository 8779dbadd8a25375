// The program's link to scanners: File > Import > Select Source and Acquire. The scanner
// service (plat::Scanner) is made for each command and ended with it, so a scanner plugged in
// meanwhile shows up next time. Acquire puts up the source's own small dialog of mode and
// resolution; its Scan button reads a page on the service's worker thread, the worker posts to
// that dialog, and the page reaches the parent window (the main frame) as message 1816 on the
// UI thread.
//
// Return and condition codes, kept for the message of the last failure:
//
//   what happened                               return code   condition code
//   page delivered                              6
//   cancelled by the user                       3
//   no scanner service                          0xA000
//   no parent window                            0xA001
//   wrong order of operations, a page that
//     does not add up                           0xA003
//   out of memory, or a page too large          1             2
//   no scanner, or the chosen one is gone       1             3
//   the scanner is busy                         1             4
//   any other status s of the scanner library   1             0x100 + s
//
// Conditions 0x100 and above fall under "unknown reason" in the message table; the offset keeps
// the library's small numbers from reading as the table's own conditions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/scan/scanner.h"
#include "platform/ui/dialog.h"

class CPixMap;

namespace twain {
inline constexpr uint16_t kSuccess = 0;
inline constexpr uint16_t kFailure = 1;
inline constexpr uint16_t kCancel = 3;
inline constexpr uint16_t kTransferDone = 6;
inline constexpr uint16_t kNoManager = 0xA000;
inline constexpr uint16_t kNoParent = 0xA001;
inline constexpr uint16_t kBadPixelType = 0xA002;
inline constexpr uint16_t kSequenceError = 0xA003;
inline constexpr uint16_t kCompressed = 0xA004;

inline constexpr uint16_t kLowMemory = 2;
inline constexpr uint16_t kNoSource = 3;
inline constexpr uint16_t kSourceBusy = 4;
inline constexpr uint16_t kLibraryStatus = 0x100;

// Posted to the source's dialog: wParam 1 a page ended (delivered, cancelled or failed), 2 the
// dialog asks to be closed.
inline constexpr uint32_t kSourceEvent = plat::WM_APP + 0x718;
inline constexpr plat::WPARAM kTransferReady = 1;
inline constexpr plat::WPARAM kCloseRequest = 2;

// Message 1816 to the parent: wParam 0, lParam the CPixMap; -1 means the receiver took it.
inline constexpr uint32_t kAcquiredImage = 1816;

// The text for a return and condition code; empty where nothing is shown.
std::string ErrorText(uint16_t returnCode, uint16_t conditionCode);
}  // namespace twain

class CTWAIN {
public:
  using ScannerFactory = std::function<std::unique_ptr<plat::Scanner>()>;
  explicit CTWAIN(ScannerFactory makeScanner = plat::MakeScanner);
  virtual ~CTWAIN();
  CTWAIN(const CTWAIN&) = delete;
  CTWAIN& operator=(const CTWAIN&) = delete;

  // The source, mode and resolution chosen in an earlier run, from the profile (section
  // "Scanner"); they are written there when chosen.
  void LoadChoices();
  // Takes effect at the next command.
  void SetScannerFactory(ScannerFactory makeScanner) { makeScanner_ = std::move(makeScanner); }
  // The window that parents the dialogs and receives the pages; the main window when null.
  void SetParent(plat::Wnd* parent);
  // 1 when a source was chosen.
  int32_t SelectSource();
  // 1 when the source's dialog is up; the page comes later.
  int32_t Acquire();
  bool CanSelectSource() const { return !managerLoaded_; }
  bool CanAcquire() const { return !managerLoaded_; }
  // 1 when the message was the source's (the caller then leaves it alone).
  int32_t ProcessEvent(const plat::Msg& msg);
  void ReportError();
  // Ends everything that runs: the scan, the source's dialog, the service.
  int32_t CloseAll();

  // Takes the ended page: delivers it, or reports why there is none.
  virtual void OnTransferReady();
  virtual void OnCloseRequest() { CloseAll(); }

  uint16_t ReturnCode() const { return returnCode_; }
  uint16_t ConditionCode() const { return conditionCode_; }
  bool ManagerLoaded() const { return managerLoaded_; }
  bool SourceOpen() const { return sourceOpen_; }
  bool SourceEnabled() const { return sourceEnabled_; }
  bool Scanning() const { return scanning_; }
  // The chosen source's name (what the service calls it); empty until one is chosen.
  const std::string& SourceName() const { return sourceName_; }
  void SetSourceName(std::string name) { sourceName_ = std::move(name); }
  plat::ScanSettings& Settings() { return settings_; }
  // The source's dialog while it is up.
  plat::Dialog* SourceDialog() const;

  // The scan the source's dialog asks for; false when none could start (reported).
  bool StartScan();
  // Stops a running scan, which then ends as cancelled.
  void CancelScan();

private:
  bool LoadManager();
  bool UnloadManager();
  // The service's sources; none is a failure (no source).
  std::vector<plat::ScanSource> ListSources();
  bool ChooseSource();
  bool OpenSource();
  bool CloseSource();
  bool EnableSource();
  bool DisableSource();
  void Fail(uint16_t returnCode, uint16_t conditionCode = 0) {
    returnCode_ = returnCode;
    conditionCode_ = conditionCode;
  }
  void TakeEnd(const plat::ScanEnd& end);
  // The page as an image of the program's depths, or null (the reason kept or already shown).
  std::unique_ptr<CPixMap> MakeImage(const plat::ScanPage& page);
  void Deliver(std::unique_ptr<CPixMap> image);
  plat::Wnd* Parent() const;
  void SaveChoices();

  ScannerFactory makeScanner_;
  std::unique_ptr<plat::Scanner> scanner_;
  bool managerLoaded_ = false;
  bool sourceOpen_ = false;
  bool sourceEnabled_ = false;
  bool scanning_ = false;
  uint16_t returnCode_ = 0;
  uint16_t conditionCode_ = 0;
  uint64_t parent_ = 0;  // serial numbers: the windows may go first
  uint64_t dialog_ = 0;
  std::string sourceName_;
  plat::ScanSource openSource_;
  plat::ScanSettings settings_{plat::ScanMode::grey, 300};

  // What the worker hands over.
  std::mutex lock_;
  std::optional<plat::ScanPage> page_;
  std::optional<plat::ScanEnd> end_;
};

// Select Source: the sources the service offers, one preselected.
class CSelectSourceDlg : public plat::Dialog {
public:
  CSelectSourceDlg(std::vector<plat::ScanSource> sources, std::string selected, plat::Wnd* parent);
  bool OnInitDialog() override;
  void OnOK() override;
  std::string chosen;

private:
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  void OnDoubleClick() { OnOK(); }
  std::vector<plat::ScanSource> sources_;
};

// The source's own dialog, modeless: mode and resolution, Scan and Cancel (which stops a scan
// that runs, else closes the dialog). It deletes itself when destroyed.
class CScanSourceDlg : public plat::Dialog {
public:
  CScanSourceDlg(CTWAIN& link, const plat::ScanSource& source);
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override { delete this; }
  // Controls off while a page is read.
  void ShowScanning(bool on);

private:
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  plat::LRESULT OnSourceEvent(plat::WPARAM, plat::LPARAM);
  CTWAIN& link_;
  std::string title_;
  int32_t mode_ = 0;  // combo index: colour, grey, black and white
  int32_t dpi_ = 300;
};
