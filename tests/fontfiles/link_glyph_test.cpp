/*
 * Checks glyph handles, the byte payloads they turn into, lists of them, and glyph fetches from a
 * fake font editor reached in process. Sample() builds the glyph that the handle and payload tests
 * share, and Saved() gives its stored bytes, which are then embedded in hand-built payloads and
 * compared byte for byte. The fetch tests use Font() instead, whose glyph names, codes and
 * advances all follow from the glyph's index, so a result shows which glyph it came from. In those
 * tests the connector is built before LinkOpenSession and outlives the session. Glyph arrays hold
 * bare pointers, so each test also frees what it ends up owning.
 */
#include <gtest/gtest.h>

#include "engine/core/coded_buffer.h"
#include "fake_font_editor.h"
#include "fontfiles/link/link_glyph.h"
#include "fontfiles/link/link_session.h"
#include "foundation/array.h"
#include "foundation/lhandlestream.h"
#include "foundation/memhandle.h"
#include "link_test_util.h"
#include "outlineview/outline_contour.h"

namespace {

using linktest::Bytes;

PACKEDPOINT P(int16_t x, int16_t y) { return PACKEDPOINT{x, y}; }

// Asks for the size first and then saves into a buffer of exactly that size, because a save into a
// shorter one is refused with 132. The checks are EXPECT and not ASSERT, as gtest's fatal
// assertions can't be used in a function that returns a value.
std::vector<uint8_t> Saved(LinkGlyph* h) {
  int32_t size = 0;
  EXPECT_EQ(LinkGlyphSavedSize(h, &size), 0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  EXPECT_EQ(LinkGlyphSave(h, bytes.data(), size), 0);
  return bytes;
}

// Copies from the start of the stream to its length, whatever the current position is, so it can
// be called straight after writing. A stream without a data handle gives an empty vector.
std::vector<uint8_t> StreamBytes(const LHandleStream& s) {
  const MemHandle* h = s.GetDataHandle();
  return h ? std::vector<uint8_t>(h->data, h->data + s.GetLength()) : std::vector<uint8_t>{};
}

// A triangle with a curve, an advance, a name, two Unicode values and one kerning pair.
LinkGlyph* Sample() {
  LinkGlyph* h = nullptr;
  LinkGlyphNew(&h);
  LinkGlyphAddMove(h, P(10, 0));
  LinkGlyphAddLine(h, P(500, 0));
  // The end point of the curve comes last: the three points are read back as p1, p2 and p3 of node
  // 2, with the move as node 0 and the line as node 1.
  LinkGlyphAddCurve(h, P(520, 300), P(400, 700), P(250, 700));
  LinkGlyphSetAdvance(h, 600);
  LinkGlyphSetName(h, "A");
  LinkGlyphAddUnicode(h, 0x41);
  LinkGlyphAddUnicode(h, 0x391);
  // The key is wider than 16 bits on purpose: the upload cuts 0x12345 to 0x2345, which a smaller
  // key would not show.
  LinkGlyphSetKerningAt(h, 0, 0x12345, -40);
  return h;
}

TEST(LinkPayloads, UploadAndDownloadMatchHandBuiltFixtures) {
  LHandleStream none;
  // A null glyph still writes its leading 16-bit word, as 0, and nothing after it; with a glyph
  // that word is 1.
  LinkWriteGlyph(nullptr, none, 1000);
  EXPECT_EQ(StreamBytes(none), (std::vector<uint8_t>{0, 0}));

  LinkGlyph* h = Sample();
  const std::vector<uint8_t> data = Saved(h);
  LHandleStream up;
  LinkWriteGlyph(h->glyph, up, 1000);
  // Unicode values go up as int32, the kerning key as its low 16 bits, and no box follows.
  EXPECT_EQ(StreamBytes(up), static_cast<std::vector<uint8_t>>(Bytes()
                                                                   .i16(1)
                                                                   .i32(static_cast<int32_t>(data.size()))
                                                                   .raw(data)
                                                                   .i32(0)
                                                                   .i16(1)
                                                                   .i16(0x2345)
                                                                   .i16(-40)
                                                                   .i16(2)
                                                                   .i32(0x41)
                                                                   .i32(0x391)));

  // A bitmap, and more pairs than the words between the records take in one stretch.
  LinkGlyph* big = Sample();
  const uint8_t bits[2] = {0xA0, 0x40};
  const LinkImage image{3, 2, 1, bits, {0, 0, 300, 200}};
  ASSERT_EQ(LinkGlyphSetImage(big, &image), 0);
  // Starts at 1 because pair 0 is the one Sample() set, which makes 150 pairs in all.
  for (int32_t i = 1; i < 150; ++i)
    ASSERT_EQ(LinkGlyphSetKerningAt(big, i, 0x10000 + i, static_cast<int16_t>(-i)), 0);
  // The image is saved on its own here so that its length and bytes can be put into the expected
  // payload, in the place where a glyph without an image has a 32-bit 0.
  CODEDBUFFER imageBytes;
  imageBytes.SetGrowable(1);
  ASSERT_EQ(big->glyph->SaveImage(imageBytes), 1);
  const std::vector<uint8_t> bigData = Saved(big);
  Bytes expected;
  expected.i16(1)
      .i32(static_cast<int32_t>(bigData.size()))
      .raw(bigData)
      .i32(imageBytes.Size())
      .raw(std::vector<uint8_t>(imageBytes.Start(), imageBytes.Start() + imageBytes.Size()))
      .i16(150)
      .i16(0x2345)
      .i16(-40);
  // Key 0x10000 + i loses its upper half on the way up and leaves i: pair 149 has key 0x10095 and
  // goes up as 0x0095 with the value -149.
  for (int32_t i = 1; i < 150; ++i) expected.i16(i).i16(-i);
  expected.i16(2).i32(0x41).i32(0x391);
  LHandleStream bigUp;
  LinkWriteGlyph(big->glyph, bigUp, 1000);
  EXPECT_EQ(StreamBytes(bigUp), static_cast<std::vector<uint8_t>>(expected));
  LinkGlyphDelete(big);

  // They come down as u16 with a sign-extended key and a box at the end.
  LHandleStream down;
  const std::vector<uint8_t> bytes = Bytes()
                                         .i16(1)
                                         .i32(static_cast<int32_t>(data.size()))
                                         .raw(data)
                                         .i32(0)
                                         .i16(1)
                                         .i16(-3)
                                         .i16(25)
                                         .i16(1)
                                         .i16(0x42)
                                         .i16(1)
                                         .i16(-2)
                                         .i16(3)
                                         .i16(4);
  down.WriteRaw(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Reading starts at the stream's position, so it has to go back to the first byte after the
  // write.
  down.SetPosition(0, kStreamFromStart);
  GLYPH* glyph = nullptr;
  int16_t box[4] = {};
  ASSERT_EQ(LinkReadGlyph(down, &glyph, box), 0);
  // A handle on the stack that only borrows the glyph, so that the handle functions can look at
  // it; the glyph itself is deleted by hand below.
  LinkGlyph got{glyph, -1, {0, 0, 0, 0}};
  EXPECT_EQ(glyph->NodeCount(), 3);
  EXPECT_EQ(glyph->metrics[0].x, 600);
  EXPECT_STREQ(glyph->Name(), "A");
  int32_t key = 0;
  int16_t value = 0;
  // The pairs follow those the glyph data holds.
  ASSERT_EQ(LinkGlyphKerningAt(&got, 1, &key, &value), 0);
  // The word on the wire is 0xFFFD, which would come out as 65533 if the key were not
  // sign-extended.
  EXPECT_EQ(key, -3);
  EXPECT_EQ(value, 25);
  // Sample()'s 0x41 and 0x391 must not turn up here: the glyph ends up with just the codes listed
  // in the payload.
  ASSERT_EQ(glyph->UnicodeCount(), 1);
  EXPECT_EQ(glyph->GetUnicode(0), 0x42);
  EXPECT_EQ(std::vector<int16_t>(box, box + 4), (std::vector<int16_t>{1, -2, 3, 4}));
  // The reader must use up the payload exactly, or whatever follows it in a longer stream would be
  // read from the wrong place.
  EXPECT_EQ(down.GetPosition(), down.GetLength());
  delete glyph;

  // No glyph: the box alone.
  LHandleStream empty;
  const std::vector<uint8_t> e = Bytes().i16(0).i16(7).i16(8).i16(9).i16(10);
  empty.WriteRaw(e.data(), static_cast<int32_t>(e.size()));
  empty.SetPosition(0, kStreamFromStart);
  // The result is 133, yet the box after the zero word is still read. The pointer must also be
  // reset to null, since it still holds the address of the glyph deleted above.
  EXPECT_EQ(LinkReadGlyph(empty, &glyph, box), 133);
  EXPECT_EQ(glyph, nullptr);
  EXPECT_EQ(box[3], 10);
  LinkGlyphDelete(h);
}

TEST(LinkGlyphs, NodesNamesAndTheSavedForm) {
  LinkGlyph* h = Sample();
  LinkNode node;
  ASSERT_EQ(LinkGlyphGetNode(h, 2, &node), 0);
  EXPECT_EQ(node.kind, 2);
  EXPECT_EQ(node.p1, P(520, 300));
  EXPECT_EQ(node.p2, P(400, 700));
  EXPECT_EQ(node.p3, P(250, 700));
  ASSERT_EQ(LinkGlyphGetNode(h, 1, &node), 0);
  EXPECT_EQ(node.kind, 1);
  EXPECT_EQ(node.p1, P(500, 0));
  // The same node struct held the curve a moment ago, with p3 at (250, 700), so the zero shows
  // that unused points are cleared and not left over.
  EXPECT_EQ(node.p3, P(0, 0));
  // The glyph has nodes 0 to 2, so 3 is the first index past the end; a null handle gives the same
  // code.
  EXPECT_EQ(LinkGlyphGetNode(h, 3, &node), 133);
  EXPECT_EQ(LinkGlyphGetNode(nullptr, 0, &node), 133);

  char name[2];
  LinkGlyphSetName(h, "Alpha");
  // Two bytes have room for one character and the terminator. "Alpha" is cut to "A", and the call
  // still counts as a success.
  ASSERT_EQ(LinkGlyphGetName(h, sizeof name, name), 0);
  EXPECT_STREQ(name, "A");

  const std::vector<uint8_t> data = Saved(h);
  // One byte too short, and filled with 0xEE so that a partial write before the refusal would
  // show.
  std::vector<uint8_t> block(data.size() - 1, 0xEE);
  EXPECT_EQ(LinkGlyphSave(h, block.data(), static_cast<int32_t>(block.size())), 132);
  EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0xEE; }));
  LinkGlyph* copy = nullptr;
  LinkGlyphNew(&copy);
  ASSERT_EQ(LinkGlyphLoad(copy, data.data(), static_cast<int32_t>(data.size())), 0);
  // Loading and saving again must give identical bytes, which covers the stored fields without
  // comparing them one by one.
  EXPECT_EQ(Saved(copy), data);
  LinkGlyphDelete(copy);
  LinkGlyphDelete(h);
}

TEST(LinkGlyphLists, FreeStopsAtANullEntryKeepingTheRest) {
  LinkGlyphList* list = nullptr;
  ASSERT_EQ(LinkGlyphListNew(&list), 0);
  LinkGlyph* a = Sample();
  LinkGlyph* b = Sample();
  LinkGlyphListAppend(list, a);
  LinkGlyphListAppend(list, nullptr);
  LinkGlyphListAppend(list, b);
  int seen = 0;
  // A callback result other than 0 stops the walk and becomes the result of the call. Here the
  // null entry returns 9, so the third entry is not visited and seen stays at 1.
  EXPECT_EQ(LinkGlyphListForEach(
                list, [&](GLYPH* g, void*) { return g ? (++seen, 0) : 9; }, nullptr),
            9);
  EXPECT_EQ(seen, 1);
  // Frees the first glyph, then stops at the null entry with 133. The list itself survives with
  // the null entry now at index 0 and b at index 1, so b still belongs to the test.
  EXPECT_EQ(LinkGlyphListFree(list), 133);
  ASSERT_EQ(LinkGlyphListCount(list), 2);
  EXPECT_EQ(LinkGlyphListAt(list, 1), b);
  // Clearing drops the entries without deleting their glyphs, which is why b is deleted separately
  // on the next line.
  LinkGlyphListClear(list);
  LinkGlyphDelete(b);
  LinkGlyphDelete(list);
}

// A font of n glyphs, glyph i named "g<i>" with Unicode 0x100 + i.
linktest::FakeFont Font(int32_t n) {
  linktest::FakeFont font;
  for (int32_t i = 0; i < n; ++i) {
    auto g = std::make_unique<GLYPH>(1);
    g->SetName(("g" + std::to_string(i)).c_str(), true);
    g->AddUnicode(static_cast<uint32_t>(0x100 + i));
    // The advance gives away the index: 11 means glyph 1, 13 means glyph 3. The sample test below
    // relies on this.
    g->metrics[0].x = static_cast<int16_t>(10 + i);
    font.glyphs.push_back(std::move(g));
  }
  return font;
}

TEST(LinkFetch, AWholeFontComesInBatchesOf64AndACancelKeepsWholeBatches) {
  linktest::FakeFontEditor editor;
  editor.fonts.push_back(Font(130));
  plat::InProcessLinkConnector connector(&editor);
  LinkSession* session = nullptr;
  ASSERT_EQ(LinkOpenSession(0, &session), 0);

  std::vector<std::pair<int32_t, int32_t>> calls;
  GLYPHARRAY* glyphs = nullptr;
  ASSERT_EQ(LinkFetchFontGlyphsNew(session, 0, &glyphs,
                                   [&](int32_t phase, int32_t value) {
                                     calls.emplace_back(phase, value);
                                     return 0;
                                   }),
            0);
  EXPECT_EQ(editor.batches, (std::vector<int32_t>{64, 64, 2}));
  // Phase 0 reports the total once, phase 1 reports before each batch how many glyphs are already
  // there, and phase 2 closes the fetch. With 130 glyphs, phase 1 therefore sees 0, 64 and 128.
  EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{0, 130}, {1, 0}, {1, 64}, {1, 128}, {2, 0}}));
  ASSERT_EQ(glyphs->Count(), 130);
  EXPECT_STREQ(glyphs->Data()[129]->Name(), "g129");
  LinkFreeGlyphArray(glyphs);

  GLYPHARRAY kept;
  // The callback returns true, that is 1, just before the third batch. The fetch ends with 131,
  // and the 128 glyphs of the two finished batches stay in the array.
  EXPECT_EQ(LinkFetchFontGlyphs(session, 0, &kept,
                                [](int32_t phase, int32_t value) { return phase == 1 && value == 128; }),
            131);
  EXPECT_EQ(kept.Count(), 128);
  // This array is the caller's own and does not delete its glyphs, unlike the one above, which
  // LinkFreeGlyphArray releases as a whole.
  for (int32_t i = 0; i < kept.Count(); ++i) delete kept.Data()[i];
  LinkCloseSession(session);
}

TEST(LinkFetch, ComponentCyclesAndUnknownIndicesEndTheWalk) {
  // Glyph 0 uses glyph 1, glyph 1 uses glyph 0 and glyph 7 (beyond the font).
  GLYPHARRAY glyphs;
  for (int i = 0; i < 2; ++i) {
    LinkGlyph* h = Sample();
    LinkGlyphSetComponent(h, 0, 1 - i, P(5, 5), 1.0f, 1.0f);
    if (i == 1) LinkGlyphSetComponent(h, 1, 7, P(0, 0), 1.0f, 1.0f);
    glyphs.Append(&h->glyph, 1);
    // Detaches the glyph, which the array holds from now on, so that deleting the handle leaves it
    // alive.
    h->glyph = nullptr;
    LinkGlyphDelete(h);
  }
  COutlineContour outline;
  // Starting at glyph 0, the walk places glyph 1, whose own components lead back to glyph 0 and on
  // to index 7. Both are passed over and the call still returns 0, whereas an unknown starting
  // index, as below, gives 133.
  ASSERT_EQ(LinkArrayOutline(&glyphs, 0, 1000, &outline), 0);
  int32_t subpaths = 0, points = 0;
  ASSERT_TRUE(outline.CountPoints(subpaths, points));
  EXPECT_EQ(subpaths, 2);  // glyph 1 placed, then glyph 0's own
  EXPECT_EQ(LinkArrayOutline(&glyphs, 2, 1000, &outline), 133);

  // Fetching components stores only slots of the font and fetches each glyph once.
  linktest::FakeFontEditor editor;
  editor.fonts.push_back(Font(3));
  for (int i = 0; i < 3; ++i) {
    COMPONENT c;
    // Makes a ring, 0 to 1 to 2 and back to 0, so the fetch has to notice that it has come round.
    c.glyphIndex = (i + 1) % 3;
    editor.fonts[0].glyphs[static_cast<size_t>(i)]->EnsureComponents()->Append(&c, 1);
  }
  plat::InProcessLinkConnector connector(&editor);
  LinkSession* session = nullptr;
  ASSERT_EQ(LinkOpenSession(0, &session), 0);
  GLYPHARRAY cache;
  GLYPH* none = nullptr;
  // The cache needs one slot per glyph of the font before the call; a null slot means not fetched
  // yet.
  for (int i = 0; i < 3; ++i) cache.Append(&none, 1);
  auto* first = new GLYPH(editor.fonts[0].glyphs[0].get());
  EXPECT_EQ(LinkFetchComponents(first, &cache, 0, session, 0, 1000), 0);
  // Glyphs 1 and 2 are fetched one at a time. Glyph 0 is not asked for, since the call puts first
  // into slot 0, and the cleanup loop below deletes it from there.
  EXPECT_EQ(editor.batches, (std::vector<int32_t>{1, 1}));
  EXPECT_STREQ(cache.Data()[2]->Name(), "g2");
  // Slot 40 lies outside the three slots, and the array must not grow to reach it.
  EXPECT_EQ(LinkFetchComponents(new GLYPH(1), &cache, 40, session, 0, 1000), 133);
  EXPECT_EQ(cache.Count(), 3);
  for (int32_t i = 0; i < 3; ++i) delete cache.Data()[i];
  for (int32_t i = 0; i < glyphs.Count(); ++i) delete glyphs.Data()[i];
  LinkCloseSession(session);
}

TEST(LinkFetch, ASampleShowsNotdefForMissingCodesOrElseGlyphZero) {
  for (bool withNotdef : {true, false}) {
    SCOPED_TRACE(withNotdef ? "with .notdef" : "without");
    linktest::FakeFontEditor editor;
    editor.fonts.push_back(Font(4));
    if (withNotdef) editor.fonts[0].glyphs[2]->SetName(".notdef", true);
    plat::InProcessLinkConnector connector(&editor);
    LinkSession* session = nullptr;
    ASSERT_EQ(LinkOpenSession(0, &session), 0);
    // The font covers 0x100 to 0x103, so the outer two codes are glyphs 1 and 3, and 0x41 has no
    // glyph.
    const uint16_t codes[3] = {0x101, 0x41, 0x103};
    COutlinesArray outlines;
    ARRAY<int32_t> advances;
    ASSERT_EQ(LinkFetchSample(session, 0, 1000, codes, 3, &outlines, &advances), 0);
    ASSERT_EQ(advances.Count(), 3);
    EXPECT_EQ(advances[0], 11);
    EXPECT_EQ(advances[1], withNotdef ? 12 : 10);
    EXPECT_EQ(advances[2], 13);
    EXPECT_EQ(outlines.Count(), 3);
    LinkCloseSession(session);
  }
}

}  // namespace
