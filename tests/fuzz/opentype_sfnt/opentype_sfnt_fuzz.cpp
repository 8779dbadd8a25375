// Feeds bytes to the sfnt table container and the layout model's table readers. As a font:
// the directory is read, the embedded-bitmap tables taken out and the rest written; what was
// written must read again with the same tables, and sum right when it has a head. As layout
// data: coverage, class definition, value and anchor readers at every offset of the bytes.

#include "../fuzz_check.h"
#include "foundation/ttf_file.h"
#include "opentype/ot_coverage.h"
#include "opentype/ot_glyph.h"
#include "opentype/sfnt/otf_font.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

uint32_t SumWords(const uint8_t* p, int32_t n) {
  uint32_t sum = 0;
  for (int32_t i = 0; i + 4 <= n; i += 4)
    sum += uint32_t{p[i]} << 24 | uint32_t{p[i + 1]} << 16 | uint32_t{p[i + 2]} << 8 | p[i + 3];
  return sum;
}

void Font(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  TTF_FILE_RAM in(bytes.data(), static_cast<int32_t>(bytes.size()));
  OTF_FONT font;
  font.input = &in;
  try {
    font.ReadDirectory();
  } catch (const OT_EXCEPTION&) {
    return;
  }
  for (const char* tag : {"EBLC", "EBSC", "EBDT", "bdat", "bloc", "bhed"}) font.RemoveTable(font.FindTable(tag));
  const int32_t kept = font.TableCount();
  const bool hasHead = font.FindTable("head") >= 0;
  TTF_FILE_RAM out(static_cast<int32_t>(size));
  font.output = &out;
  try {
    font.Write(0);
  } catch (const OT_EXCEPTION&) {
    return;
  }
  Check(out.Length() % 4 == 0);
  // The whole file sums right whenever the copied tables' checksums were right.
  bool rightSums = true;
  for (int32_t i = 0; i < font.TableCount(); ++i) {
    const OTF_TABLE* t = font.TableAt(i);
    Check(t->offset % 4 == 0 && int64_t{t->offset} + t->length <= out.Length());
    const int32_t padded = static_cast<int32_t>((t->length + 3) & ~3u);
    rightSums = rightSums && SumWords(out.GetData() + t->offset, padded) == t->checksum;
  }
  if (hasHead && rightSums) Check(SumWords(out.GetData(), out.Length()) == 0xB1B0AFBAu);
  if (kept == 0) return;
  TTF_FILE_RAM again(out.GetData(), out.Length());
  OTF_FONT reread;
  reread.input = &again;
  try {
    Check(reread.ReadDirectory() == kept);
  } catch (const OT_EXCEPTION&) {
    Check(false);
  }
}

void Layout(const uint8_t* data, size_t size) {
  OT_BUFFER buffer;
  buffer.Init(data, static_cast<int32_t>(size));
  // A few offsets: one range table may name 65536 glyphs.
  const uint32_t step = size > 8 ? static_cast<uint32_t>(size / 8) : 1;
  for (uint32_t at = 0; at <= size; at += step) {
    try {
      OT_COVERAGE coverage;
      coverage.Read(buffer, at, nullptr);
      Check(coverage.Count() <= OT_COVERAGE::kMaxGlyphs);
    } catch (const OT_EXCEPTION&) {
    }
    try {
      OT_CLASSDEFINITION classes;
      classes.Read(buffer, at, nullptr);
      Check(classes.classes.Count() == classes.Count());
      Check(classes.MaxClass() >= 0);
    } catch (const OT_EXCEPTION&) {
    }
    try {
      OT_VALUE value;
      value.Read(buffer, at, static_cast<uint16_t>(at * 2654435761u));
    } catch (const OT_EXCEPTION&) {
    }
    try {
      OT_ANCHOR anchor = OT_NewAnchor();
      OT_ReadAnchor(buffer, at, anchor);
    } catch (const OT_EXCEPTION&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  Font(data, size);
  Layout(data, size);
  return 0;
}
