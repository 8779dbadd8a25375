// Copy and the four pastes of glyphs through an in-memory clipboard.
#include <gtest/gtest.h>

#include <memory>

#include "action_fixture.h"
#include "bitmapfont/actions/clipboard_actions.h"
#include "bitmapfont/tables/color_tables.h"
#include "outlineview/outline_contour.h"
#include "platform/core/clipboard_hook.h"
#include "platform/core/messages.h"

namespace {

COutlineContour* Bar(int32_t width) {
  auto* o = new COutlineContour(1000);
  o->AddPoint(kOutlineMove, 0, 0);
  o->AddPoint(kOutlineLine, width, 0);
  o->AddPoint(kOutlineLine, width, 100);
  return o;
}

struct ClipFixture : ::testing::Test, MonoFont {
  plat::MemoryClipboard clipboard;
  ScriptedParameters params;
  uint32_t glyphsFormat = clipboard.RegisterFormat(kGlyphsStreamFormat);
  uint32_t pictureFormat = clipboard.RegisterFormat(kPixMapDataFormat);
  uint32_t offsetFormat = clipboard.RegisterFormat(kRelativeOffsetFormat);

  ClipFixture() {
    CGlyph* a = MakeGlyph("a", {"XX", "X."}, 1, -1, 3);
    a->AddCode(0x61);
    a->SetOutline(Bar(500));
    font->AddGlyph(a);
    CGlyph* b = MakeGlyph("b", {"X.X"}, 0, 2, 4);
    b->AddCode(0x62);
    font->AddGlyph(b);
    font->AddGlyph(MakeGlyph("blank", {}, 0, 0, 2));
  }
  // Copies the listed glyphs of the fixture's font.
  void Copy(std::vector<int32_t> which) {
    CClipboardExportAction copy(1, font.get());
    copy.SetTarget(new CSelectedGlyphsTarget(font.get(), which.data(), static_cast<int32_t>(which.size())));
    copy.Run();
  }
  std::unique_ptr<MonoFont> Target() {
    auto t = std::make_unique<MonoFont>();
    CGlyph* a = MakeGlyph("a", {"XXXX"}, 0, 0, 5);
    a->AddCode(0x61);
    a->SetOutline(Bar(100));
    t->font->AddGlyph(a);
    t->font->AddGlyph(MakeGlyph("z", {"X"}, 0, 0, 2));
    return t;
  }
};

TEST_F(ClipFixture, CopyPutsTheStreamThePictureAndItsOffset) {
  Copy({1, 0});
  ASSERT_TRUE(clipboard.IsAvailable(glyphsFormat));
  const auto& stream = clipboard.contents[glyphsFormat];
  EXPECT_EQ(stream[0], 2);  // count, little-endian
  EXPECT_TRUE(clipboard.IsAvailable(pictureFormat));
  EXPECT_TRUE(clipboard.IsAvailable(plat::CF_DIB));
  // The first glyph with a bitmap is b: its top-left corner 3 pixels above the origin.
  const auto& offset = clipboard.contents[offsetFormat];
  ASSERT_EQ(offset.size(), 8u);
  EXPECT_EQ(offset[0], 0);
  EXPECT_EQ(static_cast<int32_t>(offset[4] | offset[5] << 8 | offset[6] << 16 | offset[7] << 24), -3);
}

TEST_F(ClipFixture, CopyWithoutBitmapsPutsNoPicture) {
  Copy({2});
  EXPECT_TRUE(clipboard.IsAvailable(glyphsFormat));
  EXPECT_FALSE(clipboard.IsAvailable(pictureFormat));
  EXPECT_FALSE(clipboard.IsAvailable(plat::CF_DIB));
  EXPECT_EQ(clipboard.contents[offsetFormat], std::vector<uint8_t>(8, 0));
}

TEST_F(ClipFixture, TheFourPastes) {
  Copy({0, 1});
  // The target has its own a (4 x 1, outline to 100) and z; the copy brings a (2 x 2, outline
  // to 500, value 0x61) and b. Where an incoming glyph meets an existing one, a.001 appears:
  // the incoming glyph under a new name, or the existing one kept before it is pasted over.
  struct Case {
    const char* what;
    std::function<std::unique_ptr<CClipboardImport>(CBmpFont*)> make;
    uint16_t aWidth;
    int32_t aOutline;
    uint16_t copyWidth;  // 0: no bitmap
    int32_t copyOutline;
    bool bHasBitmap;
  };
  const Case cases[] = {
      {"import", [](CBmpFont* f) { return std::make_unique<CClipboardImport>(1, f); }, 4, 100, 2, 500, true},
      {"paste", [](CBmpFont* f) { return std::make_unique<CPasteGlyphs>(1, f, 0); }, 2, 500, 4, 100, true},
      {"import outlines", [](CBmpFont* f) { return std::make_unique<CClipboardImportOutlines>(1, f); }, 4, 100, 0,
       500, false},
      // Outlines only: the kept copy keeps only the old outline.
      {"paste outlines", [](CBmpFont* f) { return std::make_unique<CPasteOutlines>(1, f, 0); }, 4, 500, 0, 100,
       false},
  };
  for (const Case& c : cases) {
    auto t = Target();
    c.make(t->font.get())->Run();
    ASSERT_EQ(t->font->GlyphCount(), 4) << c.what;
    const CGlyph* a = t->font->FindGlyph("a");
    EXPECT_EQ(a->Width(), c.aWidth) << c.what;
    EXPECT_EQ(a->Outline()->Point(1).x, c.aOutline) << c.what;
    EXPECT_EQ(a->CodeAt(0), 0x61) << c.what;
    const CGlyph* copy = t->font->FindGlyph("a.001");
    ASSERT_NE(copy, nullptr) << c.what;
    EXPECT_EQ(copy->CodeCount(), 0) << c.what;
    EXPECT_EQ(copy->Width(), c.copyWidth) << c.what;
    EXPECT_EQ(copy->HasImage(), c.copyWidth != 0) << c.what;
    EXPECT_EQ(copy->Outline()->Point(1).x, c.copyOutline) << c.what;
    // b matches nothing and is added, with its bitmap unless only outlines come.
    const CGlyph* b = t->font->FindGlyph("b");
    ASSERT_NE(b, nullptr) << c.what;
    EXPECT_EQ(b->HasImage(), c.bHasBitmap) << c.what;
    EXPECT_EQ(t->font->modified, 1) << c.what;
  }
}

TEST_F(ClipFixture, NamesGivenInOnePasteDoNotRepeat) {
  Copy({0, 0});
  auto t = Target();
  CClipboardImport(1, t->font.get()).Run();
  ASSERT_EQ(t->font->GlyphCount(), 4);
  EXPECT_NE(t->font->FindGlyph("a.001"), nullptr);
  EXPECT_NE(t->font->FindGlyph("a.002"), nullptr);
}

TEST_F(ClipFixture, PasteConvertsToTheFontsDepth) {
  Copy({0});
  CPixMap grey(plat::Rect{0, 0, 1, 1}, 8, world.tables.FindStandard(8, 1)->Palette());
  CBmpFont deep(&grey);
  CClipboardImport(1, &deep).Run();
  ASSERT_EQ(deep.GlyphCount(), 1);
  EXPECT_EQ(deep.GetGlyph(0)->Depth(), 8);
  EXPECT_EQ(deep.GetGlyph(0)->Width(), 2);
}

TEST_F(ClipFixture, PastesThatBringNothing) {
  auto t = Target();
  CClipboardImport(1, t->font.get()).Run();  // nothing on the clipboard
  EXPECT_EQ(t->font->GlyphCount(), 2);

  const uint8_t zero[4] = {0, 0, 0, 0};
  clipboard.contents[glyphsFormat].assign(zero, zero + 4);
  CClipboardImport(1, t->font.get()).Run();
  EXPECT_EQ(t->font->GlyphCount(), 2);
  EXPECT_EQ(t->font->modified, 0);

  // A busy clipboard: paste finds nothing, copy puts nothing.
  Copy({0});
  clipboard.busy = true;
  CClipboardImport(1, t->font.get()).Run();
  EXPECT_EQ(t->font->GlyphCount(), 2);
  clipboard.contents.clear();
  Copy({0});
  EXPECT_TRUE(clipboard.contents.empty());
}

TEST_F(ClipFixture, CountsAreBoundedByTheBytes) {
  Copy({0});
  auto& stream = clipboard.contents[glyphsFormat];
  // A count of 2^31 - 1 before one record: nothing of that size is made, one glyph is pasted.
  stream[0] = stream[1] = stream[2] = 0xFF;
  stream[3] = 0x7F;
  auto t = Target();
  CClipboardImport(1, t->font.get()).Run();
  EXPECT_EQ(t->font->GlyphCount(), 3);

  // A record cut short: the read error leaves the font as it was.
  stream.resize(stream.size() - 3);
  auto u = Target();
  try {
    CClipboardImport(1, u->font.get()).Run();
    ADD_FAILURE() << "a cut record was read";
  } catch (const CodedError& e) {
    EXPECT_EQ(e.Code(), -19);
  }
  EXPECT_EQ(u->font->GlyphCount(), 2);
}

}  // namespace
