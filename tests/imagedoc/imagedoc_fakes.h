// A view, a host and a save dialog for image documents without windows, and the registry of
// the three raster converters.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imagedoc/document/document_storage.h"
#include "imagedoc/document/image_doc.h"
#include "imagedoc/io/raster_converters.h"
#include "imagedoc/separation/shapes_list.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/user_prompt.h"

namespace imagedoc_test {

// Stores what the document tells it in public fields for tests to read, and draws nothing. Tests
// also write to the fields, as when they set cells or swap the image.
class FakeView : public CImageDocViewBase {
public:
  void SetDocument(CImgImportDocument* d) override { document = d; }
  void SetImage(std::unique_ptr<CPixMap> i) override { image = std::move(i); }
  CPixMap* GetImage() const override { return image.get(); }
  // Copies the outline, so the caller's may be a local variable. The scale is stored even when the
  // outline is null, and is at least 1: 0 becomes 1, 3 stays 3.
  void SetOutline(const COutlineContour* o, int32_t s) override {
    outline = o ? std::make_unique<COutlineContour>(*o) : nullptr;
    scale = s < 1 ? 1 : s;
  }
  const COutlineContour* GetOutline() const override { return outline.get(); }
  int32_t GetOutlineScale() const override { return scale; }
  // Cells set by a test and real shapes add up: 3 cells and 2 shapes give 5.
  int32_t GetCellCount() const override { return cells + shapes.GetCount(); }
  CShapesList* GetShapesList() override { return &shapes; }
  void InvalidateAll() override { ++invalidated; }
  void TakeFocus() override { focused = true; }
  void FitToWindow() override { fitted = true; }
  // The view doubles as its own frame, so tests can compare the document's frame with the view's
  // address.
  void* GetFrame() const override { return const_cast<FakeView*>(this); }
  void SetFrameCaption(const std::string& c) override { caption = c; }
  void BringFrameToTop() override { ++broughtToTop; }

  CImgImportDocument* document = nullptr;
  std::unique_ptr<CPixMap> image;
  std::unique_ptr<COutlineContour> outline;
  int32_t scale = 0;
  int32_t cells = 0;
  CShapesList shapes;
  int32_t invalidated = 0;
  int32_t broughtToTop = 0;
  bool focused = false;
  bool fitted = false;
  std::string caption;
};

// Installs itself as the document host, the image-converter registry (PNG, JPEG, GIF, TIFF and BMP)
// and the save dialog; answers Save As from a queue. Documents still open at the end are closed.
class FakeHost : public CImageDocHost {
public:
  // previous_ is declared last, so the registry and the queues already exist when the host is
  // installed. The old host is kept for the destructor to put back.
  FakeHost() : previous_(SetImageDocHost(this)) {
    registry.AddStorage(new CPNGFileConverter);
    registry.AddStorage(new CJPEGFileConverter);
    registry.AddStorage(new CGIFFileConverter);
    registry.AddStorage(new CTIFFFileConverter);
    registry.AddStorage(new CPictFileConverter);
    SetImageConverters(&registry);
    SetSaveDialogHook([this](const SSaveDialogRequest& r) {
      // Recorded before the queue is looked at, so a cancelled dialog leaves its request behind
      // too.
      saveRequests.push_back(r);
      if (saveAnswers.empty()) return SSaveDialogAnswer{};
      SSaveDialogAnswer a = saveAnswers.front();
      saveAnswers.pop_front();
      return a;
    });
  }
  ~FakeHost() override {
    // Open documents go first, while their views, the registry and this host still exist. The list
    // counts from 1, and the loop relies on Destroy taking the document out of it.
    auto& list = LDocument::DocumentList();
    while (list.GetCount() > 0) (*list.ItemAt(1))->Destroy();
    SetSaveDialogHook({});
    SetImageConverters(nullptr);
    SetImageDocHost(previous_);
  }
  // The globals hold the addresses of this object and its registry, and the save hook captures
  // this, so a copy would not be the installed host.
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  CImageDocViewBase* CreateImageFrame(CImgImportDocument&) override {
    if (!giveViews) return nullptr;
    // Views are held by pointer, so references from LastView stay good when the vector grows. They
    // also outlive their documents.
    views.push_back(std::make_unique<FakeView>());
    return views.back().get();
  }
  void FrameCreated(void* frame) override { frames.push_back(frame); }
  void AddToRecentFileList(const std::string& path) override { recent.push_back(path); }
  void BeginWaitCursor() override { ++wait; }
  void EndWaitCursor() override { --wait; }
  bool AskNewImage(SNewImageChoice& choice) override {
    // The offer is stored before the answer overwrites it. With no answer queued the choice is
    // left as it was and false means Cancel.
    offered.push_back(choice);
    if (newImageAnswers.empty()) return false;
    choice = newImageAnswers.front();
    newImageAnswers.pop_front();
    return true;
  }

  // Serves for offers and for answers; the proportion in an answer is ignored.
  struct SizeOffer {
    int32_t width, height;
    double proportion;
  };
  bool AskImageSize(int32_t& width, int32_t& height, double proportion) override {
    sizeOffers.push_back({width, height, proportion});
    if (sizeAnswers.empty()) return false;
    width = sizeAnswers.front().width;
    height = sizeAnswers.front().height;
    sizeAnswers.pop_front();
    return true;
  }

  // Queues an accepted dialog. Answers are used up in order, one for each dialog shown.
  void AnswerSaveAs(std::string path, int32_t filterIndex = 1) {
    saveAnswers.push_back(SSaveDialogAnswer{true, std::move(path), filterIndex});
  }
  // Needs at least one view to have been made. A refused frame adds none, so this is then still
  // the view before it.
  FakeView& LastView() { return *views.back(); }

  CStorageManager registry;
  std::vector<std::unique_ptr<FakeView>> views;
  std::vector<void*> frames;
  std::vector<std::string> recent;
  std::vector<SSaveDialogRequest> saveRequests;
  std::deque<SSaveDialogAnswer> saveAnswers;
  std::vector<SNewImageChoice> offered;
  std::deque<SNewImageChoice> newImageAnswers;
  std::vector<SizeOffer> sizeOffers;
  std::deque<SizeOffer> sizeAnswers;  // the size dialog's OK with that size; none: Cancel
  bool giveViews = true;
  int32_t wait = 0;

private:
  CImageDocHost* previous_;
};

// An image of the depth with a pattern of its values.
inline std::unique_ptr<CPixMap> PatternImage(int32_t w, int32_t h, int depth, PaletteRef palette = nullptr) {
  auto image = std::make_unique<CPixMap>(plat::Rect{0, 0, w, h}, depth, palette);
  // Largest pixel value of the depth: 1 for one bit, 255 for eight. Depth 32 is set apart because
  // shifting a 32-bit value by 32 is undefined.
  const uint32_t top = depth >= 32 ? 0xffffffffu : (1u << depth) - 1;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Unsigned arithmetic wraps, so the pattern is the same on every run. At eight bits pixel
      // (1, 0) is 215. The multiplier is odd, so at one bit the pattern is a checkerboard.
      uint32_t v = static_cast<uint32_t>(x * 7 + y * 13) * 2654435761u;
      // Fills the top byte so that 32-bit pixels are opaque.
      if (depth == 32) v |= 0xff000000u;
      image->SetPixel(x, y, v & top);
    }
  return image;
}

// Files of a folder, not counting the hidden ones a stopped save leaves behind (as a crash
// between writing and renaming would).
inline int32_t VisibleFiles(const std::filesystem::path& folder) {
  int32_t n = 0;
  // Looks at the folder itself and not inside its subfolders, though a visible subfolder would
  // count as one.
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string()[0] != '.') ++n;
  return n;
}

}  // namespace imagedoc_test
