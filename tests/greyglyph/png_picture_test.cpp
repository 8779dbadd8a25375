/*
 * Checks the base64 MIME parts that carry pictures, the memory stream, and PNG decoding and
 * encoding. Results are held against other programs where possible: the base64 tool, Python's
 * base64 and email modules, and Pillow. Pixels are 32-bit words with alpha on top, then red, green
 * and blue, while Pillow's script prints R, G, B, A bytes, so AsRgba reorders ours before they are
 * compared. The PngSuite tests are skipped when those pictures are not there.
 */
#include "greyglyph/png_picture.h"

#include "platform/test/support/test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Collects lines until NextLine gives null, copying each one before asking for the next. The first
// three are two headers and the blank line that ends them; data starts at index 3.
std::vector<std::string> Lines(const Bytes& bytes, const std::string& name = {}) {
  gg::ggMimeWriter w(bytes.data(), bytes.size(), name);
  std::vector<std::string> lines;
  while (const char* line = w.NextLine()) lines.emplace_back(line);
  return lines;
}

// The seed fixes the bytes, and the standard fixes what mt19937 produces, so a failure repeats
// with the same input.
Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// Reads until the pipe is empty. The exit status is dropped, and a command that cannot be started
// gives an empty string, so callers must judge by the text.
std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// ---- MIME parts ----

TEST(GgMimeWriter, HeaderLinesAndPadding) {
  // A full line holds 54 bytes, because 54 / 3 * 4 = 72 characters. Byte 55 therefore starts a
  // second line and is padded to "AA==". Zero bytes make all the letters 'A'.
  const struct {
    size_t bytes;
    std::vector<std::string> data;
  } cases[] = {
      {0, {}},
      {1, {"AA=="}},
      {2, {"AAA="}},
      {3, {"AAAA"}},
      {54, {std::string(72, 'A')}},
      {55, {std::string(72, 'A'), "AA=="}},
  };
  for (const auto& c : cases) {
    const auto lines = Lines(Bytes(c.bytes, 0));
    ASSERT_EQ(lines.size(), 3 + c.data.size()) << c.bytes;
    EXPECT_EQ(lines[0], "Content-Type: image/png; charset=US-ASCII; name=default");
    EXPECT_EQ(lines[1], "Content-transfer-encoding: base64");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), c.data) << c.bytes;
  }
  const std::string longName(300, 'n');  // names are written whole
  EXPECT_EQ(Lines({}, longName)[0], "Content-Type: image/png; charset=US-ASCII; name=" + longName);
}

TEST(GgMimeWriter, DataLinesEqualTheBase64Tool) {
  if (std::system("command -v base64 >/dev/null 2>&1") != 0) GTEST_SKIP() << "oracle not installed: base64";
  lumitest::TempDir dir;
  // 53 and 54 sit on either side of a full line; 1 and 4097 leave different remainders when
  // divided by 3, so the padding differs too.
  for (size_t n : {1u, 53u, 54u, 1000u, 4097u}) {
    const Bytes b = Random(n, static_cast<uint32_t>(n));
    lumitest::WriteFileBytes(dir / "in", b);
    const auto lines = Lines(b);
    std::string ours;
    // The tool ends its last line with a newline as well, so one is added after every data line.
    for (size_t i = 3; i < lines.size(); ++i) ours += lines[i] + "\n";
    EXPECT_EQ(ours, CommandOutput("base64 -w 72 '" + (dir / "in").string() + "'")) << n;
  }
}

TEST(GgMimeReader, ReadsBackOursAndWideLines) {
  const Bytes b = Random(3001, 7);
  gg::ggMimeReader ours;
  for (const auto& line : Lines(b, "glyph 12.png"))
    if (!line.empty() && ours.FeedLine(line) != 0) break;
  EXPECT_EQ(ours.Output(), b);

  LUMI_REQUIRE_PYTHON("base64");
  lumitest::TempDir dir;
  lumitest::WriteFileBytes(dir / "in", b);
  // Python's encodebytes breaks its lines at 76 characters where ours break at 72, so the reader
  // is shown not to depend on our width.
  const auto wide = lumitest::RunPython("import sys, base64\nsys.stdout.write(base64.encodebytes(open(sys.argv[1], 'rb').read()).decode())",
                                        {(dir / "in").string()});
  ASSERT_TRUE(wide.has_value());
  gg::ggMimeReader reader;
  std::istringstream in("Content-Type: image/png; name=x\nContent-transfer-encoding: base64\n\n" + *wide);
  size_t longest = 0;
  for (std::string line; std::getline(in, line);) {
    longest = std::max(longest, line.size());
    if (!line.empty() && reader.FeedLine(line) != 0) break;
  }
  // Makes sure the wide lines were really there.
  EXPECT_EQ(longest, 76u);
  EXPECT_EQ(reader.Output(), b);
}

TEST(GgMimeReader, WholePartDecodesInPythonsEmailParser) {
  LUMI_REQUIRE_PYTHON("email");
  const Bytes b = Random(777, 3);
  std::string part;
  // Mail lines end in CR LF, so the part is joined that way before the email parser sees it.
  for (const auto& line : Lines(b, "picture")) part += line + "\r\n";
  lumitest::TempDir dir;
  lumitest::WriteFileBytes(dir / "part", Bytes(part.begin(), part.end()));
  lumitest::WriteFileBytes(dir / "bytes", b);
  const auto same = lumitest::RunPython(R"(
import sys, email
m = email.message_from_bytes(open(sys.argv[1], 'rb').read())
print(m.get_content_type(), m.get_param('name'), m.get_payload(decode=True) == open(sys.argv[2], 'rb').read())
)",
                                        {(dir / "part").string(), (dir / "bytes").string()});
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(*same, "image/png picture True\n");
}

TEST(GgMimeReader, HeadersPaddingAndEnds) {
  {  // another encoding: only the first data line is skipped
    gg::ggMimeReader r;
    EXPECT_EQ(r.FeedLine("Content-Transfer-Encoding: quoted-printable"), 0);
    EXPECT_EQ(r.FeedLine("QUJD"), 0);
    EXPECT_TRUE(r.Output().empty());
    EXPECT_EQ(r.FeedLine("QUJD"), 0);
    EXPECT_EQ(r.Output(), (Bytes{'A', 'B', 'C'}));
  }
  {  // a type header continued on an indented line; the data then decodes
    gg::ggMimeReader r;
    EXPECT_EQ(r.FeedLine("content-type: image/png;"), 0);
    // The name is itself valid base64, so taking this line for data would put "ABC" in front of
    // the output.
    EXPECT_EQ(r.FeedLine("  name=QUJD"), 0);
    EXPECT_EQ(r.FeedLine("Content-transfer-encoding: BASE64"), 0);
    EXPECT_EQ(r.FeedLine("QUI=  "), -1);  // stops at the padding, keeping what it decoded
    EXPECT_EQ(r.Output(), (Bytes{'A', 'B'}));
  }
  // FeedLine gives 0 to go on and -1 to stop, and bits left from one line carry into the next.
  // "QU" gives 'A' and leaves four bits; the 'Q' of "Q!JD" completes 'D', and the '!' then stops
  // the reader with both bytes kept. In "QUJDR" the 'R' leaves six bits over, so the '*' that
  // would end the body gives -1.
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::vector<int> results;
    Bytes out;
  } cases[] = {
      {"blank ends a line", {"QUJD", "QUJD QUJD"}, {0, 0}, {'A', 'B', 'C', 'A', 'B', 'C'}},
      {"data lines take trailing blanks only", {"QUJD QUJD", "QUJD"}, {0, 0}, {'A', 'B', 'C'}},
      {"line below '+' ends the body", {"QUJD", "*"}, {0, 0}, {'A', 'B', 'C'}},
      {"with bits pending it fails", {"QUJDR", "*"}, {0, -1}, {'A', 'B', 'C'}},
      {"foreign character", {"QU", "Q!JD"}, {0, -1}, {'A', 'D'}},
      {"NUL in the body", {"QU", std::string("Q\0JD", 4)}, {0, -1}, {'A', 'D'}},
  };
  for (const auto& c : cases) {
    gg::ggMimeReader r;
    std::vector<int> results;
    // Lines are still fed after a -1, so the results list has one entry per line.
    for (const auto& line : c.lines) results.push_back(r.FeedLine(line));
    EXPECT_EQ(results, c.results) << c.what;
    EXPECT_EQ(r.Output(), c.out) << c.what;
  }
}

TEST(GgMimeText, TokensAndBase64Values) {
  // A writable array is needed, because the cuts are made in place by ending the string at the
  // separators. The pieces then start at their old offsets: 14 is just past ": " and 27 just past
  // "x=". '/', '~' and the backslash stay within a piece.
  char text[] = "Content-Type: image/png; x=a~b\\c";
  gg::CutAtNonToken(text);
  EXPECT_STREQ(text, "Content-Type");
  EXPECT_STREQ(text + 14, "image/png");
  EXPECT_STREQ(text + 27, "a~b\\c");
  // Padding has its own value, -2, apart from the -1 of foreign characters. '-' belongs only to
  // the URL form of base64 and is refused, and '\x80' is negative where char is signed.
  const std::pair<char, int> values[] = {{'A', 0}, {'Z', 25}, {'a', 26}, {'z', 51}, {'0', 52},
                                         {'9', 61}, {'+', 62}, {'/', 63}, {'=', -2}, {'-', -1}, {'\x80', -1}};
  for (const auto& [c, v] : values) EXPECT_EQ(gg::Base64Value(c), v) << c;
}

// ---- Memory streams ----

TEST(GgMemFile, WritesGrowAndReadsStopAtTheEnd) {
  gg::MemFile m;
  std::string want;
  // Pieces run from 0 to 96 bytes, 143,685 in all, so the stream has to grow many times and also
  // take empty writes.
  for (int i = 0; i < 3000; ++i) {
    const std::string piece(static_cast<size_t>(i % 97), static_cast<char>('a' + i % 26));
    EXPECT_EQ(m.Write(piece.data(), static_cast<int32_t>(piece.size())), static_cast<int32_t>(piece.size()));
    want += piece;
  }
  EXPECT_EQ(m.Written(), want);
  const Bytes src = {1, 2, 3, 4, 5};
  gg::MemFile r(src.data(), src.size());
  uint8_t out[8] = {};
  EXPECT_EQ(r.Read(out, 3), 3);
  EXPECT_EQ(r.Available(), 2);
  // Asking for more than is left gives what there is: 4 and 5 land at the start of the buffer,
  // hence out[1] is 5.
  EXPECT_EQ(r.Read(out, 8), 2);
  EXPECT_EQ(out[1], 5);
  EXPECT_EQ(r.Read(out, 8), 0);
  // A negative length reads nothing, just as a read at the end does.
  EXPECT_EQ(r.Read(out, -1), 0);
  EXPECT_TRUE(r.AtEnd());
}

// ---- PNG ----

const char kPillowRgba[] = R"(
import sys, struct
import numpy as np
from PIL import Image
for p in sys.argv[1:]:
    d = open(p, 'rb').read()
    depth, ctype = d[24], d[25]
    im = Image.open(p); im.load()
    w, h = im.size
    t = im.info.get('transparency')
    if im.mode in ('I', 'I;16', 'I;16B'):
        v = np.array(im, dtype=np.int64)
        g = (v >> 8).astype(np.uint8)
        a = np.full(g.shape, 255, np.uint8)
        if t is not None: a[v == t] = 0
        data = np.stack([g, g, g, a], axis=-1)
    elif ctype == 0 and depth < 8 and t is not None:
        g = np.array(im, dtype=np.uint8)
        a = np.where(g == t * 255 // ((1 << depth) - 1), 0, 255).astype(np.uint8)
        data = np.stack([g, g, g, a], axis=-1)
    else:
        data = np.array(im.convert('RGBA'))
    sys.stdout.write('%s %d %d %s\n' % (p, w, h, data.astype(np.uint8).tobytes().hex()))
)";

// R, G, B, A bytes.
std::map<std::string, lumitest::HexPicture> Pillow(const std::vector<std::string>& paths) {
  // Keyed by path; a failed run gives an empty map, which the callers' size checks catch. The
  // script cuts 16-bit grey to its high byte but matches the transparent grey before the cut: with
  // a transparent 0x1200, a pixel of 0x1234 stays opaque though both become 0x12.
  const auto text = lumitest::RunPython(kPillowRgba, paths);
  return text ? lumitest::HexPictures(*text) : std::map<std::string, lumitest::HexPicture>{};
}

// Moves alpha from the top byte to the end: 0x80FF0000 becomes the bytes FF 00 00 80.
std::string AsRgba(const std::vector<uint32_t>& pixels) {
  std::string s;
  for (uint32_t p : pixels) {
    s += static_cast<char>(p >> 16);
    s += static_cast<char>(p >> 8);
    s += static_cast<char>(p);
    s += static_cast<char>(p >> 24);
  }
  return s;
}

// Names that start with 'x' are the suite's corrupt pictures, and the flag picks those or the
// others. PngSuite.png is left out of both. An empty list means the folder is absent.
std::vector<std::string> Suite(bool corrupt) {
  std::vector<std::string> paths;
  const auto dir = lumitest::OutsideTestData("pngsuite");
  if (!dir) return paths;
  for (const auto& e : fs::directory_iterator(*dir)) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() == ".png" && (name[0] == 'x') == corrupt && name != "PngSuite.png")
      paths.push_back(e.path().string());
  }
  // Directory order is unspecified; sorting keeps runs alike.
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(GgPng, PngSuiteDecodesAsPillowSeesIt) {
  LUMI_REQUIRE_PYTHON("PIL", "numpy");
  const auto paths = Suite(false);
  if (paths.empty()) GTEST_SKIP() << "../shared/testdata/pngsuite is not there";
  const auto oracle = Pillow(paths);
  // Must hold before the loop, since at() throws for a path Pillow gave nothing for.
  ASSERT_EQ(oracle.size(), paths.size());
  for (const std::string& p : paths) {
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(gg::DecodePngFile(p, w, h, pixels)) << p;
    const lumitest::HexPicture& want = oracle.at(p);
    EXPECT_EQ(w, want.width) << p;
    EXPECT_EQ(h, want.height) << p;
    EXPECT_TRUE(AsRgba(pixels) == want.bytes) << p << " differs from Pillow";
    // Memory order B, G, R, A.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(pixels.data())[2], static_cast<uint8_t>(want.bytes[0])) << p;
  }
}

TEST(GgPng, CorruptAndHugePicturesGiveFalseAndNoPixels) {
  const auto paths = Suite(true);
  if (paths.empty()) GTEST_SKIP() << "../shared/testdata/pngsuite is not there";
  for (const std::string& p : paths) {
    int32_t w = 0, h = 0;
    // Starts with three pixels, so an empty result shows that the failed call cleared them.
    std::vector<uint32_t> pixels(3, 1);
    EXPECT_FALSE(gg::DecodePngFile(p, w, h, pixels)) << p;
    EXPECT_TRUE(pixels.empty()) << p;
  }
}

// A valid picture with the header's size replaced (and its CRC made right).
Bytes WithSize(Bytes png, uint32_t width, uint32_t height) {
  // Eight signature bytes, a four-byte length and the four letters IHDR put the width at 16 and
  // the height at 20, high byte first.
  for (int k = 0; k < 4; ++k) {
    png[16 + k] = static_cast<uint8_t>(width >> (24 - 8 * k));
    png[20 + k] = static_cast<uint8_t>(height >> (24 - 8 * k));
  }
  // The CRC covers the type and the 13 header bytes, 17 from offset 12, and is stored at 29. With
  // a wrong one the picture could be refused for its checksum and not for its size.
  const uint32_t crc = static_cast<uint32_t>(crc32(0, &png[12], 17));
  for (int k = 0; k < 4; ++k) png[29 + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
  return png;
}

TEST(GgPng, RefusesOversizedHeadersBeforeAllocating) {
  const uint32_t one = 0xFF102030;
  gg::MemFile out;
  ASSERT_TRUE(gg::EncodePngStream(out, 1, 1, &one));
  const std::string_view w = out.Written();
  const Bytes small(w.begin(), w.end());
  // 32768 by 1 has few pixels but a side too long. 9000 by 9000 and 32767 by 32767 have shorter
  // sides but 81 million and over a billion pixels.
  const struct {
    uint32_t width, height;
  } sizes[] = {{100000, 100000}, {32768, 1}, {1, 32768}, {9000, 9000}, {32767, 32767}};
  for (const auto& s : sizes) {
    const Bytes big = WithSize(small, s.width, s.height);
    gg::MemFile in(big.data(), big.size());
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    EXPECT_FALSE(gg::DecodePngStream(in, width, height, pixels)) << s.width << " x " << s.height;
    EXPECT_TRUE(pixels.empty());
  }
  // The same picture with its own size still decodes.
  gg::MemFile in(small.data(), small.size());
  // This control shows that the new size, and not something else in the small file, caused the
  // refusals.
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(gg::DecodePngStream(in, width, height, pixels));
  EXPECT_EQ(pixels, std::vector<uint32_t>{one});
}

TEST(GgPng, OurPicturesDecodeInPillowToThePixelsGiven) {
  LUMI_REQUIRE_PYTHON("PIL", "numpy");
  lumitest::TempDir dir;
  const int32_t width = 37, height = 5;
  std::vector<uint32_t> pixels(width * height);
  std::mt19937 rng(11);
  // Alpha is random too, so the colours of nearly clear pixels must come through unchanged;
  // scaling them by alpha on the way would lose them.
  for (uint32_t& p : pixels) p = static_cast<uint32_t>(rng());
  const std::string path = (dir / "ours.png").string();
  ASSERT_TRUE(gg::EncodePngFile(path, width, height, pixels.data()));
  const auto oracle = Pillow({path});
  ASSERT_EQ(oracle.size(), 1u);
  EXPECT_EQ(oracle.at(path).width, width);
  EXPECT_TRUE(oracle.at(path).bytes == AsRgba(pixels));
  int32_t w = 0, h = 0;
  std::vector<uint32_t> back;
  // Our own decoder must agree with Pillow on the same file.
  ASSERT_TRUE(gg::DecodePngFile(path, w, h, back));
  EXPECT_EQ(back, pixels);
}

TEST(GgPng, FileFailuresGiveFalse) {
  lumitest::TempDir dir;
  const uint32_t one = 0;
  EXPECT_FALSE(gg::EncodePngFile((dir / "missing" / "x.png").string(), 1, 1, &one));
  EXPECT_FALSE(gg::EncodePngFile((dir / "x.png").string(), 0, 1, &one));
  // A refused size must not leave an empty file behind.
  EXPECT_FALSE(fs::exists(dir / "x.png"));
  int32_t w = 0, h = 0;
  std::vector<uint32_t> pixels;
  EXPECT_FALSE(gg::DecodePngFile((dir / "none.png").string(), w, h, pixels));
  // A directory can exist and still not be a picture, so it has to fail like a missing file.
  EXPECT_FALSE(gg::DecodePngFile(dir.path().string(), w, h, pixels));
  // A right signature followed by only two of the four bytes of the first chunk's length.
  lumitest::WriteFileBytes(dir / "cut.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
  EXPECT_FALSE(gg::DecodePngFile((dir / "cut.png").string(), w, h, pixels));
}

}  // namespace
