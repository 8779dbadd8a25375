// CImageAction: the base of every operation of the Tools and Image menus applied to one image.
// Run asks for parameters, lets the target prepare, processes the image, the selection mask and
// the outline in a fixed order, and lets the target commit with one undo record; MakePreview
// applies the action to the part of a sample a preview window shows. Actions are built on the
// stack by the command that runs them, on the UI thread; the worker-thread loop exists for a
// caller that starts it, which nothing in the program does.
//
//   CEZVFullImageTarget target(view, false);
//   CImageFlipHorizontalAction action(&target);
//   action.Run();
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/core/geometry.h"
#include "platform/core/runnable.h"

class CImageActionTarget;
class COutlineContour;
class CPixMap;

// "Apply to outline layer too", shared by every image action and the font transforms.
int32_t& ApplyToOutline();

// A pass over an image and the pass that exactly undoes it: an undo record can keep these
// instead of the pixels.
struct SInversePasses {
  void (*pass)(CPixMap&) = nullptr;
  void (*inverse)(CPixMap&) = nullptr;
};

// Messages of the worker loop: run a request, end the loop.
inline constexpr uint32_t kActionRequest = 1044;
inline constexpr uint32_t kActionEnd = 1045;

class CImageAction : public CRunnable {
public:
  CImageAction(CImageActionTarget* target, bool processMask, bool outlineFollows, bool outlineFirst,
               bool outlineAlways);
  ~CImageAction() override;

  // The worker loop: requests run until the end message.
  void ThreadProc() override;
  int32_t Start() override;
  int32_t Join() override;
  virtual void Request(CPixMap* image, const CPixMap* source) { ProcessInPlace(image, source); }
  virtual bool PreviewsWholeImage() const { return false; }
  // How far from a pixel the pixels its result depends on lie, when the action knows; a
  // preview then works on what it shows plus that much. -1: as much again as it shows.
  virtual int32_t PreviewMargin() const { return -1; }
  virtual bool AskParameters();
  virtual CPixMap* CopyRegion(const CPixMap& image, const plat::Rect& rect);
  virtual bool MakesNewImage() const { return false; }
  virtual bool ChangesGeometry() const { return false; }
  // For an action whose change of the image is one such pass; none by default.
  virtual SInversePasses InversePasses() const { return {}; }
  virtual CPixMap* MakeNewImage(CPixMap* image) { return image; }
  virtual void ProcessInPlace(CPixMap* image, const CPixMap* source) {
    (void)image;
    (void)source;
  }
  // Non-zero when the outline changed.
  virtual int32_t ProcessOutline(COutlineContour* outline) {
    (void)outline;
    return 0;
  }

  // 0 when the parameters were refused, else 1 (also when the target refused to begin).
  int32_t Run();
  // The action on the part of the sample a preview shows; the caller owns the result, null
  // when there is nothing to show.
  CPixMap* MakePreview(const CPixMap& sample, const plat::Rect& visible);
  // Queues a request for the worker when it runs.
  void PostRequest(uintptr_t wParam, intptr_t lParam);
  bool WouldProcessOutline() const;

  std::atomic<uint32_t> workerThreadId{0};
  std::atomic<int32_t> workerRunning{0};
  int32_t busy = 0;
  CImageActionTarget* target;
  plat::Rect region;
  int32_t processMask;
  int32_t outlineFollows;
  int32_t outlineFirst;
  int32_t outlineAlways;

private:
  struct Message {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
  };
  void Post(const Message& m);

  std::mutex queueLock_;
  std::condition_variable queueReady_;
  std::deque<Message> queue_;
};
