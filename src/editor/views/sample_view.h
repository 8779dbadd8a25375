// A child window showing a line of sample text set in a font of the bitmap font model. What
// sets the text is a sample viewer the host supplies; the window keeps the sample, rebuilds the
// viewer when the sample changes and paints it inside a frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/wnd.h"

class CDrawDC;

// What the window needs of a sample viewer.
class CSampleTextViewer {
public:
  virtual ~CSampleTextViewer() = default;
  virtual void Initialise(const std::u16string& text, int32_t length, int16_t fontIndex, int32_t size) = 0;
  virtual void Draw(CDrawDC& dc, const plat::Rect& area, const std::vector<int32_t>& values) = 0;
  // While busy the viewer is neither rebuilt nor asked to draw.
  virtual bool IsBusy() const = 0;
};

// A viewer of an outline editor's font, fetched over the link.
std::unique_ptr<CSampleTextViewer> MakeKorvaneSampleViewer();

class CKVSampleView : public plat::Wnd {
public:
  // The host's periodic nudge: rebuild when a change is pending.
  static constexpr uint32_t kUpdateMessage = 0x363;
  using ViewerFactory = std::function<std::unique_ptr<CSampleTextViewer>()>;
  static constexpr size_t kMaxText = 1024;

  explicit CKVSampleView(ViewerFactory makeViewer = {});
  ~CKVSampleView() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // `text` in code page 1252, cut at kMaxText characters; a font index of -1 shows no sample.
  // Answers 0 when nothing changed, else the size.
  int32_t SetSample(int16_t fontIndex, std::string_view text, const int32_t* values, int32_t count, int32_t size);
  // Builds the viewer for a changed sample, unless the current one is busy.
  void Rebuild();

  const std::string& Text() const { return text_; }
  const std::u16string& WideText() const { return wide_; }
  CSampleTextViewer* Viewer() const { return viewer_.get(); }
  int32_t NeedsRebuild() const { return rebuild_; }

private:
  void OnPaintMsg();
  plat::LRESULT OnRebuildMsg(plat::WPARAM, plat::LPARAM);
  plat::LRESULT OnUpdateMsg(plat::WPARAM, plat::LPARAM);

  ViewerFactory makeViewer_;
  std::string text_;
  std::u16string wide_;
  int16_t fontIndex_ = -1;
  int32_t size_ = 0;
  std::vector<int32_t> values_;
  std::unique_ptr<CSampleTextViewer> viewer_;
  int32_t rebuild_ = 1;
  int32_t posted_ = 0;
};
