#include "fontfiles/type1/t1_reader.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../../outlinefont/font/outlinefont_fixtures.h"
#include "child_cost.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/glyph_hints.h"
#include "foundation/ttf_file.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/mm_design.h"
#include "outlinefont/tables/encoding.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path kPfbFolder = "/usr/share/fonts/X11/Type1";
const fs::path kT1Folder = "/usr/share/fonts/type1/urw-base35";

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A reader over a copy of the bytes.
struct MemoryReader {
  explicit MemoryReader(std::vector<uint8_t> data) : bytes(std::move(data)) {
    file = std::make_unique<TTF_FILE_RAM>(bytes.empty() ? nullptr : bytes.data(), static_cast<int32_t>(bytes.size()));
    reader = std::make_unique<T1READER>(file.get());
  }
  explicit MemoryReader(const std::string& text) : MemoryReader(std::vector<uint8_t>(text.begin(), text.end())) {}
  std::vector<uint8_t> bytes;
  std::unique_ptr<TTF_FILE_RAM> file;
  std::unique_ptr<T1READER> reader;
};

std::vector<std::string> Tokens(const std::string& text) {
  MemoryReader m(text);
  std::vector<std::string> out;
  char buffer[T1READER::kMaxToken + 1];
  while (m.reader->NextToken(buffer)) out.emplace_back(buffer);
  return out;
}

// The bytes encrypted with the published eexec scheme.
std::vector<uint8_t> EexecCipher(const std::vector<uint8_t>& plain) {
  std::vector<uint8_t> cipher;
  uint16_t r = 55665;
  for (uint8_t p : plain) {
    const auto c = static_cast<uint8_t>(p ^ (r >> 8));
    r = static_cast<uint16_t>((uint32_t{c} + r) * 52845 + 22719);
    cipher.push_back(c);
  }
  return cipher;
}

constexpr int32_t kOp = INT32_MIN;
#define OP(x) kOp, (x)

// Charstring bytes from numbers and operators; operators are negative: -op, or -(1200 + escape).
std::vector<uint8_t> Encode(const std::vector<int32_t>& items, int32_t lenIV = 4) {
  std::vector<uint8_t> out(static_cast<size_t>(lenIV < 0 ? 0 : lenIV), 0);
  for (auto it = items.begin(); it != items.end(); ++it) {
    int32_t v = *it;
    if (v == kOp) {
      ++it;
      const int32_t op = *it;
      if (op >= 1200) {
        out.push_back(12);
        out.push_back(static_cast<uint8_t>(op - 1200));
      } else {
        out.push_back(static_cast<uint8_t>(op));
      }
      continue;
    }
    if (v >= -107 && v <= 107) {
      out.push_back(static_cast<uint8_t>(v + 139));
    } else if (v >= 108 && v <= 1131) {
      out.push_back(static_cast<uint8_t>((v - 108) / 256 + 247));
      out.push_back(static_cast<uint8_t>((v - 108) % 256));
    } else if (v <= -108 && v >= -1131) {
      out.push_back(static_cast<uint8_t>((-v - 108) / 256 + 251));
      out.push_back(static_cast<uint8_t>((-v - 108) % 256));
    } else {
      out.push_back(255);
      for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
    }
  }
  return out;
}
constexpr int32_t HSTEM = 1, VSTEM = 3, RLINETO = 5, CALLSUBR = 10, RETURN = 11, HSBW = 13, ENDCHAR = 14,
                  RMOVETO = 21, HMOVETO = 22, SEAC = 1206, DIV = 1212, CALLOTHERSUBR = 1216, POP = 1217,
                  SETCURRENTPOINT = 1233;

struct Node {
  uint8_t kind;
  int32_t x, y;
  bool operator==(const Node&) const = default;
};

std::vector<Node> NodesOf(const GLYPH& g) {
  std::vector<Node> out;
  for (int32_t i = 0; i < g.NodeCount(); ++i) {
    const uint8_t* n = g.GetNode(i);
    PACKEDPOINT p = NODE::Point(n, g.Masters(), 0, 0);
    out.push_back({NODE::Kind(n), p.x, p.y});
  }
  return out;
}

std::unique_ptr<GLYPH> Build(T1READER& reader, const std::vector<uint8_t>& bytes, int16_t* error = nullptr) {
  GLYPH* g = nullptr;
  reader.BuildGlyph(bytes.data(), static_cast<int32_t>(bytes.size()), 0, 1, &g);
  if (error) *error = reader.StackError();
  return std::unique_ptr<GLYPH>(g);
}

}  // namespace

TEST(T1Scanner, TokensEndAtDelimitersAndCommentsRunToLineEnd) {
  EXPECT_EQ(Tokens("/FontName/Abc def"), (std::vector<std::string>{"/FontName", "/Abc", "def"}));
  EXPECT_EQ(Tokens("[1 2]{3}(x)"), (std::vector<std::string>{"[", "1", "2", "]", "{", "3", "}", "(", "x", ")"}));
  EXPECT_EQ(Tokens("% a comment {x}\r\nend"), (std::vector<std::string>{"% a comment {x}", "end"}));
  EXPECT_EQ(Tokens("a\x80\x01 b"), (std::vector<std::string>{"a\x80\x01", "b"}));
}

TEST(T1Scanner, NumbersStringsAndBooleans) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"16#1F", 31}, {"8#17", 15}, {"2#101", 101}, {"16#000", 0}, {"-12", -12}, {"7.9", 7}};
  for (const Case& c : cases) {
    MemoryReader m(std::string(c.text));
    EXPECT_EQ(m.reader->ReadInt(), c.value) << c.text;
  }
  MemoryReader s(std::string("x (a (b) \x01\xff c) rest"));
  EXPECT_EQ(s.reader->ReadString(), "a (b)    c");
  MemoryReader b(std::string("true FALSE maybe"));
  EXPECT_EQ(b.reader->ReadBool(), 1);
  EXPECT_EQ(b.reader->ReadBool(), 0);
  EXPECT_EQ(b.reader->Result(), 0);
  EXPECT_EQ(b.reader->ReadBool(), 0);
  EXPECT_EQ(b.reader->Result(), kT1BadBoolean);
}

TEST(T1Scanner, ArraysCountEachDepthAndKeepWithinCapacity) {
  int32_t values[8] = {};
  uint16_t counts[16];
  MemoryReader flat(std::string("[10 010 0x10] def"));
  ASSERT_EQ(flat.reader->ReadIntArray(values, 8, counts), 1);
  EXPECT_EQ(counts[0], 3);
  EXPECT_EQ(values[1], 8);  // %i: a leading zero is octal
  EXPECT_EQ(values[2], 16);

  MemoryReader nested(std::string("[[1 2][3 4][5 6]] def"));
  ASSERT_EQ(nested.reader->ReadIntArray(values, 8, counts), 1);
  EXPECT_EQ(counts[0], 3);
  EXPECT_EQ(counts[1], 2);
  EXPECT_EQ(values[5], 6);

  // Far more numbers than room, nested far deeper than the counts reach.
  std::string hostile = "[";
  for (int i = 0; i < 40; ++i) hostile += "[";
  for (int i = 0; i < 100; ++i) hostile += " 7";
  for (int i = 0; i < 41; ++i) hostile += "]";
  MemoryReader deep(hostile + " after");
  int32_t guarded[5] = {0, 0, 0, 0, -1};
  ASSERT_EQ(deep.reader->ReadIntArray(guarded, 4, counts), 1);
  EXPECT_EQ(guarded[4], -1);
  char token[T1READER::kMaxToken + 1];
  ASSERT_TRUE(deep.reader->NextToken(token));
  EXPECT_STREQ(token, "after");  // the whole array was consumed

  MemoryReader none(std::string("7 def"));
  EXPECT_EQ(none.reader->ReadIntArray(values, 8, counts), 0);
}

TEST(T1Scanner, KeywordsAreExact) {
  EXPECT_EQ(T1READER::LookupKeyword("/Private"), 1);
  EXPECT_EQ(T1READER::LookupKeyword("/FSType"), 89);
  EXPECT_EQ(T1READER::LookupKeyword("eexec"), 47);
  EXPECT_EQ(T1READER::LookupKeyword("/private"), 0);
  EXPECT_EQ(T1READER::LookupKeyword("/BlendDesignPositionsXYZW"), 0);
}

TEST(T1Scanner, DecryptionUndoesEncryption) {
  // Encrypt with the published scheme and read back through eexec in both text forms.
  const std::string privatePart = "dup /Private 8 dict dup begin /lenIV 4 def end";
  std::vector<uint8_t> plain = {1, 2, 3, 4};
  plain.insert(plain.end(), privatePart.begin(), privatePart.end());
  const std::vector<uint8_t> cipher = EexecCipher(plain);
  std::string binary = "currentfile eexec\r";
  binary.append(cipher.begin(), cipher.end());
  std::string hex = "currentfile eexec\n";
  static const char* digits = "0123456789ABCDEF";
  for (size_t i = 0; i < cipher.size(); ++i) {
    hex += digits[cipher[i] >> 4];
    if (i % 5 == 2) hex += "\r\n";  // line breaks fall between and inside digit pairs
    hex += digits[cipher[i] & 15];
  }
  for (const std::string& text : {binary, hex}) {
    auto tokens = [&] {
      MemoryReader m(text);
      char t[T1READER::kMaxToken + 1];
      std::vector<std::string> out;
      while (m.reader->NextToken(t)) {
        if (!std::strcmp(t, "eexec")) m.reader->StartEexec();
        else out.emplace_back(t);
      }
      return out;
    }();
    ASSERT_GE(tokens.size(), 4u);
    EXPECT_EQ(tokens[1], "dup");
    EXPECT_EQ(tokens[2], "/Private");
    EXPECT_EQ(tokens.back(), "end");
  }
  // A byte of 0x80 or more among hexadecimal digits.
  std::string bad = hex;
  bad[bad.size() - 4] = '\x90';
  MemoryReader m(bad);
  char t[T1READER::kMaxToken + 1];
  while (m.reader->NextToken(t))
    if (!std::strcmp(t, "eexec")) m.reader->StartEexec();
  EXPECT_EQ(m.reader->Result(), kT1BadHexDigit);

  // "adbe" leads announce a private part in clear text.
  MemoryReader clear(std::string("currentfile eexec\nADbe rest of line\n/Private end"));
  std::vector<std::string> out;
  while (clear.reader->NextToken(t)) {
    if (!std::strcmp(t, "eexec")) clear.reader->StartEexec();
    else out.emplace_back(t);
  }
  EXPECT_EQ(out, (std::vector<std::string>{"currentfile", "/Private", "end"}));
}

TEST(T1Charstrings, OutlineOperators) {
  MemoryReader m(std::string(""));
  T1READER& r = *m.reader;
  auto g = Build(r, Encode({0, 500, OP(HSBW), 100, 100, OP(RMOVETO), 200, 0, OP(RLINETO), 0, 200, OP(RLINETO),
                            OP(9), OP(ENDCHAR)}));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->metrics[0].x, 500);
  EXPECT_EQ(NodesOf(*g), (std::vector<Node>{{NODE_MOVE, 100, 100}, {NODE_LINE, 300, 100}, {NODE_LINE, 300, 300}}));

  g = Build(r, Encode({50, 500, OP(HSBW), 100, 100, OP(RMOVETO), 200, 0, OP(RLINETO), OP(ENDCHAR)}));
  ASSERT_TRUE(g);
  EXPECT_EQ(NodesOf(*g), (std::vector<Node>{{NODE_MOVE, 150, 100}, {NODE_LINE, 350, 100}}));

  // A curve: the end point comes first in the engine's node, then the two controls.
  g = Build(r, Encode({0, 500, OP(HSBW), 10, 10, OP(RMOVETO), 1, 2, 3, 4, 5, 6, OP(8), OP(ENDCHAR)}));
  ASSERT_TRUE(g);
  ASSERT_EQ(g->NodeCount(), 2);
  const uint8_t* c = g->GetNode(1);
  EXPECT_EQ(NODE::Kind(c), NODE_CURVE);
  EXPECT_EQ(NODE::Point(c, 1, 0, 0), (PACKEDPOINT{19, 22}));
  EXPECT_EQ(NODE::Point(c, 1, 1, 0), (PACKEDPOINT{11, 12}));
  EXPECT_EQ(NODE::Point(c, 1, 2, 0), (PACKEDPOINT{14, 16}));
}

TEST(T1Charstrings, StackErrorsAndDivision) {
  MemoryReader m(std::string(""));
  T1READER& r = *m.reader;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int16_t error;
    int32_t x;  // the x reached by an hmoveto of the division's result
  } cases[] = {
      {"7 2 div", Encode({0, 0, OP(HSBW), 7, 2, OP(DIV), OP(HMOVETO), OP(ENDCHAR)}), 0, 4},
      {"7 -2 div", Encode({0, 0, OP(HSBW), 7, -2, OP(DIV), OP(HMOVETO), OP(ENDCHAR)}), 0, -3},
      {"1 0 div", Encode({0, 0, OP(HSBW), 1, 0, OP(DIV), OP(HMOVETO), OP(ENDCHAR)}), kT1DivideByZero, 0},
      {"too few", Encode({0, 0, OP(HSBW), 1, OP(RLINETO), OP(ENDCHAR)}), kT1StackUnderflow, 0},
      {"unknown", Encode({0, 0, OP(HSBW), OP(2), OP(ENDCHAR)}), kT1UnknownOperator, 0},
      {"no subr", Encode({0, 0, OP(HSBW), 99, OP(CALLSUBR), OP(ENDCHAR)}), kT1NoSubroutine, 0},
  };
  for (const Case& c : cases) {
    int16_t error = -1;
    auto g = Build(r, c.bytes, &error);
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(g != nullptr, c.error == 0) << c.what;
    if (g) {
      EXPECT_EQ(NodesOf(*g)[0].x, c.x) << c.what;
    }
  }
  std::vector<uint8_t> overflow(4, 0);
  for (int i = 0; i < 25; ++i) overflow.push_back(140);
  int16_t error = 0;
  EXPECT_FALSE(Build(r, overflow, &error));
  EXPECT_EQ(error, kT1StackOverflow);
}

namespace {

// The low 16 bits of a whole sum, as a coordinate keeps it.
constexpr int32_t Low16(int64_t v) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v)));
}

// Every point of every node, each master's x and y; then every stem, each master's position and
// width; then the seac record's offsets per master when it has one.
std::vector<int32_t> Figures(const GLYPH& g, const T1READER& r) {
  std::vector<int32_t> out;
  const int32_t k = g.Masters();
  for (int32_t i = 0; i < g.NodeCount(); ++i) {
    const uint8_t* n = g.GetNode(i);
    for (int32_t j = 0; j < NODE::PointCount(n); ++j)
      for (int32_t m = 0; m < k; ++m)
        out.insert(out.end(), {NODE::Point(n, k, j, m).x, NODE::Point(n, k, j, m).y});
  }
  for (int32_t type : {kHorizontal, kVertical})
    for (int32_t i = 0; g.hints && i < g.hints->Stems(type).Count(); ++i)
      for (int32_t m = 0; m < k; ++m)
        out.insert(out.end(), {g.hints->Stem(type, i)[m].position, g.hints->Stem(type, i)[m].width});
  if (const T1SEAC* s = r.Seac(0); s && s->flag)
    for (int32_t m = 0; m < k; ++m) out.insert(out.end(), {s->adx[m], s->ady[m], s->asb[m]});
  return out;
}

std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace

// Operands are 32-bit, coordinates 16-bit: every sum of operands with the current point, a side
// bearing or a blend's base is taken whole and keeps its low 16 bits, however near 2^31 the
// operands are (a 32-bit sum would overflow). B and N are the largest operands either way.
TEST(T1Charstrings, SumsOfOperandsKeepTheLow16BitsOfTheWholeSum) {
  constexpr int32_t B = INT32_MAX, N = -INT32_MAX;  // INT32_MIN is Encode's operator mark
  constexpr int32_t VMOVETO = 4, HLINETO = 6, VLINETO = 7, RRCURVETO = 8, VHCURVETO = 30, HVCURVETO = 31,
                    SBW = 1207;
  const std::vector<uint8_t> intMin = {255, 0x80, 0, 0, 0};
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> figures;
    int32_t masters = 1;
  } cases[] = {
      {"rmoveto from side bearing 100",
       Encode({100, 0, OP(HSBW), B, 0, OP(RMOVETO), OP(ENDCHAR)}),
       {Low16(100 + int64_t{B}), 0}},
      {"rlineto twice",
       Encode({0, 0, OP(HSBW), 0, 0, OP(RMOVETO), B, B, OP(RLINETO), B, B, OP(RLINETO), OP(ENDCHAR)}),
       {0, 0, Low16(B), Low16(B), Low16(2 * int64_t{B}), Low16(2 * int64_t{B})}},
      {"hlineto from side bearing -100",
       Encode({-100, 0, OP(HSBW), 0, 0, OP(RMOVETO), N, OP(HLINETO), OP(ENDCHAR)}),
       {-100, 0, Low16(N - 100LL), 0}},
      {"vlineto",
       Encode({0, 0, OP(HSBW), 0, -100, OP(RMOVETO), N, OP(VLINETO), OP(ENDCHAR)}),
       {0, -100, 0, Low16(N - 100LL)}},
      {"hmoveto", Encode({100, 0, OP(HSBW), B, OP(HMOVETO), OP(ENDCHAR)}), {Low16(B + 100LL), 0}},
      {"vmoveto",
       Encode({0, 0, OP(HSBW), 100, OP(VMOVETO), B, OP(VMOVETO), OP(ENDCHAR)}),
       {0, 100, 0, Low16(B + 100LL)}},
      // A curve node keeps its end point first, then the two controls.
      {"rrcurveto",
       Encode({0, 0, OP(HSBW), 0, 0, OP(RMOVETO), B, B, B, B, B, B, OP(RRCURVETO), OP(ENDCHAR)}),
       {0, 0, Low16(3LL * B), Low16(3LL * B), Low16(B), Low16(B), Low16(2LL * B), Low16(2LL * B)}},
      {"vhcurveto",
       Encode({0, 0, OP(HSBW), 0, 0, OP(RMOVETO), B, B, B, B, OP(VHCURVETO), OP(ENDCHAR)}),
       {0, 0, Low16(2LL * B), Low16(2LL * B), 0, Low16(B), Low16(B), Low16(2LL * B)}},
      {"hvcurveto",
       Encode({0, 0, OP(HSBW), 0, 0, OP(RMOVETO), B, B, B, B, OP(HVCURVETO), OP(ENDCHAR)}),
       {0, 0, Low16(2LL * B), Low16(2LL * B), Low16(B), 0, Low16(2LL * B), Low16(B)}},
      {"hstem above side bearing y 100",
       Encode({0, 100, 500, 0, OP(SBW), B, 20, OP(HSTEM), OP(ENDCHAR)}),
       {Low16(B + 100LL), 20}},
      {"vstem from side bearing -100",
       Encode({-100, 0, OP(HSBW), N, 20, OP(VSTEM), OP(ENDCHAR)}),
       {Low16(N - 100LL), 20}},
      {"seac offsets", Encode({0, 0, OP(HSBW), B, B, N, 65, 194, OP(SEAC)}), {Low16(B), Low16(N), Low16(B)}},
      {"div of -2^31 by -1",
       Joined({Encode({100, 0, OP(HSBW)}), intMin, Encode({-1, OP(DIV), OP(HMOVETO), OP(ENDCHAR)}, -1)}),
       {Low16(100 + (int64_t{1} << 31)), 0}},
      // Master 1's operand is the base plus its delta: 2B, then moved to.
      {"a blended operand of two masters",
       Encode({0, 0, OP(HSBW), B, B, 2, 14, OP(CALLOTHERSUBR), 0, OP(RMOVETO), OP(ENDCHAR)}),
       {Low16(B), 0, Low16(2LL * B), 0},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryReader m(std::string(""));
    GLYPH* built = nullptr;
    ASSERT_TRUE(
        m.reader->BuildGlyph(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), 0, c.masters, &built))
        << m.reader->StackError();
    std::unique_ptr<GLYPH> g(built);
    EXPECT_EQ(Figures(*g, *m.reader), c.figures);
  }
}

TEST(T1Charstrings, SubroutinesNestOnlySoDeep) {
  MemoryReader m(std::string(""));
  T1READER& r = *m.reader;
  // Subroutine 0 calls itself.
  r.AddSubr(0, Encode({0, OP(CALLSUBR), OP(RETURN)}));
  r.AddSubr(1, Encode({10, OP(HMOVETO), OP(RETURN)}));
  int16_t error = 0;
  EXPECT_FALSE(Build(r, Encode({0, 0, OP(HSBW), 0, OP(CALLSUBR), OP(ENDCHAR)}), &error));
  EXPECT_EQ(error, kT1NoSubroutine);
  auto g = Build(r, Encode({0, 0, OP(HSBW), 1, OP(CALLSUBR), OP(ENDCHAR)}));
  ASSERT_TRUE(g);
  EXPECT_EQ(NodesOf(*g), (std::vector<Node>{{NODE_MOVE, 10, 0}}));
}

// Work within the depth limit can still grow past any glyph: each step of a charstring, and
// each stem compared while a hint is looked up, is paid from its budget.
TEST(T1Charstrings, EachCharstringHasABudget) {
  const int64_t budget = T1READER::kCharstringBudget;
  const auto root = static_cast<int32_t>(std::sqrt(static_cast<double>(budget)));
  // Subroutines 0 to 7 each call the next `calls` times; 8 draws a line.
  auto fanOut = [](T1READER& r, int32_t calls) {
    for (int32_t s = 0; s < 8; ++s) {
      std::vector<int32_t> items;
      for (int32_t c = 0; c < calls; ++c) items.insert(items.end(), {s + 1, OP(CALLSUBR)});
      items.insert(items.end(), {OP(RETURN)});
      r.AddSubr(s, Encode(items));
    }
    r.AddSubr(8, Encode({10, OP(6), OP(RETURN)}));
    return Encode({0, 500, OP(HSBW), 0, 0, OP(RMOVETO), 0, OP(CALLSUBR), OP(ENDCHAR)});
  };
  // That many horizontal stems, each at its own place.
  auto stems = [](int32_t count) {
    std::vector<int32_t> items = {0, 500, OP(HSBW)};
    for (int32_t i = 0; i < count; ++i) items.insert(items.end(), {3 * i, 1, OP(HSTEM)});
    items.insert(items.end(), {OP(ENDCHAR)});
    return Encode(items);
  };
  struct Case {
    const char* what;
    std::function<std::vector<uint8_t>(T1READER&)> charstring;
    bool built;
    int32_t nodes, hints;
  } cases[] = {
      {"4 calls: 4^8 lines", [&](T1READER& r) { return fanOut(r, 4); }, true, 65537, 0},
      {"12 calls", [&](T1READER& r) { return fanOut(r, 12); }, false, 0, 0},
      {"sqrt(budget) stems", [&](T1READER&) { return stems(root); }, true, 0, root},
      {"twice as many", [&](T1READER&) { return stems(2 * root); }, false, 0, 0},
  };
  for (const Case& c : cases) {
    // A reader of its own: a reader's charstrings share what its file's bytes allow.
    MemoryReader m(std::string(""));
    int16_t error = -1;
    auto g = Build(*m.reader, c.charstring(*m.reader), &error);
    ASSERT_EQ(g != nullptr, c.built) << c.what;
    if (g) {
      EXPECT_EQ(g->NodeCount(), c.nodes) << c.what;
      EXPECT_EQ(g->hints ? g->hints->Stems(kHorizontal).Count() : 0, c.hints) << c.what;
      EXPECT_LE(m.reader->LargestSpend(), budget) << c.what;
    } else {
      EXPECT_EQ(error, kT1TooMuchWork) << c.what;
      EXPECT_EQ(m.reader->LargestSpend(), budget + 1) << c.what;
    }
  }
}

TEST(T1Charstrings, FlexHintsAndReplacement) {
  MemoryReader m(std::string(""));
  T1READER& r = *m.reader;
  // Flex: the reference point and six curve points, each followed by othersubr 2.
  auto g = Build(r, Encode({0, 0, OP(HSBW), 0, 0, OP(RMOVETO), 0, 1, OP(CALLOTHERSUBR),  //
                            10, 0, OP(RMOVETO), 0, 2, OP(CALLOTHERSUBR),                  //
                            10, 0, OP(RMOVETO), 0, 2, OP(CALLOTHERSUBR),                  //
                            10, 5, OP(RMOVETO), 0, 2, OP(CALLOTHERSUBR),                  //
                            10, 0, OP(RMOVETO), 0, 2, OP(CALLOTHERSUBR),                  //
                            10, -5, OP(RMOVETO), 0, 2, OP(CALLOTHERSUBR),                 //
                            10, 0, OP(RMOVETO), 0, 2, OP(CALLOTHERSUBR),                  //
                            10, 0, OP(RMOVETO), 0, 2, OP(CALLOTHERSUBR),                  //
                            50, 70, 0, 3, 0, OP(CALLOTHERSUBR), OP(POP), OP(POP), OP(SETCURRENTPOINT),
                            OP(ENDCHAR)}));
  ASSERT_TRUE(g);
  EXPECT_EQ(NodesOf(*g), (std::vector<Node>{{NODE_MOVE, 0, 0}, {NODE_CURVE, 40, 5}, {NODE_CURVE, 70, 0}}));

  // Hint replacement: subroutine 5 holds the second group's stems.
  r.AddSubr(5, Encode({100, 20, OP(HSTEM), 0, 30, OP(HSTEM), OP(RETURN)}));
  g = Build(r, Encode({10, 500, OP(HSBW), 0, 30, OP(HSTEM), 0, 30, OP(HSTEM), 40, 20, OP(VSTEM), 0, 0, OP(RMOVETO),
                       100, 0, OP(RLINETO), 5, 1, 3, OP(CALLOTHERSUBR), OP(POP), OP(CALLSUBR), 0, 100, OP(RLINETO),
                       OP(ENDCHAR)}));
  ASSERT_TRUE(g);
  ASSERT_TRUE(g->hints);
  ASSERT_EQ(g->hints->Stems(kHorizontal).Count(), 2);  // the same stem twice is one hint
  EXPECT_EQ(g->hints->Stem(kHorizontal, 1)->position, 100);
  EXPECT_EQ(g->hints->Stem(kVertical, 0)->position, 50);  // side bearing added
  std::vector<std::pair<int32_t, int32_t>> uses;
  for (int32_t i = 0; i < g->hints->replacement.Count(); ++i)
    uses.emplace_back(g->hints->replacement.Data()[i].replaceKind, g->hints->replacement.Data()[i].replaceValue);
  EXPECT_EQ(uses, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {1, 0}, {2, 0}, {255, 2}, {1, 1}, {1, 0}}));
}

TEST(T1Charstrings, SeacRecordsAndLenIV) {
  MemoryReader m(std::string(""));
  T1READER& r = *m.reader;
  auto g = Build(r, Encode({20, 500, OP(HSBW), 30, 120, 0, 65, 194, OP(SEAC)}));
  ASSERT_TRUE(g);
  const T1SEAC* s = r.Seac(0);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->flag, 1);
  EXPECT_EQ(s->bchar, 65);
  EXPECT_EQ(s->achar, 194);
  EXPECT_EQ(s->adx[0], 120);
  EXPECT_EQ(s->asb[0], 30);
  EXPECT_EQ(s->sbx[0], 20);
  g = Build(r, Encode({20, 500, OP(HSBW), 30, 120, 0, 65, 300, OP(SEAC)}));
  EXPECT_EQ(r.Seac(0)->flag, 0);  // a code outside a byte names nothing

  // Without lead bytes nothing is skipped; a charstring shorter than its lead is empty.
  r.SetLenIV(-1);
  g = Build(r, Encode({0, 300, OP(HSBW), 5, OP(HMOVETO), OP(ENDCHAR)}, -1));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->metrics[0].x, 300);
  r.SetLenIV(4);
  const std::vector<uint8_t> shortOne = {139, 139};
  g = Build(r, shortOne);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->NodeCount(), 0);
}

namespace {

// One contour as (x, y, on-curve) points; a closing on-curve point that repeats the start is
// dropped, as the outline leaves it implied.
using Point = std::tuple<int32_t, int32_t, bool>;
using Outline = std::vector<std::vector<Point>>;

void Normalise(Outline& o) {
  for (auto& c : o)
    if (c.size() > 1 && std::get<2>(c.back()) && c.back() == c.front()) c.pop_back();
}

void AppendOutline(Outline& out, const GLYPH& g, int32_t dx, int32_t dy, int32_t master = 0) {
  for (int32_t i = 0; i < g.NodeCount(); ++i) {
    const uint8_t* n = g.GetNode(i);
    auto at = [&](int32_t j) {
      PACKEDPOINT p = NODE::Point(n, g.Masters(), j, master);
      return std::pair<int32_t, int32_t>{p.x + dx, p.y + dy};
    };
    if (NODE::Kind(n) == NODE_MOVE) out.emplace_back();
    if (out.empty()) out.emplace_back();
    if (NODE::Kind(n) == NODE_CURVE) {
      out.back().emplace_back(at(1).first, at(1).second, false);
      out.back().emplace_back(at(2).first, at(2).second, false);
    }
    out.back().emplace_back(at(0).first, at(0).second, true);
  }
}

Outline OurOutline(const FONT& font, const GLYPH& g, int32_t master = 0) {
  Outline o;
  if (g.ComponentCount() == 2) {
    auto& components = const_cast<GLYPH&>(g);
    for (int32_t i = 0; i < 2; ++i) {
      const COMPONENT* c = components.Component(i);
      AppendOutline(o, *font.GetGlyph(c->glyphIndex), c->perMaster[master].dx, c->perMaster[master].dy, master);
    }
  } else {
    AppendOutline(o, g, 0, 0, master);
  }
  Normalise(o);
  return o;
}

Outline FreeTypeOutline(FT_Face face, FT_UInt index, int32_t& advance) {
  Outline o;
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING)) return o;
  const FT_Outline& ol = face->glyph->outline;
  advance = static_cast<int32_t>(face->glyph->metrics.horiAdvance);
  int32_t start = 0;
  for (int32_t c = 0; c < ol.n_contours; ++c) {
    o.emplace_back();
    for (int32_t p = start; p <= ol.contours[c]; ++p)
      o.back().emplace_back(static_cast<int32_t>(ol.points[p].x), static_cast<int32_t>(ol.points[p].y),
                            FT_CURVE_TAG(ol.tags[p]) == FT_CURVE_TAG_ON);
    start = ol.contours[c] + 1;
  }
  Normalise(o);
  return o;
}

// The steps the charstrings of a read took: the most by one, and by all.
struct Spend {
  int64_t largest = 0, total = 0;
};

std::unique_ptr<FONT> ReadFontFile(const std::vector<uint8_t>& bytes, int16_t* result = nullptr,
                                   Spend* spend = nullptr) {
  MemoryReader m(bytes);
  FONT* font = nullptr;
  m.reader->ReadFont(&font, nullptr, 0);
  if (result) *result = m.reader->Result();
  if (spend) *spend = {m.reader->LargestSpend(), m.reader->TotalSpend()};
  return std::unique_ptr<FONT>(font);
}

// What all charstrings of a file of that size may spend.
int64_t Allowance(size_t bytes) {
  return T1READER::kCharstringBudget + T1READER::kStepsPerByte * static_cast<int64_t>(bytes);
}

// The outside readers' answers for some fonts (type1_oracles.py), made once per process and
// font list. Each test runs in a process of its own, so each asks only for what it compares.
struct T1Oracles {
  lumitest::TempDir dir;
  std::string missing;  // what is not installed, one a line
};

const T1Oracles& RunT1Oracles(const std::string& mode, const std::vector<fs::path>& fonts) {
  static std::map<std::pair<std::string, std::vector<fs::path>>, std::unique_ptr<T1Oracles>> made;
  std::unique_ptr<T1Oracles>& slot = made[{mode, fonts}];
  if (slot) return *slot;
  slot = std::make_unique<T1Oracles>();
  // Debian's Python: fontTools is installed for it, not for another python3 on the path.
  if (!fs::exists("/usr/bin/python3")) {
    slot->missing = "/usr/bin/python3";
    return *slot;
  }
  std::string command = "/usr/bin/python3 '" + (lumitest::SourceDir() / "tests/fontfiles/type1/type1_oracles.py").string() +
                        "' " + mode + " '" + slot->dir.path().string() + "'";
  for (const fs::path& font : fonts) command += " '" + font.string() + "'";
  lumitest::CommandOutput(command + " 2>&1");
  const auto missing = ReadAll(slot->dir / "missing");
  slot->missing.assign(missing.begin(), missing.end());
  if (!fs::exists(slot->dir / "missing")) slot->missing = "type1_oracles.py did not finish";
  return *slot;
}

// Glyphs in each URW font, .notdef included: the two symbol fonts have their own sets.
int32_t UrwGlyphCount(const std::string& stem) {
  return stem == "D050000L" ? 203 : stem == "StandardSymbolsPS" ? 191 : 855;
}

std::vector<fs::path> UrwFonts() {
  std::vector<fs::path> out;
  if (!fs::exists(kPfbFolder)) return out;
  for (const auto& e : fs::directory_iterator(kPfbFolder))
    if (e.path().extension() == ".pfb" && fs::exists(kT1Folder / (e.path().stem().string() + ".t1")))
      out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(T1Font, UrwFontsMatchFreeTypeInEveryForm) {
  const auto fonts = UrwFonts();
  if (fonts.size() < 35) GTEST_SKIP() << "fonts-urw-base35 is not installed (scripts/install-deps.sh)";
  const outlinefonttest::ShippedEncodings encodings;
  const T1Oracles& gs = RunT1Oracles("pfa", fonts);
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  int32_t glyphs = 0;
  for (const fs::path& pfbPath : fonts) {
    const std::string stem = pfbPath.stem().string();
    SCOPED_TRACE(stem);
    const auto pfb = ReadAll(pfbPath);
    int16_t result = -1;
    auto font = ReadFontFile(pfb, &result);
    ASSERT_TRUE(font) << result;
    EXPECT_EQ(result, kT1Done);
    EXPECT_EQ(font->GlyphCount(), UrwGlyphCount(stem));
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(lib, pfb.data(), static_cast<FT_Long>(pfb.size()), 0, &face), 0);
    EXPECT_EQ(font->GlyphCount(), face->num_glyphs);
    EXPECT_STREQ(font->info.fontName, FT_Get_Postscript_Name(face));
    EXPECT_EQ(font->info.unitsPerEm, face->units_per_EM);
    int32_t mismatches = 0;
    for (FT_Long i = 0; i < face->num_glyphs; ++i) {
      char name[128] = {};
      FT_Get_Glyph_Name(face, static_cast<FT_UInt>(i), name, sizeof name);
      int32_t index = -1;
      ASSERT_TRUE(font->FindGlyphByName(name, &index, true)) << name;
      const GLYPH& g = *font->GetGlyph(index);
      int32_t advance = 0;
      const Outline theirs = FreeTypeOutline(face, static_cast<FT_UInt>(i), advance);
      if (OurOutline(*font, g) != theirs || g.metrics[0].x != advance) {
        if (++mismatches <= 3) ADD_FAILURE() << "glyph " << name << " differs from FreeType";
      }
      ++glyphs;
    }
    FT_Done_Face(face);
    // The same font as a PFA with binary eexec (Debian's .t1) and as Ghostscript's hex PFA.
    std::vector<std::vector<uint8_t>> forms = {ReadAll(kT1Folder / (stem + ".t1"))};
    if (gs.missing.empty()) {
      forms.push_back(ReadAll(gs.dir / (stem + ".pfa")));
      const std::string text(forms.back().begin(), forms.back().end());
      const size_t eexec = text.find("eexec");
      ASSERT_NE(eexec, std::string::npos) << "no PFA from pfbtopfa.ps";
      const size_t first = text.find_first_not_of("\r\n", eexec + 5);
      ASSERT_LT(first, text.size());
      EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(text[first]))) << "the PFA's eexec part is not hexadecimal";
    }
    for (const auto& other : forms) {
      auto again = ReadFontFile(other, &result);
      ASSERT_TRUE(again) << result;
      ASSERT_EQ(again->GlyphCount(), font->GlyphCount());
      for (int32_t i = 0; i < font->GlyphCount(); ++i) {
        int32_t j = -1;
        ASSERT_TRUE(again->FindGlyphByName(font->GetGlyph(i)->Name(), &j, true));
        EXPECT_EQ(OurOutline(*again, *again->GetGlyph(j)), OurOutline(*font, *font->GetGlyph(i)));
        EXPECT_EQ(again->GetGlyph(j)->metrics[0].x, font->GetGlyph(i)->metrics[0].x);
      }
      EXPECT_EQ(again->masterInfo[0], font->masterInfo[0]);
      EXPECT_TRUE(again->info.Equals(font->info));
    }
  }
  FT_Done_FreeType(lib);
  EXPECT_EQ(glyphs, 33 * 855 + 203 + 191);
  if (!gs.missing.empty()) GTEST_SKIP() << "the hex PFA form was not compared, not installed: " << gs.missing;
}

namespace {

// A font as type1_oracles.py wrote t1Lib's reading of it.
struct T1LibFont {
  std::map<std::string, std::string> top, info, priv, written;
  std::vector<std::tuple<std::string, int32_t, Outline>> glyphs;  // name, advance, outline
};

T1LibFont ReadT1LibDump(const fs::path& path) {
  T1LibFont out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind, key;
    words >> kind >> key;
    if (kind != "glyph") {
      std::string rest;
      std::getline(words >> std::ws, rest);
      (kind == "top" ? out.top : kind == "info" ? out.info : kind == "written" ? out.written : out.priv)[key] = rest;
      continue;
    }
    int32_t advance = 0;
    words >> advance;
    Outline o;
    auto point = [&](bool on) {
      double x = 0, y = 0;
      words >> x >> y;
      // Every URW coordinate is whole; a fraction would be a reading to look at, not to round.
      if (x != std::floor(x) || y != std::floor(y)) ADD_FAILURE() << key << ": t1Lib gives " << x << " " << y;
      if (o.empty()) o.emplace_back();
      o.back().emplace_back(static_cast<int32_t>(x), static_cast<int32_t>(y), on);
    };
    for (std::string op; words >> op;) {
      if (op == "M") o.emplace_back();
      if (op == "M" || op == "L") point(true);
      if (op == "C") {
        point(false);
        point(false);
        point(true);
      }
    }
    Normalise(o);
    out.glyphs.emplace_back(key, advance, std::move(o));
  }
  return out;
}

std::vector<double> Numbers(const std::string& text) {
  std::vector<double> out;
  std::istringstream in(text);
  for (double v; in >> v;) out.push_back(v);
  return out;
}

// printafm's advance and box per glyph name.
std::map<std::string, std::array<int32_t, 5>> ReadPrintafm(const fs::path& path) {
  std::map<std::string, std::array<int32_t, 5>> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    char name[128] = {};
    std::array<int32_t, 5> v{};
    if (std::sscanf(line.c_str(), "C %*d ; WX %d ; N %127s ; B %d %d %d %d", &v[0], name, &v[1], &v[2], &v[3],
                    &v[4]) == 6)
      out[name] = v;
  }
  return out;
}

// Every FontInfo and Private value t1Lib reads, against what the font keeps of it.
void ExpectT1LibDictionaries(const FONT& font, int32_t lenIV, const T1LibFont& t) {
  const FONTINFO& info = font.info;
  const MASTERINFO& mi = font.masterInfo[0];
  auto text = [](const char* s) { return std::string(s ? s : ""); };
  for (const auto& [key, value] : t.top) {
    SCOPED_TRACE(key);
    const auto v = Numbers(value);
    if (key == "FontName") {
      EXPECT_EQ(text(info.fontName), value);
    } else if (key == "FontBBox") {
      ASSERT_EQ(v.size(), 4u);
      EXPECT_EQ(font.ttInfo.ascenderCopy, v[3]);
      EXPECT_EQ(font.ttInfo.descenderCopy, v[1] > 0 ? 0 : -v[1]);
    } else if (key == "FontMatrix") {
      ASSERT_EQ(v.size(), 6u);
      for (int32_t i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(mi.fontMatrix[i], v[i]);
      EXPECT_EQ(info.unitsPerEm, std::lround(1 / v[3]));
    } else if (key == "UniqueID") {
      EXPECT_EQ(info.uniqueId, v.at(0));
    } else if (key != "PaintType" && key != "FontType") {
      ADD_FAILURE() << "no counterpart for t1Lib's " << key;
    }
  }
  for (const auto& [key, value] : t.info) {
    SCOPED_TRACE(key);
    if (key == "version") {
      EXPECT_EQ(text(info.version), value);
      const auto v = Numbers(value);  // "1.00" is version 1.0
      EXPECT_EQ(info.versionMajor, static_cast<int32_t>(v.at(0)));
    } else if (key == "Notice") {
      EXPECT_EQ(text(info.copyright), value);
    } else if (key == "Copyright") {
      EXPECT_EQ(text(info.notice), value);
    } else if (key == "FullName") {
      EXPECT_EQ(text(info.fullName), value);
    } else if (key == "FamilyName") {
      EXPECT_EQ(text(info.familyName), value);
    } else if (key == "Weight") {
      EXPECT_EQ(text(info.weightName), value);
    } else if (key == "ItalicAngle") {
      EXPECT_DOUBLE_EQ(info.italicAngle, Numbers(value).at(0));
    } else if (key == "isFixedPitch") {
      EXPECT_EQ(info.isFixedPitch, Numbers(value).at(0));
    } else if (key == "UnderlinePosition") {
      EXPECT_EQ(info.underlinePosition, Numbers(value).at(0));
    } else if (key == "UnderlineThickness") {
      EXPECT_EQ(info.underlineThickness, Numbers(value).at(0));
    } else {
      ADD_FAILURE() << "no counterpart for t1Lib's " << key;
    }
  }
  const std::map<std::string, std::pair<const int32_t*, int32_t>> zones = {
      {"BlueValues", {mi.blueValues, info.BlueValuesCount()}},
      {"OtherBlues", {mi.otherBlues, info.OtherBluesCount()}},
      {"FamilyBlues", {mi.familyBlues, info.FamilyBluesCount()}},
      {"FamilyOtherBlues", {mi.familyOtherBlues, info.FamilyOtherBluesCount()}}};
  for (const auto& [key, value] : t.priv) {
    SCOPED_TRACE(key);
    std::vector<double> v = Numbers(value);
    if (auto z = zones.find(key); z != zones.end()) {
      std::sort(v.begin(), v.end());  // the font keeps its zones in order
      EXPECT_EQ(std::vector<double>(z->second.first, z->second.first + z->second.second), v);
    } else if (key == "StemSnapH" || key == "StemSnapV") {
      // Where the font offers two lists, the reader takes the first, full one, as an
      // interpreter with room for twelve entries does (t1Lib keeps the short one). The
      // standard width goes first, and is not repeated.
      if (const auto full = t.written.find(key); full != t.written.end()) v = Numbers(full->second);
      const bool h = key == "StemSnapH";
      const auto standard = t.priv.find(h ? "StdHW" : "StdVW");
      std::sort(v.begin(), v.end());
      if (standard != t.priv.end()) {
        const double w = Numbers(standard->second).at(0);
        std::erase(v, w);
        v.insert(v.begin(), w);
      }
      const int32_t* kept = h ? mi.stemSnapH : mi.stemSnapV;
      EXPECT_EQ(std::vector<double>(kept, kept + (h ? info.StemSnapHCount() : info.StemSnapVCount())), v);
    } else if (key == "StdHW" || key == "StdVW") {
      EXPECT_EQ(key == "StdHW" ? mi.stemWidthH : mi.stemWidthV, v.at(0));
    } else if (key == "BlueScale") {
      EXPECT_DOUBLE_EQ(mi.blueScale, v.at(0));
    } else if (key == "BlueShift") {
      EXPECT_EQ(mi.blueShift, v.at(0));
    } else if (key == "BlueFuzz") {
      EXPECT_EQ(mi.blueFuzz, v.at(0));
    } else if (key == "ForceBold") {
      EXPECT_EQ(mi.forceBold, v.at(0));
    } else if (key == "lenIV") {
      EXPECT_EQ(lenIV, v.at(0));
    } else if (key == "UniqueID") {
      EXPECT_EQ(info.uniqueId, v.at(0));
    } else if (key != "password" && key != "MinFeature" && key != "LanguageGroup" && key != "RndStemUp" &&
               key != "ExpansionFactor") {
      // The font keeps no place for those five: they change no outline.
      ADD_FAILURE() << "no counterpart for t1Lib's " << key;
    }
  }
}

// Which oracles type1_oracles.py could run, and what was compared.
struct OracleRun {
  bool t1lib = false, printafm = false;
  int32_t glyphs = 0, boxes = 0;
};

OracleRun OraclesThere(const T1Oracles& oracles) {
  OracleRun run;
  run.t1lib = oracles.missing.find("fontTools") == std::string::npos && fs::exists("/usr/bin/python3");
  run.printafm = oracles.missing.find("Ghostscript") == std::string::npos && fs::exists("/usr/bin/python3");
  return run;
}

// Our reading of a font against t1Lib's (outlines with seac components in place, advances,
// dictionaries) and against printafm's advances and boxes, as far as run says they are there.
void ExpectSameAsT1LibAndPrintafm(const fs::path& fontPath, const fs::path& dir, OracleRun& run) {
  const std::string stem = fontPath.stem().string();
  SCOPED_TRACE(stem);
  MemoryReader m(ReadAll(fontPath));
  FONT* read = nullptr;
  ASSERT_EQ(m.reader->ReadFont(&read, nullptr, 0), 1) << m.reader->Result();
  const std::unique_ptr<FONT> font(read);
  if (run.t1lib) {
    ASSERT_TRUE(fs::exists(dir / (stem + ".t1lib"))) << "t1Lib did not read the font";
    const T1LibFont t1lib = ReadT1LibDump(dir / (stem + ".t1lib"));
    EXPECT_EQ(static_cast<int32_t>(t1lib.glyphs.size()), font->GlyphCount());
    ExpectT1LibDictionaries(*font, m.reader->LenIV(), t1lib);
    int32_t mismatches = 0;
    for (const auto& [name, advance, outline] : t1lib.glyphs) {
      int32_t index = -1;
      ASSERT_TRUE(font->FindGlyphByName(name.c_str(), &index, true)) << name;
      const GLYPH& g = *font->GetGlyph(index);
      if (OurOutline(*font, g) != outline || g.metrics[0].x != advance) {
        if (++mismatches <= 3) ADD_FAILURE() << "glyph " << name << " differs from t1Lib";
      }
      ++run.glyphs;
    }
  }
  if (!run.printafm) return;
  // printafm lists every glyph but .notdef, and every name of the encoding, in the font or not.
  const auto afm = ReadPrintafm(dir / (stem + ".afm"));
  for (int32_t i = 0; i < font->GlyphCount(); ++i) {
    const GLYPH& g = *font->GetGlyph(i);
    const std::string name = g.Name() ? g.Name() : "";
    if (name == ".notdef") continue;
    const auto found = afm.find(name);
    if (found == afm.end()) {
      ADD_FAILURE() << "printafm does not list " << name;
      continue;
    }
    const std::array<int32_t, 5>& measured = found->second;
    EXPECT_EQ(measured[0], g.metrics[0].x) << name;
    BOUNDS box;
    g.GetMasterBounds(0, &box, font->glyphs.get(), 0, 0);
    // An empty glyph's box in printafm is its current point after the advance.
    if (box.IsEmpty()) continue;
    const std::array<int32_t, 4> ours = {box.xMin, box.yMin, box.xMax, box.yMax};
    for (int32_t i = 0; i < 4; ++i)
      EXPECT_LE(std::abs(ours[i] - measured[i + 1]), 1) << name << " box side " << i;
    ++run.boxes;
  }
}

}  // namespace

// Every glyph's outline and advance as fontTools' t1Lib draws it, its box as Ghostscript's
// printafm measures it, and the dictionaries' values. Each oracle is compared when it is
// there; the test skips, naming it, when one is not.
TEST(T1Font, UrwFontsMatchT1LibAndPrintafm) {
  const auto fonts = UrwFonts();
  if (fonts.size() < 35) GTEST_SKIP() << "fonts-urw-base35 is not installed (scripts/install-deps.sh)";
  const outlinefonttest::ShippedEncodings encodings;
  const T1Oracles& oracles = RunT1Oracles("measure", fonts);
  OracleRun run = OraclesThere(oracles);
  if (!run.t1lib && !run.printafm) GTEST_SKIP() << "oracles not installed: " << oracles.missing;
  for (const fs::path& font : fonts) ExpectSameAsT1LibAndPrintafm(font, oracles.dir.path(), run);
  if (run.t1lib) {
    EXPECT_EQ(run.glyphs, 33 * 855 + 203 + 191);
  }
  if (run.printafm) {
    EXPECT_GT(run.boxes, 28000);
  }
  if (!oracles.missing.empty()) GTEST_SKIP() << "only partly compared, not installed: " << oracles.missing;
}

namespace {

fs::path Corpus(const char* name) {
  return lumitest::SourceDir() / "tests/fuzz/type1_read/corpus" / name;
}

// Every glyph of our font against FreeType's reading of the same bytes.
void ExpectSameAsFreeType(const FONT& font, const std::vector<uint8_t>& bytes) {
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face), 0);
  EXPECT_EQ(font.GlyphCount(), face->num_glyphs);
  for (FT_Long i = 0; i < face->num_glyphs; ++i) {
    char name[128] = {};
    FT_Get_Glyph_Name(face, static_cast<FT_UInt>(i), name, sizeof name);
    int32_t index = -1;
    ASSERT_TRUE(font.FindGlyphByName(name, &index, true)) << name;
    int32_t advance = 0;
    const Outline theirs = FreeTypeOutline(face, static_cast<FT_UInt>(i), advance);
    EXPECT_EQ(OurOutline(font, *font.GetGlyph(index)), theirs) << name;
    EXPECT_EQ(font.GetGlyph(index)->metrics[0].x, advance) << name;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

// A font of the corpus that must read with two masters (null when it does not).
std::unique_ptr<FONT> ReadTwoMasters(const std::vector<uint8_t>& bytes) {
  int16_t result = -1;
  auto font = ReadFontFile(bytes, &result);
  if (!font || font->design->MasterCount() != 2) {
    ADD_FAILURE() << "no two-master font, result " << result;
    return nullptr;
  }
  return font;
}

}  // namespace

TEST(T1Font, FixtureInEveryFormMatchesFreeType) {
  const outlinefonttest::ShippedEncodings encodings;
  for (const char* file : {"fixture.pfa", "fixture_hex.pfa", "fixture.pfb", "lenIV_none.pfa"}) {
    SCOPED_TRACE(file);
    const auto bytes = ReadAll(Corpus(file));
    ASSERT_FALSE(bytes.empty());
    int16_t result = -1;
    auto font = ReadFontFile(bytes, &result);
    ASSERT_TRUE(font);
    EXPECT_EQ(result, kT1Done);
    ExpectSameAsFreeType(*font, bytes);
    EXPECT_STREQ(font->info.fontName, "Fixture");
    EXPECT_STREQ(font->info.familyName, "Fixture");
    EXPECT_STREQ(font->info.weightName, "Bold");
    EXPECT_EQ(font->info.weightClass, 700);
    EXPECT_EQ(font->info.styleFlags, 33);  // bold italic
    EXPECT_DOUBLE_EQ(font->info.italicAngle, -12.5);
    EXPECT_EQ(font->info.unitsPerEm, 1000);
    EXPECT_EQ(font->ttInfo.descenderCopy, 200);
    EXPECT_EQ(font->ttInfo.ascenderCopy, 800);
    EXPECT_EQ(font->ttInfo.embeddingType, 8);
    EXPECT_EQ(font->info.versionMajor, 1);
    EXPECT_STREQ(font->info.copyright, "Copyright 2026 Nobody");  // /Notice is the copyright notice
    EXPECT_EQ(font->info.copyrightYear, 2026);
    ASSERT_EQ(font->info.BlueValuesCount(), 6);
    EXPECT_EQ(font->masterInfo[0].blueValues[2], 500);  // sorted
    std::vector<std::string> stems;
    for (int32_t i = 0; i < font->ttInfo.hStems.Count(); ++i) stems.emplace_back(font->ttInfo.hStems.Data()[i].name);
    for (int32_t i = 0; i < font->ttInfo.vStems.Count(); ++i) stems.emplace_back(font->ttInfo.vStems.Data()[i].name);
    EXPECT_EQ(stems, (std::vector<std::string>{"Y: 80", "Y: 76", "Y: 90", "X: 80", "X: 100"}));
    int32_t aacute = -1;
    ASSERT_TRUE(font->FindGlyphByName("Aacute", &aacute, true));
    ASSERT_EQ(font->GetGlyph(aacute)->ComponentCount(), 2);
    EXPECT_EQ(font->GetGlyph(aacute)->Component(1)->perMaster[0].dx, 120);
    EXPECT_EQ(font->GetGlyph(aacute)->Component(1)->perMaster[0].dy, 100);
  }
}

// NimbusSans-Regular cut to a few glyphs by make_nimbus_fonts.py: B switches hints, A divides,
// Aacute is a seac of A and acute, flex draws through the flex subroutines.
TEST(T1Font, NimbusCutsMatchFreeType) {
  const outlinefonttest::ShippedEncodings encodings;
  for (const char* file : {"nimbus.pfb", "nimbus.pfa", "nimbus_lenIV_none.pfb", "nimbus_second_subrs.pfb",
                           "nimbus_long_arrays.pfb"}) {
    SCOPED_TRACE(file);
    const auto bytes = ReadAll(Corpus(file));
    ASSERT_FALSE(bytes.empty());
    int16_t result = -1;
    auto font = ReadFontFile(bytes, &result);
    ASSERT_TRUE(font) << result;
    EXPECT_EQ(result, kT1Done);
    EXPECT_EQ(font->GlyphCount(), 8);
    ExpectSameAsFreeType(*font, bytes);
    int32_t index = -1;
    ASSERT_TRUE(font->FindGlyphByName("Aacute", &index, true));
    EXPECT_EQ(font->GetGlyph(index)->ComponentCount(), 2);
    ASSERT_TRUE(font->FindGlyphByName("B", &index, true));
    const GLYPH& b = *font->GetGlyph(index);
    ASSERT_TRUE(b.hints);
    EXPECT_GT(b.hints->replacement.Count(), 0);
    if (std::string(file) == "nimbus_long_arrays.pfb") {
      EXPECT_EQ(font->info.OtherBluesCount(), 10);
    }
  }
}

// The main cut through t1Lib and printafm: seac (t1Lib's components drawn in place), div, flex
// and hint replacement by a second pair of readers. The other cuts are no case for them: t1Lib
// refuses lenIV -1, keeps every value of the long arrays and, as PostScript does, takes the
// last /Subrs where the reader and FreeType keep the first.
TEST(T1Font, NimbusCutMatchesT1LibAndPrintafm) {
  const outlinefonttest::ShippedEncodings encodings;
  const std::vector<fs::path> fonts = {Corpus("nimbus.pfb")};
  const T1Oracles& oracles = RunT1Oracles("measure", fonts);
  OracleRun run = OraclesThere(oracles);
  if (!run.t1lib && !run.printafm) GTEST_SKIP() << "oracles not installed: " << oracles.missing;
  ExpectSameAsT1LibAndPrintafm(fonts[0], oracles.dir.path(), run);
  if (run.t1lib) {
    EXPECT_EQ(run.glyphs, 8);
  }
  if (run.printafm) {
    EXPECT_EQ(run.boxes, 6);  // .notdef and space have none
  }
  if (!oracles.missing.empty()) GTEST_SKIP() << "only partly compared, not installed: " << oracles.missing;
}

TEST(T1Font, TwoMasterFontsMatchFreeTypeAtEachCorner) {
  for (const char* file : {"two_masters.pfb", "nimbus_two_masters.pfb"}) {
    SCOPED_TRACE(file);
    const auto bytes = ReadAll(Corpus(file));
    auto font = ReadTwoMasters(bytes);
    ASSERT_TRUE(font);
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face), 0);
    ASSERT_TRUE(FT_HAS_MULTIPLE_MASTERS(face));
    EXPECT_EQ(font->GlyphCount(), face->num_glyphs);
    for (int32_t master = 0; master < 2; ++master) {
      FT_Fixed corner = master * 0x10000;
      ASSERT_EQ(FT_Set_MM_Blend_Coordinates(face, 1, &corner), 0);
      for (FT_Long i = 0; i < face->num_glyphs; ++i) {
        char name[128] = {};
        FT_Get_Glyph_Name(face, static_cast<FT_UInt>(i), name, sizeof name);
        SCOPED_TRACE(std::string(name) + " master " + std::to_string(master));
        int32_t index = -1;
        ASSERT_TRUE(font->FindGlyphByName(name, &index, true));
        int32_t advance = 0;
        const Outline theirs = FreeTypeOutline(face, static_cast<FT_UInt>(i), advance);
        const GLYPH& g = *font->GetGlyph(index);
        EXPECT_EQ(OurOutline(*font, g, master), theirs);
        EXPECT_EQ(g.metrics[master].x, advance);
      }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    if (std::string(file) == "nimbus_two_masters.pfb") {
      EXPECT_EQ(font->masterInfo[1].stemWidthH, 89);
      EXPECT_EQ(font->masterInfo[1].blueValues[3], 592);
      EXPECT_DOUBLE_EQ(font->info.weights.x[0], 0.6);
    }
  }
}

// The committed cuts hold what the script makes of the installed NimbusSans.
TEST(T1Font, NimbusCutsAreWhatTheScriptMakes) {
  if (lumitest::CommandOutput("command -v t1asm && command -v t1disasm").empty())
    GTEST_SKIP() << "t1utils is not installed (scripts/install-deps.sh): the committed fonts are not rebuilt";
  if (!fs::exists(kPfbFolder / "NimbusSans-Regular.pfb")) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  lumitest::TempDir dir;
  lumitest::CommandOutput("python3 '" + (lumitest::SourceDir() / "tests/fontfiles/type1/make_nimbus_fonts.py").string() +
                          "' '" + dir.path().string() + "' 2>&1");
  int32_t compared = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    SCOPED_TRACE(e.path().filename().string());
    // Listings, not bytes: another t1asm may cut blocks and lines elsewhere.
    const std::string ours = lumitest::CommandOutput("t1disasm '" + e.path().string() + "'");
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(ours, lumitest::CommandOutput("t1disasm '" + Corpus(e.path().filename().string().c_str()).string() + "'"));
    ++compared;
  }
  EXPECT_EQ(compared, 8);
}

TEST(T1Font, HostileFontsAreReadSafely) {
  const outlinefonttest::ShippedEncodings encodings;
  const std::vector<uint8_t> fixture = ReadAll(Corpus("fixture.pfa"));
  const auto whole = ReadFontFile(fixture);
  ASSERT_TRUE(whole);
  struct Case {
    const char* file;
    int32_t glyphs;  // -1: the read fails
    int16_t result;
    bool fanOut = false;  // glyphs that would run for ever, dropped once they spend their budget
  } cases[] = {
      {"second_subrs.pfa", 9, kT1Done},    // the second /Subrs array is ignored: flex and hints still work
      {"recursive_subr.pfa", 7, kT1Done},  // the two glyphs calling the self-calling subroutine are dropped
      {"long_blues.pfa", 9, kT1Done},
      {"huge_counts.pfa", 2, kT1Done},
      {"nimbus_recursive_subr.pfb", 7, kT1Done},  // B reaches the self-calling subroutine through its hint switch
      // The count only sizes the array, which ends where it is closed: by ND, by |-, by
      // noaccess def, or at the next keyword; a count of a thousand million is no claim either.
      {"sparse_subrs.pfa", 9, kT1Done},
      {"sparse_subrs_pipe.pfa", 9, kT1Done},
      {"sparse_subrs_noaccess_def.pfa", 9, kT1Done},
      {"sparse_subrs_unclosed.pfa", 9, kT1Done},
      {"subrs_billion.pfa", 9, kT1Done},
      // A dictionary of 1 holding the nine: its entries run to its end.
      {"charstrings_size_1.pfa", 9, kT1Done},
      // Three glyphs of operands near 2^31 at every operator that adds them up.
      {"operands_near_2_31.pfa", 12, kT1Done},
      // A two-master font of reals and integers at the ends of their range.
      {"numbers_at_the_ends.pfb", 3, kT1Done},
      // A subroutine longer than what is left of the file: the file was cut short.
      {"subr_past_end.pfa", -1, 0},
      {"nimbus_huge_counts.pfb", -1, 0},
      {"no_charstrings.pfa", -1, 0},
      {"lenIV_huge.pfa", -1, kT1LenIVRange},
      // Nine subroutines each calling the next 6, 8 or 12 times, called by twenty glyphs.
      {"fan_out_6.pfa", 9, kT1Done, true},
      {"fan_out_8.pfa", 9, kT1Done, true},
      {"fan_out_12.pfa", 9, kT1Done, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto bytes = ReadAll(Corpus(c.file));
    int16_t result = -1;
    Spend spend;
    auto font = ReadFontFile(bytes, &result, &spend);
    EXPECT_EQ(result, c.result);
    ASSERT_EQ(font != nullptr, c.glyphs >= 0) << result;
    if (!font) continue;
    EXPECT_EQ(font->GlyphCount(), c.glyphs);
    if (c.glyphs == whole->GlyphCount()) {
      // Every glyph as the fixture has it, subroutines and composite included.
      for (int32_t i = 0; i < whole->GlyphCount(); ++i) {
        int32_t j = -1;
        ASSERT_TRUE(font->FindGlyphByName(whole->GetGlyph(i)->Name(), &j, true)) << whole->GetGlyph(i)->Name();
        EXPECT_EQ(OurOutline(*font, *font->GetGlyph(j)), OurOutline(*whole, *whole->GetGlyph(i)));
      }
    }
    if (std::string(c.file) == "long_blues.pfa") {
      EXPECT_EQ(font->info.OtherBluesCount(), 10);
    }
    if (c.fanOut) {
      // The first glyph to call the fan-out spends its budget; with it the file's bytes allow
      // the rest a share, and each later glyph stops at its first step.
      EXPECT_GT(spend.largest, T1READER::kCharstringBudget);
      EXPECT_LE(spend.largest, T1READER::kCharstringBudget + 1);
      EXPECT_LE(spend.total, Allowance(bytes.size()) + 1);
    }
  }
}

// lenIV counts lead bytes to skip, or -1 for none: a value past a few hundred is no font's.
TEST(T1Font, LenIVOutsideItsRangeIsRefused) {
  struct Case {
    int64_t lenIV;
    bool read;
  } cases[] = {{-2, false}, {-1, true}, {0, true}, {256, true}, {257, false}, {2147483647, false}, {-2147483648LL, false}};
  for (const Case& c : cases) {
    const std::string text = "%!PS-AdobeFont-1.0: T\n/lenIV " + std::to_string(c.lenIV) +
                             " def\n/CharStrings 1 dict dup begin\n/a 3 RD xyz ND\nend\n";
    int16_t result = -1;
    auto font = ReadFontFile(std::vector<uint8_t>(text.begin(), text.end()), &result);
    EXPECT_EQ(font != nullptr, c.read) << c.lenIV;
    EXPECT_EQ(result, c.read ? kT1Done : kT1LenIVRange) << c.lenIV;
  }
}

// A file cut inside its charstrings is a failure, not a smaller font; cut after them it is the
// whole font.
TEST(T1Font, FilesCutShortFail) {
  const outlinefonttest::ShippedEncodings encodings;
  const auto fixture = ReadAll(Corpus("fixture.pfb"));
  int32_t whole = 0;
  for (size_t cut = 0; cut < fixture.size(); cut += 37) {
    auto font = ReadFontFile(std::vector<uint8_t>(fixture.begin(), fixture.begin() + static_cast<long>(cut)));
    if (font) {
      EXPECT_EQ(font->GlyphCount(), 9) << cut;
      ++whole;
    }
  }
  EXPECT_GT(whole, 0);  // the cleartext trailer is not needed
  // NimbusSans cut at 99,000 bytes, inside its charstrings, in both of Debian's forms.
  for (const fs::path& path : {kPfbFolder / "NimbusSans-Regular.pfb", kT1Folder / "NimbusSans-Regular.t1"}) {
    if (!fs::exists(path)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    SCOPED_TRACE(path.string());
    auto bytes = ReadAll(path);
    ASSERT_GT(bytes.size(), 99000u);
    ASSERT_TRUE(ReadFontFile(bytes));
    bytes.resize(99000);
    int16_t result = -1;
    EXPECT_FALSE(ReadFontFile(bytes, &result));
    EXPECT_NE(result, kT1Done);
  }
}

// Ordinary fonts big in one honest way each (make_ordinary_fonts.py: twelve thousand
// subroutinised glyphs with flex and hint replacement, Latin fonts with seac accents) and every
// URW font read whole, each glyph far within the charstring budget and each font far within
// what its bytes allow.
TEST(T1Font, OrdinaryFontsStayFarWithinTheBudget) {
  LUMI_REQUIRE_PYTHON("fontforge");
  const auto urw = UrwFonts();
  if (urw.size() < 35) GTEST_SKIP() << "fonts-urw-base35 is not installed (scripts/install-deps.sh)";
  const outlinefonttest::ShippedEncodings encodings;
  lumitest::TempDir dir;
  std::istringstream made(lumitest::CommandOutput(
      "/usr/bin/python3 '" + (lumitest::SourceDir() / "tests/fontfiles/type1/make_ordinary_fonts.py").string() + "' '" +
      dir.path().string() + "' 2>/dev/null"));
  std::vector<fs::path> fonts;
  for (std::string name; std::getline(made, name);) fonts.push_back(dir / name);
  ASSERT_EQ(fonts.size(), 3u) << "FontForge's fonts were not all made: their sources are in scripts/install-deps.sh";
  fonts.insert(fonts.end(), urw.begin(), urw.end());
  Spend most;
  double densest = 0;  // steps per byte of file
  for (const fs::path& path : fonts) {
    SCOPED_TRACE(path.filename().string());
    const auto bytes = ReadAll(path);
    int16_t result = -1;
    Spend spend;
    auto font = ReadFontFile(bytes, &result, &spend);
    ASSERT_TRUE(font) << result;
    EXPECT_EQ(result, kT1Done);
    int32_t composites = 0;
    for (int32_t i = 0; i < font->GlyphCount(); ++i) composites += font->GetGlyph(i)->ComponentCount() == 2;
    if (path.parent_path() == dir.path()) {
      // Whole: every glyph FreeType finds, with its advance. (Their outlines differ from
      // FreeType's where FontForge wrote degenerate curves, which the reader flattens.)
      FT_Library lib = nullptr;
      ASSERT_EQ(FT_Init_FreeType(&lib), 0);
      FT_Face face = nullptr;
      ASSERT_EQ(FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face), 0);
      EXPECT_EQ(font->GlyphCount(), face->num_glyphs);
      for (FT_Long i = 0; i < face->num_glyphs; ++i) {
        char name[128] = {};
        FT_Get_Glyph_Name(face, static_cast<FT_UInt>(i), name, sizeof name);
        int32_t index = -1;
        ASSERT_TRUE(font->FindGlyphByName(name, &index, true)) << name;
        ASSERT_EQ(FT_Load_Glyph(face, static_cast<FT_UInt>(i), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0) << name;
        EXPECT_EQ(font->GetGlyph(index)->metrics[0].x, face->glyph->metrics.horiAdvance) << name;
      }
      FT_Done_Face(face);
      FT_Done_FreeType(lib);
      std::printf("%s: %d glyphs, %d composites, %zu bytes; steps: %lld at most for a glyph, %lld in all\n",
                  path.filename().c_str(), font->GlyphCount(), composites, bytes.size(),
                  static_cast<long long>(spend.largest), static_cast<long long>(spend.total));
      if (path.filename() != "serif_and_sans.pfb") {
        EXPECT_GT(composites, 150);
      }
    }
    most.largest = std::max(most.largest, spend.largest);
    densest = std::max(densest, static_cast<double>(spend.total) / static_cast<double>(bytes.size()));
  }
  std::printf("most steps for a glyph %lld of %lld; most steps per byte %.2f of %lld\n",
              static_cast<long long>(most.largest), static_cast<long long>(T1READER::kCharstringBudget), densest,
              static_cast<long long>(T1READER::kStepsPerByte));
  EXPECT_LE(most.largest * 16, T1READER::kCharstringBudget);
  EXPECT_LE(densest * 8, static_cast<double>(T1READER::kStepsPerByte));
}

// Components are plain glyphs: a seac naming the glyph itself, a composite, or the other
// half of a cycle leaves the glyph without components, as a missing base does.
TEST(T1Font, SeacComponentsArePlainGlyphs) {
  const outlinefonttest::ShippedEncodings encodings;
  auto font = ReadFontFile(ReadAll(Corpus("seac_cycles.pfa")));
  ASSERT_TRUE(font);
  struct Case {
    const char* glyph;
    int32_t components;
  } cases[] = {{"B", 0}, {"C", 0}, {"D", 0}, {"E", 0}, {"H", 2}, {"I", 0}, {"A", 0}};
  for (const Case& c : cases) {
    int32_t index = -1;
    ASSERT_TRUE(font->FindGlyphByName(c.glyph, &index, true)) << c.glyph;
    EXPECT_EQ(font->GetGlyph(index)->ComponentCount(), c.components) << c.glyph;
  }
  int32_t h = -1, a = -1, acute = -1;
  ASSERT_TRUE(font->FindGlyphByName("H", &h, true));
  ASSERT_TRUE(font->FindGlyphByName("A", &a, true));
  ASSERT_TRUE(font->FindGlyphByName("acute", &acute, true));
  EXPECT_EQ(font->GetGlyph(h)->Component(0)->glyphIndex, a);
  EXPECT_EQ(font->GetGlyph(h)->Component(1)->glyphIndex, acute);
}

TEST(T1Font, ProgressCancelsAndNamesComeFromTheClearPart) {
  for (const char* file : {"fixture.pfa", "nimbus.pfb"}) {
    MemoryReader m(ReadAll(Corpus(file)));
    FONT* font = nullptr;
    EXPECT_EQ(m.reader->ReadFont(&font, [](int32_t kind, void*) { return kind == 1 ? 1 : 0; }, 0), 0) << file;
    EXPECT_EQ(m.reader->Result(), kT1Cancelled) << file;
    EXPECT_EQ(font, nullptr);
  }
  const auto bytes = ReadAll(Corpus("fixture.pfa"));
  MemoryReader n(bytes);
  char name[8] = {};
  ASSERT_EQ(n.reader->ReadFontName(name, 7), 1);
  EXPECT_STREQ(name, "Fixture");
  // Over a path the reader opens the file itself and the font keeps the path.
  T1READER byPath(Corpus("fixture.pfb").string());
  FONT* fromPath = nullptr;
  ASSERT_EQ(byPath.ReadFont(&fromPath, nullptr, 0), 1);
  EXPECT_EQ(std::string(fromPath->filePath), Corpus("fixture.pfb").string());
  EXPECT_EQ(fromPath->GlyphCount(), 9);
  delete fromPath;
  fromPath = nullptr;
  T1READER missing("/nonexistent/font.pfb");
  EXPECT_EQ(missing.ReadFont(&fromPath, nullptr, 0), 0);
  EXPECT_EQ(fromPath, nullptr);
  MemoryReader junk(std::string("not a font /FontName /X def"));
  EXPECT_EQ(junk.reader->ReadFontName(name, 7), 0);
}

// The rows are packed as read: a row longer than the axes a design keeps, or rows of unequal
// length, would be read with the wrong stride.
TEST(T1Font, DesignPositionsAreRowsOfOneLengthWithinTheAxes) {
  const std::string zeros50 = [] {
    std::string z;
    for (int i = 0; i < 50; ++i) z += " 0";
    return z;
  }();
  const std::string refused[] = {
      "[[" + zeros50 + "] [" + zeros50 + "] [" + zeros50 + "]]",
      "[[0 0 0 0 0] [1 1 1 1 1]]",
      "[[0 0] [1000]]",
      "[[0] [1000 0]]",
      "[[0] 1000]",
      "[[[0]] [[1000]]]",
  };
  for (const std::string& positions : refused) {
    const std::string text = "%!FontType1\n/BlendDesignPositions " + positions + " def\n";
    int16_t result = 0;
    EXPECT_FALSE(ReadFontFile(std::vector<uint8_t>(text.begin(), text.end()), &result)) << positions;
    EXPECT_EQ(result, kT1DesignPosition) << positions;
  }
  for (const std::string positions : {"[[0] [1000]]", "[[0 0 0 0] [1 1 1 1] [2 2 2 2]]"}) {
    MemoryReader m("%!FontType1\n/BlendDesignPositions " + positions + " def\n");
    FONT* font = nullptr;
    m.reader->ReadFont(&font, nullptr, 0);
    std::unique_ptr<FONT> owned(font);
    EXPECT_NE(m.reader->Result(), kT1DesignPosition) << positions;
  }
}

TEST(T1Font, TwoMastersKeepEachMastersValues) {
  const auto bytes = ReadAll(Corpus("two_masters.pfb"));
  auto font = ReadTwoMasters(bytes);
  ASSERT_TRUE(font);
  ASSERT_EQ(font->design->AxisCount(), 1);
  EXPECT_STREQ(font->design->Axis(0)->name, "Weight");
  EXPECT_DOUBLE_EQ(font->design->masters[1].coordinates[0], 1000);
  EXPECT_EQ(font->masterInfo[1].blueValues[0], -25);
  EXPECT_EQ(font->masterInfo[1].blueValues[3], 730);
  EXPECT_EQ(font->masterInfo[0].forceBold, 0);
  EXPECT_EQ(font->masterInfo[1].forceBold, 1);
  EXPECT_EQ(font->masterInfo[1].stemWidthH, 60);
  EXPECT_DOUBLE_EQ(font->info.weights.x[1], 0.5);  // the weights as read, not the first repeated

  // Each master's outline from the blended operands: master 0 the base values, master 1
  // base plus delta.
  struct Expected {
    const char* glyph;
    int32_t master;
    int32_t advance;
    Outline outline;
  } expected[] = {
      {".notdef", 0, 500, {}},
      {".notdef", 1, 600, {}},
      {"A", 0, 600, {{{10, 20, true}, {310, 720, true}, {610, 20, true}}}},
      {"A", 1, 650, {{{15, 15, true}, {345, 675, true}, {665, 15, true}}}},
      {"O", 0, 700, {{{0, 350, true}, {0, 550, false}, {150, 700, false}, {350, 700, true}, {350, 500, false},
                      {200, 350, false}}}},
      {"O", 1, 700, {{{0, 350, true}, {0, 560, false}, {170, 730, false}, {380, 730, true}, {380, 530, false},
                      {230, 380, false}, {30, 380, true}}}},
  };
  for (const Expected& e : expected) {
    int32_t index = -1;
    ASSERT_TRUE(font->FindGlyphByName(e.glyph, &index, true)) << e.glyph;
    const GLYPH& g = *font->GetGlyph(index);
    ASSERT_EQ(g.Masters(), 2);
    EXPECT_EQ(OurOutline(*font, g, e.master), e.outline) << e.glyph << " " << e.master;
    EXPECT_EQ(g.metrics[e.master].x, e.advance) << e.glyph << " " << e.master;
  }

  MemoryReader refusing(bytes);
  FONT* none = nullptr;
  EXPECT_EQ(refusing.reader->ReadFont(&none, nullptr, kT1RefuseMultipleMaster), 0);
  EXPECT_EQ(refusing.reader->Result(), kT1MultipleMasterRefused);
  EXPECT_EQ(none, nullptr);
}

TEST(T1Font, EmAndStemListsFromTheDictionary) {
  struct Case {
    const char* matrix;
    int32_t em;
  } cases[] = {{"0.001 0 0 0.001 0 0", 1000}, {"0.00048828125 0 0 0.00048828125 0 0", 2048},
               {"0.000488281 0 0 0.000488281 0 0", 2048}, {"0.0015 0 0 0.0015 0 0", 667}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.matrix);
    // A full StemSnapH list without StdHW in it: StdHW goes first and the widest drops out.
    auto font = ReadFontFile([&] {
      const std::string text = std::string("%!PS-AdobeFont-1.0: T\n/FontMatrix [") + c.matrix +
                               "] def\n/StdHW [50] def\n/StemSnapH [12 11 10 9 8 7 6 5 4 3 2 1] def\n"
                               "/CharStrings 0 dict dup begin\nend\n";
      return std::vector<uint8_t>(text.begin(), text.end());
    }());
    ASSERT_TRUE(font);
    EXPECT_EQ(font->info.unitsPerEm, c.em);
    ASSERT_EQ(font->info.StemSnapHCount(), 12);
    EXPECT_EQ(font->masterInfo[0].stemSnapH[0], 50);
    EXPECT_EQ(font->masterInfo[0].stemSnapH[11], 11);
    ASSERT_EQ(font->ttInfo.hStems.Count(), 12);
    // Thresholds for the font's em: ceil(em * 3 / (2 * width)) for two pixels.
    const FONTSTEM& first = font->ttInfo.hStems.Data()[0];
    EXPECT_EQ(first.thresholds[0], (c.em * 3 + 99) / 100);
  }
}

namespace {

// A clear-text font (lenIV -1: charstrings as they are): `subrs` subroutines under a /Subrs
// array that claims subrsCount entries, `glyphs` charstrings each calling subroutine 0 under a
// dictionary that claims charStringsCount, its `end` when closed, then `padding` bytes of
// comment that the read never reaches.
struct PlainFont {
  int64_t subrsCount = 2;
  int32_t subrs = 2;
  int64_t charStringsCount = 2;
  int32_t glyphs = 2;
  bool closed = true;
  size_t padding = 0;

  std::string Text() const {
    auto entry = [](const std::string& head, const std::vector<uint8_t>& bytes, const char* close) {
      return head + " " + std::to_string(bytes.size()) + " RD " + std::string(bytes.begin(), bytes.end()) +
             " " + close + "\n";
    };
    std::string t = "%!PS-AdobeFont-1.0: Plain\n/FontName /Plain def\n/lenIV -1 def\n/Subrs " +
                    std::to_string(subrsCount) + " array\n";
    for (int32_t i = 0; i < subrs; ++i)
      t += entry("dup " + std::to_string(i), Encode({10, 20, OP(RMOVETO), OP(RETURN)}, -1), "NP");
    t += "ND\n/CharStrings " + std::to_string(charStringsCount) + " dict dup begin\n";
    const std::vector<uint8_t> glyph = Encode({0, 500, OP(HSBW), 0, OP(CALLSUBR), OP(ENDCHAR)}, -1);
    for (int32_t i = 0; i < glyphs; ++i) t += entry("/g" + std::to_string(i), glyph, "ND");
    if (closed) t += "end\nend\n";
    if (padding) t += "%" + std::string(padding, 'x') + "\n";
    return t;
  }
};

// The glyphs read (-1: the read failed) and the most heap the read held, in a child.
lumitest::ChildCost ReadInChild(const std::string& text) {
  std::string bytes = text;
  return lumitest::CostInChild([&bytes] {
    TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
    T1READER reader(&file);
    FONT* font = nullptr;
    if (!reader.ReadFont(&font, nullptr, 0)) return -1;
    const int32_t glyphs = font->GlyphCount();
    delete font;
    return glyphs;
  });
}

}  // namespace

// The sizes a font gives its /Subrs array and /CharStrings dictionary are claims of the file:
// the entries run to where the array and dictionary close, and take room as they are read, not
// as the claims say (the comment after the font makes room to claim).
TEST(T1Font, ArraysAndDictionariesRunToTheirEnds) {
  const PlainFont honest{.padding = 600000};
  struct Case {
    const char* what;
    PlainFont font;
    int32_t glyphs;  // -1: the read fails
  } cases[] = {
      {"sizes as the entries", honest, 2},
      {"a dictionary of 1 holding two entries", {.charStringsCount = 1, .padding = 600000}, 2},
      {"a dictionary of 0 holding three", {.charStringsCount = 0, .glyphs = 3, .padding = 600000}, 3},
      {"a dictionary of -1", {.charStringsCount = -1, .padding = 600000}, 2},
      {"a dictionary of 2^31 - 1", {.charStringsCount = INT32_MAX, .padding = 600000}, 2},
      {"an array of 1000000000", {.subrsCount = 1000000000, .padding = 600000}, 2},
      {"an array of 1 holding two", {.subrsCount = 1, .padding = 600000}, 2},
      {"entries without the end", {.charStringsCount = 1, .closed = false}, -1},
      {"entries without the end, then a comment",
       {.charStringsCount = 1, .closed = false, .padding = 10},
       -1},
  };
  const lumitest::ChildCost reference = ReadInChild(honest.Text());
  ASSERT_TRUE(reference.finished);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = c.font.Text();
    int16_t result = 0;
    auto font = ReadFontFile(std::vector<uint8_t>(text.begin(), text.end()), &result);
    ASSERT_EQ(font ? font->GlyphCount() : -1, c.glyphs) << result;
    if (!font) continue;
    // Every glyph drawn through subroutine 0.
    for (int32_t i = 0; i < font->GlyphCount(); ++i)
      EXPECT_EQ(NodesOf(*font->GetGlyph(i)), (std::vector<Node>{{NODE_MOVE, 10, 20}}));
    const lumitest::ChildCost cost = ReadInChild(text);
    ASSERT_TRUE(cost.finished);
    EXPECT_EQ(cost.result, c.glyphs);
    // A claim costs nothing: the heap the honest font takes, and a glyph's worth more at most.
    EXPECT_LE(cost.peakBytes, reference.peakBytes + (c.font.glyphs - honest.glyphs + 1) * 2048)
        << reference.peakBytes;
  }
  // A dictionary cut inside its second entry is a file cut short.
  const std::string whole = PlainFont{.charStringsCount = 1}.Text();
  const std::string cut = whole.substr(0, whole.find("/g1") + 12);
  EXPECT_FALSE(ReadFontFile(std::vector<uint8_t>(cut.begin(), cut.end())));
}

// Numbers the dictionary keeps in narrower fields, at the ends of what a file may write: kept
// within the field's range, never overflowing on the way. PostScript has no infinite or
// undefined number ("inf", "nan" are names there): such a token reads as 0.
TEST(T1Font, NumbersAtTheEndsOfTheirRange) {
  // A two-master font: /Blend's Private dictionary holds one value per master.
  auto blended = [](const std::string& values) {
    const std::string secret =
        "\x01\x02\x03\x04dup /Private 8 dict dup begin\n/Blend 3 dict dup begin\n"
        "/Private 5 dict dup begin\n" +
        values +
        "end\nend\n"
        "/CharStrings 0 dict dup begin\nend\n";
    const std::vector<uint8_t> cipher = EexecCipher(std::vector<uint8_t>(secret.begin(), secret.end()));
    return "%!FontType1\n/BlendDesignPositions [[0] [1000]] def\ncurrentfile eexec\r" +
           std::string(cipher.begin(), cipher.end());
  };
  auto plain = [](const std::string& entries) {
    return "%!PS-AdobeFont-1.0: T\n" + entries + "/CharStrings 0 dict dup begin\nend\n";
  };
  struct Case {
    const char* what;
    std::string text;
    double (*field)(const FONT&);
    double value;
  } cases[] = {
      {"FontBBox bottom -2^31: a descender of its low 16 bits", plain("/FontBBox {0 -2147483648 0 0} def\n"),
       [](const FONT& f) { return static_cast<double>(f.ttInfo.descenderCopy); }, 0},
      {"FontBBox bottom -200", plain("/FontBBox {0 -200 0 0} def\n"),
       [](const FONT& f) { return static_cast<double>(f.ttInfo.descenderCopy); }, 200},
      {"ItalicAngle nan", plain("/ItalicAngle nan def\n"), [](const FONT& f) { return f.info.italicAngle; },
       0},
      {"ItalicAngle -inf", plain("/ItalicAngle -inf def\n"), [](const FONT& f) { return f.info.italicAngle; },
       0},
      {"ItalicAngle -12.5", plain("/ItalicAngle -12.5 def\n"),
       [](const FONT& f) { return f.info.italicAngle; }, -12.5},
      {"blended BlueShift 1e300, master 0", blended("/BlueShift [1e300 -1e300] def\n"),
       [](const FONT& f) { return static_cast<double>(f.masterInfo[0].blueShift); }, INT32_MAX},
      {"blended BlueShift -1e300, master 1", blended("/BlueShift [1e300 -1e300] def\n"),
       [](const FONT& f) { return static_cast<double>(f.masterInfo[1].blueShift); }, INT32_MIN},
      {"blended BlueFuzz nan", blended("/BlueFuzz [nan 7.9] def\n"),
       [](const FONT& f) { return static_cast<double>(f.masterInfo[0].blueFuzz); }, 0},
      {"blended BlueFuzz 7.9", blended("/BlueFuzz [nan 7.9] def\n"),
       [](const FONT& f) { return static_cast<double>(f.masterInfo[1].blueFuzz); }, 7},
      {"blended BlueScale inf", blended("/BlueScale [inf 0.039625] def\n"),
       [](const FONT& f) { return f.masterInfo[0].blueScale; }, 0},
      {"blended BlueScale 0.039625", blended("/BlueScale [inf 0.039625] def\n"),
       [](const FONT& f) { return f.masterInfo[1].blueScale; }, 0.039625},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int16_t result = 0;
    auto font = ReadFontFile(std::vector<uint8_t>(c.text.begin(), c.text.end()), &result);
    ASSERT_TRUE(font) << result;
    EXPECT_EQ(c.field(*font), c.value);
  }
}
