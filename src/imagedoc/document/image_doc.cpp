/*
 * Runs the life of an open image document. NewImageDocument reads the clipboard, asks for the
 * choices and makes an image and perhaps an outline, which the constructor hands to a view made by
 * the host. Save writes to the current file and type through the converter registry; SaveAs asks
 * for others and passes them to SaveTo, which swaps them in, calls Save and puts the old ones back
 * on failure. All documents share the one host pointer, which must be set before a document can be
 * made.
 */
#include "imagedoc/document/image_doc.h"

#include <filesystem>
#include <vector>

#include "bitmapfont/tables/color_tables.h"
#include "foundation/errors.h"
#include "imagedoc/io/bmp_io.h"
#include "imagedoc/io/eps_converter.h"
#include "imagedoc/io/image_file_converter.h"
#include "imagedoc/document/new_image_limits.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/clipboard_hook.h"
#include "platform/core/messages.h"
#include "platform/core/user_prompt.h"

namespace {

// Not owned: nothing here deletes the host, and it is null until SetImageDocHost is called.
CImageDocHost* gHost = nullptr;

// The wait cursor for one scope.
class WaitCursor {
public:
  // Both ends read gHost afresh, so the host must stay the same while a WaitCursor lives or Begin
  // and End go to different hosts. The destructor also ends the cursor when the scope is left by
  // an exception.
  WaitCursor() {
    if (gHost) gHost->BeginWaitCursor();
  }
  ~WaitCursor() {
    if (gHost) gHost->EndWaitCursor();
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

CImageDocHost* ImageDocHost() { return gHost; }

CImageDocHost* SetImageDocHost(CImageDocHost* host) {
  CImageDocHost* old = gHost;
  gHost = host;
  return old;
}

std::string ImageTitleForPath(const std::string& path) {
  std::string title = "Image: ";
  if (path.empty()) return title + "Untitled";
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  // A path that cannot be made absolute is shown as it was given.
  if (ec) full = path;
  std::string text = full.string().substr(0, 1023);
  std::filesystem::path p(text);
  std::string folder = p.parent_path().string();
  // A folder of 39 characters counts as 40 with its separator and the whole path is shown; one of
  // 40 counts as 41 and only its last folder and the file name remain, as in "Image:
  // /.../scans/a.gif".
  if (folder.size() + 1 < 41) return title + text;  // the folder part ends in its separator
  std::string last = p.parent_path().filename().string();
  return title + "/.../" + last + "/" + p.filename().string();
}

// Without a path the type argument is ignored and no file is set, so the first Save leads to the
// Save As dialog. The view is told its document before it gets the image, and view_ must be set
// before UpdateTitle, which otherwise has no frame to caption. A missing host and a host that
// returns no view end in the same exception.
CImgImportDocument::CImgImportDocument(std::unique_ptr<CPixMap> image, const COutlineContour* outline,
                                       int32_t scale, const std::string* path, uint32_t type)
    : type_(path ? type : kTypeNewLMD) {
  if (path) {
    SetFile(std::make_unique<LFile>(*path));
    SetHasFile(true);
  }
  WaitCursor wait;
  CImageDocViewBase* view = gHost ? gHost->CreateImageFrame(*this) : nullptr;
  if (!view) throw PixMapException(ErrCode::kNoPixels, "no view for the image document");
  view_ = view;
  view_->SetDocument(this);
  view_->SetImage(std::move(image));
  view_->SetOutline(outline, scale);
  frame_ = view_->GetFrame();
  gHost->FrameCreated(frame_);
  view_->TakeFocus();
  UpdateTitle();
  view_->FitToWindow();
}

CImgImportDocument::~CImgImportDocument() = default;

// The view must forget the document before the delete, or it would keep a dangling pointer. After
// DetachView there is no view to tell. The document has to come from new, and nobody may use it
// after this call.
void CImgImportDocument::Destroy() {
  if (view_) view_->SetDocument(nullptr);
  view_ = nullptr;
  delete this;
}

std::string CImgImportDocument::GetTitle() const {
  std::string path;
  if (!GetFilePath(path) || path.empty()) return "Untitled";
  return std::filesystem::path(path).filename().string();
}

void CImgImportDocument::UpdateTitle() {
  std::string path;
  if (!GetFilePath(path)) path.clear();
  std::string title = ImageTitleForPath(path);
  if (IsModified()) title += "*";
  if (view_) view_->SetFrameCaption(title);
}

// The caption is rebuilt only when the flag changes; a caller that changes the file as well has to
// call UpdateTitle itself, as SaveTo does.
void CImgImportDocument::SetModified(bool modified) {
  if (modified == IsDirty()) return;
  SetDirty(modified);
  UpdateTitle();
}

void CImgImportDocument::InvalidateView() {
  if (!view_) throw PixMapException(ErrCode::kInternalCheck, "image document without a view");
  view_->InvalidateAll();
}

int32_t CImgImportDocument::CanSaveWithoutLoss() const {
  if (!HasFile()) return 0;
  // Separated cells count as kept only by the kTypeNewLMD format; without cells, any type the
  // document has a file for will do.
  if (view_ && view_->GetCellCount() > 0) return type_ == kTypeNewLMD ? 1 : 0;
  return 1;
}

bool CImgImportDocument::Save() {
  CStorageManager* registry = ImageConverters();
  std::string path;
  if (registry && registry->FindStorageByType(type_, StorageFlag::save) && GetFile() && GetFilePath(path) &&
      !path.empty()) {
    // On failure the document stays marked as modified.
    if (registry->SaveDocument(path, type_, this) != 1) return false;
    SetModified(false);
    if (gHost) gHost->AddToRecentFileList(path);
    return true;
  }
  // Reached without a registry, without a file or path, or when no converter can save the type.
  // SaveAs then starts from the dialog, and its result becomes the result of this Save.
  ShowConverterMessage("This image cannot be saved in the format it was opened in. Choose a format to save it in.",
                       plat::MB_ICONEXCLAMATION);
  std::string chosen;
  return SaveAs(chosen, 0);
}

// `path` is written only after a successful save; a cancelled dialog or a failure leaves the
// caller's text alone.
bool CImgImportDocument::SaveAs(std::string& path, int32_t) {
  CStorageManager* registry = ImageConverters();
  if (!registry) return false;
  SSaveAsResult result;
  uint32_t type = type_;
  if (!registry->SaveAsForDocument("Save File As: ", this, result, type, StorageFlag::save, GetTitle())) {
    return false;
  }
  // The same file with the same type needs no swap, so it is saved in place. A new type, even for
  // the same path, goes through SaveTo.
  bool saved = UsesFile(result.path) && result.type == type_ ? Save() : SaveTo(result.path, result.type) == 1;
  if (saved) path = result.path;
  UpdateTitle();
  return saved;
}

int32_t CImgImportDocument::SaveTo(const std::string& path, uint32_t type) {
  // SetFile below replaces the current file object, so a new one is made from the old path to have
  // something to put back.
  std::unique_ptr<LFile> oldFile;
  if (GetFile()) {
    std::string oldPath;
    GetFilePath(oldPath);
    oldFile = std::make_unique<LFile>(oldPath);
  }
  const uint32_t oldType = type_;
  const bool oldHasFile = HasFile();
  SetFile(std::make_unique<LFile>(path));
  type_ = type;
  bool saved = false;
  // An exception counts as a failed save, so the old file, type and file flag are restored on that
  // route too.
  try {
    saved = Save();
  } catch (...) {
    saved = false;
  }
  if (!saved) {
    // The document stays what it was: its file, its type and its changes.
    SetFile(std::move(oldFile));
    type_ = oldType;
    SetHasFile(oldHasFile);
    UpdateTitle();
    return 0;
  }
  SetHasFile(true);
  // Needed although Save may have updated the caption: an unmodified document skips that in
  // SetModified, and its path has changed.
  UpdateTitle();
  return 1;
}

void CImgImportDocument::Revert() {
  std::string path;
  if (!GetFile() || !GetFilePath(path)) throw PixMapException(ErrCode::kInternalCheck, "revert without a file");
  CStorageManager* registry = ImageConverters();
  // The converter is found from the file as it is now, not from type_, and type_ is left
  // unchanged.
  CDocumentStorage* storage = registry ? registry->FindStorageForFile(path) : nullptr;
  auto* converter = dynamic_cast<CImageFileConverter*>(storage);
  if (!converter) return;
  std::unique_ptr<CPixMap> image = converter->ReadPixMapReporting(path);
  // The image on show is replaced only once a new one has been read, so a failed read leaves the
  // document and its modified flag as they were.
  if (!image) return;
  if (view_) {
    view_->SetImage(std::move(image));
    SetModified(false);
  }
}

namespace {

// What File > New can take from the clipboard: a drawing ("Adobe AI3" before "Encapsulated
// PostScript") or else a picture.
struct SClipboardOffer {
  std::vector<uint8_t> postScript;
  std::unique_ptr<CPixMap> picture;
};

// The size check given to ReadPackedBitmap; it refuses no size, so the picture is offered at its
// own dimensions.
bool AnySize(void*, int32_t, int32_t, int32_t) { return true; }

SClipboardOffer ReadClipboardOffer(SNewImageChoice& choice) {
  SClipboardOffer offer;
  for (const char* name : {"Adobe AI3", "Encapsulated PostScript"}) {
    auto bytes = plat::GetClipboardDataBytes(plat::RegisterClipboardFormatName(name));
    // An absent or empty format passes the turn to the next one; the bitmap is looked at only when
    // neither drawing format has data.
    if (!bytes || bytes->empty()) continue;
    int32_t width = 0, height = 0;
    // A drawing without a readable size is still offered, only with no size for the dialog. A
    // large one is offered reduced: 4096 by 1000 becomes 2048 by 500.
    if (ReadPostScriptSize(reinterpret_cast<const char*>(bytes->data()), bytes->size(), width, height) &&
        width > 0 && height > 0) {
      FitSizeTo2048(width, height);
      choice.clipboardSizeAvailable = true;
      choice.clipboardWidth = width;
      choice.clipboardHeight = height;
    }
    offer.postScript = std::move(*bytes);
    return offer;
  }
  if (auto bytes = plat::GetClipboardDataBytes(plat::CF_DIB); bytes && !bytes->empty()) {
    try {
      offer.picture = ReadPackedBitmap(bytes->data(), bytes->size(), AnySize, nullptr);
    } catch (const CodedError&) {
      offer.picture.reset();  // not a picture we read: as if there were none
    }
    if (offer.picture && offer.picture->HasPixels()) {
      choice.clipboardSizeAvailable = true;
      choice.clipboardWidth = offer.picture->Width();
      choice.clipboardHeight = offer.picture->Height();
    } else {
      offer.picture.reset();
    }
  }
  return offer;
}

}  // namespace

CImgImportDocument* NewImageDocument() {
  if (!gHost) return nullptr;
  SNewImageChoice choice;
  // Read before the dialog opens, so the dialog can show the size, and the data used afterwards is
  // what was offered even if the clipboard changes meanwhile.
  SClipboardOffer offer = ReadClipboardOffer(choice);
  if (!gHost->AskNewImage(choice)) return nullptr;
  // The table the user chose among the depth's standard tables.
  PaletteRef palette;
  if (ColorTableArray* tables = GetColorTableArray(); tables && choice.depth >= 2 && choice.depth <= 8)
    if (CColorTable* table = tables->FindStandard(choice.depth, choice.colorTable)) palette = table->Palette();
  // Covers the other depths, a missing table array and a table number that is not found.
  if (!palette) palette = StandardPaletteOfDepth(choice.depth, choice.grey);

  std::unique_ptr<CPixMap> image;
  std::unique_ptr<COutlineContour> outline;
  int32_t scale = 0;
  if (choice.useClipboard && !offer.postScript.empty()) {
    const int32_t rendered = RenderPostScript(reinterpret_cast<const char*>(offer.postScript.data()),
                                              offer.postScript.size(), choice.width, choice.height, image, outline);
    // Otherwise scale stays 0, which the view keeps as 1.
    if (rendered > 0) scale = rendered;
  } else if (choice.useClipboard && offer.picture) {
    image = std::make_unique<CPixMap>(plat::Rect{0, 0, choice.width, choice.height}, choice.depth, palette);
    if (image->HasPixels()) {
      if (offer.picture->Width() == choice.width && offer.picture->Height() == choice.height)
        image->CopyFrom(*offer.picture);
      else
        offer.picture->ScaleInto(*image, 1, 0);
    }
  }
  // The blank image serves a plain new document and also stands in when the drawing or picture
  // gave no pixels.
  if (!image || !image->HasPixels())
    image = std::make_unique<CPixMap>(plat::Rect{0, 0, choice.width, choice.height}, choice.depth, palette);
  if (!image->HasPixels()) throw PixMapException(ErrCode::kInternalCheck, "no image for a new document");
  // The view copies the outline, so the local one may be freed on return; the image itself changes
  // owner.
  return new CImgImportDocument(std::move(image), outline.get(), scale, nullptr, kTypeNewLMD);
}

int32_t NewImageFromScan(std::unique_ptr<CPixMap>& image) {
  // Any exception, such as the one for a missing view, becomes the result 0 and does not reach the
  // caller.
  try {
    new CImgImportDocument(std::move(image), nullptr, 0, nullptr, kTypeNewLMD);
    return 1;
  } catch (...) {
    return 0;
  }
}
