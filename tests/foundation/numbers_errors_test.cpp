/*
 * Checks a rounding function that sends exact halves to the lower whole number, and a family of
 * exceptions whose code and readable text are reached through one base class.
 */
#include "foundation/errors.h"
#include "foundation/numbers.h"

#include <gtest/gtest.h>

#include <string>

TEST(NearestHalfDown, ExactHalvesGoDown) {
  struct Case { double in, out; };
  // Down means towards minus infinity, not towards zero, so -2.5 gives -3 and -0.5 gives -1.
  const Case cases[] = {{2.5, 2}, {-2.5, -3}, {2.5000001, 3}, {-2.4999999, -2}, {0.5, 0},
                        {-0.5, -1}, {0.0, 0}, {7.0, 7}, {-7.0, -7}, {1e9 + 0.5, 1e9}};
  for (const auto& c : cases) EXPECT_EQ(NearestHalfDown(c.in), c.out) << c.in;
}

TEST(CodedError, FamiliesCarryTheirCodeAndAReadableText) {
  try {
    throw LException(ErrCode::kReadError, "short read");
  } catch (const CodedError& e) {
    EXPECT_EQ(e.Code(), -19);
    EXPECT_NE(std::string(e.what()).find("short read"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("-19"), std::string::npos);
  }
  // Read as four ASCII bytes, 0x61737274 spells asrt, which is how the text shows it.
  EXPECT_EQ(PixMapException(ErrCode::kInternalCheck).Code(), 0x61737274);
  EXPECT_NE(std::string(PixMapException(ErrCode::kInternalCheck).what()).find("asrt"), std::string::npos);
  EXPECT_EQ(EngineException(2005).Code(), 2005);
  EXPECT_STREQ(CodedError(-12345).what(), "error -12345");
}
