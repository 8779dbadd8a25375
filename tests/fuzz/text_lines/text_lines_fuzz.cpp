// Feeds bytes to the text-line reader that every data file goes through: line by line at
// several line lengths straight from a stream, and as a whole file into a string list. Every
// line must end inside its buffer, hold no line-end character, and together with the line
// ends account for every byte read.

#include "foundation/cstrings.h"
#include "foundation/text_utils.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

void CheckAt(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "text_lines_fuzz: check at line %d failed\n", line);
  std::abort();
}
#define Check(ok) CheckAt(ok, __LINE__)

void Lines(const std::string& text, int32_t maxCount) {
  std::istringstream in(text);
  // Exactly the room the reader is promised, so that a byte past it is a heap overflow.
  auto buffer = std::make_unique<char[]>(static_cast<size_t>(maxCount) + 1);
  for (size_t calls = 0; in.good(); ++calls) {
    Check(calls <= text.size());  // every call moves on
    const auto from = static_cast<size_t>(static_cast<std::streamoff>(in.tellg()));
    ReadTextLine(in, buffer.get(), maxCount);
    const size_t n = std::strlen(buffer.get());
    Check(n <= static_cast<size_t>(maxCount));
    Check(std::memchr(buffer.get(), '\r', n) == nullptr && std::memchr(buffer.get(), '\n', n) == nullptr);
    const size_t to = in.good() ? static_cast<size_t>(static_cast<std::streamoff>(in.tellg())) : text.size();
    Check(to > from || from == text.size());
    if (text.find('\0', from) < to) continue;  // a NUL ends the string but not the line
    // What was consumed is the line and line-end characters.
    Check(text.compare(from, n, buffer.get(), n) == 0);
    for (size_t i = from + n; i < to; ++i) Check(text[i] == '\r' || text[i] == '\n');
  }
}

void File(const std::string& text) {
  char path[] = "/tmp/text_lines_fuzz_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return;
  close(fd);
  {
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  CStrings lines;
  const int32_t n = lines.LoadTextFile(path);
  std::remove(path);
  Check(n == lines.Count());
  size_t total = 0;
  for (int32_t i = 0; i < n; ++i) {
    const char* s = lines.GetString(i);
    Check(s != nullptr);
    const size_t len = std::strlen(s);
    Check(len <= 32766);
    Check(std::strchr(s, '\r') == nullptr && std::strchr(s, '\n') == nullptr);
    total += len;
  }
  Check(total <= text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 18)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (int32_t maxCount : {1, 2, 7, 255, 2047}) Lines(text, maxCount);
  File(text);
  return 0;
}
