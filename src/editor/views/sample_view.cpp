/*
 * Keeps one text sample and shows it through a replaceable viewer object. SetSample stores the
 * sample, marks it stale and posts one message. Rebuild makes the new viewer, and is reached from
 * that message, from the host's update message or from painting, whichever comes first. A busy
 * viewer puts the rebuild off with the stale mark still set, and nothing is drawn from it
 * meanwhile. The adapter at the top fits the link's viewer to the interface the window uses.
 */
#include "editor/views/sample_view.h"

#include <algorithm>

#include "fontfiles/link/sample_viewer.h"
#include "platform/core/code_page.h"
#include "platform/ui/app.h"
#include "ui/draw_dc.h"

using namespace plat;

namespace {

// Posted by SetSample, so that a burst of changes rebuilds the viewer once.
constexpr uint32_t kRebuildMessage = WM_USER + 0x139;

class CKorvaneSampleAdapter : public CSampleTextViewer {
public:
  void Initialise(const std::u16string& text, int32_t length, int16_t fontIndex, int32_t grey) override {
    // The viewer keeps a pointer to the text.
    text_.assign(text.data(), static_cast<size_t>(std::clamp<int32_t>(length, 0, static_cast<int32_t>(text.size()))));
    viewer_.Init(reinterpret_cast<const uint16_t*>(text_.data()), static_cast<int32_t>(text_.size()), fontIndex,
                 grey != 0);
  }
  void Draw(CDrawDC& dc, const Rect& area, const std::vector<int32_t>& sizes) override {
    viewer_.Draw(dc, area, sizes.data(), static_cast<int32_t>(sizes.size()));
  }
  bool IsBusy() const override { return !viewer_.Loaded(); }

private:
  // Declared before the viewer so that it is destroyed after it: the viewer points into this
  // buffer.
  std::u16string text_;
  CKorvaneSampleViewer viewer_;
};

}  // namespace

std::unique_ptr<CSampleTextViewer> MakeKorvaneSampleViewer() { return std::make_unique<CKorvaneSampleAdapter>(); }

CKVSampleView::CKVSampleView(ViewerFactory makeViewer) : makeViewer_(std::move(makeViewer)) {}

CKVSampleView::~CKVSampleView() = default;

const MessageMap* CKVSampleView::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CKVSampleView::OnPaintMsg>(WM_PAINT),
      MapMessage<&CKVSampleView::OnRebuildMsg>(kRebuildMessage),
      MapMessage<&CKVSampleView::OnUpdateMsg>(kUpdateMessage),
  };
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

int32_t CKVSampleView::SetSample(int16_t fontIndex, std::string_view text, const int32_t* values, int32_t count,
                                 int32_t size) {
  // Cut before the comparison, so that an overlong text given twice still equals the stored,
  // shortened one.
  text = text.substr(0, std::min(text.size(), kMaxText));
  // A null pointer counts as no values, whatever the count says; the copy below then takes an
  // empty range.
  count = values ? std::max(count, 0) : 0;
  const bool same = fontIndex == fontIndex_ && text == text_ && size == size_ &&
                    static_cast<size_t>(count) == values_.size() && std::equal(values_.begin(), values_.end(), values);
  // rebuild_ starts at 1, so the first call goes through even when it repeats the initial values.
  if (!rebuild_ && same) return 0;
  rebuild_ = 1;
  values_.assign(values, values + count);
  fontIndex_ = fontIndex;
  text_.assign(text);
  size_ = size;
  // The flag is set only if the post succeeded, so a failed post is tried again by the next
  // change. Without a window the stale mark waits for a paint or a direct Rebuild.
  if (IsWindow() && !posted_) posted_ = PostMessage(kRebuildMessage) ? 1 : 0;
  return size;
}

LRESULT CKVSampleView::OnRebuildMsg(WPARAM, LPARAM) {
  // Cleared even if Rebuild then finds the viewer busy; a later change can post again.
  posted_ = 0;
  Rebuild();
  return 0;
}

LRESULT CKVSampleView::OnUpdateMsg(WPARAM, LPARAM) {
  Rebuild();
  return 0;
}

void CKVSampleView::Rebuild() {
  if (!rebuild_ || (viewer_ && viewer_->IsBusy())) return;
  rebuild_ = 0;
  App* app = GetApp();
  if (app) app->BeginWaitCursor();
  wide_.clear();
  viewer_.reset();
  // A negative font index leaves no viewer, and painting then shows just the white box and its
  // frame.
  if (fontIndex_ >= 0 && makeViewer_) {
    // Code page 1252 has no character beyond the 16-bit range.
    for (char32_t c : DecodeCp1252(text_)) wide_.push_back(static_cast<char16_t>(c));
    viewer_ = makeViewer_();
    if (viewer_) viewer_->Initialise(wide_, static_cast<int32_t>(wide_.size()), fontIndex_, size_);
  }
  // This also runs when the rebuild came from a paint. The paint that follows finds rebuild_ at 0,
  // so the two do not chase each other.
  if (IsWindow()) Invalidate(true);
  if (app) app->EndWaitCursor();
}

void CKVSampleView::OnPaintMsg() {
  PaintDC paint(this);
  // A sample changed before the posted rebuild came shows as it is now.
  Rebuild();
  CDrawDC dc(paint.Paint());
  dc.BeginBuffer();
  Rect r = GetClientRect();
  dc.FillSolidRect(r, Rgb(255, 255, 255));
  dc.FrameRectBlack(r);
  r.Inflate(-4, -4);
  if (!r.IsEmpty() && viewer_ && !viewer_->IsBusy()) {
    dc.SaveDC();
    if (dc.drawDC) dc.drawDC->IntersectClipRect(r);
    viewer_->Draw(dc, r, values_);
    dc.RestoreDC();
  }
  dc.EndBuffer(1);
}
