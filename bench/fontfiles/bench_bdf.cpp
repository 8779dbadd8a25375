// Reading a BDF font: every glyph of DejaVu Sans that FreeType renders 1-bit at 24 pixels,
// written out as BDF text once (untimed), then read from memory by our reader and by
// FreeType's BDF driver, which opens the text as a face and loads every glyph. Both sides
// count the ink bits they read; the counts must agree.

#include <ft2build.h>
#include FT_FREETYPE_H
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fontfiles/type1/bdf_reader.h"
#include "foundation/lhandlestream.h"
#include "foundation/memhandle.h"

namespace {

const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Builds the glyph records first, because the CHARS line in the header needs their number and that
// is known only after the loop. An empty result means that FreeType or the font could not be
// opened; both benchmarks test for it before they time anything.
std::string MakeBdfText() {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  std::string out;
  if (FT_Init_FreeType(&lib)) return out;
  // FT_Done_FreeType also frees a face still open in the library, so the path where only the size
  // call fails needs no FT_Done_Face.
  if (FT_New_Face(lib, kFontPath, 0, &face) || FT_Set_Pixel_Sizes(face, 0, 24)) {
    FT_Done_FreeType(lib);
    return out;
  }
  std::string glyphs;
  int count = 0;
  char line[128];
  FT_UInt index = 0;
  // Walks character codes rather than glyph indices, and index becomes 0 after the last code. A
  // glyph reached from two codes is written twice, once under each.
  for (FT_ULong code = FT_Get_First_Char(face, &index); index; code = FT_Get_Next_Char(face, code, &index)) {
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO)) continue;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
    // The slot's advance is in 1/64 pixel. An advance of 960 gives DWIDTH 960 >> 6 = 15 pixels and
    // SWIDTH, in thousandths of the 24-pixel em, 960 * 1000 / 1536 = 625.
    std::snprintf(line, sizeof line, "STARTCHAR uni%04lX\nENCODING %lu\nSWIDTH %ld 0\nDWIDTH %ld 0\n", code, code,
                  slot->advance.x * 1000 / (24 * 64), slot->advance.x >> 6);
    glyphs += line;
    // BBX takes the offset of the lower left corner, while bitmap_top measures from the baseline
    // up to the top row: a top of 17 with 22 rows gives 17 - 22 = -5.
    std::snprintf(line, sizeof line, "BBX %d %d %d %d\nBITMAP\n", w, h, slot->bitmap_left, slot->bitmap_top - h);
    glyphs += line;
    for (int r = 0; r < h; ++r) {
      // BDF pads a row to whole bytes: 13 pixels take (13 + 7) / 8 = 2 bytes, four hex digits.
      // Indexing by pitch steps over further padding in FreeType's rows.
      for (int b = 0; b < (w + 7) / 8; ++b) {
        std::snprintf(line, sizeof line, "%02X", bm.buffer[r * bm.pitch + b]);
        glyphs += line;
      }
      glyphs += '\n';
    }
    glyphs += "ENDCHAR\n";
    ++count;
  }
  out = "STARTFONT 2.1\nFONT -Bench-DejaVu Sans-Medium-R-Normal--24-240-72-72-P-0-ISO10646-1\n"
        "SIZE 24 72 72\nFONTBOUNDINGBOX 48 48 -8 -12\nSTARTPROPERTIES 2\nFONT_ASCENT 23\nFONT_DESCENT 6\n"
        "ENDPROPERTIES\nCHARS " + std::to_string(count) + "\n" + glyphs + "ENDFONT\n";
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return out;
}

const std::string& BdfText() {
  static const std::string text = MakeBdfText();
  return text;
}

// Padding bits are counted as well, so the two readers' sums agree only if the unused bits at the
// row ends are zero on both sides.
int64_t Ink(const uint8_t* row, int32_t bytes) {
  int64_t n = 0;
  for (int32_t i = 0; i < bytes; ++i) n += __builtin_popcount(row[i]);
  return n;
}

int64_t OurInk() {
  const std::string& text = BdfText();
  static LHandleStream* stream = [&] {
    MemHandle* handle = NewMemHandleOrThrow(static_cast<uint32_t>(text.size()));
    std::memcpy(handle->data, text.data(), text.size());
    return new LHandleStream(handle);
  }();
  // Starts nonzero, so a call that leaves it untouched counts as a failure.
  int32_t result = 1;
  auto font = ReadBDF(*stream, result);
  if (result || !font) return -1;
  int64_t ink = 0;
  for (const BDFGLYPH& g : font->glyphs) ink += Ink(g.bitmap.data(), static_cast<int32_t>(g.bitmap.size()));
  return ink;
}

int64_t FreeTypeInk(FT_Library lib) {
  const std::string& text = BdfText();
  FT_Face face = nullptr;
  // FreeType reads the text in place instead of copying it, so the string must outlive the face;
  // the static in BdfText sees to that.
  if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(text.data()), static_cast<FT_Long>(text.size()), 0,
                         &face))
    return -1;
  int64_t ink = 0;
  // Index 0 is the driver's default glyph, a repeat of one of the others.
  for (FT_Long i = 1; i < face->num_glyphs; ++i) {
    if (FT_Load_Glyph(face, static_cast<FT_UInt>(i), FT_LOAD_DEFAULT)) continue;
    const FT_Bitmap& bm = face->glyph->bitmap;
    // Goes row by row because pitch can exceed the bytes that hold pixels.
    for (unsigned r = 0; r < bm.rows; ++r) ink += Ink(bm.buffer + r * bm.pitch, static_cast<int32_t>((bm.width + 7) / 8));
  }
  FT_Done_Face(face);
  return ink;
}

void BM_ReadBdf_Ours(benchmark::State& state) {
  if (BdfText().empty()) return state.SkipWithError("DejaVu Sans or FreeType missing");
  FT_Library lib = nullptr;
  FT_Init_FreeType(&lib);
  // The other reader's sum is taken before the loop, so its cost stays out of the measured time.
  const int64_t expected = FreeTypeInk(lib);
  FT_Done_FreeType(lib);
  int64_t ink = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ink = OurInk());
  if (ink != expected) return state.SkipWithError("the readers disagree");
  state.counters["ink"] = static_cast<double>(ink);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(BdfText().size()));
}

void BM_ReadBdf_FreeType(benchmark::State& state) {
  if (BdfText().empty()) return state.SkipWithError("DejaVu Sans or FreeType missing");
  FT_Library lib = nullptr;
  FT_Init_FreeType(&lib);
  const int64_t expected = OurInk();
  int64_t ink = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ink = FreeTypeInk(lib));
  // Closed before the comparison, so that the early return on a mismatch releases the library too.
  FT_Done_FreeType(lib);
  if (ink != expected) return state.SkipWithError("the readers disagree");
  state.counters["ink"] = static_cast<double>(ink);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(BdfText().size()));
}

}  // namespace

BENCHMARK(BM_ReadBdf_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBdf_FreeType)->Unit(benchmark::kMillisecond);
