/*
 * Plays the outline editor's side of the link in memory: a request comes in as bytes, its leading
 * command number picks a case, and the reply is built from the fonts held here. Numbers are read
 * through a bounds-checked cursor that throws when the request is too short, and Exchange turns
 * any such failure into a reply of one zero. Uploaded glyphs are decoded into real GLYPH objects
 * and downloads are encoded from them, so what a test sends can be fetched again. The two payload
 * layouts differ, so one cannot be read as the other. A mutex is held for the whole of an
 * exchange, since the recorded lists and the fonts are shared state.
 */
#include "fake_font_editor.h"

#include <cstring>
#include <stdexcept>

#include "engine/core/coded_buffer.h"
#include "fontfiles/kgx/kgx_reader.h"
#include "foundation/ttf_file.h"
#include "outlinefont/font/font.h"
#include "link_test_util.h"

namespace linktest {

namespace {

// A cursor over bytes it does not own. Each read calls Need before it touches memory and then
// moves on, so the order of the calls is the layout of the request.
struct Reader {
  const uint8_t* at;
  const uint8_t* end;
  void Need(size_t n) const {
    // A negative length turned into size_t becomes huge and fails here too, so callers need no
    // test of their own for it.
    if (static_cast<size_t>(end - at) < n) throw std::runtime_error("short request");
  }
  int32_t I32() {
    Need(4);
    // Lowest byte first. The top byte is made unsigned before its shift, as 0x80 or more shifted
    // by 24 does not fit an int.
    const int32_t v =
        static_cast<int32_t>(at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24);
    at += 4;
    return v;
  }
  int16_t I16() {
    Need(2);
    const int16_t v = static_cast<int16_t>(at[0] | at[1] << 8);
    at += 2;
    return v;
  }
  uint8_t U8() {
    Need(1);
    return *at++;
  }
  // A 32-bit length and then that many bytes, with no closing zero.
  std::string Str() {
    const int32_t n = I32();
    Need(static_cast<size_t>(n));
    std::string s(reinterpret_cast<const char*>(at), static_cast<size_t>(n));
    at += n;
    return s;
  }
};

}  // namespace

// Reads the master count, the outline block, the image block, the kerning and the Unicode values,
// in that order. The caller's position is moved just on a normal return; after a throw it stays
// where it was.
std::unique_ptr<GLYPH> DecodeUpload(const uint8_t*& at, const uint8_t* end) {
  Reader r{at, end};
  const int16_t masters = r.I16();
  // No masters means an empty slot: its two bytes are the whole entry.
  if (masters <= 0) {
    at = r.at;
    return nullptr;
  }
  auto glyph = std::make_unique<GLYPH>(masters);
  int32_t n = r.I32();
  r.Need(static_cast<size_t>(n));
  // The buffer is given a writable copy, the request's own bytes being const.
  std::vector<uint8_t> block(r.at, r.at + n);
  CODEDBUFFER coded;
  coded.Attach(block.data(), n);
  if (n > 0 && !glyph->Load(coded)) throw std::runtime_error("glyph data");
  r.at += n;
  n = r.I32();
  r.Need(static_cast<size_t>(n));
  if (n > 0) {
    std::vector<uint8_t> image(r.at, r.at + n);
    CODEDBUFFER in;
    in.Attach(image.data(), n);
    glyph->LoadImage(in);
  }
  r.at += n;
  // Kerning is stepped over, not stored: each pair has its key and one value per master, so with 2
  // masters a pair is 3 values or 6 bytes. Without this the Unicode values would be read from the
  // wrong place.
  const int16_t pairs = r.I16();
  for (int16_t p = 0; p < pairs; ++p)
    for (int m = 0; m <= masters; ++m) r.I16();
  // Unicode values take 32 bits each here, but 16 in a download.
  const int16_t codes = r.I16();
  for (int16_t i = 0; i < codes; ++i) glyph->AddUnicode(static_cast<uint32_t>(r.I32()));
  at = r.at;
  return glyph;
}

void AppendDownloadPayload(const GLYPH& glyph, std::vector<uint8_t>& out) {
  // One growable buffer for every glyph: a block made per glyph cost more than its encoding.
  thread_local CODEDBUFFER coded;
  coded.SetGrowable(1);
  // The buffer keeps the last glyph's bytes, so it starts over before Save; Size is then this
  // glyph's length.
  coded.Rewind();
  glyph.Save(coded);
  const int32_t masters = glyph.Masters(), pairs = glyph.KerningCount(), codes = glyph.UnicodeCount();
  const size_t at = out.size();
  // The size must match the writes below to the byte, as they test no bounds. With one master, one
  // pair and one code it is 28 bytes plus the outline. The resize also zeroes the new bytes.
  out.resize(at + 2 + 4 + static_cast<size_t>(coded.Size()) + 4 + 2 + static_cast<size_t>(pairs) * (2 + 2 * masters) +
             2 + 2 * static_cast<size_t>(codes) + 8);
  // Taken after the resize, which may move the vector's memory.
  uint8_t* p = out.data() + at;
  const auto i16 = [&](int32_t x) {
    *p++ = static_cast<uint8_t>(x);
    *p++ = static_cast<uint8_t>(x >> 8);
  };
  const auto i32 = [&](int32_t x) {
    i16(x);
    i16(x >> 16);
  };
  i16(masters);
  i32(coded.Size());
  std::memcpy(p, coded.Start(), static_cast<size_t>(coded.Size()));
  p += coded.Size();
  // The length of an image block with nothing in it.
  i32(0);
  i16(pairs);
  for (int32_t i = 0; i < pairs; ++i) {
    i16(glyph.kernKeys.Data()[i]);
    for (int32_t m = 0; m < masters; ++m) i16(glyph.KerningRow(i)[m]);
  }
  i16(codes);
  for (int32_t i = 0; i < codes; ++i) i16(static_cast<int32_t>(glyph.GetUnicode(i)));
  // The box stays zero.
}

void FakeFont::AppendPayload(size_t index, std::vector<uint8_t>& out) {
  if (!keepPayloads) {
    AppendDownloadPayload(*glyphs[index], out);
    return;
  }
  // Glyphs may have been added since the last call, so the list grows with them.
  if (payloads_.size() < glyphs.size()) payloads_.resize(glyphs.size());
  std::vector<uint8_t>& kept = payloads_[index];
  // Empty can stand for not yet encoded because even a glyph without an outline has a payload of
  // over 20 bytes.
  if (kept.empty()) AppendDownloadPayload(*glyphs[index], kept);
  out.insert(out.end(), kept.begin(), kept.end());
}

int32_t FakeFontEditor::Exchange(std::span<const uint8_t> request, std::vector<uint8_t>& reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  Reader r{request.data(), request.data() + request.size()};
  Bytes out = Ok();
  try {
    const int32_t command = r.I32();
    // Noted before it is carried out, so a command that fails is in the list as well.
    commands.push_back(command);
    auto font = [&](int32_t f) -> FakeFont& {
      if (f < 0 || f >= static_cast<int32_t>(fonts.size())) throw std::runtime_error("no such font");
      return fonts[static_cast<size_t>(f)];
    };
    switch (command) {
      case 8:
        out.i32(static_cast<int32_t>(fonts.size()));
        break;
      case 12:
        // For 0 or more the reply is the index of the font just added, whatever the number set; a
        // negative number goes back as it is and adds no font.
        if (newFontAnswer >= 0) {
          fonts.emplace_back();
          out.i32(static_cast<int32_t>(fonts.size()) - 1);
        } else {
          out.i32(newFontAnswer);
        }
        break;
      case 13: {
        FakeFont& f = font(r.I32());
        const int32_t key = r.I32();
        // The count comes first because indexing a map would add the missing key. An unknown text
        // is answered as empty, an unknown number in command 15 as 0.
        out.str(f.strings.count(key) ? f.strings[key] : std::string());
        break;
      }
      case 14: {
        FakeFont& f = font(r.I32());
        const int32_t key = r.I32();
        // Read and dropped to reach the value behind it.
        r.I32();
        f.strings[key] = r.Str();
        keysSet.push_back(key);
        break;
      }
      case 15: {
        FakeFont& f = font(r.I32());
        const int32_t key = r.I32();
        out.i32(f.numbers.count(key) ? f.numbers[key] : 0);
        break;
      }
      case 16: {
        FakeFont& f = font(r.I32());
        const int32_t key = r.I32();
        r.I32();
        f.numbers[key] = r.I32();
        keysSet.push_back(1000 + key);
        break;
      }
      case 17:
        out.i32(static_cast<int32_t>(font(r.I32()).glyphs.size()));
        break;
      case 2: {
        FakeFont& f = font(r.I32());
        const int32_t n = r.I32();
        r.I32();
        batches.push_back(n);
        // Room for a batch of ordinary glyphs at once rather than a growth every few of them.
        if (n > 0 && n <= 4096) out.v.reserve(out.v.size() + static_cast<size_t>(n) * 512);
        // A slot that is missing or empty is answered with five zero words, starting with a master
        // count of 0, so the replies stay in step with the indices asked for.
        for (int32_t i = 0; i < n; ++i) {
          const int32_t index = r.I32();
          if (index >= 0 && index < static_cast<int32_t>(f.glyphs.size()) &&
              f.glyphs[static_cast<size_t>(index)])
            f.AppendPayload(static_cast<size_t>(index), out.v);
          else
            out.i16(0).i16(0).i16(0).i16(0).i16(0);
        }
        break;
      }
      case 3: {
        FakeFont& f = font(r.I32());
        replace = r.U8();
        second = r.U8();
        em = r.I32();
        const int32_t n = r.I32();
        out.i32(n);
        for (int32_t i = 0; i < n; ++i) {
          // Moves r.at itself, so the next glyph is read from where this one ended.
          auto glyph = DecodeUpload(r.at, r.end);
          const std::string name = glyph && glyph->Name() ? glyph->Name() : "";
          // The size before the push is the new glyph's index. Empty slots are pushed too and take
          // up an index.
          out.i32(static_cast<int32_t>(f.glyphs.size())).str(name);
          f.glyphs.push_back(std::move(glyph));
        }
        break;
      }
      case 4: {
        FakeFont& f = font(r.I32());
        const int32_t n = r.I32();
        // The search does not stop at a match, so of several glyphs with one name the last is
        // answered; -1 means none.
        for (int32_t i = 0; i < n; ++i) {
          const std::string name = r.Str();
          int32_t found = -1;
          for (size_t g = 0; g < f.glyphs.size(); ++g)
            if (f.glyphs[g] && f.glyphs[g]->Name() && name == f.glyphs[g]->Name())
              found = static_cast<int32_t>(g);
          out.i32(found);
        }
        break;
      }
      case 21: {
        FakeFont& f = font(r.I32());
        for (size_t g = 0; g < f.glyphs.size(); ++g)
          if (f.glyphs[g])
            for (int32_t u = 0; u < f.glyphs[g]->UnicodeCount(); ++u)
              out.i16(f.glyphs[g]->GetUnicode(u)).i32(static_cast<int32_t>(g));
        // Ends the list of pairs, which has no count in front.
        out.i16(0xFFFF);
        break;
      }
      case 26:
        out.u8(1);
        break;
      case 29: {
        // A whole font as a KGX image: read the way the editor opens a file.
        for (int32_t& a : imageArguments) a = r.I32();
        const int32_t n = r.I32();
        r.Need(static_cast<size_t>(n));
        // Kept before it is read, so an image the reader refuses can still be looked at.
        images.emplace_back(r.at, r.at + n);
        TTF_FILE_RAM file(images.back().data(), n);
        KGX_READER reader(&file);
        std::unique_ptr<FONT> read;
        if (!reader.ReadFont(read, nullptr, 0) || !read) {
          out.i16(1);
          break;
        }
        FakeFont& f = fonts.emplace_back();
        for (int32_t i = 0; i < read->glyphs->Count(); ++i) {
          f.glyphs.emplace_back(read->glyphs->Data()[i]);
          // The new font now owns the glyph; clearing the slot keeps the font just read from
          // deleting it a second time.
          read->glyphs->Data()[i] = nullptr;
        }
        out.i16(0).i32(static_cast<int32_t>(fonts.size()) - 1);
        break;
      }
      default:
        break;  // told, not answered
    }
  } catch (const std::exception&) {
    // Throws away whatever was written of the reply. Changes already made to the fonts stay.
    out = Bytes().i32(0);
  }
  reply = std::move(out.v);
  return 0;
}

}  // namespace linktest
