/*
 * Checks reading and writing of Windows bitmap fonts, with FreeType as the independent judge.
 * Fonts from the wine directory are read through CWinResTable, and their headers and glyph pixels
 * are compared with what FreeType reports for the same bytes. They are then rebuilt, written as
 * new font files and reopened by both readers. Further tests construct executables byte by byte to
 * pin down layout sizes, 32-bit resource trees, damaged input and named types. Tests that need
 * installed fonts skip, or end early, when there are none.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_WINFONTS_H

#include <cstring>
#include <filesystem>
#include <memory>

#include "bitmapfont/model/win_res_table.h"
#include "foundation/lhandlestream.h"
#include "test_support.h"

namespace {

const char kWineFonts[] = "/usr/share/wine/fonts";

std::vector<std::filesystem::path> WineFonFiles() {
  std::vector<std::filesystem::path> files;
  // With an error code the iterator does not throw when the directory cannot be opened. It becomes
  // an end iterator, so the list stays empty and the callers can skip.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(kWineFonts, ec))
    if (e.path().extension() == ".fon") files.push_back(e.path());
  // Directory order is unspecified. Sorting keeps the first and last file, which later tests pick,
  // the same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

std::unique_ptr<LHandleStream> StreamOf(const std::vector<uint8_t>& bytes) {
  auto s = std::make_unique<LHandleStream>();
  s->WriteRaw(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Writing leaves the position at the end, so it is moved back to the start before a table reads
  // the stream.
  s->SetPosition(0, kStreamFromStart);
  return s;
}

// Glyph i of a font as rows of '#' and '.', from its byte columns.
std::vector<std::string> OurGlyph(const CWinFontResource& f, int32_t i, uint32_t bitsBase) {
  // Glyph offsets count from the start of the font resource, whereas f.bits starts at the bitmaps,
  // so bitsBase has to be subtracted. The bitmap is stored as byte-wide columns, each running from
  // top to bottom. With height 13, pixel x = 10, y = 2 is in byte 1 * 13 + 2 = 15 under mask 0x80
  // >> 2 = 0x20.
  const SFntGlyphEntry& g = f.glyphs[static_cast<size_t>(i)];
  std::vector<std::string> rows(f.header.dfPixHeight, std::string(g.width, '.'));
  for (uint32_t y = 0; y < f.header.dfPixHeight; ++y)
    for (uint32_t x = 0; x < g.width; ++x) {
      const uint8_t b = f.bits[g.offset - bitsBase + (x / 8) * f.header.dfPixHeight + y];
      if (b & (0x80 >> (x % 8))) rows[y][x] = '#';
    }
  return rows;
}

// Produces the same '#' and '.' rows as OurGlyph, but from FreeType's row-by-row bitmap, where a
// row starts every pitch bytes. A failed load gives one text row, so the comparison fails with a
// readable message instead of crashing.
std::vector<std::string> FreeTypeGlyph(FT_Face face, FT_UInt index) {
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_RENDER | FT_LOAD_TARGET_MONO)) return {"load failed"};
  const FT_Bitmap& b = face->glyph->bitmap;
  std::vector<std::string> rows(b.rows, std::string(b.width, '.'));
  for (unsigned y = 0; y < b.rows; ++y)
    for (unsigned x = 0; x < b.width; ++x)
      if (b.buffer[y * b.pitch + x / 8] & (0x80 >> (x % 8))) rows[y][x] = '#';
  return rows;
}

// Ties the library to the scope of a test, so it is also released when a failed ASSERT returns
// early.
struct FreeType {
  FT_Library lib = nullptr;
  FreeType() { FT_Init_FreeType(&lib); }
  ~FreeType() { FT_Done_FreeType(lib); }
};

void ExpectHeaderAsFreeTypeReads(const SFntHeader& h, const FT_WinFNT_HeaderRec& ft, const std::string& where) {
  EXPECT_EQ(h.dfVersion, ft.version) << where;
  EXPECT_EQ(h.dfSize, ft.file_size) << where;
  EXPECT_EQ(std::memcmp(h.dfCopyright, ft.copyright, 60), 0) << where;
  EXPECT_EQ(h.dfPoints, ft.nominal_point_size) << where;
  EXPECT_EQ(h.dfVertRes, ft.vertical_resolution) << where;
  EXPECT_EQ(h.dfHorizRes, ft.horizontal_resolution) << where;
  EXPECT_EQ(h.dfAscent, ft.ascent) << where;
  EXPECT_EQ(h.dfInternalLeading, ft.internal_leading) << where;
  EXPECT_EQ(h.dfExternalLeading, ft.external_leading) << where;
  EXPECT_EQ(h.dfItalic, ft.italic) << where;
  EXPECT_EQ(h.dfWeight, ft.weight) << where;
  EXPECT_EQ(h.dfCharSet, ft.charset) << where;
  EXPECT_EQ(h.dfPixWidth, ft.pixel_width) << where;
  EXPECT_EQ(h.dfPixHeight, ft.pixel_height) << where;
  EXPECT_EQ(h.dfPitchAndFamily, ft.pitch_and_family) << where;
  EXPECT_EQ(h.dfAvgWidth, ft.avg_width) << where;
  EXPECT_EQ(h.dfMaxWidth, ft.max_width) << where;
  EXPECT_EQ(h.dfFirstChar, ft.first_char) << where;
  EXPECT_EQ(h.dfLastChar, ft.last_char) << where;
  EXPECT_EQ(h.dfDefaultChar, ft.default_char) << where;
  EXPECT_EQ(h.dfBreakChar, ft.break_char) << where;
  EXPECT_EQ(h.dfWidthBytes, ft.bytes_per_row) << where;
  EXPECT_EQ(h.dfDevice, ft.device_offset) << where;
  EXPECT_EQ(h.dfFace, ft.face_name_offset) << where;
  EXPECT_EQ(h.dfBitsOffset, ft.bits_offset) << where;
  // A version 2 header ends after 118 bytes, just where dfFlags would begin. In such a font those
  // bytes belong to the glyph table, so comparing them as flags would mean nothing.
  if (h.dfVersion >= 0x0300) {
    EXPECT_EQ(h.dfFlags, ft.flags) << where;
  }
}

TEST(WinFonts, EveryWineFontReadsAsFreeTypeReadsIt) {
  const auto files = WineFonFiles();
  if (files.empty()) GTEST_SKIP() << "oracle not installed: Debian fonts-wine";
  FreeType ft;
  int32_t fonts = 0;
  for (const auto& path : files) {
    const auto bytes = lumitest::ReadFileBytes(path);
    auto stream = StreamOf(bytes);
    CWinResTable table(stream.get());
    ASSERT_TRUE(table.IsValid()) << path;
    FT_Face probe;
    // Face index -1 asks FreeType only to recognise the file and report how many faces it has. The
    // probe is closed at once, and the real faces are opened by index below.
    ASSERT_EQ(FT_New_Memory_Face(ft.lib, bytes.data(), static_cast<FT_Long>(bytes.size()), -1, &probe), 0) << path;
    const FT_Long faces = probe->num_faces;
    FT_Done_Face(probe);
    ASSERT_EQ(table.ResourceCount(8), faces) << path;
    for (FT_Long i = 0; i < faces; ++i) {
      // Type 8 is the font resource type and 7 the font directory. GetResource takes a position
      // counted from 0, the same numbering FreeType uses for faces, so i addresses the same font
      // in both.
      std::unique_ptr<CWinResource> res(table.GetResource(8, static_cast<int32_t>(i)));
      auto* font = dynamic_cast<CWinFontResource*>(res.get());
      ASSERT_NE(font, nullptr);
      ASSERT_TRUE(font->valid) << path << " " << i;
      FT_Face face;
      ASSERT_EQ(FT_New_Memory_Face(ft.lib, bytes.data(), static_cast<FT_Long>(bytes.size()), i, &face), 0);
      FT_WinFNT_HeaderRec header;
      ASSERT_EQ(FT_Get_WinFNT_Header(face, &header), 0);
      const std::string where = path.filename().string() + " #" + std::to_string(i);
      ExpectHeaderAsFreeTypeReads(font->header, header, where);
      EXPECT_EQ(font->face, face->family_name) << where;
      if (i == 0) {
        // the directory lists every font with its name
        std::unique_ptr<CWinResource> dir(table.FindResourceByName(7, "FONTDIR"));
        ASSERT_NE(dir, nullptr) << where;
        const auto& entries = dynamic_cast<const CWinFontDirResource&>(*dir).entries;
        ASSERT_EQ(static_cast<FT_Long>(entries.size()), faces) << where;
        EXPECT_EQ(entries[0].face, font->face) << where;
        EXPECT_EQ(entries[0].header.dfPixHeight, font->header.dfPixHeight) << where;
      }
      // The glyph table has one entry more than the character range: 32 to 126 gives 95 characters
      // but 96 entries. Counting from the header leaves that closing entry out.
      const int32_t chars = font->header.dfLastChar - font->header.dfFirstChar + 1;
      for (int32_t c = 0; c < chars; ++c) {
        if (font->glyphs[static_cast<size_t>(c)].width == 0) continue;  // FreeType loads no glyph without columns
        // FreeType keeps glyph index 0 for the default character, so table entry c is its glyph c
        // + 1. ASSERT stops at the first differing glyph instead of printing thousands.
        ASSERT_EQ(OurGlyph(*font, c, font->header.dfBitsOffset), FreeTypeGlyph(face, static_cast<FT_UInt>(c + 1)))
            << where << " glyph " << c;
      }
      FT_Done_Face(face);
      ++fonts;
    }
  }
  // Guards against a run that passes because hardly any font was compared.
  EXPECT_GT(fonts, 20);
}

// The first font of a file again, as a font of the given version built for writing.
std::unique_ptr<CWinFontResource> Rebuilt(const CWinFontResource& read, uint16_t version) {
  auto f = std::make_unique<CWinFontResource>();
  f->header = read.header;
  f->header.dfVersion = version;
  // Flag 0x02 marks a proportional font. The field exists only from version 3 on, so it stays 0
  // for version 2.
  f->header.dfFlags = version >= 0x0300 ? 0x02 : 0;
  f->face = read.face;
  f->device = "";
  for (const SFntGlyphEntry& g : read.glyphs) {
    SFntGlyphEntry e = g;
    // Offsets in a font built for writing count from the start of its own bits, not from the start
    // of the resource as in a font that was read. The first glyph therefore gets 0, and each next
    // one the size of the bits gathered so far.
    e.offset = static_cast<uint32_t>(f->bits.size());
    // Widths round up to whole byte columns: a glyph 9 wide and 13 high takes 2 * 13 = 26 bytes.
    const size_t bytes = static_cast<size_t>((g.width + 7) / 8) * read.header.dfPixHeight;
    const size_t from = g.offset - read.header.dfBitsOffset;
    // The closing entry gets an offset like the others, but no bitmap is copied for it. The
    // address comparison works because g is a reference into read.glyphs.
    if (&g != &read.glyphs.back())
      f->bits.insert(f->bits.end(), read.bits.begin() + static_cast<ptrdiff_t>(from),
                     read.bits.begin() + static_cast<ptrdiff_t>(from + bytes));
    f->glyphs.push_back(e);
  }
  return f;
}

TEST(WinFonts, WrittenFontFilesReopenWithTheSameBitmaps) {
  const auto files = WineFonFiles();
  if (files.empty()) GTEST_SKIP() << "oracle not installed: Debian fonts-wine";
  FreeType ft;
  for (const auto& path : {files.front(), files.back()}) {
    const auto bytes = lumitest::ReadFileBytes(path);
    auto stream = StreamOf(bytes);
    CWinResTable source(stream.get());
    std::unique_ptr<CWinResource> res(source.GetResource(8, 0));
    const auto& read = dynamic_cast<const CWinFontResource&>(*res);
    for (uint16_t version : {uint16_t{0x0200}, uint16_t{0x0300}}) {
      CWinResTable table;
      auto font = Rebuilt(read, version);
      // A second copy is needed because font is given up to the table below, yet its size is
      // compared after the file has been read back.
      const std::unique_ptr<CWinFontResource> check = Rebuilt(read, version);
      auto* dir = new CWinFontDirResource(1);
      // The ordinal matches the font's resource id, 0x8001, whose high bit marks a numeric id and
      // leaves 1. The header and face must be copied before font.release() empties the pointer.
      dir->entries[0].ordinal = 1;
      dir->entries[0].header = font->header;
      dir->entries[0].face = font->face;
      table.AddNamedResource(0x8007, "FONTDIR", 0x0C50, dir);
      table.AddResource(0x8008, 0x8001, 0x1C30, font.release());
      table.AddNonResidentName("FONTRES 100,96,96 : " + read.face);
      table.AddResidentName("FONTS");
      LHandleStream out;
      table.Write(out);
      // FreeType reads a memory face from the caller's buffer without copying it, so written has
      // to outlive the face.
      std::vector<uint8_t> written(out.GetDataHandle()->data, out.GetDataHandle()->data + out.GetLength());
      const std::string where = path.filename().string() + " v" + std::to_string(version);

      FT_Face face;
      ASSERT_EQ(FT_New_Memory_Face(ft.lib, written.data(), static_cast<FT_Long>(written.size()), 0, &face), 0)
          << where;
      const int32_t chars = read.header.dfLastChar - read.header.dfFirstChar + 1;
      for (int32_t c = 0; c < chars; ++c) {
        if (read.glyphs[static_cast<size_t>(c)].width == 0) continue;
        // The expected pixels come from the source font, so a mistake in rebuilding or in writing
        // shows up here.
        ASSERT_EQ(OurGlyph(read, c, read.header.dfBitsOffset), FreeTypeGlyph(face, static_cast<FT_UInt>(c + 1)))
            << where << " glyph " << c;
      }
      FT_Done_Face(face);

      // and our own reader gets the same font back
      auto again = StreamOf(written);
      CWinResTable back(again.get());
      ASSERT_TRUE(back.IsValid());
      std::unique_ptr<CWinResource> r(back.GetResource(8, 0));
      const auto& f = dynamic_cast<const CWinFontResource&>(*r);
      ASSERT_TRUE(f.valid);
      EXPECT_EQ(f.face, read.face);
      EXPECT_EQ(f.header.dfVersion, version);
      EXPECT_EQ(static_cast<int32_t>(f.header.dfSize), check->GetSize());
      // Each side subtracts its own bits offset, since the two fonts may differ in header and
      // entry size. Only the pixels have to agree.
      for (int32_t c = 0; c < chars; ++c) EXPECT_EQ(OurGlyph(f, c, f.header.dfBitsOffset), OurGlyph(read, c, read.header.dfBitsOffset));
      std::unique_ptr<CWinResource> d(back.FindResourceByName(7, "FONTDIR"));
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(dynamic_cast<CWinFontDirResource&>(*d).entries.size(), 1u);
      std::string name;
      EXPECT_TRUE(back.NonResidentName(1, name, 256));
      EXPECT_EQ(name, "FONTRES 100,96,96 : " + read.face);
    }
  }
}

TEST(WinFonts, LayoutSizes) {
  CWinFontResource f;
  f.header.dfVersion = 0x0200;
  f.header.dfFirstChar = 32;
  f.header.dfLastChar = 126;
  f.glyphs.resize(96);
  uint32_t bits, face, device;
  f.ComputeLayout(bits, face, device);
  // A version 2 header of 118 bytes and 96 entries of 4 bytes: 118 + 384 = 502.
  EXPECT_EQ(bits, 502u);
  f.header.dfVersion = 0x0300;
  f.header.dfFlags = 0x0002;
  f.ComputeLayout(bits, face, device);
  // Version 3 has a header of 148 bytes and entries of 6 bytes, because offsets grow to 32 bits:
  // 148 + 576 = 724.
  EXPECT_EQ(bits, 724u);
  f.bits.assign(10, 0);
  f.device = "dev";
  // The end is the bits offset, 10 bitmap bytes, an empty face, 3 letters of device name and two
  // terminating zeros. The device name starts after the face's lone zero, at 735.
  EXPECT_EQ(f.ComputeLayout(bits, face, device), 724 + 10 + 0 + 3 + 2);
  EXPECT_EQ(face, 0u);
  EXPECT_EQ(device, 724u + 10 + 1);

  CWinFontDirResource dir(2);
  dir.entries[0].header.dfVersion = 0x0200;
  dir.entries[1].header.dfVersion = 0x0200;
  dir.entries[0].face = "Sans 6";
  dir.entries[1].face = "Serif 7";
  // A count of 2 bytes, then per entry 116 fixed bytes and the face with its zero: 2 + (116 + 7) +
  // (116 + 8) = 249.
  EXPECT_EQ(dir.GetSize(), 249);
  LHandleStream s;
  dir.Write(s);
  EXPECT_EQ(s.GetLength(), 249);
  s.SetPosition(0, kStreamFromStart);
  CWinFontDirResource back(s, 0, 249);
  ASSERT_EQ(back.entries.size(), 2u);
  EXPECT_EQ(back.entries[1].face, "Serif 7");
  // After reading, dfFace is where the name lies in the directory: past the count, the first entry
  // of 123 bytes and the second entry's 116 fixed bytes, at 241.
  EXPECT_EQ(back.entries[1].header.dfFace, 2u + 123 + 116);

  CWinResTable table;
  table.AddResource(0x8008, 0x8001, 0, new CWinUnknownResource(std::vector<uint8_t>(1000, 7).data(), 1000));
  // Same type and id as the line before, so this one replaces the first. The count of 1 and the
  // byte 8 found in the written data show it.
  table.AddResource(0x8008, 0x8001, 0, new CWinUnknownResource(std::vector<uint8_t>(1000, 8).data(), 1000));
  EXPECT_EQ(table.CountOfType(0x8008), 1);
  EXPECT_EQ(table.ResourceTableSize(), 26);
  LHandleStream out;
  table.Write(out);
  const uint8_t* d = out.GetDataHandle()->data;
  // The index skips the 128 bytes before the NE header, the 64 of the header, the alignment shift
  // (2) and the type record (8). Lengths are in units of 16 bytes, so 1000 bytes round up to 63
  // units.
  EXPECT_EQ(d[128 + 64 + 2 + 8 + 2] | d[128 + 64 + 2 + 8 + 3] << 8, 63);  // rnLength
  const int32_t dataAt = 16 * (d[128 + 64 + 2 + 8] | d[128 + 64 + 2 + 8 + 1] << 8);
  EXPECT_EQ(d[dataAt], 8);
  EXPECT_EQ(out.GetLength() % 16, 0);
}

// Stores the low 16 bits, low byte first, and drops the rest, which lets Put32 pass its whole
// value for the lower half. The caller must have sized the buffer, as nothing is grown here.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v);
  Put16(b, at + 2, v >> 16);
}

// A 32-bit executable whose one section holds a resource tree: type 8, id 1, one language,
// the given bytes. With loop the name level points back at the type level.
std::vector<uint8_t> PeWithFont(const std::vector<uint8_t>& font, bool loop) {
  std::vector<uint8_t> b(0x200 + 0x58 + font.size(), 0);
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 60, 64);
  b[64] = 'P';
  b[65] = 'E';
  Put16(b, 68 + 2, 1);                  // NumberOfSections
  Put16(b, 68 + 16, 224);               // SizeOfOptionalHeader
  // The optional header follows the 4-byte signature at 64 and the 20-byte file header, so it
  // starts at 88. Its 16 directory slots of 8 bytes begin at opt + 96, and slot 2 is the resource
  // directory.
  const size_t opt = 68 + 20;
  Put32(b, opt + 92, 16);               // NumberOfRvaAndSizes
  Put32(b, opt + 96 + 2 * 8, 0x1000);   // the resource directory
  Put32(b, opt + 96 + 2 * 8 + 4, static_cast<uint32_t>(0x58 + font.size()));
  const size_t sec = opt + 96 + 128;
  Put32(b, sec + 12, 0x1000);           // VirtualAddress
  Put32(b, sec + 16, static_cast<uint32_t>(0x58 + font.size()));
  Put32(b, sec + 20, 0x200);            // PointerToRawData
  // Tree offsets count from here, and the high bit marks a subdirectory. A directory is 16 bytes
  // plus 8 per entry, so with one entry each the levels lie at 0, 0x18 and 0x30, the data record
  // at 0x48 and the font at 0x58.
  const size_t r = 0x200;
  Put16(b, r + 14, 1);
  Put32(b, r + 16, 8);
  Put32(b, r + 20, 0x80000018);
  Put16(b, r + 0x18 + 14, loop ? 0xFFFF : 1);
  for (int i = 0; i < (loop ? 0xFFFF : 1); ++i) {
    if (r + 0x18 + 16 + 8 * i + 8 > b.size()) b.resize(r + 0x18 + 16 + 8 * i + 8 + 0x100, 0);
    Put32(b, r + 0x18 + 16 + 8 * i, 1);
    // With loop, 0xFFFF entries all lead to 0x18, the very directory that holds them. A walk that
    // followed each one would multiply by 65535 at every level.
    Put32(b, r + 0x18 + 16 + 8 * i + 4, loop ? 0x80000018 : 0x80000030);
  }
  if (loop) return b;
  Put16(b, r + 0x30 + 14, 1);
  Put32(b, r + 0x30 + 16, 0x409);
  Put32(b, r + 0x30 + 20, 0x48);
  // The data record holds an address in the loaded image, not a tree offset. The section maps
  // 0x1000 to file position 0x200, so 0x1058 is found at 0x258.
  Put32(b, r + 0x48, 0x1000 + 0x58);
  Put32(b, r + 0x48 + 4, static_cast<uint32_t>(font.size()));
  std::copy(font.begin(), font.end(), b.begin() + r + 0x58);
  return b;
}

TEST(WinFonts, FontsInsideA32BitExecutable) {
  const auto files = WineFonFiles();
  if (files.empty()) GTEST_SKIP() << "oracle not installed: Debian fonts-wine";
  const auto fon = lumitest::ReadFileBytes(files.front());
  auto s = StreamOf(fon);
  CWinResTable t(s.get());
  std::unique_ptr<CWinResource> r(t.GetResource(8, 0));
  // The resource's offset and size are positions in the file, so this slice is the bare font,
  // without the 16-bit executable around it.
  const std::vector<uint8_t> font(fon.begin() + r->offset, fon.begin() + r->offset + r->size);
  auto pe = StreamOf(PeWithFont(font, false));
  CWinResTable table(pe.get());
  ASSERT_TRUE(table.IsValid());
  ASSERT_EQ(table.ResourceCount(8), 1);
  EXPECT_EQ(table.ResourceId(8, 0), 1);
  std::unique_ptr<CWinResource> got(table.FindResourceById(8, 1));
  ASSERT_NE(got, nullptr);
  const auto& a = dynamic_cast<const CWinFontResource&>(*got);
  const auto& b = dynamic_cast<const CWinFontResource&>(*r);
  ASSERT_TRUE(a.valid);
  EXPECT_EQ(a.bits, b.bits);
  EXPECT_EQ(a.face, b.face);
  // a tree that points back into itself ends instead of multiplying its walk
  auto loop = StreamOf(PeWithFont(font, true));
  CWinResTable looped(loop.get());
  EXPECT_FALSE(looped.IsValid());
}

TEST(WinFonts, DamagedFilesAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> mz(64, 0);
  mz[0] = 'M';
  mz[1] = 'Z';
  mz[60] = 64;  // e_lfanew
  auto pe = mz;
  pe.insert(pe.end(), {'P', 'E', 0, 0});
  // Signature, file header and an optional header that stops right before the directory slots,
  // with their number left at 0.
  pe.resize(64 + 4 + 20 + 96, 0);  // no sections, no resource directory
  auto ne = mz;
  ne.insert(ne.end(), {'N', 'E'});
  ne.resize(64 + 64, 0);
  // The offset becomes 0x7FFF, counted from the NE header, in a file of only 128 bytes.
  ne[64 + 36] = 0xFF;  // ne_rsrctab far past the end
  ne[64 + 37] = 0x7F;
  auto shift = mz;
  shift.insert(shift.end(), {'N', 'E'});
  shift.resize(64 + 64 + 4, 0);
  shift[64 + 36] = 64;  // resource table right after the header
  shift[128] = 40;      // a shift no file could use
  const Case cases[] = {
      {"empty", {}},
      {"not MZ", std::vector<uint8_t>(64, 'x')},
      {"MZ only", mz},
      {"PE without resources", pe},
      {"NE table past the end", ne},
      {"NE shift", shift},
  };
  for (const Case& c : cases) {
    auto s = StreamOf(c.bytes);
    CWinResTable t(s.get());
    EXPECT_FALSE(t.IsValid()) << c.what;
    EXPECT_EQ(t.Open(), kNotAFontFile) << c.what;
  }
  // a font whose glyph offsets point outside it is not valid
  const auto files = WineFonFiles();
  // The constructed cases above have already been checked, so the test ends here without being
  // reported as skipped.
  if (files.empty()) return;
  auto bytes = lumitest::ReadFileBytes(files.front());
  auto s = StreamOf(bytes);
  CWinResTable t(s.get());
  std::unique_ptr<CWinResource> r(t.GetResource(8, 0));
  const uint32_t at = r->offset;
  const auto& font = dynamic_cast<const CWinFontResource&>(*r);
  // Points at the offset field of the first glyph entry, behind its 2-byte width.
  const uint32_t entry = at + static_cast<uint32_t>(font.header.TableStart()) + 2;
  bytes[entry] = 0xFF;
  bytes[entry + 1] = 0xFF;
  // Entries other than 4 bytes hold a 32-bit offset, which becomes 0x7F7FFFFF. A 4-byte entry has
  // only 16 bits, already set to 0xFFFF.
  if (font.header.EntrySize() != 4) bytes[entry + 2] = bytes[entry + 3] = 0x7F;
  auto damaged = StreamOf(bytes);
  CWinResTable t2(damaged.get());
  std::unique_ptr<CWinResource> r2(t2.GetResource(8, 0));
  EXPECT_FALSE(dynamic_cast<const CWinFontResource&>(*r2).valid);
}

TEST(WinFonts, NamedResourceTypesArePassedOver) {
  std::vector<uint8_t> b(64, 0);
  b[0] = 'M';
  b[1] = 'Z';
  b[60] = 64;  // e_lfanew
  b.insert(b.end(), {'N', 'E'});
  b.resize(128, 0);
  const auto word = [&](std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) b.insert(b.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)});
  };
  b[64 + 36] = 64;  // the resource table right after the header
  word({0});        // alignment shift
  // a type named by an offset into the table, with two entries, then font directory and font types
  word({0x0040, 2, 0, 0});
  word({0x0100, 0x10, 0, 0x8001, 0, 0, 0x0110, 0x10, 0, 0x8002, 0, 0});
  word({0x8007, 1, 0, 0});
  word({0x0120, 0x10, 0, 0x8003, 0, 0});
  word({0x8008, 1, 0, 0});
  word({0x0130, 0x10, 0, 0x8004, 0, 0});
  word({0});  // end of the types
  const uint16_t names = static_cast<uint16_t>(b.size());
  b.push_back(0);  // empty resident and non-resident name tables
  // Both name tables share the one zero byte at 204, but are addressed differently: the resident
  // one from the NE header (140), the non-resident one from the start of the file (204).
  b[64 + 38] = static_cast<uint8_t>(names - 64);
  b[64 + 44] = static_cast<uint8_t>(names);
  b.resize(0x200, 0);

  auto s = StreamOf(b);
  CWinResTable t(s.get());
  ASSERT_EQ(t.Open(), 0);
  ASSERT_EQ(t.Types().size(), 2u);
  EXPECT_EQ(t.Types()[0].type, 7);
  EXPECT_EQ(t.Types()[1].type, 8);
  EXPECT_EQ(t.ResourceCount(8), 1);
  ASSERT_EQ(t.Types()[1].entries.size(), 1u);
  // Id 0x8004 loses its high bit and becomes 4. With an alignment shift of 0 the stored offset
  // 0x130 is already the file position.
  EXPECT_EQ(t.Types()[1].entries[0].id, 4);
  EXPECT_EQ(t.Types()[1].entries[0].offset, 0x130u);
}

}  // namespace
