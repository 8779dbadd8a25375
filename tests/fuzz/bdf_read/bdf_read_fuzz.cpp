// Feeds bytes to the BDF reader as a whole file, and to the tokenizer, the number readers,
// the character-set expander and the line-separator conversion as one text.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../fuzz_check.h"
#include "fontfiles/type1/bdf_reader.h"
#include "fontfiles/type1/tokens.h"
#include "foundation/lhandlestream.h"
#include "foundation/memhandle.h"
#include "foundation/text_utils.h"

namespace {

void ReadAsFont(const uint8_t* data, size_t size) {
  // The handle is made even for empty input, so the reader also meets a stream of length zero;
  // only the copy is skipped.
  MemHandle* handle = NewMemHandleOrThrow(static_cast<uint32_t>(size));
  if (size) std::memcpy(handle->data, data, size);
  LHandleStream stream(handle);
  int32_t result = 1;
  auto font = ReadBDF(stream, result);
  // Every code the reader answers has its own message, and only a whole font with a glyph
  // passes.
  Check(std::strcmp(BDFMessage(result), "BDF Font Error: Unknown error") != 0);
  Check(result != kBdfOk || (font && !font->glyphs.empty()));
  if (!font) return;
  Check(font->name.size() <= 255);
  for (const BDFGLYPH& g : font->glyphs) {
    // Negative sizes wrap when cast, so a height of -2 and a row of -3 bytes would still multiply
    // to 6. The sign check that follows catches such a height.
    Check(g.bitmap.empty() || g.bitmap.size() == static_cast<size_t>(g.height) * static_cast<size_t>(g.bytesPerRow));
    Check(g.bitmap.empty() || (g.width >= 0 && g.height >= 0));
  }
  FreeBDFFont(*font);
}

void Tokenize(const uint8_t* data, size_t size) {
  for (const char* set : {" +", " ", ",+", static_cast<const char*>(nullptr)}) {
    // Each separator set gets its own copy, since splitting works on a writable buffer.
    std::vector<char> line(data, data + size);
    line.push_back('\0');
    const auto length = static_cast<int32_t>(size);
    // This stops at the first zero byte, so it can be shorter than length. It is taken before
    // splitting can alter the text.
    const size_t textLength = std::strlen(line.data());
    TOKENLIST list;
    const int32_t n = SplitTokens(set, line.data(), length, list);
    if (!set) continue;
    Check(n == list.count && list.tokens[static_cast<size_t>(n)] == nullptr);
    for (int32_t i = 0; i < n; ++i) {
      const char* t = list.tokens[static_cast<size_t>(i)];
      ParseUnsigned(t, nullptr, 8);
      ParseSigned(t, nullptr, 16);
      ParseShort(t, nullptr, 10);
    }
    // Drops 0, 1 or 2 tokens, which may be more than the list holds.
    DropTokens(static_cast<int32_t>(size % 3), list);
    int32_t joined = 0;
    // One space per gap cannot take more room than the separators it replaces, so the joined text
    // never outgrows the source.
    if (JoinTokens(' ', joined, list)) Check(static_cast<size_t>(joined) <= textLength);
  }
  std::string text(reinterpret_cast<const char*>(data), size);
  char expanded[64];
  const int32_t count = ExpandCharSet(expanded, sizeof expanded, text.c_str());
  Check(count >= 0 && count < static_cast<int32_t>(sizeof expanded) && expanded[count] == '\0');
  FindLineSeparator finder(text);
  const bool hasSeparator = !finder.Detect(-1).empty();
  // Conversion must give a result exactly when detection finds a separator.
  Check(ConvertLineSeparators(text, "\r\n").has_value() == hasSeparator);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The limit of 1048576 bytes bounds the time per input and keeps the size casts within 32 bits.
  if (size > (1u << 20)) return 0;
  ReadAsFont(data, size);
  Tokenize(data, size);
  return 0;
}
