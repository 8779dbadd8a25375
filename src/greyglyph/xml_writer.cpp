/*
 * Turns a run of element, attribute and text calls into XML bytes on a stream. A stack holds a
 * record for each open element above a bottom record for the document, and the top record's state
 * says whether a start tag, an attributes child or content is being written. A start tag stays
 * open until content, a child or the end arrives, so that attributes can still join it. UTF-16
 * text is checked, escaped and converted in WriteUnits, and code page 1252 text is decoded on its
 * way; all output ends in Put.
 */
#include "greyglyph/xml_writer.h"

#include "greyglyph/gg_chars.h"
#include "greyglyph/gg_error.h"
#include "platform/core/code_page.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

namespace gg {

namespace {

// Text is converted in pieces of this many units, so the work buffers have a fixed size on the
// stack whatever the length of the text.
constexpr int32_t kPiece = 256;
// Length of the longest strings EscapeOf returns, those for the two quote characters. A longer
// escape added there needs a larger value here, or the buffers in WriteUnits overflow.
constexpr int32_t kMaxEscape = 6;

// Null means that the unit is written as it is. Escaping the greater-than sign everywhere also
// keeps the sequence that ends a CDATA section, which XML forbids in text, out of the output.
const char* EscapeOf(uint16_t u, EscapeFor where) {
  switch (u) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    case '\'': return "&apos;";
    case '"': return "&quot;";
    // Every reader turns a raw CR into LF, and TAB and LF in attribute values into spaces.
    case '\r': return "&#13;";
    case '\t': return where == EscapeFor::attribute ? "&#9;" : nullptr;
    case '\n': return where == EscapeFor::attribute ? "&#10;" : nullptr;
    default: return nullptr;
  }
}

bool IsHigh(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

const char kHex[] = "0123456789abcdef";

// XML holds neither these units nor a reference to them, so the file would not read back. A
// surrogate without its partner would come back as U+FFFD.
void RequireChars(const uint16_t* units, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    // A pair counts only when both halves lie inside the range, so a caller that cuts text into
    // pieces must not cut between them.
    if (IsHigh(units[i]) && i + 1 < n && IsLow(units[i + 1])) {
      ++i;
      continue;
    }
    if (!XmlIsChar(units[i])) throw error(ErrCode::kBadValue);
  }
}

// XML allows fewer characters at the start of a name than after it; i is the position in
// characters.
bool NameCharAt(int32_t i, int32_t c) { return i == 0 ? XmlIsNameStart(c) : XmlIsNameChar(c); }

// A null and an empty name both leave i at 0 and throw. The callers run this before they write or
// push anything, so a refused name leaves the stream and the stack as they were.
void RequireName(const char* name) {
  int32_t i = 0;
  if (name != nullptr) {
    for (const char* p = name; *p != 0; ++p, ++i) {
      const auto b = static_cast<unsigned char>(*p);
      const int32_t c = b < 0x80 ? b : static_cast<int32_t>(plat::DecodeCp1252(std::string_view(p, 1))[0]);
      if (!NameCharAt(i, c)) throw error(ErrCode::kBadValue);
    }
  }
  if (i == 0) throw error(ErrCode::kBadValue);
}

void RequireName(const uint16_t* name) {
  int32_t i = 0;
  if (name != nullptr) {
    for (const uint16_t* p = name; *p != 0; ++p, ++i) {
      int32_t c = *p;
      // A lone surrogate stays as it is, and is no name character.
      if (IsHigh(p[0]) && IsLow(p[1])) {
        // For example D801 DC37 gives 0x10000 + 0x400 + 0x37 = 0x10437. The pair then counts as
        // one character in i.
        c = 0x10000 + ((p[0] - 0xD800) << 10) + (p[1] - 0xDC00);
        ++p;
      }
      if (!NameCharAt(i, c)) throw error(ErrCode::kBadValue);
    }
  }
  if (i == 0) throw error(ErrCode::kBadValue);
}

}  // namespace

// The terminator is written but not counted, so dst needs room for one unit more than the result.
// The three units a, less-than, b give 1 + 4 + 1 = 6, and dst must hold 7.
int32_t XmlEscape(const uint16_t* src, uint16_t* dst, int32_t n, EscapeFor where) {
  if (n < 0) {
    n = 0;
    while (src[n] != 0) ++n;
  }
  int32_t length = 0;
  for (int32_t i = 0; i < n; ++i) {
    const char* e = EscapeOf(src[i], where);
    if (e == nullptr) {
      if (dst != nullptr) dst[length] = src[i];
      ++length;
      continue;
    }
    for (; *e != 0; ++e) {
      if (dst != nullptr) dst[length] = static_cast<uint8_t>(*e);
      ++length;
    }
  }
  if (dst != nullptr) dst[length] = 0;
  return length;
}

// The bottom record starts in the content state and EndElement refuses to remove it, so
// stack_.Last() always has a record to give. The stream is kept by address and must outlive the
// writer.
ggXmlWriter::ggXmlWriter(OutputStream& stream) : stream_(&stream) {
  stack_.Append(1);
  stack_.Last()->state = kContent;
}

void ggXmlWriter::Put(const char* bytes, size_t n) {
  while (n > 0) {
    // The stream takes a 32-bit count, so a longer run is split.
    const int32_t k = static_cast<int32_t>(std::min<size_t>(n, INT32_MAX));
    stream_->Write(bytes, k);
    bytes += k;
    n -= static_cast<size_t>(k);
  }
}

void ggXmlWriter::Put(const char* text) { Put(text, std::strlen(text)); }

void ggXmlWriter::PutNumber(int64_t value) {
  // The longest value, the smallest int64_t, takes 20 characters with its sign.
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, value);
  Put(digits, static_cast<size_t>(r.ptr - digits));
}

void ggXmlWriter::Spaces(int32_t n) {
  char line[kPiece];
  std::memset(line, ' ', sizeof line);
  while (n > 0) {
    const int32_t k = std::min(n, kPiece);
    Put(line, static_cast<size_t>(k));
    n -= k;
  }
}

// Both UTF-16 writers end here. The check runs piece by piece, so a bad unit after the first piece
// throws when earlier pieces are already in the stream.
void ggXmlWriter::WriteUnits(const uint16_t* text, int32_t n, bool escape, EscapeFor where) {
  if (text == nullptr) return;
  if (n < 0) {
    n = 0;
    while (text[n] != 0) ++n;
  }
  uint16_t escaped[kPiece * kMaxEscape + 1];
  // A single unit becomes at most 3 bytes of UTF-8, and a pair 4 bytes for its two units, so 3
  // bytes a unit are enough.
  char utf8[kPiece * kMaxEscape * 3 + 1];
  for (int32_t at = 0; at < n;) {
    int32_t k = std::min(n - at, kPiece);
    // A piece never ends between the two halves of a pair.
    if (k > 1 && at + k < n && IsHigh(text[at + k - 1]) && IsLow(text[at + k])) --k;
    const uint16_t* piece = text + at;
    RequireChars(piece, k);
    int32_t units = k;
    if (escape) {
      units = XmlEscape(piece, escaped, k, where);
      piece = escaped;
    }
    const int32_t bytes = Utf16RangeToUtf8(piece, units, utf8);
    Put(utf8, static_cast<size_t>(bytes));
    // Advances by source units; the escaped piece may be longer.
    at += k;
  }
}

void ggXmlWriter::WriteUtf16(const uint16_t* text, int32_t n) { WriteUnits(text, n, false, EscapeFor::text); }

void ggXmlWriter::WriteUtf16Escaped(const uint16_t* text, int32_t n, EscapeFor where) {
  WriteUnits(text, n, true, where);
}

void ggXmlWriter::WriteAnsiEscaped(const char* text, int32_t n, EscapeFor where) {
  if (text == nullptr) return;
  const size_t total = n < 0 ? std::strlen(text) : static_cast<size_t>(n);
  uint16_t units[kPiece];
  // Code page 1252 has one byte a character, so no piece splits a character.
  for (size_t at = 0; at < total; at += kPiece) {
    const size_t k = std::min<size_t>(total - at, kPiece);
    // Plain ASCII that needs no escape, such as a picture's base64 lines, is its own UTF-8.
    const auto plain = [where](char c) {
      const auto u = static_cast<unsigned char>(c);
      return u < 0x80 && XmlIsChar(u) && EscapeOf(u, where) == nullptr;
    };
    // A byte that XmlIsChar refuses also fails this test; it then goes the long way, where
    // RequireChars throws.
    if (std::all_of(text + at, text + at + k, plain)) {
      Put(text + at, k);
      continue;
    }
    const std::u32string codes = plat::DecodeCp1252(std::string_view(text + at, k));
    // The characters of code page 1252 all lie below 0x10000, so the cast to one unit loses
    // nothing.
    for (size_t i = 0; i < codes.size(); ++i) units[i] = static_cast<uint16_t>(codes[i]);
    WriteUnits(units, static_cast<int32_t>(codes.size()), true, where);
  }
}

// Neither escapes nor checks the text. The methods here use it for names that have passed
// RequireName.
void ggXmlWriter::WriteAnsi(const char* text, int32_t n) {
  if (text == nullptr) return;
  const size_t total = n < 0 ? std::strlen(text) : static_cast<size_t>(n);
  for (size_t at = 0; at < total; at += kPiece) {
    const size_t k = std::min<size_t>(total - at, kPiece);
    const std::string utf8 = plat::Cp1252ToUtf8(std::string_view(text + at, k));
    Put(utf8.data(), utf8.size());
  }
}

// Only notes that an indent is due. Its width is settled when the next item is written, so an end
// tag can stand one column left of the children before it.
void ggXmlWriter::NewLine() {
  Put("\r\n", 2);
  indentPending_ = true;
}

void ggXmlWriter::Indent() {
  if (!indentPending_) return;
  Spaces(stack_.Count() - 1);
  indentPending_ = false;
}

// Must run before any content. An element's own tag ends with a plain bracket, but the attributes
// child has no content and is ended as an empty element.
void ggXmlWriter::CloseStartTag() {
  ElementRecord& top = *stack_.Last();
  if (top.state == kContent) return;
  Put(top.state == kStartTagOpen ? ">" : "/>");
  top.state = kContent;
}

void ggXmlWriter::Push(ggString16&& name) {
  ElementRecord& r = *stack_.At(stack_.Append(1));
  r.name = std::move(name);
  r.state = kStartTagOpen;
}

void ggXmlWriter::BeginElement(const char* name) {
  RequireName(name);
  // The parent's tag is ended first, then the indent is taken at the parent's depth because Push
  // comes last. The new tag stays open for attributes.
  CloseStartTag();
  Indent();
  Put("<");
  WriteAnsi(name);
  // Stored as written, so that the end tag of a name with one of 1252's bytes 0x80-0x9F
  // matches its start tag.
  const std::u32string codes = plat::DecodeCp1252(name != nullptr ? name : "");
  std::vector<int32_t> z(codes.begin(), codes.end());
  // The 0 ends the list, since AssignCodes gets no count.
  z.push_back(0);
  ggString16 n;
  n.AssignCodes(z.data());
  Push(std::move(n));
}

void ggXmlWriter::BeginElementW(const uint16_t* name) {
  RequireName(name);
  CloseStartTag();
  Indent();
  Put("<");
  WriteUtf16(name);
  ggString16 n;
  n.AssignUtf16(name);
  Push(std::move(n));
}

// In an open start tag, or an attributes child already begun, the attribute simply joins it. After
// content a new child is begun, and it stays open for the attributes that follow.
void ggXmlWriter::OpenAttributes() {
  ElementRecord& top = *stack_.Last();
  if (top.state != kContent) return;
  Indent();
  Put("<attributes");
  top.state = kAttributesOpen;
}

void ggXmlWriter::AddAttribute(const char* name, const char* value) {
  RequireName(name);
  OpenAttributes();
  Put(" ");
  WriteAnsi(name);
  Put("=\"");
  // A null value writes nothing here, which leaves an empty attribute value.
  WriteAnsiEscaped(value, -1, EscapeFor::attribute);
  Put("\"");
}

void ggXmlWriter::AddAttributeW(const uint16_t* name, const uint16_t* value) {
  RequireName(name);
  OpenAttributes();
  Put(" ");
  WriteUtf16(name);
  Put("=\"");
  WriteUtf16Escaped(value, -1, EscapeFor::attribute);
  Put("\"");
}

void ggXmlWriter::AddIntAttribute(const char* name, int32_t value) {
  RequireName(name);
  OpenAttributes();
  Put(" ");
  WriteAnsi(name);
  Put("=\"");
  PutNumber(value);
  Put("\"");
}

void ggXmlWriter::WriteText(const char* text, int32_t n) {
  CloseStartTag();
  WriteAnsiEscaped(text, n);
}

void ggXmlWriter::WriteTextW(const uint16_t* text, int32_t n) {
  CloseStartTag();
  WriteUtf16Escaped(text, n);
}

void ggXmlWriter::WriteInt(int32_t value) {
  CloseStartTag();
  PutNumber(value);
}

void ggXmlWriter::WriteUnsigned(uint32_t value) {
  CloseStartTag();
  // PutNumber takes 64 bits, so values from 2147483648 up stay positive.
  PutNumber(value);
}

void ggXmlWriter::WriteReal(double value) {
  CloseStartTag();
  char digits[400];  // the largest double has 309 digits before the point
  // Always six decimals and no exponent: 0.5 becomes 0.500000.
  const auto r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
  Put(digits, static_cast<size_t>(r.ptr - digits));
}

void ggXmlWriter::HexLines(const uint8_t* bytes, int32_t n, bool alwaysIndent) {
  // A full row takes 32 digits, 15 spaces and CR LF, 49 characters in all.
  char line[16 * 3 + 2];
  for (int32_t at = 0; at < n; at += 16) {
    if (alwaysIndent) {
      Spaces(stack_.Count() - 1);
      indentPending_ = false;
    } else {
      Indent();
    }
    const int32_t k = std::min(n - at, 16);
    char* p = line;
    for (int32_t i = 0; i < k; ++i) {
      if (i > 0) *p++ = ' ';
      *p++ = kHex[bytes[at + i] >> 4];
      *p++ = kHex[bytes[at + i] & 15];
    }
    *p++ = '\r';
    *p++ = '\n';
    Put(line, static_cast<size_t>(p - line));
    // Each row ends its line, so whatever calls Indent next starts at the current depth.
    indentPending_ = true;
  }
}

void ggXmlWriter::WriteHexBlock(const uint8_t* bytes, int32_t n) {
  CloseStartTag();
  // Uses up a due indent, so that the first row in HexLines does not add another.
  Indent();
  HexLines(bytes, n, false);
}

// Writes the element whole without a stack record, so no EndElement belongs to it and its rows
// take the same indent as its start tag.
void ggXmlWriter::WriteHexElement(const char* name, const uint8_t* bytes, int32_t n) {
  RequireName(name);
  CloseStartTag();
  Indent();
  Put("<");
  WriteAnsi(name);
  Put(">");
  NewLine();
  HexLines(bytes, n, true);
  Put("</");
  WriteAnsi(name);
  Put(">");
}

void ggXmlWriter::EndElement() {
  if (stack_.Count() <= 1) throw error(ErrCode::kBadIndex);
  // The record is taken out before Indent runs, so the end tag gets the depth its start tag had.
  // The name must be moved out first, as RemoveLast drops the record.
  ElementRecord top = std::move(*stack_.Last());
  stack_.RemoveLast();
  if (top.state == kStartTagOpen || top.state == kAttributesOpen) Put(" />");
  // An element without content is already complete. One that ended in an attributes child has
  // closed just that child and still needs its own end tag.
  if (top.state == kStartTagOpen) return;
  Indent();
  Put("</");
  WriteUtf16(top.name.Data());
  Put(">");
}

}  // namespace gg
