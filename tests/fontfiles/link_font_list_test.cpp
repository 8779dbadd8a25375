#include <gtest/gtest.h>

#include "fake_font_editor.h"
#include "fontfiles/link/font_list_source.h"
#include "fontfiles/link/link_session.h"
#include "platform/link/link_in_process.h"

namespace {

TEST(KorvaneFontList, NamesFontsByTheFirstNameTheyHaveAndNumbersTheUnnamed) {
  linktest::FakeFontEditor editor;
  editor.fonts.resize(6);
  editor.fonts[1].strings[LINK_FACE_NAME] = "Face";
  editor.fonts[1].strings[LINK_FONT_NAME] = "Not this";
  editor.fonts[3].strings[LINK_FONT_NAME] = "FontName";
  editor.fonts[4].strings[LINK_MENU_NAME] = std::string(300, 'm');
  plat::InProcessLinkConnector connector(&editor);
  CKorvaneFontListSource list;
  ASSERT_EQ(list.GetCount(), 6);
  const char* expected[] = {"Untitled 1", "Face", "Untitled 2", "FontName", nullptr, "Untitled 3"};
  for (int32_t i = 0; i < 6; ++i) {
    if (expected[i]) {
      EXPECT_STREQ(list.GetFontName(i), expected[i]) << i;
    }
    EXPECT_EQ(list.GetFontIndex(i, 7), i);
  }
  EXPECT_EQ(std::string(list.GetFontName(4)), std::string(255, 'm'));
  EXPECT_EQ(list.GetFontName(-1), nullptr);
  EXPECT_EQ(list.GetFontName(6), nullptr);
  EXPECT_EQ(list.GetFontIndex(-1, 0), -1);
  // One session: open, 8, then 13 until a name is found.
  EXPECT_EQ(editor.Commands().front(), 8);

  editor.fonts.resize(1);
  EXPECT_EQ(list.Reload(), 1);
  EXPECT_EQ(list.GetCount(), 1);
}

TEST(KorvaneFontList, IsEmptyWithoutAnEditor) {
  plat::InProcessLinkConnector nobody(nullptr);
  CKorvaneFontListSource list;
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetFontName(0), nullptr);
}

}  // namespace
