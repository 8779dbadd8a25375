// Progress of long operations. Work reports through a StatusViewer, whose display here sends
// message 2029 to the main window; the main frame's handler drives the one progress dialog of
// the process, CStatusDlg, and answers whether the user pressed Stop. The handler lets waiting
// messages run before and after, so that the dialog repaints and its Stop button works while
// the operation runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/panels/panel_messages.h"
#include "platform/core/beep.h"
#include "platform/core/status_viewer.h"
#include "platform/ui/dialog.h"
#include "ui/dialogs/percent.h"

inline constexpr uint32_t WM_PW_PROGRESS = 2029;

// Codes of message 2029.
enum : int32_t {
  kProgressPosition = 1,
  kProgressRange = 2,
  kProgressBeginWait = 3,
  kProgressEndWait = 4,
  kProgressPushLevel = 5,
  kProgressPopLevel = 6
};

// What code 5 points to: two unused ints, the message text or null, its string id or -1.
struct SStatusLevel {
  int32_t unused1 = 1;
  int32_t unused2 = 1;
  const char* text = nullptr;
  int32_t textId = -1;
};
struct SStatusRange {
  int32_t low = 0;
  int32_t high = 0;
};

// Message 2029 to the main window; its answer (0 without one).
plat::LRESULT SendStatusMessage(int32_t code, plat::LPARAM value);

class CStatusDlg : public plat::Dialog {
public:
  static constexpr uint32_t kTemplate = 27439;
  static constexpr uint32_t kStopButton = 1300, kPercentText = 1301, kMessageText = 1302, kPercentBar = 1303;

  // The instance of the process, made on first use; null before and after.
  static CStatusDlg* Instance();
  static CStatusDlg* CreateOrReuse(plat::Wnd* parent);
  static void DestroyInstance();
  static int32_t LevelCount();
  static void ResetLevelCount();

  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}

  void PushLevel(int32_t* stopFlag);
  void PopLevel();
  void SetPosition(int32_t position);
  void SetRange(int32_t low, int32_t high);
  void SetPercent(int32_t percent);
  void SetText(const std::string& text);
  void SetWindowTitle(const std::string& title);
  void Complete();
  int32_t StopRequested() const;
  void Hide();

  int32_t Percent() const { return percent_; }
  const std::string& PercentText() const { return percentText_; }
  const std::string& MessageText() const { return messageText_; }

  // ceil((position - low) / (high - low) x 100 - 0.5) within 0..100; 0 when low is high.
  static int32_t PercentOf(int32_t position, int32_t low, int32_t high);

private:
  CStatusDlg();
  void OnStop();
  void Refresh();

  CPercent bar_;
  int32_t ownStop_ = 0;
  int32_t* stopFlag_ = &ownStop_;
  int32_t low_ = 0;
  int32_t high_ = 100;
  int32_t percent_ = 0;
  uint64_t activeSerial_ = 0;
  uint64_t focusSerial_ = 0;
  plat::Wnd* parent_ = nullptr;
  std::string percentText_ = "100%";
  std::string messageText_ = "Processing...";
};

// The StatusViewer display of the shell: reports go to the main window as message 2029.
// Installs itself for its lifetime, also as the sink that sounds the lower layers' beeps.
class CProgressDisplay : public plat::StatusDisplay, public plat::BeepSink {
public:
  CProgressDisplay();
  ~CProgressDisplay() override;
  CProgressDisplay(const CProgressDisplay&) = delete;
  CProgressDisplay& operator=(const CProgressDisplay&) = delete;

  void Begin(const std::string& text, int32_t first, int32_t last) override;
  void Show(int32_t position) override;
  bool SetRange(int32_t first, int32_t last, int32_t textId) override;
  bool StopRequested() override { return stop_; }
  void Beep() override;
  void Beep(uint32_t type) override;
  // Closes the report's own level and those opened inside it, then ends the wait cursor.
  void End() override;

  int32_t beeps = 0;

private:
  plat::StatusDisplay* previous_;
  plat::BeepSink* previousBeeps_;
  // The levels open when each running report began, innermost last.
  std::vector<int32_t> depths_;
  bool stop_ = false;
};
