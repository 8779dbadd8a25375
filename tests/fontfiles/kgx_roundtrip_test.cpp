// A font of traced letters with something in every record, written and read back: equal
// field by field, and written again byte for byte.

#include "kgx_fixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace kgxtest;

TEST(KgxRoundTrip, TracedFontReadsBackEqualAndWritesTheSameBytes) {
  if (!tracedfont::Available()) GTEST_SKIP() << "DejaVu Sans is not installed";
  std::unique_ptr<FONT> font = RichFont();
  ASSERT_GT(font->GetGlyph(0)->NodeCount(), 8);  // the letters were traced
  for (uint16_t flags : {7, 4}) {
    SCOPED_TRACE("flags " + std::to_string(flags));
    WRITTEN first = Write(font.get(), nullptr, flags);
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(Keys(Records(first.bytes)).back(), 2);
    READ back = Read(first.bytes);
    ASSERT_TRUE(back.ok) << back.error;
    ExpectSameFont(*font, *back.font);
    WRITTEN again = Write(back.font.get(), nullptr, flags);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.bytes, first.bytes);
  }
}

}  // namespace
