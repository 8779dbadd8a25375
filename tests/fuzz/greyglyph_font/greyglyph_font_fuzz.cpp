// The first byte chooses. Below 0x80 the rest is a font, read (the byte modulo 3 chooses how
// far) with the photo kind and both object kinds registered; from 0x80 on the rest makes items
// of every type in memory, with any names, texts and code values. A font that read writes, and
// what is built in memory either is refused with 4121, naming what it refuses, or writes; what
// is written reads back as the same items and writes back the same.

#include "fuzz_check.h"
#include "greyglyph/font.h"
#include "greyglyph/gg_error.h"
#include "greyglyph/kerning.h"
#include "greyglyph/photo_glyph.h"
#include "same_items.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Registered {
  gg::ggPhotoGlyphManager photo;
  gg::ggFont font;
  Registered() { gg::RegisterStandardKinds(font, photo); }
};

// The font written, or false when writing refuses it with a coded error.
bool WriteOrRefuse(gg::ggFont& font, std::string& out) {
  try {
    out = gg::WriteFontToString(font);
    return true;
  } catch (const gg::error& e) {
    Check(e.Code() == gg::ErrCode::kBadValue);
    Check(!e.Where().empty());
    return false;
  }
}

void CheckReadsBack(gg::ggFont& font, bool wasRead) {
  std::string written;
  const bool wrote = WriteOrRefuse(font, written);
  Check(wrote || !wasRead);
  if (!wrote) return;
  Registered second;
  try {
    Check(gg::ReadFontFromBytes(second.font, written));
  } catch (const gg::error&) {
    Check(false);
  }
  const std::string differs = ggtest::FontItemsDiffer(font, second.font);
  if (!differs.empty()) std::fprintf(stderr, "%s\n", differs.c_str());
  Check(differs.empty());
  std::string again;
  Check(WriteOrRefuse(second.font, again));
  Check(again == written);
}

// Bytes taken one at a time, 0 once they run out.
struct ByteSource {
  const uint8_t* p;
  size_t n;
  uint32_t Take(int bytes) {
    uint32_t v = 0;
    for (; bytes > 0; --bytes) {
      v = v << 8;
      if (n > 0) {
        v |= *p++;
        --n;
      }
    }
    return v;
  }
};

const char* const kNames[] = {"a", "x.1-y", "_k", "", "\xE9", "a b"};

std::unique_ptr<gg::ggDataObject> MakeObject(ByteSource& in, bool map) {
  if (map) {
    auto m = std::make_unique<gg::ggUnicodeMap>();
    m->id = kNames[in.Take(1) % 3];
    m->unicode = static_cast<int32_t>(in.Take(4));
    return m;
  }
  auto pair = std::make_unique<gg::ggKerningPair>();
  pair->left = kNames[in.Take(1) % 3];
  pair->right = kNames[in.Take(1) % 3];
  pair->x = static_cast<int16_t>(in.Take(2));
  return pair;
}

gg::ggValue MakeValue(ByteSource& in, int32_t type) {
  gg::ggValue v;
  const uint32_t shape = in.Take(1);
  const bool null = (shape & 0x80) != 0;
  const uint32_t length = shape % 6;
  switch (type) {
    case gg::ggStringType:
      if (!null) v.text.emplace();
      for (uint32_t i = 0; v.text && i < length; ++i) *v.text += static_cast<char>(in.Take(1));
      break;
    case gg::ggWString:
      if (!null) v.wtext.emplace();
      for (uint32_t i = 0; v.wtext && i < length; ++i) *v.wtext += static_cast<char16_t>(in.Take(2));
      break;
    case gg::ggUString:
      if (!null) v.utext.emplace();
      for (uint32_t i = 0; v.utext && i < length; ++i) {
        // Half within Unicode's range, half any value.
        uint32_t c = in.Take(4);
        if ((c & 0x80000000u) == 0) c %= 0x110000;
        *v.utext += static_cast<char32_t>(c);
      }
      break;
    case gg::ggRawData:
      if (!null) v.raw.emplace();
      for (uint32_t i = 0; v.raw && i < length; ++i) v.raw->push_back(static_cast<uint8_t>(in.Take(1)));
      break;
    // A null object in an array is left out when written.
    case gg::ggObject: v.object = MakeObject(in, (shape & 1) != 0); break;
    default:
      v.integer = uint64_t{in.Take(4)} << 32 | in.Take(4);
      v.real = std::bit_cast<double>(v.integer);
      break;
  }
  return v;
}

void AddItem(ByteSource& in, gg::ggItemList& items) {
  const uint32_t head = in.Take(1);
  const int32_t type = static_cast<int32_t>(head % 16);
  const bool vital = (head & 0x20) != 0;
  const char* name = kNames[in.Take(1) % std::size(kNames)];
  gg::ggDataItem& item = items.emplace_back();
  if ((head & 0x10) != 0) {
    std::vector<gg::ggValue> values(in.Take(1) % 4);
    for (gg::ggValue& v : values) v = MakeValue(in, type);
    item.SetArray(name, type, std::move(values), vital);
    return;
  }
  gg::ggValue v = MakeValue(in, type);
  const auto i32 = static_cast<int32_t>(v.integer);
  const auto low = static_cast<uint32_t>(v.integer);
  const auto high = static_cast<uint32_t>(v.integer >> 32);
  switch (type) {
    case gg::ggVoid: item.SetVoid(name, vital); break;
    case gg::ggChar: item.SetChar(name, i32, vital); break;
    case gg::ggByte: item.SetByte(name, i32, vital); break;
    case gg::ggShort: item.SetShort(name, i32, vital); break;
    case gg::ggWord: item.SetWord(name, i32, vital); break;
    case gg::ggInt: item.SetInt(name, i32, vital); break;
    case gg::ggDword: item.SetDword(name, low, vital); break;
    case gg::ggHuge: item.SetHuge(name, low, high, vital); break;
    case gg::ggQword: item.SetQword(name, low, high, vital); break;
    case gg::ggFloat: item.SetFloat(name, static_cast<float>(v.real), vital); break;
    case gg::ggDouble: item.SetDouble(name, v.real, vital); break;
    // The setters take texts up to a terminator: a 0 inside one is not what they were given.
    case gg::ggStringType: item.SetString(name, v.text ? v.text->c_str() : nullptr, vital); break;
    case gg::ggWString:
      item.SetWString(name, v.wtext ? reinterpret_cast<const uint16_t*>(v.wtext->c_str()) : nullptr, vital);
      break;
    case gg::ggUString: {
      std::vector<int32_t> z;
      if (v.utext) z.assign(v.utext->begin(), v.utext->end());
      z.push_back(0);
      item.SetUString(name, v.utext ? z.data() : nullptr, vital);
      break;
    }
    case gg::ggRawData:
      item.SetRawData(name, v.raw ? v.raw->data() : nullptr, v.raw ? static_cast<int32_t>(v.raw->size()) : 0, vital);
      break;
    default: item.SetObject(name, std::move(v.object), vital); break;
  }
}

void Items(const uint8_t* data, size_t size) {
  ByteSource in{data, size};
  Registered built;
  for (int i = 0; i < 12 && in.n > 0; ++i) AddItem(in, i % 2 == 0 ? built.font.header : built.font.globals);
  CheckReadsBack(built.font, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  if (data[0] >= 0x80) {
    Items(data + 1, size - 1);
    return 0;
  }
  const int32_t mode = data[0] % 3;
  Registered first;
  try {
    gg::ReadFontFromBytes(first.font, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), mode);
  } catch (const gg::error& e) {
    Check(e.Code() > 0);
    return 0;
  }
  CheckReadsBack(first.font, true);
  return 0;
}
