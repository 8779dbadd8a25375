// Feeds bytes to the consoles as the stream a font's check wrote, from its start and from the
// middle, and as an export message's format. Every line must fit the line limit and hold no
// line end, the lines must account for every other byte in order, and a message must stay
// within its limit.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/lhandlestream.h"
#include "imagedoc/dialogs/console_dialogs.h"

namespace {

void CheckAt(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "console_stream_fuzz: check at line %d failed\n", line);
  std::abort();
}
#define Check(ok) CheckAt(ok, __LINE__)

void Lines(const std::string& bytes, int32_t from) {
  LHandleStream s;
  if (!bytes.empty()) s.WriteRaw(bytes.data(), static_cast<int32_t>(bytes.size()));
  s.SetPosition(from, kStreamFromStart);
  const std::vector<std::string> lines = ReadConsoleLines(s);
  std::string joined;
  for (const std::string& line : lines) {
    Check(line.size() <= kConsoleLineLimit);
    Check(line.find_first_of("\r\n") == std::string::npos);
    joined += line;
  }
  std::string rest;
  for (size_t i = static_cast<size_t>(from); i < bytes.size(); ++i)
    if (bytes[i] != '\r' && bytes[i] != '\n') rest += bytes[i];
  Check(joined == rest);
  Check(lines.size() <= bytes.size() - static_cast<size_t>(from));  // each line takes a byte at least
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Lines(bytes, 0);
  Lines(bytes, static_cast<int32_t>(size / 2));
  const size_t cut = size / 3;
  const std::string format = bytes.substr(0, cut);
  const std::vector<std::string> args{bytes.substr(cut, cut), bytes.substr(2 * cut)};
  Check(FormatConsoleMessage(format, args, 64).size() <= 64);
  Check(FormatConsoleMessage(format, args, kExportMessageLimit).size() <= kExportMessageLimit);
  return 0;
}
