/*
 * Carries one image operation from its parameters to its undo step. Run passes the image, the mask
 * and the outline to the virtual process methods, while the target prepares before them and
 * commits or abandons after them. MakePreview drives the same ProcessInPlace on a copy of the
 * sample. The worker loop takes messages from a queue guarded by queueLock_ and ends on the
 * message Join posts.
 */
#include "editor/views/image_action.h"

#include <functional>
#include <memory>

#include "editor/views/targets.h"
#include "pixmap/core/pix_map.h"
#include "platform/ui/app.h"

int32_t& ApplyToOutline() {
  static int32_t flag = 1;
  return flag;
}

namespace {

// Ends the wait cursor however Run leaves.
class WaitCursor {
public:
  WaitCursor() {
    if (plat::App* app = plat::App::Get()) {
      app->BeginWaitCursor();
      on_ = true;
    }
  }
  ~WaitCursor() {
    if (on_)
      if (plat::App* app = plat::App::Get()) app->EndWaitCursor();
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

private:
  bool on_ = false;
};

}  // namespace

CImageAction::CImageAction(CImageActionTarget* t, bool mask, bool follows, bool first, bool always)
    : target(t),
      processMask(mask ? 1 : 0),
      outlineFollows(follows ? 1 : 0),
      outlineFirst(first ? 1 : 0),
      outlineAlways(always ? 1 : 0) {}

CImageAction::~CImageAction() { Join(); }

bool CImageAction::AskParameters() {
  ApplyToOutline() = 1;
  return true;
}

CPixMap* CImageAction::CopyRegion(const CPixMap& image, const plat::Rect& rect) {
  if (rect.IsEmpty()) return nullptr;
  return new CPixMap(image, &rect, true);
}

int32_t CImageAction::Run() {
  if (!AskParameters()) return 0;
  const bool geometry = ChangesGeometry();
  if (!target->Begin(geometry)) return 1;
  WaitCursor wait;
  busy = 1;
  // Set before Start, so the target already has the pass pair and a cleared flag when it prepares.
  target->passes = InversePasses();
  target->imageProcessed = 0;
  target->Start(geometry);
  try {
    region = target->image ? target->image->GetBounds() : plat::Rect{};
    auto outlineStep = [&] {
      if (ProcessOutline(target->outline) != 0) target->outlineChanged = 1;
    };
    if (MakesNewImage()) {
      target->newImage = MakeNewImage(target->image);
    } else if (outlineFirst) {
      outlineStep();
      ProcessInPlace(target->image, nullptr);
      // Raised only once the pass has returned: if ProcessInPlace throws, Abandon still finds 0
      // here.
      target->imageProcessed = 1;
      if (processMask && target->mask) ProcessInPlace(target->mask, nullptr);
    } else {
      ProcessInPlace(target->image, nullptr);
      target->imageProcessed = 1;
      if (processMask && target->mask) ProcessInPlace(target->mask, nullptr);
      // outlineAlways is enough alone; otherwise the action must follow the outline, the shared
      // flag must be on and the target must have an outline. The flag is read here, after
      // AskParameters had its chance to change it.
      if (outlineAlways || (outlineFollows && ApplyToOutline() && target->hasOutline)) outlineStep();
    }
  } catch (...) {
    busy = 0;
    target->Abandon();
    throw;
  }
  busy = 0;
  target->Commit(geometry);
  return 1;
}

CPixMap* CImageAction::MakePreview(const CPixMap& sample, const plat::Rect& visible) {
  const plat::Rect& b = sample.GetBounds();
  plat::Rect work = b;
  if (!PreviewsWholeImage()) {
    const int32_t margin = PreviewMargin();
    // A negative margin widens the area by one visible size on each side: 100 to 200 becomes 0 to
    // 300, then is cut to the sample. A margin of 5 gives 95 to 205.
    const int32_t mx = margin >= 0 ? margin : visible.Width(), my = margin >= 0 ? margin : visible.Height();
    work = {visible.left - mx, visible.top - my, visible.right + mx, visible.bottom + my};
    work = plat::Intersect(work, b);
  }
  region = b;
  // An action that throws must not take the copy with it.
  std::unique_ptr<CPixMap> copy(CopyRegion(sample, work));
  if (!copy) return nullptr;
  const plat::Rect before = copy->GetBounds();
  ProcessInPlace(copy.get(), &sample);
  const plat::Rect after = copy->GetBounds();
  // Keeps the result centred where the copy was: bounds 0 to 100 that shrink to 0 to 60 have
  // centres 50 and 30, so the copy moves by 20 and lies at 20 to 80.
  const int32_t dx = (before.left + before.right) / 2 - (after.left + after.right) / 2;
  const int32_t dy = (before.top + before.bottom) / 2 - (after.top + after.bottom) / 2;
  copy->Offset(dx, dy);
  return copy.release();
}

bool CImageAction::WouldProcessOutline() const {
  return outlineFollows && (outlineAlways || (target && target->hasOutline));
}

// ---- the worker loop ----

void CImageAction::Post(const Message& m) {
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    queue_.push_back(m);
  }
  queueReady_.notify_one();
}

void CImageAction::ThreadProc() {
  workerThreadId = static_cast<uint32_t>(std::hash<std::thread::id>()(std::this_thread::get_id()));
  workerRunning = 1;
  for (;;) {
    Message m{};
    {
      std::unique_lock<std::mutex> lock(queueLock_);
      // The condition covers wakeups without a message and messages posted before the wait began.
      queueReady_.wait(lock, [&] { return !queue_.empty(); });
      m = queue_.front();
      queue_.pop_front();
    }
    if (m.message == kActionEnd) break;
    if (m.message == kActionRequest)
      Request(reinterpret_cast<CPixMap*>(m.wParam), reinterpret_cast<const CPixMap*>(m.lParam));
  }
  workerRunning = 0;
}

int32_t CImageAction::Start() {
  const int32_t r = CRunnable::Start();
  if (r == 0 && !workerRunning) std::this_thread::yield();
  return r;
}

int32_t CImageAction::Join() {
  // The end message queues behind earlier requests, so those still run first. Without a thread
  // nothing is posted, since a leftover end message would stop a loop started later.
  if (HasThread()) Post({kActionEnd, 0, 0});
  return CRunnable::Join();
}

void CImageAction::PostRequest(uintptr_t wParam, intptr_t lParam) {
  if (HasThread()) Post({kActionRequest, wParam, lParam});
}
