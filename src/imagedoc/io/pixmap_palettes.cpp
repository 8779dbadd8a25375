/*
 * Keeps named colour strips in an array that owns them, fills it from bitmap resources, finds
 * strips by name or index, and builds single ones from a colour table or an image. The PaletteFrom
 * functions return raw pointers that belong to the caller until added to an array, whose RemoveAll
 * deletes them.
 */
#include "imagedoc/io/pixmap_palettes.h"

#include <algorithm>
#include <cstring>

#include "pixmap/core/pix_map.h"
#include "platform/gdi/picture.h"

CPixMapPalette::CPixMapPalette(const std::string& name, std::unique_ptr<CPixMap> image) : image_(std::move(image)) {
  // Cut to 79 bytes; name_ starts zeroed, so the last byte stays as terminator. FindPalette
  // compares with the cut name.
  std::memcpy(name_, name.data(), std::min(name.size(), sizeof name_ - 1));
}

CPixMapPalette::~CPixMapPalette() = default;

namespace {
CPaletteArray* gApplicationPalettes = nullptr;
}  // namespace

CPaletteArray* ApplicationPalettes() { return gApplicationPalettes; }
void SetApplicationPalettes(CPaletteArray* list) { gApplicationPalettes = list; }

void CPaletteArray::RemoveAll() {
  for (int32_t i = 1; i <= static_cast<int32_t>(GetCount()); ++i) delete *ItemAt(i);
  RemoveItems(GetCount(), 1);
}

void CPaletteArray::LoadPalettes(const std::string&) {
  RemoveAll();
  struct BuiltIn {
    const char* name;
    uint32_t bitmap;
  } const builtIns[] = {{"Default", 153}, {"Black&White", 236}, {"Grayscale", 240}, {"Spectrum", 153}};
  for (const BuiltIn& b : builtIns) {
    std::unique_ptr<CPixMap> image;
    // A missing bitmap still adds its entry, with a null image, so positions and menu commands do
    // not shift.
    if (const plat::Picture* p = plat::LoadResourcePicture(b.bitmap, plat::ImageKind::bitmap))
      image = std::make_unique<CPixMap>(p->Colour(), true, true);
    Add(new CPixMapPalette(b.name, std::move(image)));
  }
}

int32_t CPaletteArray::FindPalette(const char* name) const {
  if (!name) return 1;
  for (int32_t i = 1; i <= static_cast<int32_t>(GetCount()); ++i)
    if (std::strcmp((*ItemAt(i))->Name(), name) == 0) return i;
  // Also 1 for an empty array, so the result is not proof that an item exists.
  return 1;
}

std::string CPaletteArray::PaletteName(int32_t index) const {
  if (index < 1 || index > static_cast<int32_t>(GetCount())) return {};
  return (*ItemAt(index))->Name();
}

std::vector<std::pair<uint32_t, std::string>> CPaletteArray::PaletteMenuItems() const {
  std::vector<std::pair<uint32_t, std::string>> items;
  for (int32_t i = 1; i <= static_cast<int32_t>(GetCount()); ++i)
    items.emplace_back(kFirstPaletteCommand + static_cast<uint32_t>(i - 1), (*ItemAt(i))->Name());
  return items;
}

CPixMapPalette* PaletteFromColorTable(const std::string& name, const uint8_t* table) {
  // Bytes 0x10 and 0x01 at offsets 2 and 3 give 0x0110, or 272 colours.
  const int32_t count = table ? std::min(table[2] | table[3] << 8, 8191) : 2;  // the widest 32-bit row
  // A count of 0 still makes a strip one pixel wide, and no colour is set in it.
  auto image = std::make_unique<CPixMap>(plat::Rect{0, 0, std::max(count, 1), 8}, 32);
  for (int32_t i = 0; i < count; ++i) {
    const SColorRGBA c = table ? SColorRGBA(255, table[4 + 4 * i], table[5 + 4 * i], table[6 + 4 * i])
                               : SColorRGBA::FromWord(i == 0 ? 0xffffffffu : 0xff000000u);
    for (int32_t y = 0; y < 8; ++y) image->SetPixel(i, y, c.Word());
  }
  return new CPixMapPalette(name, std::move(image));
}

CPixMapPalette* PaletteFromImage(const std::string& name, std::unique_ptr<CPixMap> image) {
  return new CPixMapPalette(name, std::move(image));
}
