// EPS drawings open as 1-bit images of a size the user chooses, with their outline kept beside
// the image for Trace Bitmap and Place Into Font. The bounding-box reader and the renderer also
// serve File > New for PostScript on the clipboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "imagedoc/document/document_storage.h"

class CPixMap;
class COutlineContour;

class CEPSConverter : public CDocumentStorage {
public:
  CEPSConverter();
  // Opening only: an EPS drawing is never written.
  int32_t CanHandle(uint32_t flags, LDocument* document) override;
  // 1 for files starting "%!PS".
  int32_t Identify(const std::string& path) override;
  // Asks for the size, renders and makes the document; null after telling the user why, or
  // without a word when the size dialog was cancelled.
  LDocument* Open(CStorageManager* manager, const std::string& path) override;
  int32_t Save(const std::string& path, LDocument* document) override;
};

// The size in PostScript units of all the drawing's points: 1 with width and height, 0 when
// the data holds no drawing the reader takes.
int32_t ReadPostScriptSize(const char* data, size_t size, int32_t& width, int32_t& height);

// The drawing rendered into a 1-bit image of exactly width x height pixels (0 keeps the
// drawing's own size on that axis), with its outline on the image's pixels at 32768 units
// each, y down. 1
// when the data held an outline (the image may still be missing when it has no area), -1
// when it held none.
int32_t RenderPostScript(const char* data, size_t size, int32_t width, int32_t height, std::unique_ptr<CPixMap>& image,
                         std::unique_ptr<COutlineContour>& outline);
