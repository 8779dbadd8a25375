/*
 * The pieces the layout readers build on: objects owning malloc'ed names and labels, tags compared
 * as bytes or as text, the bounds-checked big-endian reader, and C-string helpers. Reads of
 * OT_BUFFER pass through Need and jumps through Seek, so the position never leaves the block; Init
 * also sets the budget that Spend and SpendMemory draw on. The helpers that make a new text hand
 * over a malloc or calloc block, which the caller frees.
 */
#include "opentype/sfnt/ot_object.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

char* OT_CopyText(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

OT_TAG::OT_TAG(uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

uint32_t OT_TAG::Value() const {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

bool OT_TAG::TextEquals(const char* text) const {
  char own[5];
  std::memcpy(own, bytes, 4);
  own[4] = 0;
  return Equals(own, text);
}

bool OT_TAG::Equals(const char* a, const char* b) {
  // Two nulls count as equal, a null and a text do not.
  if (!a || !b) return a == b;
  return std::strncmp(a, b, 4) == 0;
}

void OT_TAG::Set(OT_TAG& tag, const char* text) {
  // A shorter text is padded with zeros, not spaces: "CFF" and "CFF " make different tags.
  std::memset(tag.bytes, 0, 4);
  if (!text) return;
  for (int i = 0; i < 4 && text[i]; ++i) tag.bytes[i] = static_cast<uint8_t>(text[i]);
}

std::string OT_TAG::ToString(const OT_TAG& tag) {
  char buffer[5];
  std::memcpy(buffer, tag.bytes, 4);
  buffer[4] = 0;
  return buffer;
}

OT_OBJECT::~OT_OBJECT() { std::free(name_); }

void OT_OBJECT::SetName(const char* text) {
  // The old name goes first, so text must not point into it.
  std::free(name_);
  name_ = OT_CopyText(text);
}

char* OT_OBJECT::TakeName() {
  char* name = name_;
  name_ = nullptr;
  return name;
}

void OT_OBJECT::AdoptName(char* text) {
  std::free(name_);
  name_ = text;
}

OT_TAGOBJECT::~OT_TAGOBJECT() { std::free(label_); }

void OT_TAGOBJECT::SetLabel(const char* text) {
  std::free(label_);
  label_ = OT_CopyText(text);
}

void OT_BUFFER::Init(const void* data, int32_t size) {
  data_ = static_cast<const uint8_t*>(data);
  // A null block has size 0, so reading a byte from it throws.
  size_ = data ? (size < 0 ? 0 : size) : 0;
  position_ = 0;
  // 100 bytes allow 393216 + 700 units of 80 bytes, 31513280 bytes in all; a second Init fills the
  // budget again.
  bytesLeft_ = (kWorkBase + int64_t{size_} * kWorkPerByte) * kUnitBytes;
}

void OT_BUFFER::Seek(uint32_t position) {
  // The end itself is a valid position; reading a byte there throws.
  if (position > static_cast<uint32_t>(size_)) throw OT_EXCEPTION(OtError::kPastEnd);
  position_ = static_cast<int32_t>(position);
}

// Sums in 64 bits: a count taken from a table must not wrap past the check.
void OT_BUFFER::Need(int64_t n) const {
  if (n < 0 || int64_t{position_} + n > size_) throw OT_EXCEPTION(OtError::kPastEnd);
}

void OT_BUFFER::ReadBytes(void* destination, int64_t n) {
  Need(n);
  if (n > 0) std::memcpy(destination, data_ + position_, static_cast<size_t>(n));
  position_ += static_cast<int32_t>(n);
}

uint8_t OT_BUFFER::ReadU8(uint32_t at) {
  SeekUnlessHere(at);
  Need(1);
  return data_[position_++];
}

uint16_t OT_BUFFER::ReadU16(uint32_t at) {
  SeekUnlessHere(at);
  Need(2);
  const uint8_t* p = data_ + position_;
  position_ += 2;
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t OT_BUFFER::ReadU32(uint32_t at) {
  SeekUnlessHere(at);
  Need(4);
  const uint8_t* p = data_ + position_;
  position_ += 4;
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void OT_BUFFER::ReadU16Array(uint16_t* destination, int32_t count, uint32_t at) {
  SeekUnlessHere(at);
  // Checked for the whole array at once, so a failing read leaves destination untouched.
  Need(int64_t{count} * 2);
  for (int32_t i = 0; i < count; ++i) destination[i] = ReadU16();
}

void OT_BUFFER::ReadTag(OT_TAG* destination, uint32_t* position) {
  // Seeks without a test for kHere, so the position must be a real offset; it stays as it was when
  // the read throws.
  Seek(*position);
  ReadBytes(destination->bytes, 4);
  *position = static_cast<uint32_t>(position_);
}

char* OT_FindKeyword(char* text, const char* keyword, const char* separators) {
  if (!text || !keyword || !separators) return nullptr;
  char* p = text;
  for (;;) {
    while (*p && std::strchr(separators, *p)) ++p;
    if (!*p) return nullptr;
    char* start = p;
    while (*p && !std::strchr(separators, *p)) ++p;
    if (*start == '#') {
      // The comment runs to the end of its line, which may be what ended its first token.
      p = std::strpbrk(start, "\r\n");
      if (!p) return nullptr;
      continue;
    }
    // Cut only after the '#' test: a zero written before it would stop strpbrk at the token's end.
    if (*p) *p++ = 0;
    if (std::strcmp(start, keyword) == 0) return start;
  }
}

namespace {

bool IsWordDelimiter(char c) {
  return c == 0 || std::strchr(" \t\n\r[];,'\\-={", c) != nullptr;
}

}  // namespace

char* OT_ReplaceWord(const char* text, const char* word, const char* replacement) {
  if (!text || !word || !replacement || !*text || !*word) return nullptr;
  const size_t wordLength = std::strlen(word);
  std::string out;
  bool replaced = false;
  const char* p = text;
  const char* copied = text;
  while ((p = std::strstr(p, word)) != nullptr) {
    const bool starts = p == text || IsWordDelimiter(p[-1]);
    // Both neighbours must be delimiters, the text's start and end counting as such: for the word
    // "liga", "liga2 liga" changes only at its second word.
    if (starts && IsWordDelimiter(p[wordLength])) {
      out.append(copied, p);
      out.append(replacement);
      copied = p + wordLength;
      replaced = true;
    }
    p += wordLength;
  }
  if (!replaced) return nullptr;
  out.append(copied);
  char* result = static_cast<char*>(std::calloc(out.size() + 1, 1));
  if (result) std::memcpy(result, out.data(), out.size());
  return result;
}

// With separator ";", "ab\r\ncd" becomes "ab;cd;" and needs 7 bytes with the zero; the empty line
// between \r and \n is dropped. A caller's destination must have that room and not overlap text.
char* OT_JoinLines(char* destination, const char* text, const char* separator) {
  if (!text) return destination;
  if (!separator) separator = "";
  const size_t separatorLength = std::strlen(separator);
  std::vector<std::pair<const char*, size_t>> lines;
  size_t total = 1;
  for (const char* p = text; *p;) {
    const size_t n = std::strcspn(p, "\r\n");
    if (n) {
      lines.emplace_back(p, n);
      total += n + separatorLength;
    }
    p += n;
    if (*p) ++p;
  }
  if (!destination) {
    destination = static_cast<char*>(std::malloc(total));
    if (!destination) return nullptr;
  }
  char* out = destination;
  for (const auto& [line, n] : lines) {
    std::memcpy(out, line, n);
    out += n;
    std::memcpy(out, separator, separatorLength);
    out += separatorLength;
  }
  *out = 0;
  return destination;
}
