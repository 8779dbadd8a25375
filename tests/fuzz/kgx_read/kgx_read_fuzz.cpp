// Feeds bytes to the KGX reader as a whole file: the font read, the glyph count, the font
// name and both scans; then to the reader of the older form, whose font must write. A font the reader accepts must write again, and read back from what
// it wrote as the same file. Instance coordinates travel twice, as raw doubles and in
// ten-thousandths, and the second wins: a file whose two disagree settles after one pass, so
// those two records are compared from the second pass on.

#include "../fuzz_check.h"
#include "fontfiles/kgx/kgx_reader.h"
#include "fontfiles/kgx/kgx_writer.h"
#include "foundation/ttf_file.h"
#include "outlinefont/font/font.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

std::vector<uint8_t> Written(FONT* font, FONT* second) {
  TTF_FILE_RAM file(4096);
  KGX_WRITER writer(&file);
  // As the program saves: a stamp of a negative state is not applied on reading, so the
  // font's code kind would not come back.
  writer.fontState = 0;
  Check(writer.WriteFont(font, second));
  return std::vector<uint8_t>(file.GetData(), file.GetData() + file.Length());
}

// What the file reads back as, written again.
std::vector<uint8_t> Rewritten(std::vector<uint8_t> bytes) {
  TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
  KGX_READER reader(&file);
  std::unique_ptr<FONT> font, second;
  Check(reader.ReadFont(font, &second, 0));
  return Written(font.get(), second.get());
}

// Components of a read font name glyphs it has, and none leads back to its own glyph: a walk
// along them (depth first, on a stack of its own) never meets a glyph it is still inside.
void CheckComponents(const FONT& font) {
  const int32_t n = font.GlyphCount();
  for (int32_t i = 0; i < n; ++i)
    if (const GLYPH* g = font.GetGlyph(i))
      for (int32_t c = 0; c < g->ComponentCount(); ++c) {
        const int32_t index = g->components->Data()[c].glyphIndex;
        Check(index >= 0 && index < n && font.GetGlyph(index));
      }
  enum : uint8_t { kNew, kInside, kDone };
  std::vector<uint8_t> state(static_cast<size_t>(n), kNew);
  std::vector<std::pair<int32_t, int32_t>> walk;  // glyph, next component
  for (int32_t root = 0; root < n; ++root) {
    if (state[static_cast<size_t>(root)] != kNew) continue;
    state[static_cast<size_t>(root)] = kInside;
    walk.push_back({root, 0});
    while (!walk.empty()) {
      auto& [glyph, next] = walk.back();
      const GLYPH* g = font.GetGlyph(glyph);
      if (!g || next >= g->ComponentCount()) {
        state[static_cast<size_t>(glyph)] = kDone;
        walk.pop_back();
        continue;
      }
      const int32_t to = g->components->Data()[next++].glyphIndex;
      Check(state[static_cast<size_t>(to)] != kInside);
      if (state[static_cast<size_t>(to)] == kNew) {
        state[static_cast<size_t>(to)] = kInside;
        walk.push_back({to, 0});
      }
    }
  }
}

void ReadOlderForm(std::vector<uint8_t> bytes) {
  bytes.reserve(bytes.size() + 1);
  TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
  KGX_READER reader(&file);
  std::unique_ptr<FONT> font;
  if (!reader.ReadOldFont(font)) return;
  CheckComponents(*font);
  Written(font.get(), nullptr);
}

// The records of a written file but those of the named instances.
std::vector<uint8_t> WithoutInstances(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out(bytes.begin(), bytes.begin() + 44);
  for (size_t at = 44; at + 4 <= bytes.size();) {
    uint32_t key = bytes[at] | bytes[at + 1] << 8;
    size_t head = 4;
    size_t n = bytes[at + 2] | bytes[at + 3] << 8;
    if (key & 0x8000) {
      n |= static_cast<size_t>(bytes[at + 4] | bytes[at + 5] << 8) << 16;
      head = 6;
    }
    const size_t end = at + head + n;
    Check(end <= bytes.size());
    if ((key & 0x7FFF) != 1247 && (key & 0x7FFF) != 1254) out.insert(out.end(), bytes.begin() + at, bytes.begin() + end);
    at = end;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  bytes.reserve(size + 1);  // a block even for no bytes
  TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(size));
  KGX_READER reader(&file);

  int32_t count = -1;
  if (reader.CountGlyphs(&count)) Check(count >= 0);
  char name[64];
  std::memset(name, 'x', sizeof name);
  if (reader.GetFontName(name, sizeof name)) Check(std::strlen(name) < sizeof name);
  FONT zones(0), hints(0);
  reader.ReadTrueTypeZones(&zones);
  reader.ReadTrueTypeHints(&hints);

  ReadOlderForm(bytes);
  std::unique_ptr<FONT> font, second;
  if (!reader.ReadFont(font, &second, 0)) return 0;
  CheckComponents(*font);
  if (second) CheckComponents(*second);
  const std::vector<uint8_t> once = Written(font.get(), second.get());
  const std::vector<uint8_t> twice = Rewritten(once);
  Check(WithoutInstances(twice) == WithoutInstances(once));
  Check(Rewritten(twice) == twice);
  return 0;
}
