// The byte and token level of the Type 1 reader: PFB segments, eexec decryption (binary or
// hexadecimal), PostScript tokens, numbers, strings and nested arrays.
#include "fontfiles/type1/t1_reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "engine/glyph/glyph.h"
#include "foundation/ttf_file.h"
#include "platform/core/text.h"

namespace {

// Starting value of key_ for the eexec part. Reset loads it for both file forms, and StartEexec
// loads it again for a file without segments.
constexpr uint16_t kEexecKey = 55665;
constexpr uint16_t kC1 = 52845;
constexpr uint16_t kC2 = 22719;

// A keyword's id is its place in this list counted from 1, so "/CharStrings" is 3. Inserting or
// moving an entry shifts the ids of all entries behind it.
constexpr const char* kKeywords[] = {
    "/Private", "/FontInfo", "/CharStrings", "/FontMatrix", "/Encoding", "/BlueValues", "/OtherBlues",
    "/FamilyBlues", "/FamilyOtherBlues", "/BlueScale", "/BlueShift", "/BlueFuzz", "/StdHW", "/StdVW",
    "/StemSnapH", "/StemSnapV", "/ForceBold", "/LanguageGroup", "/RndStemUp", "/lenIV", "/MinFeature",
    "/password", "/ExpansionFactor", "/UniqueID", "/OtherSubrs", "/Subrs", "/Erode", "/RD", "/ND", "/NP",
    "/-|", "/|-", "/|", "/FontBBox", "/version", "/ItalicAngle", "/Notice", "/FullName", "/FamilyName",
    "/Weight", "/isFixedPitch", "/UnderlinePosition", "/UnderlineThickness", "/PaintType", "/FontName", "end",
    "eexec", "def", "/BlendDesignPositions", "/BlendDesignMap", "/BlendAxisTypes", "/WeightVector", "/Blend",
    "/ForceBoldThreshold", "/CDevProc", "/CIDCount", "/CIDFontName", "/CIDFontType", "/CIDFontVersion",
    "/CIDMapOffset", "/CIDSystemInfo", "/Registry", "/Ordering", "/Supplement", "/FDArray", "/FDBytes",
    "/GDBytes", "/UIDBase", "/XUID", "StartData", "%%BeginData", "%ADOBeginFontDict", "Binary",
    "%ADOEndFontDict", "%ADOBeginPrivateDict", "%ADOEndPrivateDict", "/SubrMapOffset", "/SDBytes",
    "/SubrCount", "/Copyright", "put", "currentdict", "dict", "begin", "/FontType", "dup", "closefile",
    "/ParaTypeSeac", "/FSType",
};

// The new key depends on the cipher byte, not the plain one, so bytes must pass through here in
// file order, with none left out. With key 55665 (0xD971) the mask is 0xD9, so cipher 0xD9 gives
// 0.
inline uint8_t DecryptOne(uint8_t cipher, uint16_t& key) {
  const auto plain = static_cast<uint8_t>(cipher ^ (key >> 8));
  // Computed unsigned: (255 + 65535) * 52845 exceeds what a signed 32-bit int holds. The cast
  // keeps the low 16 bits.
  key = static_cast<uint16_t>((uint32_t{cipher} + key) * kC1 + kC2);
  return plain;
}

bool IsHexDigit(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int32_t HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// strchr also finds the terminating zero, hence the test for c != 0. '/' is not in the set because
// it begins a longer token; NextToken treats it separately.
bool IsDelimiter(int32_t c) { return c != 0 && std::strchr("{}[]()<>", c) != nullptr; }

// Like the run-time's %i: 0x hexadecimal, a leading 0 octal.
int32_t ParseInteger(const char* text) {
  // Used for array elements, where "010" gives 8; ReadInt reads in base 10 and gives 10 for the
  // same text.
  return static_cast<int32_t>(std::strtol(text, nullptr, 0));
}

double ParseReal(const char* text) {
  const char* end = text + std::strlen(text);
  const char* p = text;
  // from_chars accepts a leading minus but no plus.
  if (*p == '+') ++p;
  double v = 0;
  auto r = std::from_chars(p, end, v);
  // PostScript has no infinite or undefined number: "inf" and "nan" are names there.
  if (r.ec != std::errc() || !std::isfinite(v)) return 0;
  return v;
}

}  // namespace

// The key is handed back advanced, so a block may be decrypted in pieces with the same result as
// in one go.
void T1READER::Decrypt(uint8_t* buffer, int32_t count, uint16_t& key) {
  uint16_t k = key;
  for (int32_t i = 0; i < count; ++i) buffer[i] = DecryptOne(buffer[i], k);
  key = k;
}

uint8_t T1READER::DecryptByte(uint8_t cipher, uint16_t& key) { return DecryptOne(cipher, key); }

int32_t T1READER::LookupKeyword(const char* token) {
  static const std::unordered_map<std::string_view, int32_t> table = [] {
    std::unordered_map<std::string_view, int32_t> t;
    int32_t id = 1;
    for (const char* k : kKeywords) t.emplace(k, id++);
    return t;
  }();
  size_t n = std::strlen(token);
  // Longer than all keywords in the list, so such tokens need no hashing. A new keyword of more
  // than 24 characters would not be found unless this limit grows.
  if (n == 0 || n > 24) return 0;
  auto it = table.find(std::string_view(token, n));
  return it == table.end() ? 0 : it->second;
}

// Neither decrypts nor looks at segment ends; that is left to the callers.
bool T1READER::RawByte(uint8_t& b) {
  if (file_->Read(&b, 1) == 1) return true;
  atEnd_ = true;
  return false;
}

int64_t T1READER::BytesLeft() { return length_ - file_->Tell(); }

// segmentEnd_ is where the next six-byte header begins: two marker bytes, then the data length,
// low byte first. For a header at 0 with length 100 the new end is 106.
void T1READER::NextSegment() {
  file_->Seek(static_cast<int32_t>(segmentEnd_), TTF_FILE::kSeekSet);
  uint8_t header[6];
  if (file_->Read(header, 6) != 6) {
    // Nothing follows: the data ends with this segment.
    segmentEnd_ = INT64_MAX;
    return;
  }
  uint16_t marker = static_cast<uint16_t>(header[0] | (header[1] << 8));
  uint32_t length = header[2] | (header[3] << 8) | (header[4] << 16) | (uint32_t{header[5]} << 24);
  // The marker bytes are 0x80 0x02 in the file; put together low byte first they read 0x0280.
  binarySegment_ = marker == 0x0280;
  segmentEnd_ += int64_t{length} + 6;
}

void T1READER::CrossSegments() {
  // An empty segment is crossed at once.
  while (!plain_ && file_->Tell() >= segmentEnd_) NextSegment();
}

uint8_t T1READER::NextByte() {
  if (atEnd_ || !file_->Ok()) {
    atEnd_ = true;
    return 0;
  }
  int32_t position = file_->Tell();
  // A cancel only sets result_, and this byte is still delivered; NextToken and the hexadecimal
  // branch of ReadBytes stop on the code.
  if (position % 1024 == 0 && progress_) {
    if (progress_(1, reinterpret_cast<void*>(static_cast<intptr_t>(position)))) result_ = kT1Cancelled;
  }
  uint8_t b;
  if (!RawByte(b)) return 0;
  // Done right after the read, so that the next read starts on data and binarySegment_ already
  // describes the segment it comes from.
  CrossSegments();
  if (decrypting_) {
    if (hex_) {
      uint8_t d1 = b, d2 = 0;
      // Blanks and line breaks may stand before either digit, so a pair can be split over two
      // lines. '4' and 'A' give 0x4A, which is still encrypted.
      while (d1 < 33)
        if (!RawByte(d1)) return 0;
      if (d1 >= 0x80) {
        result_ = kT1BadHexDigit;
        return 0;
      }
      do {
        if (!RawByte(d2)) return 0;
      } while (d2 < 33);
      if (d2 >= 0x80) {
        result_ = kT1BadHexDigit;
        return 0;
      }
      b = static_cast<uint8_t>((HexValue(d1) << 4) | HexValue(d2));
    }
    b = DecryptOne(b, key_);
  }
  // Set only after b was handled: b may be the last byte of the clear segment and must come out
  // undecrypted. Decryption starts with the following byte.
  if (binarySegment_) decrypting_ = true;
  return b;
}

bool T1READER::ReadBytes(uint8_t* buffer, int32_t count) {
  if (count <= 0) return count == 0;
  // Each byte takes at least two characters of the file here, so the block cannot be read in one
  // piece.
  if (decrypting_ && hex_) {
    for (int32_t i = 0; i < count; ++i) {
      buffer[i] = NextByte();
      if (atEnd_ || result_) return false;
    }
    return true;
  }
  // Refuses an oversized count before anything is read. BytesLeft includes segment headers still
  // to come, so passing this test does not prove that the data suffice; the read below checks
  // again.
  if (count > BytesLeft()) {
    atEnd_ = true;
    return false;
  }
  int32_t done = 0;
  while (done < count) {
    int32_t piece = count - done;
    int32_t position = file_->Tell();
    // A block may run over a segment boundary: the header between is not data.
    if (!plain_ && position + piece > segmentEnd_ && segmentEnd_ > position)
      piece = static_cast<int32_t>(segmentEnd_ - position);
    if (file_->Read(buffer + done, piece) != piece) {
      atEnd_ = true;
      return false;
    }
    // The piece is decrypted before crossing, since crossing may switch decryption on for the next
    // one. With 10 bytes wanted at 100 and a segment end at 106, 6 bytes are read, the header is
    // passed over and 4 follow.
    bool wasDecrypting = decrypting_;
    if (wasDecrypting) Decrypt(buffer + done, piece, key_);
    done += piece;
    CrossSegments();
    if (binarySegment_) decrypting_ = true;
  }
  return true;
}

// There is one slot: a second call before the next NextToken replaces the first token.
void T1READER::UngetToken(const char* token) {
  held_ = token;
  holding_ = true;
}

bool T1READER::NextToken(char* buffer) {
  // The held token goes before pending_, because the pending delimiter stood behind it in the
  // file.
  if (holding_) {
    holding_ = false;
    std::memcpy(buffer, held_.c_str(), held_.size() + 1);
    return true;
  }
  int32_t n = 0;
  int32_t c;
  // The delimiter that ended the previous token. A slash starts a name and reading goes on; the
  // others are complete tokens by themselves.
  if (pending_ >= 0) {
    c = pending_;
    pending_ = -1;
    buffer[n++] = static_cast<char>(c);
    if (c != '/') {
      buffer[n] = 0;
      return true;
    }
  } else {
    for (;;) {
      c = NextByte();
      // kT1Done does not stop the scanner, but other non-zero results do.
      if (atEnd_ || (result_ && result_ != kT1Done)) {
        buffer[0] = 0;
        return false;
      }
      // Also drops the 0x80 that NextByte returns first in a segmented file, where reading that
      // byte is what loads the first header.
      if (c >= 33 && c <= 127) break;
    }
    buffer[n++] = static_cast<char>(c);
    if (IsDelimiter(c)) {
      buffer[n] = 0;
      return true;
    }
  }
  const bool comment = buffer[0] == '%';
  // A longer token is split: the rest comes as the next token, and no byte is lost.
  while (n < kMaxToken) {
    c = NextByte();
    if (atEnd_) break;
    if (c == '\r' || c == '\n') break;
    if (!comment) {
      // The single blank behind a token is consumed, so a ReadBytes that follows starts exactly at
      // the first byte after it.
      if (c == ' ' || c == '\t') break;
      if (c == '/' || IsDelimiter(c)) {
        pending_ = c;
        break;
      }
    }
    buffer[n++] = static_cast<char>(c);
  }
  buffer[n] = 0;
  return true;
}

// Passes over a definition. In "/X { pop def } def" the inner def is ignored because of the
// braces, while the word in ndName_ ends the search at any depth. Overwrites token_, as the other
// skipping and reading methods do.
bool T1READER::SkipToDef() {
  char* t = token_.get();
  int32_t depth = 0;
  while (NextToken(t)) {
    if (t[0] == '{' && !t[1]) ++depth;
    else if (t[0] == '}' && !t[1]) --depth;
    else if ((depth == 0 && plat::EqualNoCase(t, "def")) || plat::EqualNoCase(t, ndName_)) break;
  }
  return !atEnd_;
}

bool T1READER::SkipTo(const char* word) {
  char* t = token_.get();
  int32_t depth = 0;
  while (NextToken(t)) {
    if (t[0] == '{' && !t[1]) ++depth;
    else if (t[0] == '}' && !t[1]) --depth;
    else if (depth == 0 && std::strcmp(t, word) == 0) break;
  }
  return !atEnd_;
}

bool T1READER::SkipArray() {
  char* t = token_.get();
  if (!NextToken(t) || std::strcmp(t, "[") != 0) return false;
  int32_t brackets = 1, braces = 0;
  while (brackets > 0 || braces > 0) {
    if (!NextToken(t)) return false;
    if (!std::strcmp(t, "[")) ++brackets;
    else if (!std::strcmp(t, "]")) --brackets;
    else if (!std::strcmp(t, "{")) ++braces;
    else if (!std::strcmp(t, "}")) --braces;
  }
  // The token behind the closing bracket is consumed as well.
  NextToken(t);
  return true;
}

// Finds the opening parenthesis by tokens, then reads single bytes so that blanks survive. Nested
// pairs are kept: "(a(b)c)" gives "a(b)c". Stops at kMaxToken characters even without a closing
// parenthesis.
std::string T1READER::ReadString() {
  char* t = token_.get();
  std::string s;
  do {
    if (!NextToken(t)) return s;
  } while (t[0] != '(');
  int32_t depth = 1;
  while (static_cast<int32_t>(s.size()) < kMaxToken) {
    uint8_t c = NextByte();
    if (atEnd_) break;
    if (c < 32 || c > 127) c = ' ';
    else if (c == '(') ++depth;
    else if (c == ')' && --depth == 0) break;
    s.push_back(static_cast<char>(c));
  }
  return s;
}

int32_t T1READER::ReadInt() {
  char* t = token_.get();
  if (!NextToken(t)) return 0;
  // Radix numbers: "16#FF" gives 255 and "8#101" gives 65.
  const char* hash = std::strchr(t, '#');
  if (!hash) return static_cast<int32_t>(std::strtol(t, nullptr, 10));
  int32_t base = static_cast<int32_t>(std::strtol(t, nullptr, 10));
  const char* digits = hash + 1;
  while (*digits == '0') ++digits;
  if (!*digits) return 0;
  return static_cast<int32_t>(std::strtol(digits, nullptr, base == 8 ? 8 : base == 16 ? 16 : 10));
}

double T1READER::ReadReal() {
  char* t = token_.get();
  if (!NextToken(t)) return 0;
  return ParseReal(t);
}

int32_t T1READER::ReadBool() {
  char* t = token_.get();
  if (NextToken(t)) {
    if (plat::EqualNoCase(t, "TRUE")) return 1;
    if (plat::EqualNoCase(t, "FALSE")) return 0;
  }
  // The code also makes the following NextToken calls fail, which ends the reading.
  result_ = kT1BadBoolean;
  return 0;
}

// "[[1 2][3 4][5 6]]" stores 1 to 6 with counts[0] = 3 and counts[1] = 2; "[7 8 9]" gives
// counts[0] = 3. The opening bracket is consumed first, so depth 0 is inside it and its closing
// one takes depth to -1, ending the loop. If the data end early, the result is still 1 with what
// was read.
template <typename T>
int32_t T1READER::ReadArray(T* values, int32_t capacity, uint16_t counts[16], int32_t* numbers) {
  for (int32_t i = 0; i < 16; ++i) counts[i] = 0;
  if (numbers != nullptr) *numbers = 0;
  char* t = token_.get();
  if (!NextToken(t) || !((t[0] == '[' || t[0] == '{') && !t[1])) return 0;
  int32_t depth = 0, counter = 0, stored = 0;
  while (depth >= 0) {
    if (!NextToken(t)) break;
    if ((t[0] == '[' || t[0] == '{') && !t[1]) {
      if (depth < 16) ++counts[depth];
      ++depth;
      counter = 0;
    } else if ((t[0] == ']' || t[0] == '}') && !t[1]) {
      if (depth < 16 && counter > counts[depth]) counts[depth] = static_cast<uint16_t>(counter);
      counter = 0;
      --depth;
    } else {
      // Numbers beyond capacity are dropped but still counted, so a caller can notice the excess.
      if (stored < capacity) {
        if constexpr (std::is_integral_v<T>) values[stored] = ParseInteger(t);
        else values[stored] = ParseReal(t);
        ++stored;
      }
      if (counter < 0xFFFF) ++counter;
      if (numbers != nullptr && *numbers < INT32_MAX) ++*numbers;
    }
  }
  return 1;
}

int32_t T1READER::ReadIntArray(int32_t* values, int32_t capacity, uint16_t counts[16]) {
  return ReadArray(values, capacity, counts);
}

int32_t T1READER::ReadRealArray(double* values, int32_t capacity, uint16_t counts[16], int32_t* numbers) {
  return ReadArray(values, capacity, counts, numbers);
}

void T1READER::StartEexec() {
  if (plain_) {
    uint8_t b = 0;
    // NextToken has consumed one separator behind eexec; after "\r\n" the line feed is still
    // there.
    do {
      if (!RawByte(b)) return;
    } while (b == '\r' || b == '\n');
    uint8_t lead[4] = {b, 0, 0, 0};
    int32_t got = 1;
    while (got < 4 && RawByte(lead[got])) ++got;
    if (got < 4) return;
    // The four bytes were only looked at; they are read again below through the decryption.
    file_->Seek(file_->Tell() - 4, TTF_FILE::kSeekSet);
    if (plat::EqualNoCase(std::string_view(reinterpret_cast<char*>(lead), 4), "adbe")) {
      // Clear text behind the marker: the rest of its line is passed over.
      file_->Seek(file_->Tell() + 4, TTF_FILE::kSeekSet);
      while (RawByte(b) && b >= 32) {
      }
      decrypting_ = hex_ = false;
      return;
    }
    hex_ = IsHexDigit(lead[0]) && IsHexDigit(lead[1]) && IsHexDigit(lead[2]) && IsHexDigit(lead[3]);
    decrypting_ = true;
    key_ = kEexecKey;
    // The first four decrypted bytes are filler. They must still go through NextByte, because they
    // advance the key.
    for (int32_t i = 0; i < 4 && !atEnd_; ++i) NextByte();
    return;
  }
  // In a segmented file NextByte switches decryption on at the binary segment. Often the separator
  // behind eexec has already done so, and the loop does not run.
  while (!decrypting_ && !atEnd_) {
    uint8_t b = NextByte();
    if (b >= 33) break;
  }
  uint8_t lead[4];
  ReadBytes(lead, 4);
}

T1READER::T1READER(TTF_FILE* file) : file_(file), token_(new char[kMaxToken + 1]) { Reset(); }

T1READER::T1READER(const std::string& path)
    : file_(new TTF_FILE_BUFFERED(path, 0)), ownsFile_(true), path_(path), token_(new char[kMaxToken + 1]) {
  Reset();
}

// The file is closed in either case; ownership decides only about the deletion.
T1READER::~T1READER() {
  subrs_.clear();
  if (file_) file_->Close();
  if (ownsFile_) delete file_;
}

void T1READER::Reset() {
  result_ = 0;
  decrypting_ = hex_ = false;
  masters_ = 1;
  key_ = kEexecKey;
  // Makes the first read load the header at offset 0.
  segmentEnd_ = 0;
  binarySegment_ = false;
  lenIV_ = 4;
  ndName_ = "ND";
  rdStyle_ = ndStyle_ = npStyle_ = 0;
  paraTypeSeac_ = false;
  braceDepth_ = 0;
  pending_ = -1;
  holding_ = false;
  progress_ = nullptr;
  spent_ = limit_ = largestSpend_ = totalSpend_ = 0;
  // A file that did not open counts as ended, so the scanner stops at once.
  atEnd_ = !file_ || !file_->Ok();
  if (atEnd_) return;
  length_ = file_->Length();
  file_->Seek(0, TTF_FILE::kSeekSet);
  uint8_t head[2] = {0, 0};
  int32_t n = file_->Read(head, 2);
  // Only a file beginning with a clear-text segment header is read as segments.
  plain_ = !(n == 2 && head[0] == 0x80 && head[1] == 0x01);
  file_->Seek(0, TTF_FILE::kSeekSet);
  atEnd_ = length_ <= 0;
}
