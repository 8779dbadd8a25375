// The system colour table: what the drawing code reads before and after the window layer fills
// it, and brushes that follow their colour.
#include <gtest/gtest.h>

#include <utility>

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/sys_colors.h"

using namespace plat;

TEST(SysColors, BrushesKeepTheirAddressAndFollowTheirColour) {
  ResetSysColors();
  const ColorRef face = GetSysColor(COLOR_BTNFACE);
  const Brush* brush = GetSysColorBrush(COLOR_BTNFACE);
  EXPECT_EQ(brush->Color(), face);
  EXPECT_EQ(GetSysColorBrush(COLOR_3DFACE), brush);  // the 3D names are the button names

  const std::pair<int32_t, ColorRef> dark[] = {{COLOR_BTNFACE, Rgb(40, 40, 40)}, {COLOR_WINDOW, Rgb(20, 20, 20)}};
  EXPECT_TRUE(SetSysColors(dark));
  EXPECT_FALSE(SetSysColors(dark));  // nothing new
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), Rgb(40, 40, 40));
  EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), brush);
  EXPECT_EQ(brush->Color(), Rgb(40, 40, 40));
  EXPECT_EQ(GetSysColorBrush(COLOR_WINDOW)->Color(), Rgb(20, 20, 20));

  // Unknown indexes read as the button face and change nothing.
  const std::pair<int32_t, ColorRef> bad[] = {{-1, Rgb(1, 2, 3)}, {kSysColorCount, Rgb(1, 2, 3)}};
  EXPECT_FALSE(SetSysColors(bad));
  EXPECT_EQ(GetSysColor(99), Rgb(40, 40, 40));
  EXPECT_EQ(GetSysColorBrush(-5), brush);

  ResetSysColors();
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), face);
  EXPECT_EQ(brush->Color(), face);
}
