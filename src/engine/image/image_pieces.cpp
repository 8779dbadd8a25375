/*
 * Keeps a list of keyed records and owns the bitmap each one points to. The array holds plain
 * pointers, so ownership is handled here: Add takes an image over, Assign gives the new list its
 * own copies, and Clear deletes them. Assign and Load both clear the list first and then rebuild
 * it through Add. Load must read the fields in the order Save writes them.
 */
#include "engine/image/image_pieces.h"

#include "engine/core/coded_counts.h"
#include "engine/image/image.h"
#include "engine/image/packed_image.h"

#include <memory>

namespace {

constexpr IMAGEPIECE kFreeItem = {-1, 0, 0, nullptr, 0, 0};

}  // namespace

IMAGEPIECES::IMAGEPIECES() : items(1, 1) { items.SetFill(kFreeItem); }

IMAGEPIECES::~IMAGEPIECES() { Clear(); }

void IMAGEPIECES::Clear() {
  for (int32_t i = 0; i < items.Count(); ++i) {
    delete items.Data()[i].pieceImage;
    items.Data()[i] = kFreeItem;
  }
  items.Clear();
}

// Add does not look for duplicates, so when a key occurs twice this gives the earlier item.
int32_t IMAGEPIECES::Find(int32_t key) const {
  for (int32_t i = 0; i < items.Count(); ++i)
    if (items.Data()[i].pieceKey == key) return i;
  return -1;
}

int32_t IMAGEPIECES::Add(int16_t key, int16_t a, int16_t b, int16_t c, int16_t d, IMAGE* image) {
  // The guard deletes the image if Append throws, and lets go of it once the list holds the
  // pointer.
  std::unique_ptr<IMAGE> owned(image);
  IMAGEPIECE item = {key, a, b, image, c, d};
  items.Append(&item, 1);
  (void)owned.release();
  return items.Count() - 1;
}

void IMAGEPIECES::Assign(const IMAGEPIECES* other) {
  // Clear would otherwise delete the very items that are to be copied.
  if (other == this) return;
  Clear();
  if (!other) return;
  for (int32_t i = 0; i < other->Count(); ++i) {
    const IMAGEPIECE& from = other->At(i);
    std::unique_ptr<IMAGE> copy;
    if (from.pieceImage) {
      copy = std::make_unique<IMAGE>();
      from.pieceImage->CopyInto(copy.get());
    }
    Add(from.pieceKey, from.pieceA, from.pieceB, from.pieceC, from.pieceD, copy.release());
  }
}

void IMAGEPIECES::Save(CODEDBUFFER& buffer) const {
  buffer.PutNumber(Count());
  // Stands in for a null bitmap in the stored form. After Load such an item has an image object
  // without bits instead of a null pointer.
  IMAGE empty;
  for (int32_t i = 0; i < Count(); ++i) {
    const IMAGEPIECE& item = At(i);
    for (int16_t v : {item.pieceKey, item.pieceA, item.pieceB, item.pieceC, item.pieceD}) buffer.PutNumber(v);
    SavePackedImage(buffer, item.pieceImage ? *item.pieceImage : empty);
  }
}

bool IMAGEPIECES::Load(CODEDBUFFER& buffer) {
  Clear();
  // Five values and the three numbers of the packed form at least.
  int32_t n = ReadCount(buffer, 8);
  if (n < 0) return false;
  for (int32_t i = 0; i < n; ++i) {
    int16_t v[5];
    for (int16_t& x : v) x = static_cast<int16_t>(buffer.GetNumber());
    // The image stays with the local pointer until Add, so a failed load frees it, while Clear
    // deals with the items added before it.
    auto image = std::make_unique<IMAGE>();
    if (!LoadPackedImage(buffer, image.get())) {
      Clear();
      return false;
    }
    Add(v[0], v[1], v[2], v[3], v[4], image.release());
  }
  if (buffer.ReadPastEnd()) {
    Clear();
    return false;
  }
  return true;
}
