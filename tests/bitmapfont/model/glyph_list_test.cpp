/*
 * Checks the glyph list and its helpers: the code index, the kerning pairs, the text form of
 * kerning, searches, cached bounds and the stream forms. Glyphs are addressed by position, so the
 * tests insert, delete, detach and reorder them and then check that index and kerning have moved
 * along. Kerning read from property lines takes two steps, ParseProperty for each line and then
 * ResolveKerningProperties. The stream tests check exact lengths as well as content, because the
 * chunk boundaries are part of the format.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bitmapfont/model/glyph.h"
#include "bitmapfont/model/glyphs_list.h"
#include "bitmapfont/model/properties.h"
#include "foundation/bit_array.h"
#include "foundation/lhandlestream.h"

namespace {

// A null name leaves the glyph unnamed and a negative code leaves it without a code. The result is
// a bare pointer meant for a list; the tests delete a glyph themselves only after detaching it.
CGlyph* Named(const char* name, int32_t code = -1, int16_t advance = 0) {
  auto* g = new CGlyph(int16_t{1});
  if (name) g->SetName(name);
  if (code >= 0) g->AddCode(static_cast<int16_t>(code));
  g->SetWidths(0, advance);
  return g;
}

TEST(UnicodeIndex, FollowsTheList) {
  CGlyphsList list;
  list.AddGlyph(Named("A", 0x41));
  // This is a live reference into the list, so the checks below see the index react to each later
  // change.
  CGlyphUnicodeIndex& index = list.UnicodeIndex();
  EXPECT_EQ(index.Lookup(0x41), 0);
  EXPECT_EQ(index.Lookup(0x42), -1);
  EXPECT_TRUE(index.IsValid());
  for (int i = 0; i < 4; ++i) list.AddGlyph(Named(nullptr));
  list.AddGlyph(Named("A2", 0x41));
  // two glyphs with one code: the last written holds the slot, the index must rebuild
  EXPECT_EQ(index.Slot(0x41), 5);
  // Slot reads the table as it stands and does not repair it, so the index is still invalid here;
  // the Lookup that follows rebuilds it.
  EXPECT_FALSE(index.IsValid());
  EXPECT_EQ(index.Lookup(0x41), 5);  // the last in list order
  // Glyph 3 does not hold the slot of 0x41, glyph 5 does, so this removal must leave the slot
  // alone.
  index.Remove(3, 0x41);
  EXPECT_EQ(index.Slot(0x41), 5);

  // inserting moves every later slot up
  list.InsertGlyph(2, Named("B", 0x42));
  // "A2" moves from 5 to 6, and "B" takes position 2.
  EXPECT_EQ(index.Lookup(0x41), 6);
  EXPECT_EQ(index.Lookup(0x42), 2);
  // a glyph changed behind the list's back: the next lookup rebuilds
  list.GetGlyph(2)->ReplaceCode(0x42, 0x43);
  EXPECT_FALSE(index.IsValid());
  EXPECT_EQ(index.Lookup(0x43), 2);
  EXPECT_EQ(index.Lookup(0x42), -1);
  // detaching moves later slots down
  delete list.DetachGlyph(0);
  // With "A" gone from the front, "B" comes down from 2 to 1 and "A2" from 6 to 5.
  EXPECT_EQ(index.Lookup(0x43), 1);
  EXPECT_EQ(index.Lookup(0x41), 5);

  CUnicodeMap used;
  list.GetUsedUnicodes(used);
  EXPECT_TRUE(used.Contains(0x41));
  EXPECT_EQ(used.CountSet(), 2);
  CBitArray marks;
  // The array starts out default-made and is sized to the list by this call.
  list.MarkGlyphsWithUnicode(marks);
  EXPECT_EQ(marks.GetCount(), list.Count());
  EXPECT_TRUE(marks.Test(1));
  EXPECT_TRUE(marks.Test(5));
  EXPECT_EQ(marks.CountBits(true), 2);
}

TEST(GlyphArrays, IndexesAndLookups) {
  CBitArray sel(10);
  sel.SetBit(3, true);
  sel.SetBit(0, true);
  sel.SetBit(7, true);
  GlyphIndexesArray a(sel);
  // The bits were set in the order 3, 0, 7, yet the indexes come out ascending.
  EXPECT_EQ(std::vector<int32_t>(a.begin(), a.end()), (std::vector<int32_t>{0, 3, 7}));
  const int32_t values[] = {5, 1, 5, 3, 1};
  GlyphIndexesArray b(values, 5);
  SortUniqueIndexes(b);
  EXPECT_EQ(std::vector<int32_t>(b.begin(), b.end()), (std::vector<int32_t>{1, 3, 5}));

  GlyphIndexesBackArray back;
  back.Add({2, 0x41}, 10);
  back.Add({1, 0x42}, 20);
  EXPECT_EQ(back.Find({1, 0x42}), 20);
  // Both parts of a key must match: 2 and 0x42 each occur in a stored key, but not together.
  EXPECT_EQ(back.Find({2, 0x42}), -1);
  EXPECT_EQ(back.Find({2, 0x41}), 10);

  CSortedGlyphDataArray table;
  CGlyph b1("b"), a1("a"), b2("b"), unnamed;
  b1.AddCode(1);
  b2.AddCode(2);
  table.Add(b1);
  table.Add(a1);
  // Entries are kept by name, so the second "b" joins the first: the count stays at 2 and the
  // entry has codes 1 and 2.
  EXPECT_EQ(table.Add(b2), 1);
  ASSERT_EQ(table.Count(), 2);
  EXPECT_STREQ(table.At(0)->GetName(), "a");
  EXPECT_EQ(table.At(1)->CodeCount(), 2);
  EXPECT_EQ(table.Add(unnamed), 0);

  CGlyphsList list;
  {
    ArrayLockGuard guard(nullptr);  // a null array is allowed
  }
  TArray<int32_t> locked;
  {
    // While the guard lives, Append returns 0 and stores nothing. The inner block ends the guard,
    // and the next item then becomes number 1.
    ArrayLockGuard guard(&locked);
    EXPECT_EQ(locked.Append(1), 0);
  }
  EXPECT_EQ(locked.Append(1), 1);
}

TEST(Kerning, PairsFollowTheGlyphs) {
  CKerningList k;
  EXPECT_EQ(k.SetPair(5, 7, -3), 1);
  // The result tells whether a pair was added, not whether the call took effect: 0 here, although
  // the value changes from -3 to -4. A negative index gives 0 too.
  EXPECT_EQ(k.SetPair(5, 7, -4), 0);
  EXPECT_EQ(k.SetPair(5, 2, 1), 1);
  EXPECT_EQ(k.SetPair(3, 1, 9), 1);
  EXPECT_EQ(k.SetPair(-1, 1, 9), 0);
  EXPECT_EQ(k.GetPair(5, 7), -4);
  k.RemoveGlyph(3);  // the list of 3 goes, indexes above 3 come down
  // Both sides of a pair are renumbered: (5, 7) becomes (4, 6), while in (5, 2) only the first
  // index lies above 3, giving (4, 2).
  EXPECT_EQ(k.GetPair(4, 6), -4);
  EXPECT_EQ(k.GetPair(4, 2), 1);
  EXPECT_EQ(k.CountPairs(false), 1);
  k.InsertGlyph(0);
  EXPECT_EQ(k.GetPair(5, 7), -4);

  CKerningList target;
  target.SetPair(0, 1, 2);
  // The pairs of k are added to target with 10 on both indexes, so (5, 7) arrives as (15, 17);
  // what target already had stays.
  k.AppendShifted(target, 10);
  EXPECT_EQ(target.GetPair(15, 17), -4);
  EXPECT_EQ(target.GetPair(0, 1), 2);

  CKerningList s;
  s.SetPair(0, 1, 1);
  s.SetPair(0, 2, 3);
  s.SetPair(0, 3, -3);
  // Results are rounded down: 1.5 becomes 1 and -1.5 becomes -2. The 0.5 becomes 0, and a pair of
  // value 0 is dropped.
  s.Scale(0.5);
  EXPECT_FALSE(s.HasPair(0, 1));
  EXPECT_EQ(s.GetPair(0, 2), 1);
  EXPECT_EQ(s.GetPair(0, 3), -2);

  CKerningList strong;
  strong.SetPair(0, 1, 5);
  strong.SetPair(1, 2, -7);
  strong.SetPair(2, 0, 1);
  // Strength is the size without the sign, so -7 and 5 stay and 1 goes.
  EXPECT_TRUE(strong.KeepStrongest(2));
  EXPECT_EQ(strong.CountPairs(true), 2);
  EXPECT_EQ(strong.GetPair(1, 2), -7);
  EXPECT_EQ(strong.GetPair(0, 1), 5);

  for (bool swap : {false, true}) {
    LHandleStream st;
    st.SetSwapBytes(swap);
    // An empty list still writes its 4-byte count. The two lists then lie back to back, so the
    // second Read works only if the first stops exactly at its end.
    CKerningList().Write(st);
    EXPECT_EQ(st.GetLength(), 4);
    target.Write(st);
    st.SetPosition(0, kStreamFromStart);
    CKerningList r;
    r.Read(st);
    EXPECT_EQ(r.CountPairs(true), 0);
    r.Read(st);
    EXPECT_EQ(r.CountPairs(true), target.CountPairs(true));
    EXPECT_EQ(r.GetPair(15, 17), -4);
  }
  LHandleStream bad;
  // The stream ends right after the number 1000000, so a reader must fail instead of going on as
  // if that many entries followed.
  bad.WriteInt32(1).WriteInt32(0).WriteInt32(1000000);
  bad.SetPosition(0, kStreamFromStart);
  CKerningList r;
  EXPECT_THROW(r.Read(bad), LException);
}

TEST(Kerning, PropertyLines) {
  CGlyphsList list;
  list.AddGlyph(Named("A", 0x41));
  list.AddGlyph(Named("V", 0x56));
  list.AddGlyph(Named("odd name"));
  list.AddGlyph(Named(nullptr));
  list.SetKerning(0, 1, -12);
  list.SetKerning(1, 2, 3);
  list.SetKerning(2, 3, 4);  // to a glyph without name or code
  CPropertiesList props;
  list.WriteKerningProperties(props);
  ASSERT_EQ(props.Count(), 3);
  // A glyph is named by its code if it has one, else by N and its escaped name, else by XUnknown.
  // "A" has both a name and a code, and the code wins. Lines are numbered from 1.
  EXPECT_STREQ(props.LineAt(1), "KERNING_PAIR \"U0041 U0056 -12\"");
  EXPECT_STREQ(props.LineAt(2), "KERNING_PAIR \"U0056 Nodd%20name 3\"");
  EXPECT_STREQ(props.LineAt(3), "KERNING_PAIR \"Nodd%20name XUnknown 4\"");

  list.Kerning().Clear();
  for (int32_t i = 1; i <= props.Count(); ++i) {
    // Skips the keyword and the space, as ParseProperty takes the quoted value separately.
    std::string value = props.LineAt(i) + std::strlen("KERNING_PAIR ");
    EXPECT_EQ(list.ParseProperty("KERNING_PAIR", value.c_str()), 1);
  }
  EXPECT_EQ(list.ParseProperty("KERNING_PAIRS", "\"x\""), 0);
  list.ParseProperty("KERNING_PAIR", ("\"U0041 " + std::string(300, 'N') + " 5\"").c_str());
  // Parsed lines wait until this call matches their keys to glyphs. Lines that match nothing are
  // dropped as well, so none stay pending.
  list.ResolveKerningProperties();
  EXPECT_EQ(list.GetKerning(0, 1), -12);
  EXPECT_EQ(list.GetKerning(1, 2), 3);
  EXPECT_EQ(list.Kerning().CountPairs(true), 2);  // the X key and the overlong key resolve to nothing
  EXPECT_EQ(list.Kerning().PendingLines(), 0);
}

// Names escape to three characters a byte, so a key grows far past its name: 82 full stops
// already make a key of 247 characters. Up to the longest name, every key written reads back.
TEST(Kerning, EveryKeyTheWriterMakesReadsBack) {
  for (size_t n : {size_t{82}, NameString::kMaxLength}) {
    CGlyphsList list;
    list.AddGlyph(Named(std::string(n, '.').c_str()));
    list.AddGlyph(Named("A", 0x41));
    list.SetKerning(0, 1, -5);
    list.SetKerning(1, 0, 7);
    CPropertiesList props;
    list.WriteKerningProperties(props);
    ASSERT_EQ(props.Count(), 2) << n;
    // The literal already has the N of the key, and each full stop adds three characters: for 82
    // of them 25 + 246 = 271.
    EXPECT_EQ(std::strlen(props.LineAt(1)), std::strlen("KERNING_PAIR \"N U0041 -5\"") + 3 * n) << n;
    list.Kerning().Clear();
    for (int32_t i = 1; i <= props.Count(); ++i)
      list.ParseProperty("KERNING_PAIR", props.LineAt(i) + std::strlen("KERNING_PAIR "));
    list.ResolveKerningProperties();
    EXPECT_EQ(list.GetKerning(0, 1), -5) << n;
    EXPECT_EQ(list.GetKerning(1, 0), 7) << n;
  }
}

TEST(GlyphList, MembershipKeepsKerningAndBounds) {
  CGlyphsList list;
  for (int i = 0; i < 8; ++i) list.AddGlyph(Named(("g" + std::to_string(i)).c_str(), 0x100 + i, 5));
  list.SetKerning(5, 7, 2);
  list.DeleteGlyph(3);
  EXPECT_EQ(list.GetKerning(4, 6), 2);
  // Position -1 puts the glyph in front, which moves the pair from (4, 6) back to (5, 7).
  list.InsertGlyph(-1, Named("first"));
  EXPECT_EQ(list.GetKerning(5, 7), 2);
  EXPECT_STREQ(list.GetGlyph(0)->GetName(), "first");
  // An index past the end gives the last glyph, but a negative one gives null.
  EXPECT_STREQ(list.GetGlyph(0x7FFFFFFF)->GetName(), "g7");
  EXPECT_EQ(list.GetGlyph(-1), nullptr);
  EXPECT_EQ(list.FindGlyphByUnicode(0x105).index, 5);
  EXPECT_EQ(list.FindGlyphByReference("Ng2").index, 3);
  EXPECT_EQ(list.FindGlyphByReference("U0107").index, 7);

  ARRAY<int32_t> order;
  for (int32_t i = 0; i < list.Count(); ++i) order.Append(list.Count() - 1 - i);
  EXPECT_TRUE(list.Reorder(order));
  EXPECT_STREQ(list.GetGlyph(0)->GetName(), "g7");
  // Reversing eight glyphs sends index i to 7 - i, so the pair (5, 7) becomes (2, 0).
  EXPECT_EQ(list.GetKerning(2, 0), 2);
  EXPECT_EQ(list.FindGlyphByUnicode(0x107).index, 0);
  // Now 6 occurs twice and 7 is missing; an order that is not a permutation is refused.
  order[0] = order[1];
  EXPECT_FALSE(list.Reorder(order));

  // bounds are cached until a glyph changes
  const int16_t box[4] = {3, 4, -1, -2};
  CGlyph* g = new CGlyph(box, 1, 0, nullptr, 0, kLayoutRows);
  list.AddGlyph(g);
  const int16_t* b = list.GetBitmapBounds();
  EXPECT_EQ(std::vector<int16_t>(b, b + 4), (std::vector<int16_t>{3, 4, -1, -2}));
  EXPECT_FALSE(list.BitmapBoundsStale());
  // Moves the vertical offset from -2 to 1. The change is made on the glyph itself, so the list
  // has to notice it and mark its cached bounds stale.
  g->ShiftUp(3);
  EXPECT_TRUE(list.BitmapBoundsStale());
  b = list.GetBitmapBounds();
  EXPECT_EQ(b[3], 1);

  int32_t left, right;
  list.GetMinSideBearings(left, right);
  EXPECT_EQ(left, -1);
  EXPECT_EQ(right, -2);  // advance 0 - width 3 - x offset -1
}

TEST(GlyphList, LookupsAndSearches) {
  CGlyphsList list;
  list.AddGlyph(Named("alpha", 0x3B1, 7));
  list.AddGlyph(Named("alphabet", -1, 9));
  list.AddGlyph(Named("al", -1, 4));
  list.AddGlyph(Named(nullptr));
  EXPECT_EQ(list.FindGlyphByNamePrefix("alpha"), 0);
  EXPECT_EQ(list.FindGlyphByNamePrefix("alp"), 0);
  // "alphabet" contains a b, but only the start of a name counts.
  EXPECT_EQ(list.FindGlyphByNamePrefix("b"), -1);
  EXPECT_EQ(list.FindGlyphByName("").index, 3);
  CBitArray used(4);
  used.SetBit(1, true);
  EXPECT_EQ(list.FindGlyphOrFree(0x3B1, used).index, 0);
  // Without a code to look for, the first free glyph is taken: 0 has a code and 1 is marked as
  // used, so 2 is left.
  EXPECT_EQ(list.FindGlyphOrFree(-1, used).index, 2);

  // The caller owns the returned array. The unnamed glyph is left out, and items are counted from
  // 1.
  std::unique_ptr<TArray<const char*>> names(list.GetSortedNames());
  ASSERT_EQ(names->GetCount(), 3u);
  EXPECT_STREQ(*names->ItemAt(1), "al");
  EXPECT_STREQ(*names->ItemAt(3), "alphabet");

  // The meaning of comparison depends on the field: 1 asks for an equal name or code but for a
  // smaller advance, and 2 asks for names without the text but for a larger advance. Code text
  // matches in lower case and against four digits, so "03b" finds 03B1.
  struct Case {
    GlyphField field;
    int32_t comparison;
    const char* text;
    std::vector<int32_t> found;
  } cases[] = {
      {GlyphField::name, 0, "alpha", {0, 1}},
      {GlyphField::name, 1, "al", {2}},
      {GlyphField::name, 2, "alpha", {2, 3}},
      {GlyphField::unicode, 0, "03b", {0}},
      {GlyphField::unicode, 1, "3B1", {0}},
      {GlyphField::advance, 1, "7", {2, 3}},
      {GlyphField::advance, 2, "7", {1}},
      {GlyphField::advance, 0, "-1", {}},
      {GlyphField::advance, 0, "x", {}},
  };
  for (const Case& c : cases) {
    ARRAY<int32_t> out;
    EXPECT_EQ(list.FindGlyphs(c.field, c.comparison, c.text, out), !c.found.empty()) << c.text;
    EXPECT_EQ(std::vector<int32_t>(out.begin(), out.end()), c.found) << c.text;
  }
  EXPECT_EQ(list.GetAverageWidth(), 50);  // (7 + 9 + 4 + 0) x 10 / 4
  // With true, the 9 of "alphabet", which has no code, does not count.
  EXPECT_EQ(list.GetMaxWidth(true), 7);
  EXPECT_EQ(list.GetMaxWidth(false), 9);
}

// Glyph records of n bytes each, so that chunk boundaries fall where a test wants them.
CGlyph* SizedGlyph(int32_t bytes) {
  auto* g = new CGlyph(int16_t{8});
  // The fixed 30 bytes are taken off, so bytes must be at least 30; anything less turns into a
  // huge size after the cast.
  g->SetName(std::string(static_cast<size_t>(bytes - 2 - 1 - 2 - 25), 'n').c_str());
  return g;
}

TEST(GlyphList, ChunkedStreamForm) {
  for (bool swap : {false, true}) {
    CGlyphsList list;
    for (int i = 0; i < 1000; ++i) list.AddGlyph(SizedGlyph(100));
    list.SetKerning(1, 2, 3);
    LHandleStream s;
    s.SetSwapBytes(swap);
    list.Write(s);
    // 656 records pass 65535 bytes; the rest go into the last chunk
    EXPECT_EQ(s.GetLength(), 4 + 4 + 65600 + 4 + 34400 + 4 + 16);
    const uint8_t* d = s.GetDataHandle()->data;
    const uint8_t first[4] = {0x40, 0x00, 0x01, 0x00};  // 65600, little-endian
    // The glyph count takes bytes 0 to 3, so the first chunk length starts at 4. It covers the
    // records alone, 656 x 100 = 65600.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(d[4 + k], swap ? first[3 - k] : first[k]);
    s.SetPosition(0, kStreamFromStart);
    CGlyphsList r;
    r.Read(s);
    EXPECT_EQ(r.Count(), 1000);
    EXPECT_EQ(r.GetKerning(1, 2), 3);
    EXPECT_EQ(s.GetPosition(), s.GetLength());
  }
  // exactly 65536 bytes after some glyph closes the chunk there
  CGlyphsList exact;
  for (int i = 0; i < 512; ++i) exact.AddGlyph(SizedGlyph(128));
  LHandleStream s;
  exact.Write(s);
  // 512 x 128 is exactly 65536, and no empty chunk follows; the last 4 bytes are the empty kerning
  // list.
  EXPECT_EQ(s.GetLength(), 4 + 4 + 65536 + 4);
  CGlyphsList empty;
  LHandleStream e;
  empty.Write(e);
  // No glyphs means no chunk at all, just the glyph count and the kerning count.
  EXPECT_EQ(e.GetLength(), 8);
  // a count the bytes cannot hold is refused before anything is made
  LHandleStream bad;
  bad.WriteInt32(0x7FFFFFFF).WriteInt32(4);
  bad.SetPosition(0, kStreamFromStart);
  CGlyphsList r;
  EXPECT_THROW(r.Read(bad), LException);
}

TEST(GlyphList, PartialFormsForUndo) {
  CGlyphsList list;
  for (int i = 0; i < 5; ++i) list.AddGlyph(Named(("g" + std::to_string(i)).c_str(), 0x30 + i, 10 + i));
  LHandleStream metrics;
  list.WriteGlyphMetrics(metrics);
  for (int i = 0; i < 5; ++i) list.GetGlyph(i)->SetWidths(0, 99);
  metrics.SetPosition(0, kStreamFromStart);
  list.ReadGlyphMetrics(metrics);
  EXPECT_EQ(list.GetGlyph(3)->Advance(), 13);
  // The metrics were written for five glyphs, so with a sixth in the list they no longer fit and
  // must be refused.
  list.AddGlyph(Named("extra"));
  metrics.SetPosition(0, kStreamFromStart);
  try {
    list.ReadGlyphMetrics(metrics);
    FAIL();
  } catch (const CodedError& e) {
    EXPECT_EQ(e.Code(), 0x61737274);
  }
  EXPECT_EQ(list.GetGlyph(3)->Advance(), 13);

  // selected glyphs: every part, for glyphs 1 and 4
  CBitArray sel(list.Count());
  sel.SetBit(1, true);
  sel.SetBit(4, true);
  LHandleStream s;
  EXPECT_EQ(list.WriteSelectedGlyphs(s, kPartInfo | kPartMetrics | kPartImage, &sel), 2);
  list.GetGlyph(1)->SetName("changed");
  list.GetGlyph(4)->SetWidths(0, 77);
  s.SetPosition(0, kStreamFromStart);
  CBitArray marks;
  // The reader is not given the selection: each entry carries its own index, and marks reports
  // which glyphs were changed.
  EXPECT_EQ(list.ReadSelectedGlyphs(s, &marks), 2);
  EXPECT_STREQ(list.GetGlyph(1)->GetName(), "g1");
  EXPECT_EQ(list.GetGlyph(4)->Advance(), 14);
  EXPECT_EQ(marks.CountBits(true), 2);
  EXPECT_TRUE(marks.Test(4));

  // an entry for a glyph the list no longer has is read past; the entries after it stay in step
  s.SetPosition(0, kStreamFromStart);
  LHandleStream twice;
  twice.WriteRaw(s.GetDataHandle()->data, s.GetLength());
  sel.SetSize(list.Count());
  sel.ClearAll();
  sel.SetBit(4, true);
  sel.SetBit(5, true);
  list.WriteSelectedGlyphs(twice, kPartInfo, &sel);
  // The higher index goes first, so that removing it does not shift the other. Four glyphs remain,
  // with indexes 0 to 3.
  delete list.DetachGlyph(5);
  delete list.DetachGlyph(3);  // 4 is now the last glyph, "g4" gone: index 4 names nothing
  twice.SetPosition(0, kStreamFromStart);
  // Of the entries for 1 and 4 only the first still has a glyph.
  EXPECT_EQ(list.ReadSelectedGlyphs(twice, nullptr), 1);
  EXPECT_STREQ(list.GetGlyph(1)->GetName(), "g1");
  // The second block names 4 and 5, both gone, so nothing is applied, yet its bytes are all
  // consumed.
  EXPECT_EQ(list.ReadSelectedGlyphs(twice, nullptr), 0);
  EXPECT_EQ(twice.GetPosition(), twice.GetLength());
}

}  // namespace
