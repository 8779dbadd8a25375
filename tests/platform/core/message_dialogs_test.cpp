/*
 * Checks message dialogs with a scripted prompter that hands out queued answers in order and
 * records what was asked.
 */
#include <gtest/gtest.h>

#include "platform/core/string_table.h"
#include "platform/core/user_prompt.h"

using namespace plat;

TEST(MessageDialogs, ByIdAndTheColourFontNoticeOnce) {
  const StringResource strings[] = {{900, "Stored text."}};
  SetStringTable(strings);
  ScriptedPrompter prompter;
  prompter.Answer(1);
  prompter.Answer(2);
  EXPECT_EQ(ShowMessageDlgById(0, 900, 51566, MB_ICONSTOP), 1);
  // 901 is not in the table: the dialog still appears, with an empty text.
  EXPECT_EQ(ShowMessageDlgById(0, 901, 51566, MB_ICONSTOP), 2);
  ASSERT_EQ(prompter.Asked().size(), 2u);
  EXPECT_EQ(prompter.Asked()[0].text, "Stored text.");
  EXPECT_EQ(prompter.Asked()[1].text, "");

  // The notice remembers across calls that it was shown, so the test starts from a known state.
  ResetColorFontNoticeForTest();
  prompter.Answer(2);
  EXPECT_EQ(ShowColorFontNotice(), 2);
  EXPECT_EQ(ShowColorFontNotice(), 1);  // not asked again
  ASSERT_EQ(prompter.Asked().size(), 3u);
  EXPECT_EQ(prompter.Asked()[2].style, MB_ICONINFORMATION);
  EXPECT_EQ(prompter.Asked()[2].id, 51566u);
  SetStringTable({});
}
