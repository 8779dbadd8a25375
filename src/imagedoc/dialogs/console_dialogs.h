// Long texts in a read-only field: the consoles that show what a font's check or export wrote
// into a stream, the question an export asks about its problems, and the modeless window that
// collects messages while work goes on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

class LStream;

// A console line longer than this continues on the next line.
inline constexpr size_t kConsoleLineLimit = 32000;
// Past this many characters a console takes no more messages.
inline constexpr size_t kConsoleTextLimit = 8192;
inline constexpr size_t kExportMessageLimit = 10000;
inline constexpr const char* kConsoleSkippedLine = "*** Many mode error messages skipped";

// The text lines from the stream's position to its end, without their ends (CR, LF or CR LF).
std::vector<std::string> ReadConsoleLines(LStream& stream);
// The same lines, each ended with CR LF as the text field shows them.
std::string ReadConsoleText(LStream& stream);
// The format with each %s replaced by the next argument (an empty one when they run out) and
// %% by %; other conversions stay as written. At most `limit` characters.
std::string FormatConsoleMessage(const std::string& format, const std::vector<std::string>& args, size_t limit);

class CErrorsConsoleDialog : public plat::Dialog {
public:
  CErrorsConsoleDialog(LStream& stream, uint32_t templateId, plat::Wnd* parent);
  void DoDataExchange(plat::DataExchange* dx) override;

  std::string text;
};

// A console with a button (1209) that ends it with OK and notes that it was pressed.
class CCheckConsoleDialog : public CErrorsConsoleDialog {
public:
  CCheckConsoleDialog(LStream& stream, plat::Wnd* parent);
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;

  int32_t pressed = 0;
  int32_t enabled = 1;

private:
  void OnSkip();
};

// An export's problem: the message from the string table with four arguments. Given the
// caller's flags, OK (remove the bad glyphs) works only while removing is possible and Skip
// sets the skip flag; the form without flags keeps OK and hides Skip.
class CExportErrorsDialog : public plat::Dialog {
public:
  CExportErrorsDialog(uint32_t messageId, const std::string& a1, const std::string& a2, const std::string& a3,
                      const std::string& a4, int32_t* canRemove, int32_t* skip, plat::Wnd* parent);
  CExportErrorsDialog(uint32_t messageId, const std::string& a1, const std::string& a2, const std::string& a3,
                      const std::string& a4 = {}, plat::Wnd* parent = nullptr);
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;

  std::string text;

private:
  void OnSkip();
  int32_t* canRemove_ = nullptr;
  int32_t* skip_ = nullptr;
};

// The modeless message window. It owns itself from creation until its window goes; then it
// clears the owner's pointer to it, so that the owner opens a new one for the next message.
class CAutoCorrectMsg : public plat::Dialog {
public:
  explicit CAutoCorrectMsg(plat::Wnd* parent);
  ~CAutoCorrectMsg() override;
  void DoDataExchange(plat::DataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;
  // Shows the text as it is now.
  void Refresh();

  std::string text;
  CAutoCorrectMsg** owner = nullptr;
  int32_t skipped = 0;
};

// The error console of a long piece of work: messages appended to one message window while the
// reporter is switched on; the window repaints after each.
class CErrorConsole {
public:
  CErrorConsole() = default;
  ~CErrorConsole();
  CErrorConsole(const CErrorConsole&) = delete;
  CErrorConsole& operator=(const CErrorConsole&) = delete;

  void Report(const std::string& message);
  CAutoCorrectMsg* Window() const { return window_; }

  bool on = true;
  std::string prefix;
  plat::Wnd* parent = nullptr;

private:
  CAutoCorrectMsg* window_ = nullptr;
};

// The process's console (made on first use).
CErrorConsole& ErrorConsole();
void ReportToErrorConsole(const std::string& message);
