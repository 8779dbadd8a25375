// The document of one open image. It keeps its file, the type of the converter it is saved
// through, and its view and frame; the view owns the image, the outline and the cells. The
// window comes from the application (the image document host), so documents also live in
// tests, where a fake host gives them a view without a window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/ldocument.h"
#include "imagedoc/document/document_storage.h"

class CPixMap;
class COutlineContour;
class CImgImportDocument;
class CShapesList;

// What the document asks of its view and of the frame around it.
class CImageDocViewBase {
public:
  virtual ~CImageDocViewBase() = default;
  // The document the view shows; null once the document has gone.
  virtual void SetDocument(CImgImportDocument* document) = 0;
  // Takes the image over and shows it with the view's current display settings.
  virtual void SetImage(std::unique_ptr<CPixMap> image) = 0;
  virtual CPixMap* GetImage() const = 0;
  // Copies the outline; a scale below 1 is kept as 1.
  virtual void SetOutline(const COutlineContour* outline, int32_t scale) = 0;
  virtual const COutlineContour* GetOutline() const = 0;
  virtual int32_t GetOutlineScale() const = 0;
  // Separated cells of the view's cell list.
  virtual int32_t GetCellCount() const = 0;
  // The view's cell list; null for a view without one.
  virtual CShapesList* GetShapesList() = 0;
  virtual void InvalidateAll() = 0;
  virtual void TakeFocus() = 0;
  virtual void FitToWindow() = 0;
  virtual void* GetFrame() const = 0;
  virtual void SetFrameCaption(const std::string& caption) = 0;
  virtual void BringFrameToTop() = 0;
};

// File > New's choice.
struct SNewImageChoice {
  int32_t width = 640;
  int32_t height = 480;
  int32_t depth = 32;
  int32_t colorTable = 1;  // 1-based standard table of the depth
  bool grey = false;
  bool useClipboard = false;
  // What the clipboard offers, for the dialog's check box: its size, when it has one.
  bool clipboardSizeAvailable = false;
  int32_t clipboardWidth = 0;
  int32_t clipboardHeight = 0;
};

// The application's side of documents.
class CImageDocHost {
public:
  virtual ~CImageDocHost() = default;
  // Creates the image frame and its view for a new document; null when there is no view.
  virtual CImageDocViewBase* CreateImageFrame(CImgImportDocument& document) = 0;
  // A new frame for the main window to announce (message 2062).
  virtual void FrameCreated(void* frame) = 0;
  virtual void AddToRecentFileList(const std::string& path) = 0;
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}
  // The New Image dialog; false when cancelled.
  virtual bool AskNewImage(SNewImageChoice& choice) = 0;
  // The Open Image dialog for a drawing: the size offered, Linked on at the proportion
  // height / width; false when cancelled (as without a dialog).
  virtual bool AskImageSize(int32_t& width, int32_t& height, double proportion) {
    (void)width;
    (void)height;
    (void)proportion;
    return false;
  }
};

CImageDocHost* ImageDocHost();
CImageDocHost* SetImageDocHost(CImageDocHost* host);  // returns the previous one

class CImgImportDocument : public LSingleDoc {
public:
  // Builds the document and its window. With a path the document has that file and type;
  // without one it is untitled and saved as 'SD\xa5N'. The image goes to the view. Throws
  // 0x6E696C50 when the application gives no view.
  CImgImportDocument(std::unique_ptr<CPixMap> image, const COutlineContour* outline, int32_t scale,
                     const std::string* path, uint32_t type);
  ~CImgImportDocument() override;

  // Detaches the view and deletes the document.
  void Destroy() override;
  void Close() { Destroy(); }
  bool Save() override;
  bool SaveAs(std::string& path, int32_t reserved) override;
  void Revert() override;
  void* GetFrame() const override { return frame_; }
  // 1 when saved under the new path and type; otherwise the old file and type stay.
  int32_t SaveTo(const std::string& path, uint32_t type);
  void SetModified(bool modified);
  uint32_t GetTypeCode() const { return type_; }
  int32_t CanSaveWithoutLoss() const;

  void UpdateTitle();
  std::string GetTitle() const;
  void InvalidateView();
  CImageDocViewBase* GetView() const { return view_; }
  // The view went before the document (its window was destroyed).
  void DetachView() {
    view_ = nullptr;
    frame_ = nullptr;
  }

private:
  CImageDocViewBase* view_ = nullptr;
  void* frame_ = nullptr;
  uint32_t type_;
};

// File > New: the document made from the New Image dialog's choice, or null.
CImgImportDocument* NewImageDocument();
// An image from the scanner becomes an untitled document: 1 when made (the document has the
// image), 0 when not (the caller keeps it).
int32_t NewImageFromScan(std::unique_ptr<CPixMap>& image);

// "Image: " and the path, shortened in its folder part when that is 41 characters or longer.
std::string ImageTitleForPath(const std::string& path);
