#include "greyglyph/data_item.h"

#include "foundation/text_utils.h"
#include "greyglyph/font.h"
#include "greyglyph/gg_chars.h"
#include "greyglyph/gg_error.h"
#include "greyglyph/xml_reader.h"
#include "greyglyph/xml_writer.h"
#include "platform/core/code_page.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace gg {

namespace {

const char* const kTypeNames[] = {"void",  "char",  "byte",   "short",  "word",    "int",     "dword",  "huge",
                                  "qword", "float", "double", "string", "wstring", "ustring", "rawdata"};

// The longest number an array's text may hold.
constexpr size_t kMaxToken = 255;

bool IsNumber(int32_t type) { return type >= ggChar && type <= ggDouble; }
bool IsReal(int32_t type) { return type == ggFloat || type == ggDouble; }

// The integer cut to the type's width, sign-extended for the signed types.
uint64_t CutTo(int32_t type, uint64_t v) {
  switch (type) {
    case ggChar: return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(v)));
    case ggByte: return static_cast<uint8_t>(v);
    case ggShort: return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(v)));
    case ggWord: return static_cast<uint16_t>(v);
    case ggInt: return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v)));
    case ggDword: return static_cast<uint32_t>(v);
    default: return v;
  }
}

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

int32_t FindTypeName(const std::string& text) {
  for (int32_t i = 0; i < ggObject; ++i)
    if (text == kTypeNames[i]) return i;
  return ggObject;
}

std::string Ascii7(const ggString32& s, bool* ok) {
  std::string out;
  out.reserve(static_cast<size_t>(s.Length()));
  *ok = true;
  for (int32_t i = 0; i < s.Length(); ++i) {
    const int32_t c = s.Data()[i];
    if (c < 0 || c > 127) *ok = false;
    out += static_cast<char>(c);
  }
  return out;
}

std::u16string ToU16(const ggString32& s) {
  ggString16 units;
  units.AssignCodes(s.Data());
  return std::u16string(reinterpret_cast<const char16_t*>(units.Data()), static_cast<size_t>(units.UnitCount()));
}

std::u32string ToU32(const ggString32& s) {
  std::u32string out;
  out.reserve(static_cast<size_t>(s.Length()));
  for (int32_t i = 0; i < s.Length(); ++i) out += static_cast<char32_t>(s.Data()[i]);
  return out;
}

// Pairs of hex digits between white space, as the writer's hex lines hold them.
bool ParseHexLines(const ggString32& s, std::vector<uint8_t>& out) {
  out.clear();
  const int32_t* d = s.Data();
  for (int32_t i = 0; i < s.Length();) {
    const int32_t c = d[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (i + 1 >= s.Length() || c > 127 || d[i + 1] > 127) return false;
    const int hi = HexDigitValue(static_cast<char>(c));
    const int lo = HexDigitValue(static_cast<char>(d[i + 1]));
    if (hi < 0 || lo < 0) return false;
    if (i + 2 < s.Length() && d[i + 2] != ' ' && d[i + 2] != '\t' && d[i + 2] != '\r' && d[i + 2] != '\n') return false;
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    i += 2;
  }
  return true;
}

std::u16string UnitsOf(const uint16_t* text) {
  std::u16string out;
  if (text != nullptr)
    for (; *text != 0; ++text) out += static_cast<char16_t>(*text);
  return out;
}

void WriteWide(ggXmlWriter& w, const std::u16string& s) {
  w.WriteTextW(reinterpret_cast<const uint16_t*>(s.c_str()), static_cast<int32_t>(s.size()));
}

// A code XML cannot hold (a surrogate, one beyond U+10FFFF, a 0 that would end the text)
// would come back as another.
void WriteCodes(ggXmlWriter& w, const std::u32string& s) {
  for (char32_t c : s)
    if (c > 0x10FFFF || !XmlIsChar(static_cast<int32_t>(c))) throw error(ErrCode::kBadValue);
  std::vector<int32_t> codes(s.begin(), s.end());
  codes.push_back(0);
  ggString16 units;
  units.AssignCodes(codes.data());
  w.WriteTextW(units.Data(), units.UnitCount());
}

// A string value reads back only as 7-bit text; SetText keeps other texts as wstrings.
void WriteString(ggXmlWriter& w, const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) > 127) throw error(ErrCode::kBadValue);
  w.WriteText(text.c_str(), static_cast<int32_t>(text.size()));
}

bool IsText(int32_t type) { return type == ggStringType || type == ggWString || type == ggUString; }

// Nothing for an empty or a null text: XML has one form for both.
void WriteTextValue(ggXmlWriter& w, int32_t type, const ggValue& v) {
  if (type == ggStringType && v.text && !v.text->empty()) WriteString(w, *v.text);
  if (type == ggWString && v.wtext && !v.wtext->empty()) WriteWide(w, *v.wtext);
  if (type == ggUString && v.utext && !v.utext->empty()) WriteCodes(w, *v.utext);
}

void WriteNumber(ggXmlWriter& w, int32_t type, const ggValue& v) {
  char digits[32];
  switch (type) {
    case ggChar:
    case ggShort:
    case ggInt: w.WriteInt(static_cast<int32_t>(v.integer)); return;
    case ggByte:
    case ggWord:
    case ggDword: w.WriteUnsigned(static_cast<uint32_t>(v.integer)); return;
    case ggHuge: {
      const auto r = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(v.integer));
      w.WriteText(digits, static_cast<int32_t>(r.ptr - digits));
      return;
    }
    case ggQword: {
      const auto r = std::to_chars(digits, digits + sizeof digits, v.integer);
      w.WriteText(digits, static_cast<int32_t>(r.ptr - digits));
      return;
    }
    default: {
      const std::string text = FormatItemReal(v.real, type == ggFloat);
      w.WriteText(text.c_str(), static_cast<int32_t>(text.size()));
      return;
    }
  }
}

bool ConvertNumber(const char* text, int32_t type, ggValue& v) {
  if (IsReal(type)) {
    double d = 0;
    if (!ParseItemReal(text, &d)) return false;
    v.real = type == ggFloat ? static_cast<double>(static_cast<float>(d)) : d;
    return true;
  }
  return ParseItemInteger(text, type, &v.integer);
}

// Numbers separated by "," or ";" and white space.
bool ParseNumberList(const ggString32& s, int32_t type, std::vector<ggValue>& out) {
  enum { kStart, kAfterSeparator, kAfterToken } state = kStart;
  std::string token;
  const int32_t n = s.Length();
  auto isSpace = [](int32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  auto isSep = [](int32_t c) { return c == ',' || c == ';'; };
  for (int32_t i = 0; i <= n;) {
    const int32_t c = i < n ? s.Data()[i] : -1;
    if (c == -1 && state == kAfterSeparator) return false;
    if (c == -1) return true;
    if (isSpace(c)) {
      ++i;
      continue;
    }
    if (isSep(c)) {
      if (state != kAfterToken) return false;
      state = kAfterSeparator;
      ++i;
      continue;
    }
    if (state == kAfterToken) return false;
    token.clear();
    for (; i < n && !isSpace(s.Data()[i]) && !isSep(s.Data()[i]); ++i) {
      const int32_t t = s.Data()[i];
      if (t > 255 || t < 0 || token.size() >= kMaxToken) return false;
      token += static_cast<char>(t);
    }
    ggValue v;
    if (!ConvertNumber(token.c_str(), type, v)) return false;
    out.push_back(std::move(v));
    state = kAfterToken;
  }
  return true;
}

}  // namespace

const char* ggTypeName(int32_t type) { return type >= 0 && type < ggObject ? kTypeNames[type] : nullptr; }

bool ParseItemInteger(const char* text, int32_t type, uint64_t* out) {
  const char* p = text;
  while (IsCSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
    base = 16;
    p += 2;
  } else if (p[0] == '0') {
    base = 8;
  }
  if (DigitValue(*p) >= base) return false;
  uint64_t magnitude = 0;
  bool overflow = false;
  for (; DigitValue(*p) < base; ++p) {
    const uint64_t d = static_cast<uint64_t>(DigitValue(*p));
    if (magnitude > (UINT64_MAX - d) / static_cast<uint64_t>(base)) overflow = true;
    magnitude = magnitude * static_cast<uint64_t>(base) + d;
  }
  if (*p != 0) return false;
  if (overflow) magnitude = UINT64_MAX;
  uint64_t v = 0;
  switch (type) {
    case ggDword:
      v = magnitude > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(negative ? 0 - magnitude : magnitude);
      break;
    case ggHuge:
      if (negative) {
        v = magnitude > uint64_t{1} << 63 ? uint64_t{1} << 63 : 0 - magnitude;
      } else {
        v = std::min<uint64_t>(magnitude, INT64_MAX);
      }
      break;
    case ggQword: v = overflow ? UINT64_MAX : (negative ? 0 - magnitude : magnitude); break;
    default: {
      const int64_t limit = negative ? -int64_t{INT32_MIN} : INT32_MAX;
      const int64_t m = magnitude > static_cast<uint64_t>(limit) ? limit : static_cast<int64_t>(magnitude);
      v = static_cast<uint64_t>(negative ? -m : m);
      break;
    }
  }
  *out = CutTo(type, v);
  return true;
}

bool ParseItemReal(const char* text, double* out) {
  const char* p = text;
  while (IsCSpace(*p)) ++p;
  if (*p == '+' && p[1] != '-' && p[1] != '+') ++p;
  const char* end = p + std::strlen(p);
  if (p == end) return false;
  const auto r = std::from_chars(p, end, *out, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Like strtod: overflow gives infinity, underflow zero, with the text's sign.
    const bool negative = *p == '-';
    double mag = 0;
    const char* q = negative ? p + 1 : p;
    const char* e = q;
    while (e < end && *e != 'e' && *e != 'E') ++e;
    bool big = false;
    if (e < end) big = e[1] != '-';
    mag = big ? HUGE_VAL : 0.0;
    *out = negative ? -mag : mag;
    return r.ptr == end;
  }
  return r.ec == std::errc() && r.ptr == end;
}

std::string FormatItemReal(double value, bool isFloat) {
  char digits[400];
  auto r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
  std::string text(digits, r.ptr);
  double back = 0;
  // Beyond about 1e248 the fixed text would be too long for an array to read.
  if (text.size() <= kMaxToken && ParseItemReal(text.c_str(), &back)) {
    if (isFloat) back = static_cast<double>(static_cast<float>(back));
    if (std::memcmp(&back, &value, sizeof back) == 0 || (std::isnan(back) && std::isnan(value))) return text;
  }
  r = isFloat ? std::to_chars(digits, digits + sizeof digits, static_cast<float>(value))
              : std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, r.ptr);
}

void ggDataItem::Clear() {
  name_.clear();
  readName_.clear();
  type_ = ggVoid;
  array_ = false;
  vital_ = false;
  values_.clear();
}

void ggDataItem::Begin(const char* name, int32_t type, bool vital) {
  Clear();
  name_ = name != nullptr ? name : "";
  type_ = type;
  vital_ = vital;
  values_.resize(1);
}

void ggDataItem::SetInteger(const char* name, int32_t type, uint64_t value, bool vital) {
  Begin(name, type, vital);
  values_[0].integer = CutTo(type, value);
}

void ggDataItem::SetVoid(const char* name, bool vital) {
  Begin(name, ggVoid, vital);
  values_.clear();
}

void ggDataItem::SetChar(const char* n, int32_t v, bool vital) { SetInteger(n, ggChar, static_cast<uint64_t>(v), vital); }
void ggDataItem::SetByte(const char* n, int32_t v, bool vital) { SetInteger(n, ggByte, static_cast<uint64_t>(v), vital); }
void ggDataItem::SetShort(const char* n, int32_t v, bool vital) { SetInteger(n, ggShort, static_cast<uint64_t>(v), vital); }
void ggDataItem::SetWord(const char* n, int32_t v, bool vital) { SetInteger(n, ggWord, static_cast<uint64_t>(v), vital); }
void ggDataItem::SetInt(const char* n, int32_t v, bool vital) { SetInteger(n, ggInt, static_cast<uint64_t>(v), vital); }
void ggDataItem::SetDword(const char* n, uint32_t v, bool vital) { SetInteger(n, ggDword, v, vital); }

void ggDataItem::SetHuge(const char* n, uint32_t low, uint32_t high, bool vital) {
  SetInteger(n, ggHuge, (uint64_t{high} << 32) | low, vital);
}

void ggDataItem::SetQword(const char* n, uint32_t low, uint32_t high, bool vital) {
  SetInteger(n, ggQword, (uint64_t{high} << 32) | low, vital);
}

void ggDataItem::SetFloat(const char* n, float v, bool vital) {
  Begin(n, ggFloat, vital);
  values_[0].real = static_cast<double>(v);
}

void ggDataItem::SetDouble(const char* n, double v, bool vital) {
  Begin(n, ggDouble, vital);
  values_[0].real = v;
}

void ggDataItem::SetString(const char* n, const char* text, bool vital) {
  Begin(n, ggStringType, vital);
  if (text != nullptr) values_[0].text = text;
}

void ggDataItem::SetWString(const char* n, const uint16_t* text, bool vital) {
  Begin(n, ggWString, vital);
  if (text != nullptr) values_[0].wtext = UnitsOf(text);
}

void ggDataItem::SetUString(const char* n, const int32_t* codes, bool vital) {
  Begin(n, ggUString, vital);
  if (codes == nullptr) return;
  std::u32string s;
  for (; *codes != 0; ++codes) s += static_cast<char32_t>(*codes);
  values_[0].utext = std::move(s);
}

void ggDataItem::SetRawData(const char* n, const void* bytes, int32_t length, bool vital) {
  Begin(n, ggRawData, vital);
  const auto* b = static_cast<const uint8_t*>(bytes);
  values_[0].raw = std::vector<uint8_t>(b, b + (b != nullptr ? std::max(length, 0) : 0));
}

void ggDataItem::SetObject(const char* n, std::unique_ptr<ggDataObject> object, bool vital) {
  Begin(n, ggObject, vital);
  values_[0].object = std::move(object);
}

void ggDataItem::SetText(const char* n, const char* text) {
  const std::string t = text != nullptr ? text : "";
  const std::u32string codes = plat::DecodeCp1252(t);
  bool wide = false;
  for (char32_t c : codes) wide = wide || c > 127;
  if (!wide) {
    SetString(n, text);
    return;
  }
  std::u16string units(codes.begin(), codes.end());
  SetWString(n, reinterpret_cast<const uint16_t*>(units.c_str()));
}

void ggDataItem::SetArray(const char* n, int32_t type, std::vector<ggValue> values, bool vital) {
  Begin(n, type, vital);
  array_ = true;
  values_ = std::move(values);
  for (ggValue& v : values_) {
    if (type == ggFloat) v.real = static_cast<double>(static_cast<float>(v.real));
    if (IsNumber(type) && !IsReal(type)) v.integer = CutTo(type, v.integer);
  }
}

const ggValue* ggDataItem::Value(int32_t i) const {
  return i >= 0 && i < Count() ? &values_[static_cast<size_t>(i)] : nullptr;
}

int32_t ggDataItem::GetText(std::string& out, int32_t maximum) const {
  out.clear();
  if (array_) return -1;
  const ggValue* v = Value();
  switch (type_) {
    case ggChar:
    case ggByte:
      if (maximum == 0) return 0;
      out = CharToString(static_cast<char>(v->integer));
      return 1;
    case ggStringType: {
      if (v == nullptr || !v->text) return 0;
      out = *v->text;
      const int32_t n = static_cast<int32_t>(out.size());
      return maximum >= 0 ? std::min(n, maximum) : n;
    }
    case ggWString: {
      if (v == nullptr || !v->wtext) return 0;
      std::vector<uint16_t> units(v->wtext->begin(), v->wtext->end());
      units.push_back(0);
      const int32_t n = Utf16ToUtf8(units.data(), nullptr);
      std::string utf8(static_cast<size_t>(n) + 1, '\0');
      Utf16ToUtf8(units.data(), utf8.data());
      utf8.resize(static_cast<size_t>(n));
      out = plat::Utf8ToCp1252(utf8);
      if (maximum >= 1 && static_cast<int32_t>(out.size()) >= maximum) out.resize(static_cast<size_t>(maximum - 1));
      if (maximum == 0) out.clear();
      return maximum == 0 ? 0 : static_cast<int32_t>(out.size()) + 1;
    }
    case ggUString:
    case ggVoid: return 0;
    default: return -1;
  }
}

int32_t ggDataItem::GetInt() const {
  if (values_.empty() || array_) return 0;
  const ggValue& v = values_[0];
  if (IsReal(type_)) {
    const double t = std::trunc(v.real);
    if (!(t >= INT32_MIN && t <= INT32_MAX)) return 0;
    return static_cast<int32_t>(t);
  }
  if (IsNumber(type_)) return static_cast<int32_t>(static_cast<uint32_t>(v.integer));
  return 0;
}

bool ggDataItem::IsAscii(const uint16_t* text) {
  if (text != nullptr)
    for (; *text != 0; ++text)
      if (*text > 127) return false;
  return true;
}

std::string ggDataItem::NameUtf8() const {
  if (readName_.empty()) return plat::Cp1252ToUtf8(name_);
  const auto* units = reinterpret_cast<const uint16_t*>(readName_.c_str());
  std::string utf8(static_cast<size_t>(Utf16ToUtf8(units, nullptr)) + 1, '\0');
  utf8.resize(static_cast<size_t>(Utf16ToUtf8(units, utf8.data())));
  return utf8;
}

void ggDataItem::Write(ggXmlWriter& w, ggFont& font) const {
  try {
    WriteElement(w, font);
  } catch (const error& e) {
    // A whole font is refused for one value; the innermost item that holds it is named.
    if (!e.Where().empty()) throw;
    const char* type = type_ == ggObject ? "object" : ggTypeName(type_);
    throw error(e, name_.empty() && readName_.empty()
                       ? std::string("an item without a name, of type ") + (type != nullptr ? type : "?")
                       : "the item \"" + NameUtf8() + "\"");
  }
}

void ggDataItem::WriteElement(ggXmlWriter& w, ggFont& font) const {
  if (readName_.empty())
    w.BeginElement(name_.c_str());
  else
    w.BeginElementW(reinterpret_cast<const uint16_t*>(readName_.c_str()));
  if (array_) {
    w.AddAttribute("type", "array");
    const char* subtype = ggTypeName(type_);
    if (type_ == ggObject) {
      subtype = nullptr;
      // The subtype makes every element: one of another kind would not read.
      for (const ggValue& v : values_)
        if (v.object && subtype == nullptr) {
          subtype = v.object->TypeName();
        } else if (v.object && std::strcmp(subtype, v.object->TypeName()) != 0) {
          throw error(ErrCode::kBadValue);
        }
    }
    // Void elements are not read.
    if (type_ == ggVoid && !values_.empty()) throw error(ErrCode::kBadValue);
    w.AddAttribute("subtype", subtype != nullptr ? subtype : "unknown");
    if (vital_) w.AddAttribute("vital", "true");
    w.CloseStartTag();
    w.NewLine();
    if (IsNumber(type_)) {
      for (size_t i = 0; i < values_.size(); ++i) {
        WriteNumber(w, type_, values_[i]);
        if (i + 1 == values_.size()) break;
        if ((i + 1) % 17 == 0) {
          w.WriteText(",");
          w.NewLine();
        } else {
          w.WriteText(", ");
        }
      }
    } else {
      for (const ggValue& v : values_) {
        switch (type_) {
          case ggRawData:
            if (v.raw) {
              w.WriteHexElement("d", v.raw->data(), static_cast<int32_t>(v.raw->size()));
              w.NewLine();
              continue;
            }
            break;
          case ggObject:
            if (v.object) v.object->Write(w, font);
            continue;
          default: break;
        }
        w.BeginElement("d");
        WriteTextValue(w, type_, v);
        w.EndElement();
        w.NewLine();
      }
    }
    w.EndElement();
    w.NewLine();
    return;
  }
  const ggValue* v = Value();
  const char* type = ggTypeName(type_);
  if (type_ == ggObject) type = v != nullptr && v->object ? v->object->TypeName() : "unknown";
  w.AddAttribute("type", type != nullptr ? type : "void");
  if (vital_) w.AddAttribute("vital", "true");
  w.CloseStartTag();
  if (v != nullptr) {
    if (IsNumber(type_)) {
      WriteNumber(w, type_, *v);
    } else if (IsText(type_)) {
      WriteTextValue(w, type_, *v);
    } else if (type_ == ggRawData) {
      if (v->raw) w.WriteHexBlock(v->raw->data(), static_cast<int32_t>(v->raw->size()));
      w.NewLine();
    } else if (type_ == ggObject) {
      w.NewLine();
      if (v->object) v->object->Write(w, font);
    }
  }
  w.EndElement();
  w.NewLine();
}

std::unique_ptr<ggDataObject> ggDataItem::MakeObject(ggFont& font, const std::string& typeText) const {
  const ggObjectCreator* creator = font.ObjectTypeAt(font.FindObjectTypeIndex(typeText.c_str()));
  if (creator != nullptr && creator->create != nullptr) {
    std::unique_ptr<ggDataObject> made(creator->create(font, font.FindObjectTypeIndex(typeText.c_str())));
    if (made) return made;
  }
  return std::make_unique<ggUnknownDataObject>(typeText);
}

bool ggDataItem::Read(ggXmlReader& reader, ggFont& font) {
  Clear();
  if (!SkipToStart(reader)) return false;
  bool ascii = true;
  name_ = Ascii7(reader.Name(), &ascii);
  if (!ascii) {
    name_ = To8Bit(reader.Name());
    readName_ = ToU16(reader.Name());
  }
  bool typeSeen = false;
  bool subtypeSeen = false;
  std::string typeText;
  for (;;) {
    const int32_t e = reader.Next();
    if (e != ggXmlReader::kAttribute) {
      reader.PushBack();
      break;
    }
    const ggString32& attr = reader.Name();
    if (attr.Equals("type") || attr.Equals("subtype")) {
      const bool sub = attr.Equals("subtype");
      const std::string value = To8Bit(reader.Value());
      (sub ? subtypeSeen : typeSeen) = true;
      if (!sub && value == "array") {
        array_ = true;
      } else {
        type_ = FindTypeName(value);
        typeText = type_ == ggObject ? value : std::string();
      }
    } else if (attr.Equals("vital")) {
      if (reader.Value().Equals("true")) vital_ = true;
      if (reader.Value().Equals("false")) vital_ = false;
    }
  }
  if (!typeSeen || (array_ && !subtypeSeen)) throw error(ErrCode::kMissingAttribute);
  if (array_) {
    ReadArray(reader, font, typeText);
  } else {
    ReadScalar(reader, font, typeText);
  }
  return true;
}

void ggDataItem::ReadArray(ggXmlReader& reader, ggFont& font, const std::string& typeText) {
  if (IsNumber(type_)) {
    if (reader.Next() == ggXmlReader::kText) {
      if (!ParseNumberList(reader.Value(), type_, values_)) {
        values_.clear();
        throw error(ErrCode::kBadArray);
      }
    } else {
      reader.PushBack();
    }
  } else if (type_ != ggVoid) {
    for (;;) {
      const int32_t e = reader.Next();
      if (e == ggXmlReader::kEndElement || e == ggXmlReader::kEndOfInput) {
        reader.PushBack();
        break;
      }
      if (e != ggXmlReader::kStartElement) continue;
      if (type_ == ggObject) {
        reader.PushBack();
        std::unique_ptr<ggDataObject> object = MakeObject(font, typeText);
        if (!object->Read(reader, font)) break;
        values_.emplace_back().object = std::move(object);
        continue;
      }
      if (!reader.Name().Equals("d")) throw error(ErrCode::kBadArray);
      ggValue& v = values_.emplace_back();
      const int32_t t = reader.Next();
      if (t == ggXmlReader::kEndElement) continue;
      if (t != ggXmlReader::kText) throw error(ErrCode::kBadArray);
      bool ok = true;
      switch (type_) {
        case ggStringType: v.text = Ascii7(reader.Value(), &ok); break;
        case ggWString: v.wtext = ToU16(reader.Value()); break;
        case ggUString: v.utext = ToU32(reader.Value()); break;
        default:
          v.raw.emplace();
          ok = ParseHexLines(reader.Value(), *v.raw);
          break;
      }
      if (!ok) throw error(ErrCode::kBadArray);
      RequireEnd(reader, ErrCode::kBadArray);
    }
  }
  int32_t e = reader.Next();
  if (e == ggXmlReader::kText) e = reader.Next();
  if (e != ggXmlReader::kEndElement) throw error(ErrCode::kBadArray);
}

void ggDataItem::ReadScalar(ggXmlReader& reader, ggFont& font, const std::string& typeText) {
  const int32_t e = reader.Next();
  if (e == ggXmlReader::kEndElement) {
    // The empty text: a null text is written the same way.
    switch (type_) {
      case ggVoid: return;
      case ggStringType: values_.emplace_back().text.emplace(); return;
      case ggWString: values_.emplace_back().wtext.emplace(); return;
      case ggUString: values_.emplace_back().utext.emplace(); return;
      default: throw error(ErrCode::kBadValue);
    }
  }
  if (e != ggXmlReader::kText) throw error(ErrCode::kBadValue);
  ggValue v;
  bool ok = true;
  const ggString32& text = reader.Value();
  if (IsNumber(type_)) {
    std::string number;
    for (int32_t i = 0; i < text.Length() && ok; ++i) {
      ok = text.Data()[i] > 0 && text.Data()[i] <= 255;
      number += static_cast<char>(text.Data()[i]);
    }
    ok = ok && ConvertNumber(number.c_str(), type_, v);
  } else {
    switch (type_) {
      case ggStringType: v.text = Ascii7(text, &ok); break;
      case ggWString: v.wtext = ToU16(text); break;
      case ggUString: v.utext = ToU32(text); break;
      case ggRawData:
        v.raw.emplace();
        ok = ParseHexLines(text, *v.raw);
        break;
      default: break;
    }
  }
  if (!ok) throw error(ErrCode::kBadValue);
  if (type_ != ggVoid) values_.push_back(std::move(v));
  if (type_ == ggObject) {
    values_[0].object = MakeObject(font, typeText);
    // An object whose element is missing would write back as a nameless element.
    if (!values_[0].object->Read(reader, font)) values_[0].object.reset();
    // The object's element is followed by its own line break before the item ends.
    if (reader.Next() != ggXmlReader::kText) reader.PushBack();
  }
  RequireEnd(reader, ErrCode::kBadValue);
}

const char* ggUnknownDataObject::TypeName() const {
  if (!typeName_.empty()) return typeName_.c_str();
  elementName8_ = name_.ToPlatformString();
  return elementName8_.c_str();
}

void ggUnknownDataObject::Write(ggXmlWriter& writer, ggFont&) const {
  writer.BeginElementW(name_.Data());
  WriteEvents(content_, writer);
  writer.EndElement();
  writer.NewLine();
}

bool ggUnknownDataObject::Read(ggXmlReader& reader, ggFont&) {
  if (!SkipToStart(reader)) return false;
  name_.AssignCodes(reader.Name().Data());
  ReadEvents(content_, reader);
  RequireEnd(reader, ErrCode::kBadEnd);
  return true;
}

int32_t WriteItems(const ggItemList& items, ggXmlWriter& writer, ggFont& font) {
  for (const ggDataItem& item : items) item.Write(writer, font);
  return static_cast<int32_t>(items.size());
}

void ReadItems(ggItemList& items, ggXmlReader& reader, ggFont& font) {
  items.clear();
  for (;;) {
    ggDataItem item;
    if (!item.Read(reader, font)) return;
    items.push_back(std::move(item));
  }
}

const ggDataItem* FindItem(const ggItemList& items, const char* name) {
  for (const ggDataItem& item : items)
    if (name != nullptr && item.Name() == name) return &item;
  return nullptr;
}

bool GetIntItem(const ggItemList& items, const char* name, int32_t* out) {
  const ggDataItem* item = FindItem(items, name);
  if (item == nullptr || item->IsArray() || item->Type() < ggChar || item->Type() > ggQword) return false;
  *out = item->GetInt();
  return true;
}

bool GetRealItem(const ggItemList& items, const char* name, double* out) {
  const ggDataItem* item = FindItem(items, name);
  if (item == nullptr || item->IsArray() || !IsReal(item->Type()) || item->Value() == nullptr) return false;
  *out = item->Value()->real;
  return true;
}

const char* GetTextItem(const ggItemList& items, const char* name) {
  const ggDataItem* item = FindItem(items, name);
  if (item == nullptr || item->IsArray() || item->Type() != ggStringType) return nullptr;
  // Callers take a string item's text as a C string; a null text is written as the empty one.
  const ggValue* v = item->Value();
  return v != nullptr && v->text ? v->text->c_str() : "";
}

}  // namespace gg
