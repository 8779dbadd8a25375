// Undo records: each record undone, redone and undone again leaves the font's stream bytes as
// before the change, after it, and before it again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "action_fixture.h"
#include "bitmapfont/actions/font_operations.h"
#include "foundation/lhandlestream.h"
#include "outlineview/outline_contour.h"

namespace {

// Turns a font into its stream bytes, by which the tests prove that undo records restore it
// exactly. A case makes a record and changes a copy of the fixture's font, in the order that kind
// of record needs: some save the old state and must exist before the change, others describe a
// change already made. The loop then runs Undo, Redo and Undo and compares the bytes after each
// step. The second Undo shows that Redo left the record fit for use again.
std::vector<uint8_t> Bytes(const CBmpFont& font) {
  LHandleStream s;
  font.Write(s);
  // The data belongs to the local stream, so it is copied out before the stream ends, and only up
  // to the stream's length.
  const MemHandle* h = s.GetDataHandle();
  return std::vector<uint8_t>(h->data, h->data + s.GetLength());
}

// Equal bytes, or where they first differ.
::testing::AssertionResult SameBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a == b) return ::testing::AssertionSuccess();
  // If one vector is the start of the other, i stops at the shorter length and the sizes show the
  // difference.
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size() << ", first difference at "
                                       << i;
}

// Gives the glyph an outline and, unless the code is 0, a code, so a record that loses either of
// them shows up in the bytes. The outline's end point depends on the advance: 3 gives x = 150.
CGlyph* Glyph(const char* name, int16_t code, std::vector<std::string> rows, int16_t advance) {
  CGlyph* g = MakeGlyph(name, std::move(rows), 1, 0, advance);
  if (code) g->AddCode(code);
  auto* outline = new COutlineContour(1000);
  outline->AddPoint(kOutlineMove, 0, 0);
  outline->AddPoint(kOutlineLine, advance * 50, 300);
  g->SetOutline(outline);
  return g;
}

// A glyph whose image alone takes more than 65,535 bytes in the record form.
CGlyph* LargeGlyph() {
  // 800 x 800 pixels at 1 bit are 100 bytes a row and 80,000 in all, more than a 16-bit length can
  // hold.
  const int16_t box[4] = {800, 800, 0, 0};
  auto* g = new CGlyph(box, 1, 0, nullptr, 0, kLayoutRows);
  // The fixed seed gives the same image on every run, so a failure can be repeated.
  std::mt19937 rng(3);
  for (int32_t i = 0; i < g->BitmapSize(); ++i) g->Bits()[i] = static_cast<uint8_t>(rng());
  g->SetName("large");
  return g;
}

// Five glyphs that differ in what they carry: 2 has no code, 3 has no name, 4 is the large one.
// The cases address them by these indexes and rely on the pairs 0-1, 0-2 and 2-3, so a glyph added
// in between would change what they test.
struct RecordFixture : ::testing::Test, MonoFont {
  RecordFixture() {
    font->AddGlyph(Glyph("a", 0x61, {"XX", "X."}, 3));
    font->AddGlyph(Glyph("b", 0x62, {"X.X", ".X."}, 4));
    font->AddGlyph(Glyph("c", 0, {"XXXX"}, 5));
    font->AddGlyph(Glyph(nullptr, 0x64, {"X", "X", "X"}, 2));
    font->AddGlyph(LargeGlyph());
    font->SetKerning(0, 1, -2);
    font->SetKerning(0, 2, -1);
    font->SetKerning(2, 3, 1);
  }
};

TEST_F(RecordFixture, EveryRecordUndoesRedoesAndUndoesAgain) {
  using Change = std::function<std::unique_ptr<CFontOperation>(CBmpFont&)>;
  // Working image for Rotate, set up for this font and shared by the cases through a reference.
  CPixMap work;
  font->InitPixMap(&work);
  auto newImages = [&](CBmpFont& f, std::initializer_list<int32_t> which) {
    for (int32_t i : which) {
      CGlyph* g = f.GetGlyph(i);
      g->Rotate(90, &work, true);
    }
  };
  struct Case {
    const char* name;
    Change change;
  };
  const Case cases[] = {
      {"metrics",
       [](CBmpFont& f) {
         // Here the change comes first, since the record needs only the metric and the amount of
         // the shift to go back and forth.
         f.ShiftMetric(FontMetric::baseline, 3);
         return std::make_unique<CChangeFontMetricsOperation>(&f, FontMetric::baseline, 3);
       }},
      {"encoding",
       [](CBmpFont& f) {
         // Built before the change, because it has to save the names and codes that are about to
         // go.
         auto r = std::make_unique<CFontEncodingOperation>(&f);
         f.GetGlyph(0)->SetName("renamed");
         f.GetGlyph(3)->ClearCodes();
         return r;
       }},
      {"full font",
       [](CBmpFont& f) {
         auto r = std::make_unique<CFullFontOperation>(&f);
         // Detaching passes the glyph to the caller, who has to delete it. The record restores it
         // from what it saved beforehand.
         delete f.DetachGlyph(1);
         f.SetKerning(3, 3, 7);
         return r;
       }},
      {"images",
       [&](CBmpFont& f) {
         auto r = std::make_unique<CFontTransformOperation>(&f);
         newImages(f, {0, 1, 4});
         return r;
       }},
      {"size",
       [](CBmpFont& f) {
         auto r = std::make_unique<CChangePPMOperation>(&f);
         f.ChangeSize(40, 72, 72, 0, 0);
         return r;
       }},
      {"all metrics",
       [](CBmpFont& f) {
         auto r = std::make_unique<CFullMetricsOperation>(&f);
         f.glyphs.ShiftGlyphsHorizontally(f, 2);
         f.SetKerning(1, 0, -4);
         return r;
       }},
      {"all kerning",
       [](CBmpFont& f) {
         auto r = std::make_unique<CFullKerningOperation>(&f);
         f.SetKerning(0, 1, 5);
         f.glyphs.RemoveKerning(2, -1);
         return r;
       }},
      {"block of glyphs",
       [&](CBmpFont& f) {
         // The array ends with this function while Undo runs later, so the record has to keep the
         // indexes itself.
         const int32_t set[] = {0, 4};
         // One flag for each kind of change below: the name is information, the rotation image,
         // the x offset metrics.
         auto r = std::make_unique<CBlockGlyphsTransformOperation>(&f, set, 2, kPartInfo | kPartMetrics | kPartImage);
         f.GetGlyph(0)->SetName("x");
         newImages(f, {0, 4});
         f.GetGlyph(4)->SetXOffset(9);
         return r;
       }},
      {"glyph information",
       [](CBmpFont& f) {
         const int32_t set[] = {1};
         auto r = std::make_unique<CGlyphsInfoOperation>(&f, set, 1);
         f.GetGlyph(1)->AddCode(0x100);
         f.GetGlyph(1)->SetWidths(900, 9);
         return r;
       }},
      {"glyph images",
       [&](CBmpFont& f) {
         auto r = std::make_unique<CGlyphsImageOperation>(&f);
         // Glyphs are recorded one at a time, each closed by CommitGlyph, and FinishRecording
         // comes before the images change. The order 4, 2 shows that the indexes need not rise.
         for (int32_t i : {4, 2}) {
           r->RecordGlyph(i, *f.GetGlyph(i));
           r->CommitGlyph();
         }
         r->FinishRecording();
         newImages(f, {4, 2});
         return r;
       }},
      {"glyph metrics",
       [](CBmpFont& f) {
         auto r = std::make_unique<CGlyphsMetricsOperation>(&f);
         r->RecordGlyph(3, *f.GetGlyph(3));
         r->CommitGlyph();
         r->FinishRecording();
         f.GetGlyph(3)->SetXOffset(-4);
         return r;
       }},
      {"one glyph",
       [&](CBmpFont& f) {
         auto r = std::make_unique<COneGlyphChangeOperation>(&f);
         // Name and image of the large glyph change together, so this record has to carry more
         // than 65,535 bytes for a single glyph.
         r->RecordGlyph(4, *f.GetGlyph(4));
         r->CommitGlyph();
         r->FinishRecording();
         f.GetGlyph(4)->SetName("huge");
         newImages(f, {4});
         return r;
       }},
      {"kerning pairs",
       [](CBmpFont& f) {
         auto r = std::make_unique<CKerningOperation>(&f);
         // A partner of -1 takes in all pairs of glyph 0, which here are 0-1 and 0-2. Both change
         // below and both must come back.
         r->RecordPair(0, -1);
         r->RecordPair(2, 3);
         f.SetKerning(0, 1, 3);
         f.SetKerning(0, 2, 3);
         f.SetKerning(2, 3, 3);
         return r;
       }},
      {"added glyphs",
       [](CBmpFont& f) {
         // Built before the glyphs are added and closed by CommitAdded afterwards, so the record
         // can tell the new glyphs from the old.
         auto r = std::make_unique<CAddNewGlyphsOperation>(&f);
         f.AddGlyph(Glyph("new1", 0x300, {"X"}, 2));
         f.AddGlyph(Glyph("new2", 0x301, {"XX"}, 3));
         r->CommitAdded();
         return r;
       }},
      {"removed glyphs",
       [](CBmpFont& f) {
         auto r = std::make_unique<CRemoveGlyphsOperation>(&f);
         // This record makes the change itself: it gets the indexes and its first Redo removes the
         // glyphs. With 3 ahead of 1, taking out the first does not move the second.
         r->Indexes().Append(3);
         r->Indexes().Append(1);
         r->Redo();
         return r;
       }},
      {"changed and removed",
       [](CBmpFont& f) {
         CBitArray changed(f.GlyphCount()), removed(f.GlyphCount());
         changed.SetBit(0, true);
         removed.SetBit(2, true);
         auto r = std::make_unique<CChangeOrRemoveGlyphsOperation>(&f, changed, removed);
         f.GetGlyph(0)->SetName("zero");
         delete f.DetachGlyph(2);
         // The new glyph is in neither set, yet Undo must take it away. One glyph goes and one
         // comes, so the count is 5 before and after and would not reveal a mistake.
         f.AddGlyph(Glyph("tail", 0x400, {"X"}, 2));
         return r;
       }},
      {"removed set reaching past the glyphs",
       [](CBmpFont& f) {
         CBitArray changed(f.GlyphCount()), removed(f.GlyphCount() + 4);
         removed.SetBit(1, true);
         // With 5 glyphs the set has 9 bits and this is bit 7, which stands for no glyph. Only bit
         // 1 may have an effect.
         removed.SetBit(f.GlyphCount() + 2, true);
         auto r = std::make_unique<CChangeOrRemoveGlyphsOperation>(&f, changed, removed);
         delete f.DetachGlyph(1);
         return r;
       }},
      {"new order",
       [](CBmpFont& f) {
         ARRAY<int32_t> order(0, 10);
         // This order is a single cycle through all five places, so applying it twice does not
         // restore the font. Undo has to use the inverse order.
         for (int32_t i : {2, 0, 4, 1, 3}) order.Append(i);
         f.RemapGlyphs(order);
         return std::make_unique<CRemapGlyphsOperation>(&f, order);
       }},
      {"inserted glyphs",
       [](CBmpFont& f) {
         f.InsertGlyph(1, Glyph("in1", 0x500, {"X"}, 2));
         f.InsertGlyph(2, Glyph("in2", 0x501, {"X"}, 2));
         // Built after the insertion, when the new glyphs already stand at 1 and 2.
         return std::make_unique<CInsertGlyphsOperation>(&f, 1, 2);
       }},
      {"import",
       [&](CBmpFont& f) {
         // Joins two records with opposite timing: the images are recorded and finished before
         // they change, the added glyphs are committed once they are in the font.
         auto r = std::make_unique<CGlyphsImportOperation>(&f);
         r->Images().RecordGlyph(0, *f.GetGlyph(0));
         r->Images().CommitGlyph();
         r->Images().FinishRecording();
         newImages(f, {0});
         f.AddGlyph(Glyph("imported", 0x600, {"XXX"}, 4));
         r->Added().CommitAdded();
         return r;
       }},
  };
  for (const Case& c : cases) {
    // A copy for this case alone, so no change reaches the next one. It is declared ahead of the
    // record, which works on it and is destroyed first.
    CBmpFont f(*font);
    const std::vector<uint8_t> before = Bytes(f);
    auto record = c.change(f);
    const std::vector<uint8_t> after = Bytes(f);
    // A change that alters nothing would let the undo checks pass without proving anything.
    ASSERT_NE(before, after) << c.name;
    ASSERT_TRUE(record->Undo()) << c.name;
    EXPECT_TRUE(SameBytes(Bytes(f), before)) << c.name << ": undo";
    ASSERT_TRUE(record->Redo()) << c.name;
    EXPECT_TRUE(SameBytes(Bytes(f), after)) << c.name << ": redo";
    ASSERT_TRUE(record->Undo()) << c.name;
    EXPECT_TRUE(SameBytes(Bytes(f), before)) << c.name << ": undo again";
  }
}

TEST_F(RecordFixture, RecordsThatHaveNothingToDo) {
  const std::vector<uint8_t> before = Bytes(*font);
  CKerningOperation kerning(font.get());
  kerning.RecordPair(3, -1);  // glyph 3 has no pairs of its own
  EXPECT_EQ(kerning.PairCount(), 0);
  CAddNewGlyphsOperation added(font.get());
  // Nothing was added since the record was made, so it commits an empty set.
  added.CommitAdded();
  CRemoveGlyphsOperation removed(font.get());
  // Records without content must leave the font alone in both directions.
  for (CFontOperation* r : std::initializer_list<CFontOperation*>{&kerning, &added, &removed}) {
    r->Undo();
    r->Redo();
    EXPECT_TRUE(SameBytes(Bytes(*font), before));
  }
  CInsertGlyphsOperation inserted(font.get(), 0, 1);
  try {
    // Redo of an insertion is valid only after an Undo, and called first it throws.
    inserted.Redo();
    ADD_FAILURE() << "redo without an undo";
  } catch (const CodedError& e) {
    EXPECT_EQ(e.Code(), 0x6E696C50);
  }
}

}  // namespace
