/*
 * Keeps a glyph's name and Unicode values in memory, converts them to and from text and streams,
 * and tells the glyph index of the owning list when its entries may be out of date. Names live in
 * malloc'ed buffers owned by NameString, where a null pointer stands for the empty name. Most
 * changes to the values run through CodesChanged, which invalidates the bound index if there is
 * one. GetKey and ParseGlyphKey are counterparts: the first writes a one-line key with EscapeName,
 * the second takes it apart again.
 */
#include "bitmapfont/model/glyph_data.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "bitmapfont/model/stream_checks.h"
#include "bitmapfont/model/unicode_index.h"
#include "foundation/lstream.h"

// ---- NameString ----

NameString& NameString::operator=(const NameString& other) {
  if (this != &other) Set(other.text_);
  return *this;
}

char* NameString::Duplicate(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text);
  // The length counts as a signed 16-bit value: 32768 and more is no name.
  if (n == 0 || n > kMaxLength) return nullptr;
  char* copy = static_cast<char*>(std::malloc(n + 1));
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy, text, n + 1);
  return copy;
}

// The copy is made before the old text is freed, so text may point into the current name, and a
// failed allocation leaves the old name in place.
void NameString::Set(const char* text) {
  char* copy = Duplicate(text);
  Free();
  text_ = copy;
}

char* NameString::Detach() {
  char* t = text_;
  text_ = nullptr;
  return t;
}

bool NameString::Free() {
  if (!text_) return false;
  std::free(text_);
  text_ = nullptr;
  return true;
}

void NameString::Write(LStream& stream) const {
  if (!text_) {
    stream.WriteInt16(0);
    return;
  }
  const size_t n = std::strlen(text_);
  stream.WriteInt16(static_cast<int16_t>(n));
  if (stream.WriteRaw(text_, static_cast<int32_t>(n + 1)) != 0) throw LException(ErrCode::kWriteError);
}

// The old name is dropped first, so a length of 0 or less leaves the glyph unnamed. The final zero
// is set here whatever the stream held, since Set measures the text with strlen.
void NameString::Read(LStream& stream) {
  Free();
  int16_t n;
  stream.ReadInt16(n);
  if (n <= 0) return;
  RequireItems(stream, int64_t{n} + 1, 1);
  std::vector<char> text(static_cast<size_t>(n) + 1);
  stream.ReadRaw(text.data(), n + 1);
  text[static_cast<size_t>(n)] = 0;
  Set(text.data());
}

// ---- CGlyphData ----

CGlyphData::~CGlyphData() {
  // A glyph that dies while still bound must not leave its values in the index.
  if (codes_.Clear()) CodesChanged();
}

void CGlyphData::CodesChanged() {
  if (unicodeIndex_) unicodeIndex_->Invalidate();
}

void CGlyphData::SetName(const char* name) {
  name_.Set(name);
  CodesChanged();
}

// A glyph named A with the values 0041 and 0391 gives "A.uni0041.uni0391".
int32_t CGlyphData::GetFullName(std::string& out) const {
  out = GetName();
  char part[16];
  for (int32_t i = 0; i < codes_.Count(); ++i) {
    std::snprintf(part, sizeof part, ".uni%.4X", codes_.At(i));
    out += part;
  }
  return static_cast<int32_t>(out.size());
}

namespace {

bool ReadHexNumber(const char* text, unsigned long& value) {
  char* end = nullptr;
  value = std::strtoul(text, &end, 16);
  return end != text;
}

}  // namespace

// Works from the end: "A.uni0041.uni0391" adds 0x0391, then 0x0041, and leaves "A" as the name.
// Values the glyph already had stay, and if nothing remains in front of the suffixes the old name
// stays too.
void CGlyphData::SetFullName(const char* fullName) {
  if (!fullName) return;
  std::string copy(fullName);
  for (;;) {
    const size_t dot = copy.rfind('.');
    if (dot == std::string::npos || copy.size() - dot < 5) break;
    const char* part = copy.c_str() + dot + 1;
    if (strncasecmp(part, "uni", 3) != 0) break;
    unsigned long value;
    if (!ReadHexNumber(part + 3, value)) break;
    AddCode(static_cast<int16_t>(value & 0xFFFF));
    copy.resize(dot);
  }
  if (!copy.empty()) SetName(copy.c_str());
}

void CGlyphData::GetFileName(char* buffer, int32_t size, bool allowEmpty) const {
  if (!buffer || size <= 0) return;
  const char* name = GetNameOrUnicodeName();
  std::string out;
  if (!name || !*name) {
    if (!allowEmpty) out = "-";
  } else {
    for (const char* p = name; *p; ++p)
      if (!std::strchr("/\\:*?\">|<'.,", *p)) out += *p;
  }
  // One byte is kept for the terminator, so a size of 1 gives an empty text.
  const size_t n = std::min(out.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, out.data(), n);
  buffer[n] = 0;
}

// Values win over the name, so renaming a glyph that has values does not change its key. A glyph
// without values named "a b" gives "Na%20b".
std::string CGlyphData::GetKey() const {
  char code[16];
  if (HasCodes()) {
    std::snprintf(code, sizeof code, "U%.4X", codes_.First());
    return code;
  }
  if (HasName()) {
    std::string escaped;
    EscapeName(GetName(), escaped, false);
    return "N" + escaped;
  }
  return "XUnknown";
}

void CGlyphData::GetKey(char* out) const {
  const std::string key = GetKey();
  std::memcpy(out, key.c_str(), key.size() + 1);
}

// The cast to uint16_t keeps values from 0x8000 up intact, which arrive here as negative numbers.
void CGlyphData::AddCode(int16_t code) {
  if (codes_.Add(static_cast<uint16_t>(code))) CodesChanged();
}

void CGlyphData::RemoveCode(int16_t code) {
  if (codes_.Remove(static_cast<uint16_t>(code))) CodesChanged();
}

void CGlyphData::ReplaceCode(int16_t oldCode, int16_t newCode) {
  if (codes_.ReplaceValue(static_cast<uint16_t>(oldCode), static_cast<uint16_t>(newCode))) CodesChanged();
}

void CGlyphData::ClearCodes() {
  if (codes_.Clear()) CodesChanged();
}

// Equal values return early, which spares the index a needless rebuild.
void CGlyphData::SetCodes(const CGlyphData& other) {
  if (codes_.Equals(other.codes_)) return;
  codes_ = other.codes_;
  CodesChanged();
}

void CGlyphData::AddCodes(const CGlyphData& other) {
  if (codes_.AddAll(other.codes_)) CodesChanged();
}

void CGlyphData::SetCodesFromText(const char* text) {
  codes_.Parse(text);
  CodesChanged();
}

void CGlyphData::CopyInfo(const CGlyphData& other) {
  name_ = other.name_;
  codes_ = other.codes_;
}

void CGlyphData::AssignInfo(const CGlyphData& other) {
  name_ = other.name_;
  SetCodes(other);
}

void CGlyphData::ClearInfo() {
  name_.Free();
  ClearCodes();
}

void CGlyphData::WriteInfo(LStream& stream) const {
  name_.Write(stream);
  codes_.Write(stream);
}

// The values are read into a temporary and compared, so reading back what the glyph already holds
// leaves the index valid.
void CGlyphData::ReadInfo(LStream& stream) {
  name_.Read(stream);
  CUnicodeValues codes;
  codes.Read(stream);
  if (codes.NotEquals(codes_)) {
    codes_ = codes;
    CodesChanged();
  }
}

// Both the index being left and the one being joined are invalidated, since the glyph's values
// vanish from one and appear in the other.
void CGlyphData::BindUnicodeIndex(CGlyphUnicodeIndex* index) {
  if (index == unicodeIndex_) return;
  if (unicodeIndex_) unicodeIndex_->Invalidate();
  unicodeIndex_ = index;
  if (unicodeIndex_) unicodeIndex_->Invalidate();
}

// Does nothing when the glyph is bound to a different index, so a list can detach only its own
// binding.
void CGlyphData::UnbindUnicodeIndex(CGlyphUnicodeIndex* index) {
  if (index != unicodeIndex_ || !index) return;
  index->Invalidate();
  unicodeIndex_ = nullptr;
}

// ---- keys ----

namespace {

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

void EscapeName(const char* text, std::string& out, bool unescape) {
  out.clear();
  if (!text) return;
  static const char kDigits[] = "0123456789ABCDEF";
  // Bytes are read as unsigned, because a negative char shifted right would index outside kDigits.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (!unescape) {
      if (IsAsciiAlnum(*p)) {
        out += static_cast<char>(*p);
      } else {
        out += '%';
        out += kDigits[*p >> 4];
        out += kDigits[*p & 15];
      }
      continue;
    }
    if (*p != '%') {
      out += static_cast<char>(*p);
      continue;
    }
    if (!p[1]) return;
    if (!p[2]) {
      out += static_cast<char>(HexValue(p[1]) * 16);
      return;
    }
    // Both digits are known to exist here, so skipping two characters cannot pass the terminator.
    // "%41" gives "A".
    out += static_cast<char>(HexValue(p[1]) * 16 + HexValue(p[2]));
    p += 2;
  }
}

// "N" alone gives an empty name and 2. "U12345" gives 0x2345, as the upper bits are cut off.
int32_t ParseGlyphKey(const char* key, std::string& nameOut, int16_t& codeOut) {
  if (!key) return 0;
  if (key[0] == 'N') {
    EscapeName(key + 1, nameOut, true);
    return 2;
  }
  if (key[0] == 'U') {
    unsigned long value;
    if (!ReadHexNumber(key + 1, value)) return 0;
    codeOut = static_cast<int16_t>(value & 0xFFFF);
    return 1;
  }
  return 0;
}
