// Takes bytes in as a TrueType outline font file, from memory and from a byte file, so that
// its embedded-bitmap tables are taken out. The block is either the input untouched or a
// font the container reads again without any bitmap table; the stream form gives it back.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "../fuzz_check.h"
#include "foundation/errors.h"
#include "foundation/lhandlestream.h"
#include "foundation/ttf_file.h"
#include "opentype/sfnt/otf_font.h"
#include "outlineview/outline_font.h"

namespace {

std::vector<uint8_t> BytesOf(const COutlineFont& f) {
  return f.Length() > 0 ? std::vector<uint8_t>(f.Block()->data, f.Block()->data + f.Length()) : std::vector<uint8_t>();
}

void CheckStripped(const std::vector<uint8_t>& input, const COutlineFont& font) {
  std::vector<uint8_t> block = BytesOf(font);
  if (block == input) return;
  // Nothing but bitmap tables: an empty directory is left, which the container does not read.
  if (block.size() == 12) {
    Check(block[4] == 0 && block[5] == 0);
    return;
  }
  TTF_FILE_RAM in(block.data(), static_cast<int32_t>(block.size()));
  OTF_FONT again;
  again.input = &in;
  try {
    again.ReadDirectory();
  } catch (const CodedError&) {
    Check(!"a stripped font reads again");
  }
  for (const char* tag : {"EBLC", "EBSC", "EBDT", "bdat", "bloc", "bhed"}) Check(again.FindTable(tag) < 0);
  Check(block.size() % 4 == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  const std::vector<uint8_t> input(data, data + size);
  const COutlineFont fromMemory(input.data(), static_cast<int32_t>(input.size()), kOutlineFontTrueType);
  CheckStripped(input, fromMemory);

  std::vector<uint8_t> held = input;
  TTF_FILE_RAM file(held.data(), static_cast<int32_t>(held.size()));
  const COutlineFont fromFile(file, kOutlineFontTrueType);
  Check(BytesOf(fromFile) == BytesOf(fromMemory));

  LHandleStream s;
  fromMemory.Write(s);
  s.SetPosition(0, kStreamFromStart);
  const COutlineFont back(s);
  Check(BytesOf(back) == BytesOf(fromMemory) && back.Kind() == kOutlineFontTrueType);
  return 0;
}
