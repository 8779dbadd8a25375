// Feeds bytes to the text services of the dialog layer: the line reader over a stream, the
// tokenizer and joiner on every line, the integer parsers, colon paths, counted strings and
// byte-range texts, and the per-column values of a list's profile settings. Lines must stay
// inside what was read, tokens inside their line, and byte ranges and column values must read
// back what they write.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/lhandlestream.h"
#include "fuzz_check.h"
#include "ui/column_values.h"
#include "ui/folder_ranges.h"
#include "ui/text_services.h"

namespace {

struct Seen {
  int32_t lines = 0;
  int32_t lastNumber = 0;
  size_t bytes = 0;
};

int32_t OnLine(char* line, int32_t length, int32_t number, LineCallbackSlot*, void* user) {
  auto* seen = static_cast<Seen*>(user);
  Check(length > 0 && line[length] == '\0');
  Check(number > seen->lastNumber);
  Check(std::memchr(line, '\n', static_cast<size_t>(length)) == nullptr);
  Check(std::memchr(line, '\r', static_cast<size_t>(length)) == nullptr);
  seen->lastNumber = number;
  ++seen->lines;
  seen->bytes += static_cast<size_t>(length);
  Check(seen->bytes <= static_cast<size_t>(INT32_MAX));

  std::string copy(line, static_cast<size_t>(length));
  for (const char* delimiters : {" +", " \t", ",", ""}) {
    TOKENLIST list;
    const int32_t n = SplitTokens(delimiters, copy.data(), static_cast<int32_t>(copy.size()), list);
    Check(n >= 0);
    if (!*delimiters) continue;
    Check(list.tokens[static_cast<size_t>(list.count)] == nullptr);
    for (int32_t t = 0; t < list.count; ++t) {
      const char* token = list.tokens[static_cast<size_t>(t)];
      ParseSigned(token, nullptr, t % 3 == 0 ? 8 : t % 3 == 1 ? 10 : 16);
      ParseShort(token, nullptr, 16);
      const char* end = nullptr;
      ParseUnsigned(token, &end, 10);
    }
    DropTokens(1, list);
    int32_t joined = 0;
    if (const char* text = JoinTokens(' ', joined, list)) Check(std::strlen(text) == static_cast<size_t>(joined));
  }

  const std::string base(line, static_cast<size_t>(length) / 2);
  const std::string target(line + length / 2);
  if (auto relative = MakeRelativeColonPath(base.c_str(), target.c_str())) {
    ResolveColonPath(base.c_str(), relative->c_str());
  }
  std::string colon(line);
  Check(ToColonPath(colon.data()) == colon.data() + colon.size());

  const std::vector<uint8_t> values = ParseByteRanges(line);
  for (size_t i = 1; i < values.size(); ++i) Check(values[i - 1] < values[i]);
  const std::string text = FormatByteRanges(values.data(), static_cast<int32_t>(values.size()));
  Check(ParseByteRanges(text.c_str()) == values);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LHandleStream stream;
  stream.WriteRaw(data, static_cast<int32_t>(size));
  stream.SetPosition(0, kStreamFromStart);
  Seen seen;
  LineCallbackSlot slot{OnLine};
  int32_t counter = 0;
  const int32_t result = ReadLines(stream, &slot, &seen, &counter);
  Check(result == 0 || result == kReadLinesLineTooLong);
  Check(counter >= seen.lastNumber);
  Check(seen.bytes <= size);

  stream.SetPosition(0, kStreamFromStart);
  while (auto text = ReadCountedString(stream)) Check(text->size() <= 0xFFFF);

  // Column values as the profile holds them, read for the count the first byte names.
  const std::vector<uint8_t> bytes(data, data + size);
  const int32_t count = size ? data[0] : 0;
  if (auto values = UnpackColumnValues(bytes, count)) {
    Check(values->size() == static_cast<size_t>(count));
    Check(PackColumnValues(*values) == bytes);
  }
  return 0;
}
