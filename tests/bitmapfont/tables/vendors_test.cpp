/*
 * Feeds a small vendor text file to CVendorsList and checks code lookup and the prompt raised for
 * a missing file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "bitmapfont/tables/vendors.h"
#include "platform/core/user_prompt.h"
#include "test_support.h"

namespace {

TEST(Vendors, FoundByCodeInAnyCase) {
  lumitest::TempDir dir;
  const auto path = (dir / "vendors.txt").string();
  // Blank lines, including one holding only spaces and a tab, add no entry, while the repeated
  // ABCD does, giving a count of 4.
  std::ofstream(path, std::ios::binary) << "ABCD Alpha Beta\r\n\r\n   \t\nwxyz Omega\nABCD Again\nLONE\n";
  CVendorsList v;
  EXPECT_EQ(v.ReadFile(path), 1);
  EXPECT_EQ(v.Count(), 4);
  const int32_t i = v.FindVendor("abcd");
  ASSERT_NE(i, 0);
  EXPECT_EQ(v.CodeAt(i), "ABCD");
  // Either duplicate may be found, so the test accepts both names.
  EXPECT_TRUE(v.NameAt(i) == "Alpha" || v.NameAt(i) == "Again");
  EXPECT_EQ(v.NameAt(v.FindVendor("WXYZ")), "Omega");
  EXPECT_EQ(v.NameAt(v.FindVendor("lone")), "");
  // Index 0 means not found.
  EXPECT_EQ(v.FindVendor("none"), 0);
  EXPECT_EQ(v.FindVendor(nullptr), 0);

  plat::ScriptedPrompter prompter;
  prompter.Answer(1);
  EXPECT_EQ(v.ReadFile((dir / "missing.txt").string()), 0);
  ASSERT_EQ(prompter.Asked().size(), 1u);
  EXPECT_EQ(prompter.Asked()[0].text, "File '" + (dir / "missing.txt").string() + "' needed by Lumitrac not found.");
  EXPECT_EQ(prompter.Asked()[0].id, 51566u);
  EXPECT_EQ(prompter.Asked()[0].style, 0x40u);
}

}  // namespace
