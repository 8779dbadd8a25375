// Progress of long work: a StatusViewer tells the display the shell installs how far the work
// has come and asks it whether the user wants the work stopped. Without a display the work
// runs unseen and is never stopped.
//
//   plat::StatusViewer status(0, count, -1);   // "Processing..."
//   for (int32_t i = 0; i < count; ++i) {
//     DoOne(i);
//     if (status.Step()) break;                // the user asked to stop
//   }
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace plat {

// String id of the default text, "Processing...".
inline constexpr int32_t kStatusDefaultTextId = 50196;

class StatusDisplay {
public:
  virtual ~StatusDisplay() = default;
  // A new report over first..last begins; reports nest.
  virtual void Begin(const std::string& text, int32_t first, int32_t last) = 0;
  virtual void Show(int32_t position) = 0;
  // A new range for the running report; a text id other than -1 first opens one more level
  // with that text, which the report's end closes too. Answers whether the user asked to stop.
  virtual bool SetRange(int32_t first, int32_t last, int32_t textId) = 0;
  // Whether the user asked to stop since the report began.
  virtual bool StopRequested() = 0;
  virtual void Beep() = 0;
  // Ends the report that began last, with the levels opened inside it.
  virtual void End() = 0;
};

StatusDisplay* GetStatusDisplay();
StatusDisplay* SetStatusDisplay(StatusDisplay* display);  // returns the previous one

class StatusViewer {
public:
  // A position goes out only when more than this many milliseconds passed since the last one,
  // or when it reaches the end of the range.
  static constexpr uint32_t kRedrawInterval = 500;

  // The text from the string table (-1: the default text).
  StatusViewer(int32_t first, int32_t last, int32_t textId = -1);
  StatusViewer(int32_t first, int32_t last, const std::string& text);
  ~StatusViewer();
  StatusViewer(const StatusViewer&) = delete;
  StatusViewer& operator=(const StatusViewer&) = delete;

  // Both answer true, after a beep, when the user asked to stop.
  bool Step();
  bool SetPosition(int32_t position);
  // A new range (the next position goes out whenever it comes); a text id other than -1 opens
  // one more level with that text. Answers 1 when the user asked to stop, else 0.
  int32_t SetRange(int32_t first, int32_t last, int32_t textId = -1);
  int32_t Position() const { return position_; }

private:
  void Start(const std::string& text);

  StatusDisplay* display_;
  int32_t first_;
  int32_t last_;
  int32_t position_;
  uint32_t lastShown_ = 0;
  bool shownOnce_ = false;
};

// A display for tests: installs itself, records what it is shown, and asks to stop once a
// given position has been shown.
class FakeStatusDisplay : public StatusDisplay {
public:
  FakeStatusDisplay();
  ~FakeStatusDisplay() override;
  FakeStatusDisplay(const FakeStatusDisplay&) = delete;
  FakeStatusDisplay& operator=(const FakeStatusDisplay&) = delete;

  void Begin(const std::string& text, int32_t first, int32_t last) override;
  void Show(int32_t position) override;
  bool SetRange(int32_t first, int32_t last, int32_t textId) override;
  bool StopRequested() override;
  void Beep() override { ++beeps; }
  void End() override { ++ends; }

  // Ask to stop from the first report that shows this position or a later one.
  void StopAt(int32_t position) { stopAt_ = position; }

  std::vector<std::string> texts;  // one per Begin
  std::vector<int32_t> shown;
  std::vector<std::pair<int32_t, int32_t>> ranges;  // one per SetRange
  int32_t first = 0;
  int32_t last = 0;
  int32_t beeps = 0;
  int32_t ends = 0;

private:
  StatusDisplay* previous_;
  int64_t stopAt_ = INT64_MAX;
};

}  // namespace plat
