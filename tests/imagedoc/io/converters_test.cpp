/*
 * Tests how TIFF, JPEG, PNG, GIF and BMP pictures are read and written by the converters
 * registered with a FakeHost. The input files are built byte by byte here, written by the
 * converters and read back, or made by outside tools. A Python script acts as oracle: it makes
 * files and decodes pictures with Pillow to raw RGBA bytes, which DifferentPixels holds against
 * our pixels. Refusals are watched through a ScriptedPrompter, whose answers are queued before the
 * call and whose recorded messages are counted and compared after it. Failed saves are forced by a
 * hook that stays set until a test clears it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

#include "foundation/errors.h"
#include "imagedoc/io/bmp_io.h"
#include "imagedoc/io/raster_converters.h"
#include "../imagedoc_fakes.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/user_prompt.h"
#include "test_support.h"

using namespace imagedoc_test;
using lumitest::TempDir;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// A little-endian TIFF of one uncompressed strip and one sample a pixel, with the tags given.
Bytes MiniTiff(uint32_t w, uint32_t h, uint16_t bits, uint16_t photometric, const Bytes& pixels,
               const std::vector<uint16_t>& colormap = {}, uint16_t samples = 1) {
  // One directory entry before it is laid out. data holds the whole value, and its size decides
  // below whether it goes into the entry itself or behind the directory.
  struct Entry {
    uint16_t tag, type;
    uint32_t count;
    Bytes data;  // little-endian values
  };
  auto u16s = [](std::initializer_list<uint16_t> v) {
    Bytes b;
    for (uint16_t x : v) b.insert(b.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8)});
    return b;
  };
  auto u32 = [](uint32_t x) {
    return Bytes{static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x >> 16),
                 static_cast<uint8_t>(x >> 24)};
  };
  // One 16-bit value for each sample. A single sample fits in the entry's four value bytes, while
  // four samples make 8 bytes that have to go behind the directory.
  Bytes bps;
  for (uint16_t i = 0; i < samples; ++i) {
    Bytes one = u16s({bits});
    bps.insert(bps.end(), one.begin(), one.end());
  }
  // TIFF wants the tags in rising order, which is why the colour map's 320 is appended last. The
  // zero for tag 273, at index 5, keeps a place for the pixels' offset, which depends on the sizes
  // of all the entries. An entry added ahead of it would shift that index.
  std::vector<Entry> entries = {
      {256, 4, 1, u32(w)}, {257, 4, 1, u32(h)}, {258, 3, samples, bps}, {259, 3, 1, u16s({1})},
      {262, 3, 1, u16s({photometric})}, {273, 4, 1, u32(0)}, {277, 3, 1, u16s({samples})}, {278, 4, 1, u32(h)},
      {279, 4, 1, u32(static_cast<uint32_t>(pixels.size()))},
  };
  if (!colormap.empty()) {
    Bytes map;
    for (uint16_t v : colormap) {
      Bytes one = u16s({v});
      map.insert(map.end(), one.begin(), one.end());
    }
    entries.push_back({320, 3, static_cast<uint32_t>(colormap.size()), map});
  }
  // The header: II for little-endian, the number 42, and 8 as the offset of the directory, which
  // follows at once.
  Bytes out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  // A count of 2 bytes, 12 bytes an entry and 4 for the offset of the next directory. The nine
  // basic entries give 114 bytes, so longer values start at 8 + 114 = 122; with a colour map it is
  // 126 bytes and they start at 134.
  const uint32_t ifdSize = 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
  uint32_t extra = 8 + ifdSize;
  Bytes tail;
  Bytes ifd = u16s({static_cast<uint16_t>(entries.size())});
  // The pixels come after every value longer than four bytes. An 8-bit palette image has 768 map
  // values in 1536 bytes, so its pixels start at 134 + 1536 = 1670. The test on the size must
  // agree with the one in the loop below, or the stored offset misses the pixels.
  const uint32_t pixelsAt = [&] {
    uint32_t at = extra;
    for (const Entry& e : entries)
      if (e.data.size() > 4) at += static_cast<uint32_t>(e.data.size());
    return at;
  }();
  // The placeholder and the offset are both four bytes long, so filling it in moves nothing that
  // pixelsAt has counted.
  entries[5].data = u32(pixelsAt);
  for (const Entry& e : entries) {
    Bytes head = u16s({e.tag, e.type});
    Bytes count = u32(e.count);
    ifd.insert(ifd.end(), head.begin(), head.end());
    ifd.insert(ifd.end(), count.begin(), count.end());
    // A short value sits at the front of the four-byte field with zeros behind it, which in
    // little-endian order reads the same as a 16-bit or a 32-bit number.
    if (e.data.size() <= 4) {
      Bytes v = e.data;
      v.resize(4, 0);
      ifd.insert(ifd.end(), v.begin(), v.end());
    } else {
      // extra moves on with tail, so it is the place in the file where this value lands once
      // header, directory and tail are joined in that order.
      Bytes at = u32(extra);
      ifd.insert(ifd.end(), at.begin(), at.end());
      tail.insert(tail.end(), e.data.begin(), e.data.end());
      extra += static_cast<uint32_t>(e.data.size());
    }
  }
  // A next offset of zero marks this directory as the last one.
  Bytes next = u32(0);
  ifd.insert(ifd.end(), next.begin(), next.end());
  out.insert(out.end(), ifd.begin(), ifd.end());
  out.insert(out.end(), tail.begin(), tail.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

// A colour map of 2^bits entries (16-bit values).
std::vector<uint16_t> ColorMap(int bits, const std::vector<std::array<uint16_t, 3>>& rgb) {
  const size_t n = size_t{1} << bits;
  // A TIFF map is stored by plane: all reds, then all greens, then all blues. At 8 bits, entry 5
  // has its red at 5, its green at 261 and its blue at 517. Entries not given stay black, and
  // those beyond 2^bits are dropped.
  std::vector<uint16_t> map(3 * n, 0);
  for (size_t i = 0; i < rgb.size() && i < n; ++i)
    for (size_t c = 0; c < 3; ++c) map[c * n + i] = rgb[i][c];
  return map;
}

// The colour as 0xRRGGBB, for comparisons in which alpha plays no part.
uint32_t Rgb(const SColorRGBA& c) { return c.Word() & 0xffffff; }

// The type must be one whose storage is a CImageFileConverter, since the result of the cast is
// dereferenced at once.
CImageFileConverter& Converter(FakeHost& host, uint32_t type) {
  return *dynamic_cast<CImageFileConverter*>(host.registry.FindStorageByType(type, 3));
}

// Failures show up as messages and a null result, so a test that expects one queues an answer
// before the call.
std::unique_ptr<CPixMap> ReadWith(FakeHost& host, uint32_t type, const fs::path& p) {
  return Converter(host, type).ReadPixMapReporting(p.string());
}

// The script is handed to RunPython as program text and looked up in the source tree. If it can't
// be read, the text is empty and the test fails here with the directory searched, rather than
// later with an unclear Python result.
std::string OracleScript() {
  std::ifstream in(lumitest::SourceDir() / "tests/imagedoc/io/image_oracle.py");
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_FALSE(s.str().empty()) << "image_oracle.py not found below " << lumitest::SourceDir();
  return s.str();
}

// The names of the files the oracle's command made in dir, one a line.
std::vector<std::string> OracleMade(const char* command, const fs::path& dir) {
  // A failed run is recorded as a test failure and gives an empty list. The caller's loop then
  // does nothing, so callers also check how many files they saw.
  auto made = lumitest::RunPython(OracleScript(), {command, dir.string()});
  if (!made) {
    ADD_FAILURE() << "the oracle could not make its files: " << command;
    return {};
  }
  std::vector<std::string> names;
  std::istringstream lines(*made);
  for (std::string name; std::getline(lines, name);)
    if (!name.empty()) names.push_back(name);
  return names;
}

using Decoded = std::optional<std::pair<plat::Size, Bytes>>;

// Pillow's decodes of files as RGBA bytes, in one Python process (a start of Pillow for each of
// a few dozen files took seconds); nothing for every file when the oracle failed.
std::vector<Decoded> PillowDecodeAll(const std::vector<fs::path>& files, const TempDir& dir) {
  // After the command the arguments alternate between an input file and the raw file to write for
  // it. The raw file is named after the input's file name alone, so the inputs of one call need
  // distinct names even when their directories differ.
  std::vector<std::string> args{"decode"};
  std::vector<fs::path> raws;
  for (const fs::path& file : files) {
    raws.push_back(dir / (file.filename().string() + ".raw"));
    args.push_back(file.string());
    args.push_back(raws.back().string());
  }
  std::vector<Decoded> decoded(files.size());
  const auto out = lumitest::RunPython(OracleScript(), args);
  if (!out) return decoded;
  std::istringstream sizes(*out);
  // The script prints one width and height for each file, in the order of the arguments. If the
  // output ends early, the files matched so far keep their decodes and the others stay empty.
  for (size_t i = 0; i < files.size(); ++i) {
    int w = 0, h = 0;
    if (!(sizes >> w >> h)) break;
    decoded[i] = std::make_pair(plat::Size{w, h}, lumitest::ReadFileBytes(raws[i]));
  }
  return decoded;
}

// Pillow's decode of a file as RGBA bytes, or nothing.
Decoded PillowDecode(const fs::path& file, const TempDir& dir) { return PillowDecodeAll({file}, dir)[0]; }

// The oracle's files made by its command in dir, each with Pillow's decode.
std::vector<std::pair<std::string, Decoded>> OracleMadeAndDecoded(const char* command, const TempDir& dir) {
  // names, paths and decoded run in parallel, so index i means the same file in each. A file that
  // Pillow didn't decode is still listed, with an empty optional for the test to assert on by
  // name.
  const std::vector<std::string> names = OracleMade(command, dir.path());
  std::vector<fs::path> paths;
  for (const std::string& name : names) paths.push_back(dir / name);
  const std::vector<Decoded> decoded = PillowDecodeAll(paths, dir);
  std::vector<std::pair<std::string, Decoded>> out;
  for (size_t i = 0; i < names.size(); ++i) out.emplace_back(names[i], decoded[i]);
  return out;
}

// Every pixel's colour against Pillow's; alpha too when asked. Counts differing pixels.
int32_t DifferentPixels(const CPixMap& ours, const plat::Size& size, const Bytes& rgba, bool alpha,
                        std::string* first = nullptr) {
  // The loop indexes rgba by the size given, so both pictures must have the same size before it
  // starts. The -1 can't be taken for a count and fails a comparison with 0.
  if (ours.Width() != size.cx || ours.Height() != size.cy) return -1;
  int32_t diff = 0;
  for (int32_t y = 0; y < size.cy; ++y)
    for (int32_t x = 0; x < size.cx; ++x) {
      const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * size.cx + x) * 4;
      const SColorRGBA c = ours.GetPixelColor(x, y);
      const bool same = c.red == p[0] && c.green == p[1] && c.blue == p[2] && (!alpha || c.alpha == p[3]);
      // diff is raised before first is looked at, so every differing pixel counts even when no
      // text is wanted. The text describes the first difference only.
      if (!same && diff++ == 0 && first) {
        char text[160];
        std::snprintf(text, sizeof text, "(%d,%d) ours %02x%02x%02x/%02x Pillow %02x%02x%02x/%02x", x, y, c.red,
                      c.green, c.blue, c.alpha, p[0], p[1], p[2], p[3]);
        *first = text;
      }
    }
  return diff;
}

bool HaveTool(const char* path) { return fs::exists(path); }

// What a command prints, or nothing when it failed.
std::optional<std::string> Command(const std::string& command) {
  std::string out;
  // What the tool writes to standard error joins its output, so its complaints can be shown. The
  // output is read to its end before pclose waits for the command, and it is kept only for an exit
  // status of 0.
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return std::nullopt;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  return ::pclose(p) == 0 ? std::optional<std::string>(out) : std::nullopt;
}

}  // namespace

// Opens TIFFs just inside and just outside the size limits. A row has to stay below 32768 bytes:
// 8191 pixels of 4 bytes take 32764 and open, 8192 take 32768 and don't. The width named in the
// message is therefore the first one refused, not the last one allowed.
TEST(ImageConverters, SizeLimitsByDepth) {
  TempDir dir;
  FakeHost host;
  struct Case {
    uint32_t w, h;
    uint16_t bits, samples;
    bool opens;
    const char* numbers;  // in the refusal
  } const cases[] = {
      {32767, 1, 1, 1, true, nullptr},
      {32768, 1, 1, 1, false, "limit of the 32768 pixels width or 32767 pixels height"},
      // 32767 bytes of pixels take 32768 with the rows' two-byte alignment, one more than a
      // row may hold: the widest 8-bit image is one pixel narrower, and the refusal says so.
      {32766, 1, 8, 1, true, nullptr},
      {32767, 1, 8, 1, false, "limit of the 32767 pixels width or 32767 pixels height"},
      {8191, 1, 8, 4, true, nullptr},
      {8192, 1, 8, 4, false, "limit of the 8192 pixels width or 32767 pixels height"},
      {8, 32768, 1, 1, false, "limit of the 32768 pixels width or 32767 pixels height"},
      {2, 32768, 8, 4, false, "limit of the 8192 pixels width or 32767 pixels height"},
  };
  for (const Case& c : cases) {
    // Rows are rounded up to whole bytes: 32767 pixels of one bit take (32767 + 7) / 8 = 4096
    // bytes.
    const size_t rowBytes = (static_cast<size_t>(c.w) * c.bits * c.samples + 7) / 8;
    // A file that is to be refused carries just 16 bytes of pixels. Its size has to be judged from
    // the tags before the strip is read, or the short data would bring a read error.
    Bytes pixels(c.opens ? rowBytes * c.h : 16, 0);
    const fs::path p = dir / "big.tif";
    // One sample a pixel is written as grey with zero as black (1), four samples as RGB (2) with
    // one value more.
    lumitest::WriteFileBytes(p, MiniTiff(c.w, c.h, c.bits, c.samples == 1 ? 1 : 2, pixels, {}, c.samples));
    plat::ScriptedPrompter prompter;
    prompter.Answer(1);
    std::unique_ptr<CPixMap> image = ReadWith(host, kTypeTIFF, p);
    EXPECT_EQ(image != nullptr, c.opens) << c.w << "x" << c.h << "x" << c.bits * c.samples;
    if (c.opens) {
      EXPECT_EQ(prompter.Asked().size(), 0u) << (prompter.Asked().empty() ? "" : prompter.Asked()[0].text);
      continue;
    }
    ASSERT_EQ(prompter.Asked().size(), 1u);  // the size message alone, no read error after it
    EXPECT_NE(prompter.Asked()[0].text.find(c.numbers), std::string::npos) << prompter.Asked()[0].text;
    EXPECT_NE(prompter.Asked()[0].text.find("Lumitrac cannot open the image file '" + p.string() + "'"),
              std::string::npos);
  }
}

// Takes a good 16 x 8 JPEG and changes only the width in its header. The scan no longer fits that
// width, so getting the size message alone shows that the header was judged first.
TEST(ImageConverters, JpegSizeIsCheckedBeforeDecoding) {
  TempDir dir;
  FakeHost host;
  const fs::path p = dir / "wide.jpg";
  ASSERT_EQ(Converter(host, kTypeJPEG).WritePixMap(p.string(), *PatternImage(16, 8, 32)), 0);
  Bytes b = lumitest::ReadFileBytes(p);
  for (size_t i = 0; i + 8 < b.size(); ++i)
    if (b[i] == 0xff && b[i + 1] == 0xc0) {  // the frame header: height, then width
      // Behind the two marker bytes come the length (2 bytes), the precision (1), the height (2)
      // and the width (2), high byte first. 0x2000 is 8192, and a row of that many 32-bit pixels
      // takes 32768 bytes, just over the limit.
      b[i + 7] = 0x20;
      b[i + 8] = 0x00;
      break;
    }
  lumitest::WriteFileBytes(p, b);
  plat::ScriptedPrompter prompter;
  prompter.Answer(1);
  EXPECT_EQ(ReadWith(host, kTypeJPEG, p), nullptr);
  ASSERT_EQ(prompter.Asked().size(), 1u);
  EXPECT_NE(prompter.Asked()[0].text.find("8192 pixels width"), std::string::npos);
}

// Each damaged file goes through Open and must end in the same read error. Only the JPEG cut in
// its headers brings a message box of its own before it.
TEST(ImageConverters, DamagedFilesGiveTheReadError) {
  TempDir dir;
  FakeHost host;
  const fs::path jpg = dir / "cut.jpg";
  ASSERT_EQ(Converter(host, kTypeJPEG).WritePixMap(jpg.string(), *PatternImage(40, 30, 32)), 0);
  Bytes b = lumitest::ReadFileBytes(jpg);
  // A quantisation table alone has 64 values, so 40 bytes end within the headers, before any
  // picture data.
  b.resize(40);
  lumitest::WriteFileBytes(jpg, b);
  // Cut in its scan, a fifth of the way from its end: libjpeg would make up the rest in grey.
  const fs::path tail = dir / "tail.jpg";
  ASSERT_EQ(Converter(host, kTypeJPEG).WritePixMap(tail.string(), *PatternImage(300, 200, 32)), 0);
  b = lumitest::ReadFileBytes(tail);
  b.resize(b.size() * 4 / 5);
  lumitest::WriteFileBytes(tail, b);
  const fs::path tif = dir / "cut.tif";
  // A whole header whose directory offset, 200, lies far beyond the file's 8 bytes.
  lumitest::WriteFileBytes(tif, Bytes{'I', 'I', 42, 0, 200, 0, 0, 0});
  const fs::path png = dir / "cut.png";
  // The PNG signature, then two of the four bytes that give the first chunk's length.
  lumitest::WriteFileBytes(png, Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0});
  struct Case {
    uint32_t type;
    fs::path path;
    std::vector<std::string> captions;  // message boxes before the read error
  } const cases[] = {
      {kTypeJPEG, jpg, {"JPEG Fatal Error"}},
      {kTypeJPEG, tail, {}},
      {kTypeTIFF, tif, {}},
      {kTypePNG, png, {}},
      {kTypeTIFF, dir / "missing.tif", {}},
  };
  for (const Case& c : cases) {
    plat::ScriptedPrompter prompter;
    // The loop runs one past the captions, as the read error needs an answer too.
    for (size_t i = 0; i <= c.captions.size(); ++i) prompter.Answer(1);
    EXPECT_EQ(host.registry.FindStorageByType(c.type, 1)->Open(&host.registry, c.path.string()), nullptr);
    ASSERT_EQ(prompter.Asked().size(), c.captions.size() + 1) << c.path;
    for (size_t i = 0; i < c.captions.size(); ++i) EXPECT_EQ(prompter.Asked()[i].caption, c.captions[i]);
    EXPECT_EQ(prompter.Asked().back().text,
              "Cannot read from the file '" + c.path.string() + "'.\nFile is damaged or contains invalid data.");
    EXPECT_EQ(prompter.Asked().back().style, plat::MB_ICONSTOP);
  }
  // The list belongs to the process and not to this host, so a document left in it by a failed
  // Open would show here.
  EXPECT_EQ(LDocument::DocumentList().GetCount(), 0u);
}

// A palette is arranged so that white sits at index 0, and the pixel values must follow the move.
// Colours and indexes are therefore checked side by side: a missed pixel would keep its index but
// change its colour.
TEST(ImageConverters, TiffPalettesAndPhotometrics) {
  TempDir dir;
  FakeHost host;
  // Four pixels of 8 bits: indexes 0, 5, 1, 5.
  const Bytes four8 = {0, 5, 1, 5};
  std::vector<std::array<uint16_t, 3>> withWhite5 = {{10, 20, 30}, {40, 50, 60}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
                                                    {255, 255, 255}};
  std::vector<std::array<uint16_t, 3>> sixteen;
  // 257 spreads 8 bits over 16, so 255 becomes 65535. The same colours are thus given once in each
  // scale, and both files must read alike.
  for (const auto& e : withWhite5) sixteen.push_back({uint16_t(e[0] * 257), uint16_t(e[1] * 257), uint16_t(e[2] * 257)});
  std::vector<std::array<uint16_t, 3>> noWhite(256, {1, 2, 3});
  // Entry i becomes (i, 7, 9), so the red of a pixel tells which entry it used. The highest value
  // is 255, which makes this another map in the 8-bit scale.
  for (size_t i = 0; i < noWhite.size(); ++i) noWhite[i] = {uint16_t(i), 7, 9};
  // In the first two cases white is entry 5 and changes places with entry 0, so the pixels 0, 5,
  // 1, 5 become 5, 0, 1, 0 while index 1 stays. Maps without white leave the indexes as stored.
  // Index 15 in the last case lies past the four colours given and reads as black.
  struct Case {
    const char* name;
    Bytes tiff;
    std::vector<uint32_t> rgb;      // colours of the pixels
    std::vector<uint32_t> indexes;  // pixel values
  } const cases[] = {
      // White moves to index 0 and the pixels follow it: the colours stay.
      {"8-bit values", MiniTiff(4, 1, 8, 3, four8, ColorMap(8, withWhite5)),
       {0x0a141e, 0xffffff, 0x28323c, 0xffffff}, {5, 0, 1, 0}},
      {"16-bit values", MiniTiff(4, 1, 8, 3, four8, ColorMap(8, sixteen)),
       {0x0a141e, 0xffffff, 0x28323c, 0xffffff}, {5, 0, 1, 0}},
      {"256 entries, no white", MiniTiff(4, 1, 8, 3, Bytes{3, 2, 1, 255}, ColorMap(8, noWhite)),
       {0x030709, 0x020709, 0x010709, 0xff0709}, {3, 2, 1, 255}},
      {"4 bits, no white", MiniTiff(4, 1, 4, 3, Bytes{0x12, 0x3f}, ColorMap(4, {{0, 0, 0}, {9, 9, 9}, {8, 8, 8}, {7, 7, 7}})),
       {0x090909, 0x080808, 0x070707, 0x000000}, {1, 2, 3, 15}},
  };
  for (const Case& c : cases) {
    const fs::path p = dir / "palette.tif";
    lumitest::WriteFileBytes(p, c.tiff);
    std::unique_ptr<CPixMap> image = ReadWith(host, kTypeTIFF, p);
    ASSERT_NE(image, nullptr) << c.name;
    for (int32_t x = 0; x < 4; ++x) {
      EXPECT_EQ(Rgb(image->GetPixelColor(x, 0)), c.rgb[static_cast<size_t>(x)]) << c.name << " x " << x;
      EXPECT_EQ(image->GetPixel(x, 0), c.indexes[static_cast<size_t>(x)]) << c.name << " x " << x;
    }
  }
  // One bit: black is zero or white is zero, both read with set bits as ink.
  const Bytes bits = {0xa0};  // 1 0 1 0 then padding
  for (uint16_t photometric : {0, 1}) {
    // For photometric 1 the byte is inverted, 0xa0 becoming 0x5f, so both files show the same
    // picture. The values must come out as 1 0 1 0 either way.
    const Bytes stored = photometric == 0 ? bits : Bytes{static_cast<uint8_t>(~bits[0])};
    lumitest::WriteFileBytes(dir / "bw.tif", MiniTiff(4, 1, 1, photometric, stored));
    std::unique_ptr<CPixMap> image = ReadWith(host, kTypeTIFF, dir / "bw.tif");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetDepth(), 1);
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(image->GetPixel(x, 0), x % 2 == 0 ? 1u : 0u) << photometric;
  }
}

// Rows of 23 pixels end inside a byte at 1 bit and at 4 bits, so the packing at the row's end is
// tested as well. A 16-bit picture comes back with 32 bits.
TEST(ImageConverters, TiffRoundTripsOfEveryDepth) {
  TempDir dir;
  FakeHost host;
  PaletteRef palette = NewPalette(16);
  for (int i = 0; i < 16; ++i)
    palette->SetEntry(i, i == 0 ? PaletteEntry{255, 255, 255, 0}
                                : PaletteEntry{uint8_t(i * 16), uint8_t(255 - i * 9), uint8_t(i * 5), 0});
  struct Case {
    int depth;
    PaletteRef palette;
    int expectedDepth;
  } const cases[] = {{1, nullptr, 1}, {4, palette, 4}, {8, StandardPaletteOfDepth(8, true), 8}, {16, nullptr, 32},
                     {32, nullptr, 32}};
  for (const Case& c : cases) {
    auto image = PatternImage(23, 9, c.depth, c.palette);
    const fs::path p = dir / ("d" + std::to_string(c.depth) + ".tif");
    ASSERT_EQ(Converter(host, kTypeTIFF).WritePixMap(p.string(), *image), 0);
    std::unique_ptr<CPixMap> back = ReadWith(host, kTypeTIFF, p);
    ASSERT_NE(back, nullptr) << c.depth;
    EXPECT_EQ(back->GetDepth(), c.expectedDepth);
    for (int32_t y = 0; y < 9; ++y)
      for (int32_t x = 0; x < 23; ++x) {
        SColorRGBA a = image->GetPixelColor(x, y), b = back->GetPixelColor(x, y);
        if (c.depth == 16) a.alpha = 255;  // written without alpha
        // Below 16 bits the colours come from a palette and are compared without alpha; from 16
        // bits up the whole word has to match.
        ASSERT_EQ(c.depth < 16 ? Rgb(a) : a.Word(), c.depth < 16 ? Rgb(b) : b.Word())
            << "depth " << c.depth << " at " << x << "," << y;
      }
  }
}

// A one-component JPEG is read as 32 bits with three equal channels and full alpha. One with four
// components must give a null result and the read error.
TEST(ImageConverters, JpegReadsGreyAsEqualChannelsAndRefusesFourComponents) {
  LUMI_REQUIRE_PYTHON("PIL");
  TempDir dir;
  FakeHost host;
  const std::string make = "from PIL import Image\nimport sys\n"
                           "Image.linear_gradient('L').resize((9, 7)).save(sys.argv[1] + '/grey.jpg')\n"
                           "Image.new('CMYK', (9, 7), (10, 20, 30, 40)).save(sys.argv[1] + '/cmyk.jpg')\n";
  ASSERT_TRUE(lumitest::RunPython(make, {dir.path().string()}));
  std::unique_ptr<CPixMap> grey = ReadWith(host, kTypeJPEG, dir / "grey.jpg");
  ASSERT_NE(grey, nullptr);
  EXPECT_EQ(grey->GetDepth(), 32);
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 9; ++x) {
      const SColorRGBA c = grey->GetPixelColor(x, y);
      ASSERT_TRUE(c.red == c.green && c.green == c.blue && c.alpha == 255);
    }
  plat::ScriptedPrompter prompter;
  prompter.Answer(1);
  EXPECT_EQ(ReadWith(host, kTypeJPEG, dir / "cmyk.jpg"), nullptr);
  ASSERT_EQ(prompter.Asked().size(), 1u);
  EXPECT_NE(prompter.Asked()[0].text.find("Cannot read from the file"), std::string::npos);
}

TEST(ImageConverters, PicturesByRegisteredExtension) {
  TempDir dir;
  FakeHost host;
  auto image = PatternImage(5, 5, 8, StandardPaletteOfDepth(8, true));
  // A name without an extension gets the one of the type, so the file appears as noext.png.
  EXPECT_EQ(WritePictureFile((dir / "noext").string(), kTypePNG, *image), 0);
  EXPECT_TRUE(fs::exists(dir / "noext.png"));
  EXPECT_NE(LoadPictureFile((dir / "noext.png").string()), nullptr);
  // A good PNG under an extension that no converter has. The data itself would load, so the
  // refusal can only come from the name.
  fs::copy_file(dir / "noext.png", dir / "valid.xyz");
  plat::ScriptedPrompter prompter;
  prompter.Answer(1);
  EXPECT_EQ(LoadPictureFile((dir / "valid.xyz").string()), nullptr);
  prompter.Answer(1);
  // GIF files can be read but not written: the call gives -50, and its message is the second of
  // the two counted below.
  EXPECT_EQ(WritePictureFile((dir / "x.gif").string(), kTypeGIF, *image), -50);
  ASSERT_EQ(prompter.Asked().size(), 2u);
  EXPECT_EQ(prompter.Asked()[0].text, "The file '" + (dir / "valid.xyz").string() + "' isn't a picture.");
}

// The file is called just "old", so the lookup at the end has to know each format by its contents.
// Bitmaps are left out of the list, as they are recognised only by a name ending in .bmp, and have
// their own test further down.
TEST(ImageConverters, AFailedWriteLeavesTheOldFile) {
  TempDir dir;
  FakeHost host;
  for (uint32_t type : {kTypePNG, kTypeJPEG, kTypeTIFF}) {
    const fs::path p = dir / "old";
    lumitest::WriteFileBytes(p, Bytes{'o', 'l', 'd'});
    ::chmod(p.c_str(), 0640);
    for (plat::AtomicStage stage : {plat::AtomicStage::written, plat::AtomicStage::synced}) {
      // The hook is called at the stages of a save and throws at the chosen one. The converter has
      // to turn the exception into -20 and not let it out.
      plat::SetAtomicStageHookForTest([stage](plat::AtomicStage s) {
        if (s == stage) throw plat::FileError(plat::FileCause::hardIO, 5, "old");
      });
      EXPECT_EQ(Converter(host, type).WritePixMap(p.string(), *PatternImage(9, 9, 32)), -20);
      // The hook outlives the call it was set for, so it has to go before the next save, or the
      // one meant to succeed would fail too.
      plat::SetAtomicStageHookForTest({});
      EXPECT_EQ(lumitest::ReadFileBytes(p), (Bytes{'o', 'l', 'd'}));
      // Counting the directory's files shows that no half-made temporary file stays behind next to
      // the old one.
      EXPECT_EQ(VisibleFiles(dir.path()), 1);
    }
    // An image with nothing to encode is no file either.
    EXPECT_EQ(Converter(host, type).WritePixMap(p.string(), CPixMap()), -20);
    EXPECT_EQ(lumitest::ReadFileBytes(p), (Bytes{'o', 'l', 'd'}));
    // A save that succeeds keeps the file's permissions.
    EXPECT_EQ(Converter(host, type).WritePixMap(p.string(), *PatternImage(9, 9, 32)), 0);
    // A new file commonly gets 0644 under a umask of 022, so a save that replaced the file without
    // carrying over its mode would show here.
    struct stat st;
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(host.registry.FindStorageForFile(p.string())->GetType(), type);
    fs::remove(p);
  }
}

// Outside oracles: files made by Pillow, cjpeg, tiffcp and ImageMagick read as Pillow reads
// them; our files pass the format tools and read back in Pillow.
TEST(ImageOracles, OutsideFilesReadAsPillowReadsThem) {
  LUMI_REQUIRE_PYTHON("PIL");
  for (const char* tool : {"/usr/bin/tiffcp", "/usr/bin/convert", "/usr/bin/cjpeg"})
    if (!HaveTool(tool)) GTEST_SKIP() << "oracle not installed: " << tool;
  TempDir dir;
  FakeHost host;
  int files = 0;
  for (const auto& [name, pillow] : OracleMadeAndDecoded("make", dir)) {
    ++files;
    const fs::path p = dir / name;
    CDocumentStorage* s = host.registry.FindStorageForFile(p.string());
    ASSERT_NE(s, nullptr) << name;
    auto* converter = dynamic_cast<CImageFileConverter*>(s);
    std::unique_ptr<CPixMap> ours = converter->ReadPixMapReporting(p.string());
    ASSERT_NE(ours, nullptr) << name;
    ASSERT_TRUE(pillow) << name;
    std::string first;
    // Alpha is compared only for files with rgba in their names; for the others the colours alone
    // have to agree.
    const bool alpha = name.find("rgba") != std::string::npos;
    EXPECT_EQ(DifferentPixels(*ours, pillow->first, pillow->second, alpha, &first), 0) << name << " " << first;
  }
  // Without the exact count, an oracle that made fewer files would shrink the loop, and the test
  // would pass with less checked.
  EXPECT_EQ(files, 28);
}

// Each file is judged twice: by a tool that knows the format's structure, and by Pillow's decode
// of its pixels. JPEG loses detail, so there the pixels are held to an error bound instead.
TEST(ImageOracles, OurFilesPassTheFormatTools) {
  LUMI_REQUIRE_PYTHON("PIL");
  for (const char* tool : {"/usr/bin/tiffdump", "/usr/bin/djpeg", "/usr/bin/pngcheck"})
    if (!HaveTool(tool)) GTEST_SKIP() << "oracle not installed: " << tool;
  TempDir dir;
  FakeHost host;
  PaletteRef palette = NewPalette(16);
  // Red is 17 * i, which the 16-bit map stores as 17 * i * 257: 4369 for entry 1 and 65535 for
  // entry 15. The dump line expected below runs through all 16 reds into the greens, with 65535
  // for white and 3 * 257 = 771 after it, so it checks the order of the planes too.
  for (int i = 0; i < 16; ++i)
    palette->SetEntry(i, i == 0 ? PaletteEntry{255, 255, 255, 0} : PaletteEntry{uint8_t(17 * i), 3, uint8_t(200 - i), 0});
  struct Case {
    const char* name;
    uint32_t type;
    int depth;
    PaletteRef palette;
    // Each is searched for as part of the whole dump, so the order of the tags and further lines
    // don't matter.
    std::vector<std::string> dump;  // lines tiffdump must print
  } const cases[] = {
      {"bw.tif", kTypeTIFF, 1, nullptr,
       {"FillOrder (266) SHORT (3) 1<1>", "Compression (259) SHORT (3) 1<4>", "Photometric (262) SHORT (3) 1<0>"}},
      {"pal4.tif", kTypeTIFF, 4, palette,
       {"FillOrder (266) SHORT (3) 1<1>", "Photometric (262) SHORT (3) 1<3>",
        "Colormap (320) SHORT (3) 48<65535 4369 8738 13107 17476 21845 26214 30583 34952 39321 43690 48059 52428 56797 61166 65535 65535 771 "}},
      {"rgb16.tif", kTypeTIFF, 16, nullptr, {"SamplesPerPixel (277) SHORT (3) 1<3>"}},
      {"rgba.tif", kTypeTIFF, 32, nullptr,
       {"SamplesPerPixel (277) SHORT (3) 1<4>", "ExtraSamples (338) SHORT (3) 1<2>", "FillOrder (266) SHORT (3) 1<1>"}},
      {"bw.png", kTypePNG, 1, nullptr, {}},
      {"pal4.png", kTypePNG, 4, palette, {}},
      {"rgba.png", kTypePNG, 32, nullptr, {}},
  };
  for (const Case& c : cases) {
    auto image = PatternImage(31, 17, c.depth, c.palette);
    // x * 8 + y runs from 0 to 256 over the 31 x 17 pixels. In the last one, at (30,16), the 256
    // is shifted out of the 32 bits and leaves alpha 0.
    if (c.depth == 32)  // straight alpha of every level
      for (int32_t y = 0; y < 17; ++y)
        for (int32_t x = 0; x < 31; ++x) image->SetPixel(x, y, (image->GetPixel(x, y) & 0xffffff) | uint32_t(x * 8 + y) << 24);
    const fs::path p = dir / c.name;
    ASSERT_EQ(Converter(host, c.type).WritePixMap(p.string(), *image), 0) << c.name;
    if (c.type == kTypeTIFF) {
      auto dump = Command("/usr/bin/tiffdump " + p.string());
      ASSERT_TRUE(dump) << c.name;
      for (const std::string& line : c.dump) EXPECT_NE(dump->find(line), std::string::npos) << c.name << ": " << line << "\n" << *dump;
    } else {
      // With -q a good file prints nothing. Command then returns an empty text, not an empty
      // optional, so the check still holds.
      EXPECT_TRUE(Command("/usr/bin/pngcheck -q " + p.string())) << c.name;
    }
    auto pillow = PillowDecode(p, dir);
    ASSERT_TRUE(pillow) << c.name;
    std::string first;
    if (c.depth == 16) {
      // Pillow has no alpha for it; our 16-bit pixels are opaque.
      EXPECT_EQ(DifferentPixels(*image, pillow->first, pillow->second, false, &first), 0) << c.name << " " << first;
    } else {
      EXPECT_EQ(DifferentPixels(*image, pillow->first, pillow->second, c.depth == 32, &first), 0) << c.name << " " << first;
    }
  }
  // JPEG: djpeg decodes it, and it is as close to the picture as Pillow's own quality 75.
  auto made = lumitest::RunPython(
      "from PIL import Image\nimport sys\nim = Image.new('RGB', (61, 47))\n"
      "im.putdata([((x * 9) % 256, (y * 5) % 256, (x * y) % 256) for y in range(47) for x in range(61)])\n"
      "im.save(sys.argv[1])\n",
      {(dir / "source.png").string()});
  ASSERT_TRUE(made);
  // Both encoders start from the same lossless pixels. Neither 61 nor 47 is a multiple of 8, so
  // the JPEG blocks at the right and bottom edges are only partly filled.
  std::unique_ptr<CPixMap> source = ReadWith(host, kTypePNG, dir / "source.png");
  ASSERT_NE(source, nullptr);
  const fs::path jpg = dir / "ours.jpg";
  ASSERT_EQ(Converter(host, kTypeJPEG).WritePixMap(jpg.string(), *source), 0);
  EXPECT_TRUE(Command("/usr/bin/djpeg -outfile /dev/null " + jpg.string()));
  auto errors = lumitest::RunPython(OracleScript(), {"jpeg_error", (dir / "source.png").string(), jpg.string()});
  ASSERT_TRUE(errors);
  double ours = 0, theirs = 0;
  ASSERT_EQ(std::sscanf(errors->c_str(), "%lf %lf", &ours, &theirs), 2);
  // The script prints two errors against the same source, ours first. The bound leaves 5 percent
  // and 0.01 of slack: where Pillow's error is 4.00, ours may reach 4.21.
  EXPECT_LE(ours, theirs * 1.05 + 0.01) << "ours " << ours << " Pillow's " << theirs;
}

// The new data must go to the file the link points at. If the finished file were simply renamed
// onto the name given, link.png would turn into a plain file and page.png would keep its old
// bytes.
TEST(ImageConverters, SavingThroughALinkReplacesItsTarget) {
  TempDir dir;
  FakeHost host;
  fs::create_directory(dir / "real");
  const fs::path target = dir / "real" / "page.png";
  lumitest::WriteFileBytes(target, Bytes{'o', 'l', 'd'});
  fs::create_symlink(target, dir / "link.png");
  ASSERT_EQ(Converter(host, kTypePNG).WritePixMap((dir / "link.png").string(), *PatternImage(5, 5, 32)), 0);
  EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
  EXPECT_EQ(host.registry.FindStorageForFile(target.string())->GetType(), kTypePNG);
}

namespace {

// Overwrites bytes in place, low byte first, and never grows the vector. The caller makes sure
// that at + bytes lies within it and that bytes is at most 4, the width of v.
void PutLE(Bytes& b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// An 8-bit bitmap file of 4 x 2 pixels, two colours in its table, bits right after it.
Bytes MiniBmp8() {
  // File header, information header, two colours of 4 bytes and two rows of 4 pixels: 70 bytes.
  // Fields not set below, the compression at 30 among them, stay zero. Other tests damage this
  // file by these offsets, so its layout has to stay as it is.
  Bytes b(14 + 40 + 8 + 8, 0);
  b[0] = 'B';
  b[1] = 'M';
  PutLE(b, 2, static_cast<uint32_t>(b.size()), 4);
  // The pixels start at 14 + 40 + 8 = 62.
  PutLE(b, 10, 62, 4);
  PutLE(b, 14, 40, 4);
  PutLE(b, 18, 4, 4);
  PutLE(b, 22, 2, 4);
  PutLE(b, 26, 1, 2);
  PutLE(b, 28, 8, 2);
  PutLE(b, 46, 2, 4);
  // The table holds blue, green, red and a spare byte. 0x00ff0000 is stored low byte first as 00
  // 00 ff 00, which puts the ff in the red place.
  PutLE(b, 54, 0x00ff0000, 4);  // red
  PutLE(b, 58, 0x000000ff, 4);  // blue
  // Four pixels of one byte fill a row to the 4-byte boundary without padding. The top row is the
  // second half, 1 1 0 0, which is blue, blue, red, red.
  const uint8_t rows[8] = {0, 1, 0, 1, 1, 1, 0, 0};  // bottom row first
  std::copy(rows, rows + 8, b.begin() + 62);
  return b;
}

// The image's colours over white, as a bitmap file holds them.
SColorRGBA OverWhite(SColorRGBA c) {
  // The division drops the remainder, and the expected values have to round the same way. For
  // alpha 128 and value 100 it is (12800 + 32385) / 255 = 177; alpha 0 gives white whatever the
  // colour was.
  auto over = [&](uint8_t v) { return static_cast<uint8_t>((c.alpha * v + (255 - c.alpha) * 255) / 255); };
  return SColorRGBA{255, over(c.red), over(c.green), over(c.blue)};
}

}  // namespace

TEST(BitmapFiles, OutsideFilesReadAsPillowReadsThem) {
  LUMI_REQUIRE_PYTHON("PIL");
  if (!HaveTool("/usr/bin/convert")) GTEST_SKIP() << "oracle not installed: convert";
  TempDir dir;
  FakeHost host;
  int files = 0;
  for (const auto& [name, pillow] : OracleMadeAndDecoded("make_bmp", dir)) {
    ++files;
    const fs::path p = dir / name;
    CDocumentStorage* s = host.registry.FindStorageForFile(p.string());
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->GetType(), kTypeBMP) << name;
    plat::ScriptedPrompter prompter;
    std::unique_ptr<CPixMap> ours = dynamic_cast<CImageFileConverter*>(s)->ReadPixMapReporting(p.string());
    ASSERT_NE(ours, nullptr) << name;
    ASSERT_TRUE(pillow) << name;
    std::string first;
    EXPECT_EQ(DifferentPixels(*ours, pillow->first, pillow->second, false, &first), 0) << name << " " << first;
    // The comparison above leaves alpha out, so one pixel is checked for being opaque.
    EXPECT_EQ(ours->GetPixelColor(3, 3).alpha, 255) << name;
  }
  EXPECT_EQ(files, 18);
}

// Reads each written file back with our own reader and, where Pillow is installed, with Pillow as
// well. The sizes are checked first, since they show the depth and the row padding that the writer
// chose.
TEST(BitmapFiles, OurFilesReadBackHereAndInPillow) {
  TempDir dir;
  FakeHost host;
  PaletteRef palette = NewPalette(256);
  for (int i = 1; i < 256; ++i) palette->SetEntry(i, PaletteEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0});
  auto rgba = PatternImage(31, 17, 32);
  for (int32_t y = 0; y < 17; ++y)
    for (int32_t x = 0; x < 31; ++x) rgba->SetPixel(x, y, (rgba->GetPixel(x, y) & 0xffffff) | uint32_t(x * 8 + y) << 24);
  struct Case {
    const char* name;
    std::unique_ptr<CPixMap> image;
    size_t fileSize;
    uint32_t bitsAt;
  };
  // The pictures are owned by unique_ptr and can only be moved in, which a plain array allows.
  // One-bit pictures stay at one bit, with rows filled up to 4 bytes. The 8-bit palette picture is
  // written with 32 bits a pixel, so it takes 4 * 13 * 6 = 312 bytes from offset 58.
  Case cases[] = {
      {"bw.bmp", PatternImage(33, 5, 1), 62 + 8 * 5, 62},  // 33 pixels take two words a row
      {"bw8.bmp", PatternImage(8, 3, 1), 62 + 4 * 3, 62},
      {"rgba.bmp", std::move(rgba), 58 + 4 * 31 * 17, 58},
      {"pal8.bmp", PatternImage(13, 6, 8, palette), 58 + 4 * 13 * 6, 58},
  };
  // Pillow is optional here: without it the sizes and our own reading are still checked.
  const bool pillow = lumitest::PythonHas({"PIL"});
  for (Case& c : cases) {
    const fs::path p = dir / c.name;
    ASSERT_EQ(Converter(host, kTypeBMP).WritePixMap(p.string(), *c.image), 0) << c.name;
    const Bytes file = lumitest::ReadFileBytes(p);
    ASSERT_EQ(file.size(), c.fileSize) << c.name;
    // The offset is a four-byte field, but 58 and 62 both fit in its low byte.
    EXPECT_EQ(file[10], c.bitsAt) << c.name;
    if (c.image->GetDepth() == 1) {
      EXPECT_EQ(file[38], 96) << c.name;  // pixels per metre
      EXPECT_EQ(file[42], 96) << c.name;
    }
    std::unique_ptr<CPixMap> back = ReadWith(host, kTypeBMP, p);
    ASSERT_NE(back, nullptr) << c.name;
    int32_t wrong = 0;
    std::string where;
    for (int32_t y = 0; y < c.image->Height(); ++y)
      for (int32_t x = 0; x < c.image->Width(); ++x) {
        const SColorRGBA want = OverWhite(c.image->GetPixelColor(x, y)), got = back->GetPixelColor(x, y);
        if (got != want && wrong++ == 0)
          where = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got.Word()) + " for " +
                  std::to_string(want.Word());
      }
    EXPECT_EQ(wrong, 0) << c.name << " " << where;
    if (!pillow) continue;
    auto decoded = PillowDecode(p, dir);
    ASSERT_TRUE(decoded) << c.name;
    std::string first;
    // Compares the picture read back, not the source, so that both readers have to see the same
    // file, alpha included.
    EXPECT_EQ(DifferentPixels(*back, decoded->first, decoded->second, true, &first), 0) << c.name << " " << first;
  }
}

// All four files hold the same good bitmap, so only the name can make the difference. The ending
// counts in either case of letters.
TEST(BitmapFiles, OnlyNamesEndingInBmpAreTried) {
  TempDir dir;
  FakeHost host;
  for (const char* name : {"x.bmp", "X.BMP", "x.dat", "x"}) lumitest::WriteFileBytes(dir / name, MiniBmp8());
  for (const char* name : {"x.bmp", "X.BMP"}) {
    CDocumentStorage* s = host.registry.FindStorageForFile((dir / name).string());
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->GetType(), kTypeBMP);
  }
  EXPECT_EQ(host.registry.FindStorageForFile((dir / "x.dat").string()), nullptr);
  EXPECT_EQ(host.registry.FindStorageForFile((dir / "x").string()), nullptr);
}

TEST(BitmapFiles, BitsAreReadAtTheirOffsetAndPackedBitmapsAfterTheTable) {
  Bytes file = MiniBmp8();
  // A gap between table and bits, as writers that align their pixels leave.
  Bytes gapped = file;
  // The 0xee bytes take the place right after the table, so a reader that ignored the offset of 68
  // would take them for pixels and get other colours.
  gapped.insert(gapped.begin() + 62, 6, 0xee);
  PutLE(gapped, 10, 68, 4);
  for (const Bytes* b : {&file, &gapped}) {
    std::unique_ptr<CPixMap> image = ReadBmpFileData(b->data(), b->size(), nullptr, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetPixelColor(0, 1).Word(), 0xffff0000u);  // bottom row first
    EXPECT_EQ(image->GetPixelColor(1, 1).Word(), 0xff0000ffu);
    EXPECT_EQ(image->GetPixelColor(0, 0).Word(), 0xff0000ffu);
    EXPECT_EQ(image->GetPixelColor(3, 0).Word(), 0xffff0000u);
  }
  // A packed bitmap is the same data without the 14-byte file header. It has no offset field, so
  // the pixels are taken from right behind the table.
  std::unique_ptr<CPixMap> packed = ReadPackedBitmap(file.data() + 14, file.size() - 14, nullptr, nullptr);
  ASSERT_NE(packed, nullptr);
  EXPECT_EQ(packed->GetPixelColor(1, 1).Word(), 0xff0000ffu);
}

TEST(BitmapFiles, RunLengthsWithRowEndsDeltasAndOddAbsoluteRuns) {
  // A packed bitmap: information header, red and blue in the table, then the runs.
  auto packed = [](int32_t w, int32_t h, uint16_t bits, uint32_t compression, const Bytes& runs) {
    Bytes b(48, 0);
    PutLE(b, 0, 40, 4);
    PutLE(b, 4, static_cast<uint32_t>(w), 4);
    PutLE(b, 8, static_cast<uint32_t>(h), 4);
    PutLE(b, 12, 1, 2);
    PutLE(b, 14, bits, 2);
    PutLE(b, 16, compression, 4);
    PutLE(b, 32, 2, 4);
    PutLE(b, 40, 0x00ff0000, 4);
    PutLE(b, 44, 0x000000ff, 4);
    b.insert(b.end(), runs.begin(), runs.end());
    return b;
  };
  // RLE8 fills from the bottom. 3,1 paints three blue and 0,0 ends the row, giving bbbr. 0,2,1,1
  // moves one right and one up, which leaves the middle row in colour 0. 0,3,1,0,1 paints brb from
  // x 1, with a zero to make the run even. In RLE4 five pixels take three bytes and one of
  // padding; the run 2,0x11 after them falls outside the row and paints nothing.
  struct Case {
    const char* what;
    Bytes data;
    std::vector<std::string> rows;  // top row first; r red, b blue
  } const cases[] = {
      {"RLE8",
       packed(4, 3, 8, 1, {3, 1, 0, 0, 0, 2, 1, 1, 0, 3, 1, 0, 1, 0, 0, 1}),
       {"rbrb", "rrrr", "bbbr"}},
      {"RLE4", packed(5, 1, 4, 2, {0, 5, 0x10, 0x10, 0x10, 0, 2, 0x11, 0, 1}), {"brbrb"}},
      // The last row's end stands for the bitmap's.
      {"RLE8 ending with its last row", packed(3, 2, 8, 1, {2, 1, 0, 0, 1, 1, 0, 0}), {"brr", "bbr"}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CPixMap> image = ReadPackedBitmap(c.data.data(), c.data.size(), nullptr, nullptr);
    ASSERT_NE(image, nullptr) << c.what;
    for (size_t y = 0; y < c.rows.size(); ++y) {
      std::string row;
      for (int32_t x = 0; x < image->Width(); ++x)
        row += image->GetPixelColor(x, static_cast<int32_t>(y)).Word() == 0xffff0000u ? 'r' : 'b';
      EXPECT_EQ(row, c.rows[y]) << c.what << " row " << y;
    }
  }
}

// Each case changes the good file in one respect and must give the same single read error, with no
// document left behind.
TEST(BitmapFiles, DamagedOrUnknownDataGivesTheReadError) {
  TempDir dir;
  FakeHost host;
  // Some limits behind the cases: the pixels can't start before byte 14, an 8-bit picture has at
  // most 256 colours, and run lengths don't go with a negative height. The absolute run asks for
  // 200 bytes where 6 are left. The last case paints two pixels and stops with neither a row's end
  // nor the bitmap's.
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  } const cases[] = {
      {"cut in the pixels", [](Bytes& b) { b.resize(b.size() - 3); }},
      {"cut in the header", [](Bytes& b) { b.resize(30); }},
      {"header of 64 bytes", [](Bytes& b) { PutLE(b, 14, 64, 4); }},
      {"bits past the end", [](Bytes& b) { PutLE(b, 10, 1000, 4); }},
      {"bits inside the file header", [](Bytes& b) { PutLE(b, 10, 4, 4); }},
      {"JPEG compression", [](Bytes& b) { PutLE(b, 30, 4, 4); }},
      {"RLE8 top-down", [](Bytes& b) { PutLE(b, 30, 1, 4), PutLE(b, 22, uint32_t(-2), 4); }},
      {"RLE4 at 8 bits", [](Bytes& b) { PutLE(b, 30, 2, 4); }},
      {"300 colours", [](Bytes& b) { PutLE(b, 46, 300, 4); }},
      {"7 bits", [](Bytes& b) { PutLE(b, 28, 7, 2); }},
      {"no width", [](Bytes& b) { PutLE(b, 18, 0, 4); }},
      {"absolute run past the end", [](Bytes& b) { PutLE(b, 30, 1, 4), b[62] = 0, b[63] = 200; }},
      {"runs without an end", [](Bytes& b) { PutLE(b, 30, 1, 4), b[62] = 2, b[63] = 1, b.resize(64); }},
  };
  for (const Case& c : cases) {
    Bytes b = MiniBmp8();
    c.damage(b);
    const fs::path p = dir / "bad.bmp";
    lumitest::WriteFileBytes(p, b);
    plat::ScriptedPrompter prompter;
    prompter.Answer(1);
    EXPECT_EQ(host.registry.FindStorageByType(kTypeBMP, 1)->Open(&host.registry, p.string()), nullptr) << c.what;
    ASSERT_EQ(prompter.Asked().size(), 1u) << c.what;
    EXPECT_EQ(prompter.Asked()[0].text,
              "Cannot read from the file '" + p.string() + "'.\nFile is damaged or contains invalid data.");
  }
  EXPECT_EQ(LDocument::DocumentList().GetCount(), 0u);
}

// The same failure as in AFailedWriteLeavesTheOldFile, here for a one-bit bitmap, which is the
// depth that the bitmap writer keeps as it is.
TEST(BitmapFiles, AFailedOneBitWriteIsReportedAndLeavesTheOldFile) {
  TempDir dir;
  FakeHost host;
  const fs::path p = dir / "old.bmp";
  lumitest::WriteFileBytes(p, Bytes{'o', 'l', 'd'});
  plat::SetAtomicStageHookForTest([](plat::AtomicStage s) {
    if (s == plat::AtomicStage::written) throw plat::FileError(plat::FileCause::hardIO, 5, "old");
  });
  EXPECT_EQ(Converter(host, kTypeBMP).WritePixMap(p.string(), *PatternImage(9, 9, 1)), -20);
  plat::SetAtomicStageHookForTest({});
  EXPECT_EQ(lumitest::ReadFileBytes(p), (Bytes{'o', 'l', 'd'}));
}

// Checks each GIF against Pillow and against giftext's screen size, then keeps the pictures by
// name for the comparisons of indexes after the loop.
TEST(GifFiles, PillowFilesReadAsPillowReadsThemWithWhiteAtIndexZero) {
  LUMI_REQUIRE_PYTHON("PIL");
  if (!HaveTool("/usr/bin/giftext")) GTEST_SKIP() << "oracle not installed: giftext";
  TempDir dir;
  FakeHost host;
  std::map<std::string, std::unique_ptr<CPixMap>> read;
  for (const auto& [name, pillow] : OracleMadeAndDecoded("make_gif", dir)) {
    const fs::path p = dir / name;
    CDocumentStorage* s = host.registry.FindStorageForFile(p.string());
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->GetType(), kTypeGIF) << name;
    std::unique_ptr<CPixMap> ours = dynamic_cast<CImageFileConverter*>(s)->ReadPixMapReporting(p.string());
    ASSERT_NE(ours, nullptr) << name;
    // giftext's logical screen is our image.
    auto text = Command("/usr/bin/giftext " + p.string());
    ASSERT_TRUE(text) << name;
    const std::string screen =
        "Screen Size - Width = " + std::to_string(ours->Width()) + ", Height = " + std::to_string(ours->Height()) + ".";
    EXPECT_NE(text->find(screen), std::string::npos) << name << "\n" << *text;
    const bool whiteFirst = ours->GetPalette()->Entry(0) == PaletteEntry{255, 255, 255, 0};
    EXPECT_EQ(whiteFirst, name != "pil_256_nowhite.gif") << name;
    ASSERT_TRUE(pillow) << name;
    // Pillow grows the picture to hold a rectangle that leaves the screen and paints the rest
    // in colour 0; ours keeps the screen, white where the image is not. A full map without
    // white keeps its colour 0, which reads as empty here.
    const plat::Rect inside = name == "offscreen.gif" ? plat::Rect{4, 2, 30, 20} : ours->GetBounds();
    int32_t wrong = 0;
    for (int32_t y = 0; y < ours->Height(); ++y)
      for (int32_t x = 0; x < ours->Width(); ++x) {
        const SColorRGBA c = ours->GetPixelColor(x, y);
        if (!inside.Contains(plat::Point{x, y})) {
          wrong += c.red != 255 || c.green != 255 || c.blue != 255;
          continue;
        }
        // Index 0 reads as empty here but has a colour in Pillow, so these pixels are passed over
        // when the map has no white at the front.
        if (ours->GetPixel(x, y) == 0 && !whiteFirst) continue;
        // The row length is Pillow's width, not ours, as Pillow's picture can be the larger one.
        const uint8_t* q = pillow->second.data() + (static_cast<size_t>(y) * pillow->first.cx + x) * 4;
        wrong += c.red != q[0] || c.green != q[1] || c.blue != q[2];
      }
    EXPECT_EQ(wrong, 0) << name;
    read[name] = std::move(ours);
  }
  // Stops the test if a picture is absent, since the lines below look pictures up by name and
  // dereference them, and a name not in the map would give a null pointer.
  ASSERT_EQ(read.size(), 8u);
  // White already first: the file's indices stay.
  const CPixMap& white0 = *read["pil_white0.gif"];
  EXPECT_EQ(white0.GetPixel(5, 3), uint32_t(5 * 3 + 3 * 7));
  // Sixteen colours without white: a 17th entry takes colour 0, whose pixels move there.
  const CPixMap& sixteen = *read["pil_16_nowhite.gif"];
  // The map had room, so white goes to index 0 and the colour that was there becomes entry 16.
  // That index needs a fifth bit, so the picture can't stay at four bits a pixel.
  ASSERT_EQ(sixteen.GetPalette()->Count(), 17);
  EXPECT_EQ(sixteen.GetPalette()->Entry(16), (PaletteEntry{13, 71, 140, 0}));
  EXPECT_EQ(sixteen.GetPixel(0, 0), 16u);
  // Twins: interlaced and not, and a local map in place of the global one.
  for (const char* twin : {"pil_white5_interlaced.gif", "local_map.gif"}) {
    // Indexes are compared rather than colours, so the rows have to be in the right order and the
    // map arranged in the same way.
    const CPixMap& other = *read[twin];
    int32_t differ = 0;
    for (int32_t y = 0; y < 23; ++y)
      for (int32_t x = 0; x < 37; ++x) differ += other.GetPixel(x, y) != read["pil_white5_plain.gif"]->GetPixel(x, y);
    EXPECT_EQ(differ, 0) << twin;
  }
}

TEST(GifFiles, CutOrImagelessFilesGiveTheReadError) {
  TempDir dir;
  FakeHost host;
  // Signature, a screen of 4 x 4, and 0x80 for a global map, which with its size bits at zero has
  // two entries: black and white.
  const Bytes screen = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
  Bytes noImage = screen;
  // The trailer straight after the map: a well-formed end, but no image before it.
  noImage.push_back(0x3b);
  Bytes cut = screen;
  // An image block of 4 x 4 with a code size of 2. Its data block announces 22 bytes, of which a
  // single one is there.
  for (uint8_t b : {0x2c, 0, 0, 0, 0, 4, 0, 4, 0, 0, 2, 22, 0x8c}) cut.push_back(b);  // the data stops
  for (const Bytes& b : {Bytes{'G', 'I', 'F'}, noImage, cut}) {
    const fs::path p = dir / "bad.gif";
    lumitest::WriteFileBytes(p, b);
    plat::ScriptedPrompter prompter;
    prompter.Answer(1);
    EXPECT_EQ(host.registry.FindStorageByType(kTypeGIF, 1)->Open(&host.registry, p.string()), nullptr);
    ASSERT_EQ(prompter.Asked().size(), 1u) << b.size();
    EXPECT_EQ(prompter.Asked()[0].text,
              "Cannot read from the file '" + p.string() + "'.\nFile is damaged or contains invalid data.");
  }
  // A screen too wide is refused before anything is made, with the size message alone.
  Bytes wide = cut;
  // The screen's width is the 16-bit field behind the six signature bytes. The data is still cut,
  // so a size message without a read error shows that the width was judged before the image was
  // decoded.
  PutLE(wide, 6, 40000, 2);
  const fs::path p = dir / "wide.gif";
  lumitest::WriteFileBytes(p, wide);
  plat::ScriptedPrompter prompter;
  prompter.Answer(1);
  EXPECT_EQ(host.registry.FindStorageByType(kTypeGIF, 1)->Open(&host.registry, p.string()), nullptr);
  ASSERT_EQ(prompter.Asked().size(), 1u);
  EXPECT_NE(prompter.Asked()[0].text.find("limit of the 32767 pixels width"), std::string::npos);
  EXPECT_EQ(LDocument::DocumentList().GetCount(), 0u);
}
