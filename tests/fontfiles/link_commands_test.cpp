#include <gtest/gtest.h>

#include <functional>

#include "fontfiles/link/link_glyph.h"
#include "fontfiles/link/link_session.h"
#include "foundation/lhandlestream.h"
#include "foundation/memhandle.h"
#include "link_test_util.h"

namespace {

using linktest::Bytes;
using linktest::Ok;

std::vector<uint8_t> Upload(const GLYPH* glyph) {
  LHandleStream s;
  LinkWriteGlyph(glyph, s, 1000);
  const MemHandle* h = s.GetDataHandle();
  return h ? std::vector<uint8_t>(h->data, h->data + s.GetLength()) : std::vector<uint8_t>{};
}

// A download payload: one master, no glyph data, no image, no kerning, one Unicode value, a box.
Bytes Download(uint16_t code) {
  return Bytes().i16(1).i32(0).i32(0).i16(0).i16(1).i16(code).i16(-1).i16(-2).i16(3).i16(4);
}
Bytes NoGlyph() { return Bytes().i16(0).i16(0).i16(0).i16(0).i16(0); }

// What the commands leave in their outputs.
struct Outputs {
  int32_t value = 0, n = 0, m = 0;
  int32_t indices[4] = {};
  char text[256] = {};
  LinkGlyph* handles[2] = {};
  std::vector<int32_t> list;
  std::vector<uint8_t> bytes;
  uint8_t byte = 0, block[4] = {};
  LinkImageRecord records[2];
  std::vector<int32_t> table = std::vector<int32_t>(65536, 0);

  void FreeHandles() {
    for (LinkGlyph*& h : handles) {
      if (h) LinkGlyphDelete(h);
      h = nullptr;
    }
  }
  void Reset() {
    FreeHandles();
    *this = Outputs();
  }
  ~Outputs() { FreeHandles(); }
};

struct Row {
  const char* name;
  std::function<int32_t(LinkSession*)> call;
  std::vector<std::vector<uint8_t>> requests;  // the bytes each exchange sends, with the final zero
  std::vector<std::vector<uint8_t>> replies;   // answering them, the last one read by the command
  int32_t ok;                                  // the result with these replies
  std::function<void()> checkOk;
  int32_t refused;  // with a last reply of status 0
  std::function<void()> checkRefused;
  int32_t truncated;  // with a last reply of status 9999 and nothing more
};

class LinkCommands : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    for (LinkGlyph*& h : glyphs_) ASSERT_EQ(LinkGlyphNew(&h), 0);
    Restore();
    ASSERT_EQ(LinkGlyphListNew(&list_), 0);
    for (LinkGlyph* h : glyphs_) LinkGlyphListAppend(list_, h);
  }
  void TearDown() override {
    LinkGlyphListFree(list_);
    LinkGlyphDelete(list_);
  }
  // The glyphs as the rows expect them; commands 3, 19 and 25 change them.
  void Restore() {
    const char* names[2] = {"A", "B"};
    for (int i = 0; i < 2; ++i) {
      LinkGlyphSetName(glyphs_[i], names[i]);
      LinkGlyphClearUnicodes(glyphs_[i]);
      glyphs_[i]->index = -1;
    }
  }
  LinkGlyph* glyphs_[2] = {};
  LinkGlyphList* list_ = nullptr;
};

TEST_P(LinkCommands, EveryCommandSendsItsRequestAndReadsItsReplyByItsRule) {
  linktest::Script script;
  linktest::Transport transport(script, GetParam());
  LinkSession* session = nullptr;
  ASSERT_EQ(LinkOpenSession(0, &session), 0);
  Outputs out;
  const std::vector<uint8_t> up0 = Upload(glyphs_[0]->glyph), up1 = Upload(glyphs_[1]->glyph);
  const uint8_t tag[4] = {'T', 'A', 'G', 'S'}, three[3] = {1, 2, 3}, four[4] = {9, 8, 7, 6};
  const char* names[2] = {"A", "B"};
  const int32_t wanted[2] = {9, 4};
  auto none = [] {};

  const Row rows[] = {
      {"1",
       [&](LinkSession* s) { return LinkCommand1(s, 2, 7, 1000, nullptr); },
       {Bytes().i32(1).i32(2).i32(7).i32(1000).i16(0).i32(0)},
       {Ok().i32(7)},
       0,
       none,
       133,
       none,
       133},
      {"1 answered at another index",
       [&](LinkSession* s) { return LinkCommand1(s, 2, 7, 1000, nullptr); },
       {Bytes().i32(1).i32(2).i32(7).i32(1000).i16(0).i32(0)},
       {Ok().i32(8)},
       133,
       none,
       133,
       none,
       133},
      {"2",
       [&](LinkSession* s) { return LinkCommand2(s, 3, 5, 0, &out.handles[0]); },
       {Bytes().i32(2).i32(3).i32(1).i32(0).i32(5).i32(0)},
       {Ok().raw(Download(0x41))},
       0,
       [&] {
         ASSERT_NE(out.handles[0], nullptr);
         EXPECT_EQ(out.handles[0]->index, 5);
         EXPECT_EQ(out.handles[0]->glyph->GetUnicode(0), 0x41);
         EXPECT_EQ(std::vector<int16_t>(out.handles[0]->bounds, out.handles[0]->bounds + 4),
                   (std::vector<int16_t>{-1, -2, 3, 4}));
       },
       133,
       [&] { EXPECT_EQ(out.handles[0], nullptr); },
       133},
      {"2Range",
       [&](LinkSession* s) { return LinkCommand2Range(s, 3, 64, 2, 1000, out.handles); },
       {Bytes().i32(2).i32(3).i32(2).i32(1000).i32(64).i32(65).i32(0)},
       {Ok().raw(Download(0x41)).raw(Download(0x42))},
       0,
       [&] {
         ASSERT_NE(out.handles[1], nullptr);
         EXPECT_EQ(out.handles[0]->index, 64);
         EXPECT_EQ(out.handles[1]->index, 65);
         EXPECT_EQ(out.handles[1]->glyph->GetUnicode(0), 0x42);
       },
       133,
       [&] { EXPECT_EQ(out.handles[0], nullptr); },
       133},
      {"2Range stopped by a payload without glyph",
       [&](LinkSession* s) { return LinkCommand2Range(s, 3, 0, 2, 0, out.handles); },
       {Bytes().i32(2).i32(3).i32(2).i32(0).i32(0).i32(1).i32(0)},
       {Ok().raw(Download(0x41)).raw(NoGlyph())},
       133,
       [&] {
         EXPECT_NE(out.handles[0], nullptr);
         EXPECT_EQ(out.handles[1], nullptr);
       },
       133,
       none,
       133},
      {"2List",
       [&](LinkSession* s) { return LinkCommand2List(s, 3, wanted, 2, 500, out.handles); },
       {Bytes().i32(2).i32(3).i32(2).i32(500).i32(9).i32(4).i32(0)},
       {Ok().raw(NoGlyph()).raw(Download(0x43))},
       0,
       [&] {
         EXPECT_EQ(out.handles[0], nullptr);
         ASSERT_NE(out.handles[1], nullptr);
         EXPECT_EQ(out.handles[1]->index, 4);
       },
       133,
       none,
       133},
      {"3",
       [&](LinkSession* s) { return LinkCommand3(s, 1, glyphs_[0], 1, 1, 1000, &out.value); },
       {Bytes().i32(3).i32(1).u8(1).u8(1).i32(1000).i32(1).raw(up0).i32(0)},
       {Ok().i32(1).i32(12).str("A.alt")},
       0,
       [&] {
         EXPECT_EQ(out.value, 12);
         EXPECT_EQ(glyphs_[0]->index, 12);
         EXPECT_STREQ(glyphs_[0]->glyph->Name(), "A.alt");
       },
       133,
       [&] { EXPECT_EQ(out.value, -1); },
       133},
      {"3List",
       [&](LinkSession* s) { return LinkCommand3List(s, 1, list_, 0, 1, 1000); },
       {Bytes().i32(3).i32(1).u8(0).u8(1).i32(1000).i32(2).raw(up0).raw(up1).i32(0)},
       {Ok().i32(2).i32(5).str("a").i32(6).str("b")},
       0,
       [&] {
         EXPECT_EQ(glyphs_[0]->index, 5);
         EXPECT_EQ(glyphs_[1]->index, 6);
         EXPECT_STREQ(glyphs_[1]->glyph->Name(), "b");
       },
       133,
       none,
       133},
      {"4",
       [&](LinkSession* s) { return LinkCommand4(s, 2, "A", &out.value); },
       {Bytes().i32(4).i32(2).i32(1).str("A").i32(0)},
       {Ok().i32(17)},
       0,
       [&] { EXPECT_EQ(out.value, 17); },
       133,
       [&] { EXPECT_EQ(out.value, -1); },
       133},
      {"4List",
       [&](LinkSession* s) { return LinkCommand4List(s, 2, 2, names, out.indices); },
       {Bytes().i32(4).i32(2).i32(2).str("A").str("B").i32(0)},
       {Ok().i32(3).i32(-1)},
       0,
       [&] {
         EXPECT_EQ(out.indices[0], 3);
         EXPECT_EQ(out.indices[1], -1);
       },
       133,
       [&] { EXPECT_EQ(out.indices[0], -1); },
       133},
      {"5",
       [&](LinkSession* s) { return LinkCommand5(s, 1, 2); },
       {Bytes().i32(5).i32(1).i32(2).i32(0)},
       {Ok()},
       0,
       none,
       0,
       none,
       0},
      {"6",
       [&](LinkSession* s) { return LinkCommand6(s, 3, &out.value); },
       {Bytes().i32(6).i32(3).i32(0)},
       {Ok().i32(44)},
       0,
       [&] { EXPECT_EQ(out.value, 44); },
       133,
       none,
       133},
      {"7",
       [&](LinkSession* s) { return LinkCommand7(s, 1, 2); },
       {Bytes().i32(7).i32(1).i32(2).i32(0)},
       {Ok()},
       0,
       none,
       0,
       none,
       0},
      {"8",
       [&](LinkSession* s) { return LinkCommand8(s, &out.value); },
       {Bytes().i32(8).i32(0)},
       {Ok().i32(3)},
       0,
       [&] { EXPECT_EQ(out.value, 3); },
       133,
       none,
       133},
      {"9",
       [&](LinkSession* s) { return LinkCommand9(s, &out.value); },
       {Bytes().i32(9).i32(0)},
       {Ok().i32(1)},
       0,
       [&] { EXPECT_EQ(out.value, 1); },
       133,
       none,
       133},
      {"10",
       [&](LinkSession* s) { return LinkCommand10(s, 4); },
       {Bytes().i32(10).i32(4).i32(0)},
       {Ok()},
       0,
       none,
       0,
       none,
       0},
      {"11",
       [&](LinkSession* s) { return LinkCommand11(s, 4); },
       {Bytes().i32(11).i32(4).i32(0)},
       {Ok()},
       0,
       none,
       0,
       none,
       0},
      {"12 is two words",
       [&](LinkSession* s) { return LinkCommand12(s, &out.value); },
       {Bytes().i32(12).i32(0)},
       {Ok().i32(4)},
       0,
       [&] { EXPECT_EQ(out.value, 4); },
       133,
       none,
       133},
      {"13",
       [&](LinkSession* s) { return LinkCommand13(s, 1, 3, 0, 256, out.text); },
       {Bytes().i32(13).i32(1).i32(3).i32(0).i32(0)},
       {Ok().str("Face")},
       0,
       [&] { EXPECT_STREQ(out.text, "Face"); },
       133,
       [&] { EXPECT_STREQ(out.text, ""); },
       133},
      {"14",
       [&](LinkSession* s) { return LinkCommand14(s, 1, 4, 0, "Fam"); },
       {Bytes().i32(14).i32(1).i32(4).i32(0).str("Fam").i32(0)},
       {Ok()},
       0,
       none,
       0,
       none,
       0},
      {"15",
       [&](LinkSession* s) { return LinkCommand15(s, 1, 0, 0, &out.value); },
       {Bytes().i32(15).i32(1).i32(0).i32(0).i32(0)},
       {Ok().i32(2048)},
       0,
       [&] { EXPECT_EQ(out.value, 2048); },
       133,
       none,
       133},
      {"16",
       [&](LinkSession* s) { return LinkCommand16(s, 1, 39, 0, -200); },
       {Bytes().i32(16).i32(1).i32(39).i32(0).i32(-200).i32(0)},
       {Ok()},
       0,
       none,
       0,
       none,
       0},
      {"17",
       [&](LinkSession* s) { return LinkCommand17(s, 1, &out.value); },
       {Bytes().i32(17).i32(1).i32(0)},
       {Ok().i32(130)},
       0,
       [&] { EXPECT_EQ(out.value, 130); },
       133,
       none,
       133},
      {"18",
       [&](LinkSession* s) { return LinkCommand18(s, 1, 2, 3, 4, &out.n, &out.list); },
       {Bytes().i32(18).i32(1).i32(2).i32(3).i32(4).i32(0)},
       {Ok().i32(2).i32(7).i32(8)},
       0,
       [&] {
         EXPECT_EQ(out.n, 2);
         EXPECT_EQ(out.list, (std::vector<int32_t>{7, 8}));
       },
       133,
       none,
       133},
      {"19",
       [&](LinkSession* s) { return LinkCommand19(s, 1, glyphs_[0]); },
       {Bytes().i32(19).i32(1).str("A").i32(0)},
       {Ok().i32(2).i32(0x41).i32(0x391)},
       0,
       [&] {
         EXPECT_EQ(glyphs_[0]->glyph->UnicodeCount(), 2);
         EXPECT_EQ(glyphs_[0]->glyph->GetUnicode(1), 0x391);
       },
       133,
       none,
       133},
      {"21",
       [&](LinkSession* s) { return LinkCommand21(s, 2, out.table.data()); },
       {Bytes().i32(21).i32(2).i32(0)},
       {Ok().i16(0x41).i32(5).i16(0x42).i32(6).i16(0xFFFF)},
       0,
       [&] {
         EXPECT_EQ(out.table[0x41], 5);
         EXPECT_EQ(out.table[0x42], 6);
         EXPECT_EQ(out.table[0x43], -1);
       },
       133,
       [&] { EXPECT_EQ(out.table[0x41], -1); },
       133},
      {"21 starting with 0xFFFF",
       [&](LinkSession* s) { return LinkCommand21(s, 2, out.table.data()); },
       {Bytes().i32(21).i32(2).i32(0)},
       {Ok().i16(0xFFFF).i16(0x41).i32(5)},
       0,
       [&] { EXPECT_EQ(std::count(out.table.begin(), out.table.end(), -1), 65536); },
       133,
       none,
       133},
      {"22",
       [&](LinkSession* s) { return LinkCommand22(s, 1, 2); },
       {Bytes().i32(22).i32(1).i32(2).i32(0)},
       {Ok()},
       0,
       none,
       0,
       none,
       0},
      {"23",
       [&](LinkSession* s) { return LinkCommand23(s, 1, 3, 60, out.text); },
       {Bytes().i32(23).i32(1).i16(3).i32(0)},
       {Ok().str("B")},
       0,
       [&] { EXPECT_STREQ(out.text, "B"); },
       133,
       [&] { EXPECT_STREQ(out.text, ""); },
       133},
      {"24",
       [&](LinkSession* s) { return LinkCommand24(s, 1, 2, 10, 12, 3, out.records); },
       {Bytes().i32(24).i32(1).i32(1).i32(3).i32(2).i16(10).i16(12).i32(0)},
       {Ok().str("img").i32(9).i32(3).u8(1).u8(2).u8(3)},
       0,
       [&] {
         EXPECT_EQ(out.records[0].text, "img");
         EXPECT_EQ(out.records[0].value, 9);
         EXPECT_EQ(out.records[0].data, (std::vector<uint8_t>{1, 2, 3}));
         EXPECT_EQ(out.records[0].rect[3], 12);
       },
       133,
       none,
       133},
      {"24List",
       [&](LinkSession* s) { return LinkCommand24List(s, 1, 2, 2, 10, 12, 3, out.records); },
       {Bytes().i32(24).i32(1).i32(2).i32(3).i32(2).i16(10).i16(12).i32(0)},
       {Ok().str("a").i32(1).i32(0).str("b").i32(2).i32(1).u8(5)},
       0,
       [&] {
         EXPECT_EQ(out.records[1].text, "b");
         EXPECT_EQ(out.records[1].data, std::vector<uint8_t>{5});
       },
       133,
       none,
       133},
      {"25List",
       [&](LinkSession* s) { return LinkCommand25List(s, 1, 7, list_, 1, 1, 1000, &out.list); },
       {Bytes().i32(26).i32(0),
        Bytes().i32(25).i32(1).i32(7).u8(1).u8(1).i32(1000).i32(2).raw(up0).raw(up1).i32(0)},
       {Ok().u8(1), Ok().i32(1).i32(40)},
       0,
       [&] { EXPECT_EQ(out.list, std::vector<int32_t>{40}); },
       136,
       none,
       133},
      {"25List when 26 refuses",
       [&](LinkSession* s) { return LinkCommand25List(s, 1, 7, list_, 1, 1, 1000, &out.list); },
       {Bytes().i32(26).i32(0)},
       {Ok().u8(0)},
       137,
       none,
       137,
       none,
       133},
      {"26",
       [&](LinkSession* s) {
         out.byte = 7;
         return LinkCommand26(s, &out.byte);
       },
       {Bytes().i32(26).i32(0)},
       {Ok().u8(1)},
       0,
       [&] { EXPECT_EQ(out.byte, 1); },
       0,
       [&] { EXPECT_EQ(out.byte, 7); },
       133},
      {"27",
       [&](LinkSession* s) { return LinkCommand27(s, 5, tag, 3, three); },
       {Bytes().i32(27).i32(5).u8('T').u8('A').u8('G').u8('S').i32(3).u8(1).u8(2).u8(3).i32(0)},
       {Ok().i32(2)},
       2,
       none,
       133,
       none,
       133},
      {"28",
       [&](LinkSession* s) {
         return LinkCommand28(s, 1, 1, 2, four, &out.value, out.block, &out.m, &out.bytes);
       },
       {Bytes().i32(28).i32(1).i32(1).i32(2).u8(9).u8(8).u8(7).u8(6).i32(0)},
       {Ok().i16(0).i32(77).u8(1).u8(2).u8(3).u8(4).i32(2).u8(9).u8(8)},
       0,
       [&] {
         EXPECT_EQ(out.value, 77);
         EXPECT_EQ(out.block[3], 4);
         EXPECT_EQ(out.m, 2);
         EXPECT_EQ(out.bytes, (std::vector<uint8_t>{9, 8}));
       },
       136,
       none,
       133},
      {"28 with an error",
       [&](LinkSession*
               s) { return LinkCommand28(s, 1, 1, 2, four, &out.value, out.block, &out.m, &out.bytes); },
       {Bytes().i32(28).i32(1).i32(1).i32(2).u8(9).u8(8).u8(7).u8(6).i32(0)},
       {Ok().i16(5)},
       5,
       none,
       136,
       none,
       133},
      {"29",
       [&](LinkSession* s) { return LinkCommand29(s, -1, 0, 1, 3, three, &out.value); },
       {Bytes().i32(29).i32(-1).i32(0).i32(1).i32(3).u8(1).u8(2).u8(3).i32(0)},
       {Ok().i16(0).i32(3)},
       0,
       [&] { EXPECT_EQ(out.value, 3); },
       136,
       [&] { EXPECT_EQ(out.value, -1); },
       133},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (int variant = 0; variant < 3; ++variant) {
      SCOPED_TRACE(variant == 0 ? "answered" : variant == 1 ? "status 0" : "truncated");
      script.Reset();
      out.Reset();
      Restore();
      for (size_t i = 0; i < row.replies.size(); ++i) {
        const bool last = i + 1 == row.replies.size();
        script.Reply(!last || variant == 0 ? row.replies[i] : variant == 1 ? Bytes().i32(0) : Ok());
      }
      const int32_t result = row.call(session);
      EXPECT_EQ(result, variant == 0 ? row.ok : variant == 1 ? row.refused : row.truncated);
      if (variant == 0) {
        EXPECT_EQ(script.Requests(), row.requests);
        row.checkOk();
      } else if (variant == 1) {
        row.checkRefused();
      }
    }
  }
  EXPECT_EQ(LinkCloseSession(session), 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, LinkCommands, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Socket" : "InProcess"; });

TEST(LinkReplies, HostileCountsLengthsAndStringsAreRefusedOrCutBeforeAnythingIsAllocated) {
  linktest::Script script;
  linktest::Transport transport(script, false);
  LinkSession* session = nullptr;
  ASSERT_EQ(LinkOpenSession(0, &session), 0);
  std::string longName(300, 'x');
  // Strings are cut to their buffers and terminated.
  char text[256];
  script.Reply(Ok().str(longName));
  EXPECT_EQ(LinkCommand13(session, 0, 3, 0, sizeof text, text), 0);
  EXPECT_EQ(std::strlen(text), 255u);
  char small[60];
  script.Reply(Ok().str(longName));
  EXPECT_EQ(LinkCommand23(session, 0, 1, sizeof small, small), 0);
  EXPECT_EQ(std::strlen(small), 59u);
  // A string that claims more than the reply holds.
  script.Reply(Ok().i32(1000).u8('a'));
  EXPECT_EQ(LinkCommand13(session, 0, 3, 0, sizeof text, text), 133);
  // Counts that are negative or beyond the reply.
  int32_t n = 0;
  std::vector<int32_t> values;
  for (int32_t count : {-1, 3, 0x7FFFFFFF}) {
    script.Reply(Ok().i32(count).i32(1));
    EXPECT_EQ(LinkCommand18(session, 0, 0, 0, 0, &n, &values), 133) << count;
  }
  int32_t value = 0, m = 0;
  uint8_t back[4];
  std::vector<uint8_t> bytes;
  const uint8_t four[4] = {};
  script.Reply(Ok().i16(0).i32(1).i32(0).i32(-5));
  EXPECT_EQ(LinkCommand28(session, 0, 1, 0, four, &value, back, &m, &bytes), 133);
  LinkImageRecord record;
  script.Reply(Ok().str("a").i32(1).i32(1 << 30));
  EXPECT_EQ(LinkCommand24(session, 0, 0, 1, 1, 0, &record), 133);
  LinkGlyph* h = nullptr;
  LinkGlyphNew(&h);
  script.Reply(Ok().i32(-2));
  EXPECT_EQ(LinkCommand19(session, 0, h), 133);
  script.Reply(Ok().i32(1).i32(5).str(longName));
  EXPECT_EQ(LinkCommand3(session, 0, h, 0, 1, 1000, &value), 0);
  EXPECT_EQ(std::strlen(h->glyph->Name() ? h->glyph->Name() : ""), 255u);
  LinkGlyphDelete(h);
  // A glyph payload whose lengths exceed the reply.
  LinkGlyph* got = nullptr;
  script.Reply(Ok().i16(1).i32(1 << 20));
  EXPECT_EQ(LinkCommand2(session, 0, 0, 0, &got), 133);
  EXPECT_EQ(got, nullptr);
  script.Reply(Ok().i16(1).i32(0).i32(0).i16(-3));
  EXPECT_EQ(LinkCommand2(session, 0, 0, 0, &got), 133);
  script.Reply(Ok().i16(30000));
  EXPECT_EQ(LinkCommand2(session, 0, 0, 0, &got), 133);
  EXPECT_EQ(LinkCloseSession(session), 0);
}

TEST(LinkSessions, OpenKeepsTheRecordWhenTheConnectFailsAndOneShotsAnswerWithoutAServer) {
  plat::InProcessLinkConnector nobody(nullptr);
  LinkSession* session = nullptr;
  EXPECT_EQ(LinkOpenSession(4, &session), LINK_NO_SERVER);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->userValue, 4);
  EXPECT_EQ(LinkSessionStart(session), LINK_NO_INTERFACE);
  int32_t count = -1;
  // Without an editor the client sends nothing: the status is never there to read.
  EXPECT_EQ(LinkCommand8(session, &count), 133);
  EXPECT_EQ(LinkCloseSession(session), 0);
  EXPECT_EQ(LinkCloseSession(nullptr), 133);
  EXPECT_EQ(LinkCountFonts(), 0);
  EXPECT_EQ(LinkCheckServer(), 2);
  EXPECT_EQ(LinkIsAvailable(), 1);
  EXPECT_EQ(LinkCommand12(nullptr, &count), 133);
  EXPECT_EQ(LinkUnsupported(nullptr, 1), 133);

  linktest::Script script;
  plat::InProcessLinkConnector editor(&script);
  script.Reply(Ok().i32(3));
  EXPECT_EQ(LinkCountFonts(), 3);
  ASSERT_EQ(LinkOpenSession(0, &session), 0);
  EXPECT_EQ(LinkUnsupported(session, 1, &count), LINK_NO_INTERFACE);
  EXPECT_EQ(LinkPostEvent0809(session, 6), 0);
  LinkCloseSession(session);
}

}  // namespace
