// Feeds bytes to the template loaders. A file with the template magic goes to the compressed
// template reader: a file it accepts must write again, and read back from what it wrote as the
// same bytes; its glyphs must go into cells. Anything else is loaded as a BDF template, which
// must fill the store exactly when the BDF reader takes the font whole and its size fits a
// cell, and otherwise leave the store empty and the preferences on the default template.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../fuzz_check.h"
#include "../fuzz_scratch.h"
#include "engine/core/engine_prefs.h"
#include "fontfiles/type1/bdf_reader.h"
#include "fontfiles/type1/template_font.h"
#include "foundation/data_folders.h"
#include "foundation/lfile.h"

namespace {

void ReadCompressed(const uint8_t* data, size_t size) {
  STemplateFont font;
  if (!font.Read(data, size)) return;
  uint8_t cell[CTemplateStore::kCellBytes];
  for (const TEMPLATEGLYPH& g : font.glyphs)
    PlaceGlyphInCell(g.width, g.height, g.bytesPerRow, g.yOffset, g.rows, cell);
  const std::vector<uint8_t> written = font.Write();
  STemplateFont again;
  Check(again.Read(written.data(), written.size()));
  Check(again.Write() == written);
}

// What the reader makes of the file: whether a template may be filled from it.
bool BdfFitsTemplate(const std::string& path) {
  LFileStream stream(path);
  stream.Open(1);
  int32_t result = 1;
  auto font = ReadBDF(stream, result);
  return result == kBdfOk && int64_t{font->pointSize} * font->yResolution / 72 <= 24;
}

void LoadAsBdfTemplate(const uint8_t* data, size_t size) {
  // No data/template.dat in the folder: a refused font leaves nothing to fall back on.
  const std::string folder = FuzzScratchFolder("template_read").string() + "/";
  DATAFOLDERS& folders = DataFolders();
  folders.sharedPathUser = folders.applicationPathUser = folders.sharedPathPC = folders.applicationPathPC = folder;
  const std::string path = folder + "template.bdf";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                static_cast<std::streamsize>(size));
  ENGINEPREFS& prefs = EnginePrefs();
  prefs.optionFlags |= 0x4;
  std::snprintf(prefs.templatePath, sizeof prefs.templatePath, "%s", path.c_str());

  const int32_t loaded = LoadTemplateFont();
  const CTemplateStore& store = TemplateStore();
  Check(loaded == (BdfFitsTemplate(path) ? 1 : 0));
  Check(loaded || store.CellCount() == 0);
  Check(((prefs.optionFlags & 0x4) != 0) == (loaded == 1));
  const GROWARRAY<UNICODEPAIR>& wide = store.HigherPairs();
  for (int32_t i = 1; i < wide.Count(); ++i) Check(wide.Data()[i - 1].code <= wide.Data()[i].code);
  TemplateStore().Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  if (size >= 8 && std::memcmp(data, "KVNwTmpl", 8) == 0) ReadCompressed(data, size);
  else LoadAsBdfTemplate(data, size);
  return 0;
}
