// The image action's run sequence on its targets: the call order for every flag combination,
// what the targets do at Start and Commit, previews, and an action that fails half-way.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/editor_res.h"
#include "editor/views/image_action.h"
#include "editor/views/targets.h"
#include "../views/editor_fixture.h"
#include "platform/ui/app.h"

using namespace plat;

namespace {

using Trace = std::vector<std::string>;

// Checks how an image action's Run drives the action and its target, first with recorders and then
// on real views. The recording target and action write into one Trace, so a single vector shows
// the order of calls on both objects; the target refers to that vector and the action to the
// target, so they are created in the order trace, target, action. A plus sign after a recorded
// call means its bool argument was true. The view tests run small actions that grow, mirror or
// throw, then compare pixels, bounds, cells, outline and undo records with the state before.
class TracingTarget : public CImageActionTarget {
public:
  TracingTarget(Trace& t, bool hasMask, bool withOutline) : CImageActionTarget(nullptr), trace(t) {
    image = &picture;
    if (hasMask) mask = &maskImage;
    hasOutline = withOutline ? 1 : 0;
  }
  bool Begin(bool g) override {
    trace.push_back(std::string("Begin") + (g ? "+" : ""));
    return begins;
  }
  void Start(bool g) override { trace.push_back(std::string("Start") + (g ? "+" : "")); }
  void Commit(bool g) override { trace.push_back(std::string("Commit") + (g ? "+" : "")); }
  Trace& trace;
  bool begins = true;
  CPixMap picture{Rect{0, 0, 4, 4}, 32};
  CPixMap maskImage{Rect{0, 0, 4, 4}, 1};
};

class TracingAction : public CImageAction {
public:
  // The four low bits of flags become the base class's switches in order: 1 processes the mask
  // too, 2 lets the outline follow the shared flag, 4 takes the outline first, 8 takes it in any
  // case. Flags 5 on a target with a mask, for example, give Outline, Image, Mask.
  TracingAction(TracingTarget* t, unsigned flags)
      : CImageAction(t, flags & 1, flags & 2, flags & 4, flags & 8), tracing(*t) {}
  bool AskParameters() override {
    tracing.trace.push_back("Ask");
    return asks;
  }
  bool ChangesGeometry() const override { return geometry; }
  bool MakesNewImage() const override { return makesNew; }
  CPixMap* MakeNewImage(CPixMap*) override {
    tracing.trace.push_back("New");
    return nullptr;
  }
  // The mask and the picture arrive through the same method, so the address tells them apart. busy
  // must be 1 here, while Run is at work; the flag-combination test finds it 0 again afterwards.
  void ProcessInPlace(CPixMap* image, const CPixMap*) override {
    tracing.trace.push_back(image == tracing.mask ? "Mask" : "Image");
    EXPECT_EQ(busy, 1);
  }
  int32_t ProcessOutline(COutlineContour*) override {
    tracing.trace.push_back("Outline");
    return 1;
  }
  TracingTarget& tracing;
  bool asks = true;
  bool geometry = false;
  bool makesNew = false;
};

// A whole-image result of other bounds: (0, 0, 200, 200) with content from 20 to 180.
class GrowAction : public CImageAction {
public:
  explicit GrowAction(CImageActionTarget* t) : CImageAction(t, false, false, false, false) {}
  bool ChangesGeometry() const override { return true; }
  void ProcessInPlace(CPixMap* image, const CPixMap*) override {
    image->SetBounds(0, 0, 200, 200, 0, false);
    image->Clear();
    // Row y gets column 20 + y % 160, so y = 20 gives 40, y = 159 gives 179, y = 160 wraps to 20
    // and y = 179 gives 39. The content box is therefore 20 to 180 on both axes, and the two
    // pixels set after the loop mark its corners.
    for (int32_t y = 20; y < 180; ++y) image->SetPixel(20 + (y % 160), y, 0xff000000u);
    image->SetPixel(179, 179, 0xff000000u);
    image->SetPixel(20, 20, 0xff000000u);
  }
};

// Mirrors the pixels it gets and the outline; checks the frame it works in.
class FlipAction : public CImageAction {
public:
  explicit FlipAction(CImageActionTarget* t) : CImageAction(t, true, false, false, true) {}
  bool ChangesGeometry() const override { return true; }
  void ProcessInPlace(CPixMap* image, const CPixMap*) override {
    frames.push_back(image->GetBounds());
    image->FlipHorizontal();
  }
  int32_t ProcessOutline(COutlineContour* outline) override {
    outline->Offset(500, 0);
    return 1;
  }
  std::vector<Rect> frames;
};

class ThrowingAction : public CImageAction {
public:
  explicit ThrowingAction(CImageActionTarget* t) : CImageAction(t, false, false, false, false) {}
  void ProcessInPlace(CPixMap* image, const CPixMap*) override {
    // Clearing before the throw leaves damage to repair; with untouched pixels the test could not
    // tell a restored view from one that was never changed.
    image->Clear();
    throw std::runtime_error("half-way");
  }
};

}  // namespace

TEST(ImageAction, RunKeepsItsOrderForEveryFlagCombination) {
  for (unsigned flags = 0; flags < 16; ++flags)
    for (int hasMask = 0; hasMask < 2; ++hasMask)
      for (int hasOutline = 0; hasOutline < 2; ++hasOutline)
        for (int apply = 0; apply < 2; ++apply) {
          Trace trace;
          TracingTarget target(trace, hasMask, hasOutline);
          // An action with a dialog of its own leaves the shared flag as the user set it.
          ApplyToOutline() = apply;
          TracingAction action(&target, flags);
          EXPECT_EQ(action.Run(), 1);
          const bool processMask = flags & 1, follows = flags & 2, first = flags & 4, always = flags & 8;
          Trace expected = {"Ask", "Begin", "Start"};
          // Outline-first wins over the other two outline switches and looks neither at hasOutline
          // nor at the shared flag: flags 12 still give one "Outline", ahead of the image.
          if (first) {
            expected.push_back("Outline");
            expected.push_back("Image");
            if (processMask && hasMask) expected.push_back("Mask");
          } else {
            expected.push_back("Image");
            if (processMask && hasMask) expected.push_back("Mask");
            // always needs nothing else, while follows needs both the shared flag and an outline.
            // Flags 2 with apply 1 and no outline give Ask, Begin, Start, Image, Commit; flags 8
            // in the same state add Outline before Commit.
            if (always || (follows && apply && hasOutline)) expected.push_back("Outline");
          }
          expected.push_back("Commit");
          EXPECT_EQ(trace, expected) << "flags " << flags << " mask " << hasMask << " outline " << hasOutline
                                     << " apply " << apply;
          EXPECT_EQ(target.outlineChanged, std::count(expected.begin(), expected.end(), "Outline") ? 1 : 0);
          EXPECT_EQ(action.busy, 0);
        }
  // Without a dialog of its own an action treats the outline too.
  ApplyToOutline() = 0;
  Trace trace;
  TracingTarget target(trace, false, true);
  CImageAction plain(&target, false, true, false, false);
  plain.Run();
  EXPECT_EQ(ApplyToOutline(), 1);
}

TEST(ImageAction, RefusalsAndNewImages) {
  Trace trace;
  TracingTarget target(trace, true, true);
  TracingAction refused(&target, 0);
  refused.asks = false;
  // A refused dialog ends the run with 0 before the target hears of it, so Begin is missing from
  // the trace.
  EXPECT_EQ(refused.Run(), 0);
  EXPECT_EQ(trace, (Trace{"Ask"}));
  trace.clear();
  target.begins = false;
  TracingAction geometric(&target, 0);
  geometric.geometry = true;
  // When Begin says no the result is still 1: 0 stands for a refused dialog, not for an unchanged
  // image, so a caller cannot read 1 as "something was changed".
  EXPECT_EQ(geometric.Run(), 1);
  EXPECT_EQ(trace, (Trace{"Ask", "Begin+"}));
  trace.clear();
  target.begins = true;
  // All four switches are on, yet no Image, Mask or Outline follows: making a new image replaces
  // those steps. The null that MakeNewImage returns here does not stop Run from going on to
  // Commit.
  TracingAction maker(&target, 15);
  maker.makesNew = true;
  maker.geometry = true;
  EXPECT_EQ(maker.Run(), 1);
  EXPECT_EQ(trace, (Trace{"Ask", "Begin+", "Start+", "New", "Commit+"}));
}

TEST(ImageAction, PreviewsWorkOnTheVisiblePartAndItsSurroundings) {
  struct Probe : CImageAction {
    Probe() : CImageAction(nullptr, false, false, false, false) {}
    bool PreviewsWholeImage() const override { return whole; }
    void ProcessInPlace(CPixMap* image, const CPixMap* source) override {
      seen = image->GetBounds();
      EXPECT_NE(source, nullptr);
      EXPECT_EQ(busy, 0);
      if (grow) image->SetBounds(seen.left - 10, seen.top - 4, seen.right + 10, seen.bottom + 4, 0, true);
    }
    bool whole = false;
    bool grow = false;
    Rect seen;
  };
  CPixMap sample(Rect{0, 0, 300, 200}, 32);
  Probe filter;
  std::unique_ptr<CPixMap> out(filter.MakePreview(sample, {100, 80, 140, 100}));
  // The part is 40 by 20, so 40 columns and 20 rows are added on each side: 100 - 40 = 60, 80 - 20
  // = 60, 140 + 40 = 180, 100 + 20 = 120.
  EXPECT_EQ(filter.seen, (Rect{60, 60, 180, 120})) << "grown by its own size on each side";
  Probe small;
  out.reset(small.MakePreview(sample, {100, 80, 200, 150}));
  // Here the part is 100 by 70. Growing it gives 0, 10, 300, 220, and the bottom is cut to the
  // sample's 200.
  EXPECT_EQ(small.seen, (Rect{0, 10, 300, 200})) << "cut to the sample";
  Probe transform;
  transform.whole = true;
  transform.grow = true;
  out.reset(transform.MakePreview(sample, {10, 10, 20, 20}));
  EXPECT_EQ(transform.seen, sample.GetBounds());
  ASSERT_TRUE(out);
  // ProcessInPlace added 10 columns and 4 rows on each side of the 300 by 200 sample; equal growth
  // keeps the centre at 150, 100.
  EXPECT_EQ(out->GetBounds(), (Rect{-10, -4, 310, 204})) << "re-centred where the part was";
  Probe none;
  EXPECT_EQ(none.MakePreview(sample, {50, 50, 50, 60}), nullptr);
}

TEST(ImageAction, TheWorkerLoopRunsRequestsUntilTold) {
  struct Worker : CImageAction {
    Worker() : CImageAction(nullptr, false, false, false, false) {}
    void Request(CPixMap* image, const CPixMap*) override {
      if (image) ++requests;
    }
    std::atomic<int> requests{0};
  };
  Worker w;
  CPixMap image(Rect{0, 0, 2, 2}, 32);
  ASSERT_EQ(w.Start(), 0);
  // The request carries the image's address as an integer, so the image must live until Join has
  // returned.
  w.PostRequest(reinterpret_cast<uintptr_t>(&image), 0);
  w.PostRequest(reinterpret_cast<uintptr_t>(&image), 0);
  w.Join();
  EXPECT_EQ(w.requests, 2);
  EXPECT_EQ(w.workerRunning, 0);
}

TEST_F(EditorTest, AWholeImageCommitKeepsTheMarginsTheContentHadAtStart) {
  CImageDocView& v = MakeView(150, 150);
  auto image = std::make_unique<CPixMap>(Rect{0, 0, 100, 100}, 32);
  image->SetPixel(10, 10, 0xff000000u);
  image->SetPixel(89, 89, 0xff000000u);
  v.SetImage(std::move(image));
  {
    CEZVFullImageTarget target(&v, false);
    GrowAction grow(&target);
    grow.Run();
  }
  // At the start the content ended at 90 of 100, a margin of 10. GrowAction's content ends at 180,
  // and with that margin after it the image ends at 190 on both axes, not at the 200 the action
  // made.
  EXPECT_EQ(v.GetImage()->GetBounds(), (Rect{0, 0, 190, 190}));
  EXPECT_EQ(v.UndoList()->Count(), 1);
  // A quarter turn keeps the bounds it produced.
  {
    CEZVFullImageTarget target(&v, false);
    // keepCanvas switches the fitting to the old margins off, so this run ends at the action's own
    // 200.
    target.keepCanvas = 1;
    GrowAction grow(&target);
    grow.Run();
  }
  EXPECT_EQ(v.GetImage()->GetBounds(), (Rect{0, 0, 200, 200}));
  ASSERT_TRUE(v.UndoList()->Undo());
  ASSERT_TRUE(v.UndoList()->Undo());
  EXPECT_EQ(v.GetImage()->GetBounds(), (Rect{0, 0, 100, 100}));
}

// Image Size and Canvas Size: a selection made after the handler dropped its own is dropped too,
// before the whole image is resized, and the resized bounds stay as the action made them.
TEST_F(EditorTest, AResizeTargetWorksOnTheWholeImageWithoutASelection) {
  CImageDocView& v = MakeView(150, 150);
  v.SetImage(Pattern(100, 100));
  v.SetSelectionFromRect({10, 10, 30, 30}, kSelectNew);
  // Taken after the selection was made, so a record of making it is not part of the + 2 below.
  const int32_t records = v.UndoList()->Count();
  {
    CImgResizeTarget target(&v);
    EXPECT_EQ(target.selectionOnly, 0);
    EXPECT_EQ(target.keepCanvas, 1);
    GrowAction grow(&target);
    grow.Run();
  }
  EXPECT_FALSE(v.HasSelection());
  EXPECT_EQ(v.GetImage()->GetBounds(), (Rect{0, 0, 200, 200}));
  EXPECT_EQ(v.UndoList()->Count(), records + 2) << "the dropped selection and the resize";
  ASSERT_TRUE(v.UndoList()->Undo());
  EXPECT_EQ(v.GetImage()->GetBounds(), (Rect{0, 0, 100, 100}));
}

TEST_F(EditorTest, AnActionOnASelectionWorksOnTheLiftedPixelsWithTheirBottomLeftAtZero) {
  CImageDocView& v = MakeView(150, 150);
  v.SetImage(Pattern(60, 40));
  COutlineContour outline(10.0);
  outline.AddPoint(kOutlineMove, 0, 0);
  outline.AddPoint(kOutlineLine, 100, 0);
  outline.AddPoint(kOutlineLine, 100, 100);
  v.SetOutline(&outline, 10);
  const std::vector<uint32_t> before = Words(*v.GetImage());
  v.SetSelectionFromRect({10, 5, 30, 25}, kSelectNew);
  {
    CEZVFullImageTarget target(&v, false);
    ASSERT_EQ(target.selectionOnly, 1);
    FlipAction flip(&target);
    flip.Run();
    ASSERT_EQ(flip.frames.size(), 2u) << "the pixels and the mask";
    // The 20 by 20 selection arrives in coordinates of its own, x from 0 to 20 and y from -20 to
    // 0, not at its place 10, 5 in the view.
    EXPECT_EQ(flip.frames[0], (Rect{0, -20, 20, 0}));
  }
  EXPECT_EQ(v.selection.Bounds(), (Rect{10, 5, 30, 25})) << "back at the same place";
  const std::vector<uint32_t> after = Words(*v.GetImage());
  const CPixMap original(*Pattern(60, 40), true);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 60; ++x) {
      const bool inside = x >= 10 && x < 30 && y >= 5 && y < 25;
      // Inside the selection a column shows what its mirror column held: x = 10 takes 29 and x =
      // 29 takes 10. Rows stay, and outside nothing moves.
      const int32_t sx = inside ? 10 + (29 - x) : x;
      EXPECT_EQ(after[static_cast<size_t>(y * 60 + x)], original.GetPixelColor(sx, y).Word()) << x << ", " << y;
    }
  EXPECT_EQ(v.GetOutline()->Point(1).x, 600) << "the outline moved with the selection comes back to the view";
  EXPECT_EQ(v.GetOutline()->Point(1).y, 0);
  EXPECT_EQ(v.UndoList()->Count(), 2);
  ASSERT_TRUE(v.UndoList()->Undo());
  EXPECT_EQ(v.GetOutline()->Point(1).x, 100);
  // The undo took back the flip but not the selection made before it, so that is dropped before
  // the whole image is compared.
  v.selection.Drop();
  EXPECT_EQ(Words(*v.GetImage()), before);
  // On the whole image the changed outline replaces the view's.
  {
    CEZVFullImageTarget target(&v, false);
    FlipAction flip(&target);
    flip.Run();
  }
  EXPECT_EQ(v.GetOutline()->Point(1).x, 600);
}

TEST_F(EditorTest, ACancelledDialogOrARefusedConfirmationChangesNothing) {
  CImageDocView& v = MakeView(150, 150);
  v.SetImage(Pattern(60, 40));
  v.cells.AddCell(std::make_unique<CShapesInfo>(Rect{2, 2, 10, 10}, 0.0, 0.0, 0.0));
  const std::vector<uint32_t> before = Words(*v.GetImage());
  {
    struct Cancelled : GrowAction {
      using GrowAction::GrowAction;
      bool AskParameters() override { return false; }
    };
    CEZVFullImageTarget target(&v, false);
    Cancelled action(&target);
    EXPECT_EQ(action.Run(), 0);
  }
  h().AnswerDialog(IDCANCEL);  // No to "All separation information will be lost ..."
  {
    CEZVFullImageTarget target(&v, false);
    GrowAction action(&target);
    EXPECT_EQ(action.Run(), 1);
  }
  ASSERT_FALSE(h().AskedSoFar().empty());
  EXPECT_NE(h().AskedSoFar().back().text.find("All separation information will be lost"), std::string::npos);
  EXPECT_EQ(Words(*v.GetImage()), before);
  EXPECT_EQ(v.cells.GetCount(), 1);
  EXPECT_EQ(v.UndoList()->Count(), 0);
  // Yes goes on; the cells are gone with the geometry and come back with the undo.
  h().AnswerDialog(IDOK);
  {
    CEZVFullImageTarget target(&v, false);
    GrowAction action(&target);
    action.Run();
  }
  EXPECT_EQ(v.cells.GetCount(), 0);
  // One undo brings back pixels and cells together, so both must be covered by the same record.
  ASSERT_TRUE(v.UndoList()->Undo());
  EXPECT_EQ(v.cells.GetCount(), 1);
  EXPECT_EQ(Words(*v.GetImage()), before);
}

TEST_F(EditorTest, AnActionThatThrowsPutsTheViewBackAndEndsTheWaitCursor) {
  CImageDocView& v = MakeView(150, 150);
  v.SetImage(Pattern(60, 40));
  // An origin away from 0, 0 is needed to tell a restored position from a reset one.
  v.SetDisplayOrigin(7, 3);
  const std::vector<uint32_t> before = Words(*v.GetImage());
  {
    CEZVFullImageTarget target(&v, false);
    ThrowingAction action(&target);
    // The exception has to pass through Run to its caller, with the view already put back by the
    // time the checks below read it.
    EXPECT_THROW(action.Run(), std::runtime_error);
  }
  EXPECT_FALSE(h().app().InWaitCursor());
  EXPECT_EQ(Words(*v.GetImage()), before);
  EXPECT_EQ(v.originX, 7);
  EXPECT_EQ(v.originY, 3);
  EXPECT_EQ(v.UndoList()->Count(), 0);
}

TEST_F(EditorTest, CanvasTargetsPushOneRecordOrNone) {
  CImageDocView& v = MakeView(150, 150);
  v.SetImage(Pattern(60, 40));
  const std::vector<uint32_t> before = Words(*v.GetImage());
  {
    CBufferedCanvasTarget canvas(&v);
    canvas.DrawLine(0, 0, 50, 30);
    canvas.DrawLine(5, 0, 55, 30);
    canvas.Cancel();
  }
  EXPECT_EQ(v.UndoList()->Count(), 0);
  EXPECT_EQ(Words(*v.GetImage()), before);
  // After the cancelled canvas the undo list is still empty, so the one record found here belongs
  // to the invert command.
  v.SendMessage(WM_COMMAND, ID_ACTION_INVERT);
  ASSERT_EQ(v.UndoList()->Count(), 1);
  EXPECT_NE(dynamic_cast<CFullImageOperation*>((*v.UndoList())[0]), nullptr);
}
