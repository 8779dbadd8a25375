// The calculator of the expression-aware numeric fields.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/messages.h"
#include "platform/core/user_prompt.h"
#include "ui/expr_calc.h"

// The text is judged exactly as typed: a space, a letter or '=' makes it no expression, although
// EvaluateExpression still computes "1 + 2" and "1+2=". Leading signs belong to the number, so
// "--5" stays plain, while "7-" counts because its sign follows a digit.
TEST(ExprCalc, PlainNumbersAreNotExpressions) {
  struct Case {
    const char* text;
    bool expression;
  } cases[] = {
      {"", false},     {"7", false},      {"-7", false},     {"1,5", false},  {"--5", false},
      {"3.25", false}, {"1+2", true},     {"2-3", true},     {"(3)", true},   {"5!", true},
      {"1+2=", false}, {"1 + 2", false},  {"12a", false},    {"7-", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsExpression(c.text), c.expression) << '"' << c.text << '"';
}

// Spaces and a trailing '=' are dropped before evaluation, and a refusal returns that cleaned text
// rather than the input: "2 + x=" comes back as "2+x". A leading minus binds tighter than '^', so
// "-2^2" is (-2)^2 = 4. A comma works as the decimal point, giving 1.5 * 2 = 3.
TEST(ExprCalc, EvaluatesOrRefusesAsTheFieldsExpect) {
  struct Case {
    const char* text;
    const char* result;
  } cases[] = {
      {"12*3+4", "40"},        {"(100-20)/4", "20"}, {"2-3", "-1"},       {"2*-3", "-6"},
      {"-2^2", "4"},           {"8-2-1", "5"},       {"2*3+4*5", "26"},   {"10/4", "2.5"},
      {"1/3", "0.333333"},     {"2^10", "1024"},     {"2^0.5", "1.414214"}, {"1,5*2", "3"},
      {"3!", "6"},             {"!3", "6"},          {"1+2=", "3"},       {"1 + 2", "3"},
      {"()", "0"},             {"+", "0"},           {"", ""},            {"=", "="},
      // Refused: the cleaned text comes back.
      {"(1+2)-3", "(1+2)-3"},  {"8/0", "8/0"},       {"1.2.3+1", "1.2.3+1"}, {"(1+2", "(1+2"},
      {"2 + x=", "2+x"},       {"(-3)!", "(-3)!"},
  };
  for (const Case& c : cases) EXPECT_EQ(EvaluateExpression(c.text), c.result) << '"' << c.text << '"';
}

TEST(ExprCalc, PrefixOrderPutsEachOperatorBeforeItsRightThenLeftOperand) {
  // Built by hand: ( 1 + 2 ) * 3.
  ExprTokenList tokens;
  // Type and precedence keep their defaults here, which is what marks the token as an operand.
  auto number = [&](double v) {
    auto t = std::make_unique<ExprToken>();
    t->value = v;
    t->text = std::to_string(static_cast<int>(v));
    tokens.push_back(std::move(t));
  };
  auto op = [&](int32_t type, int32_t precedence, const char* sign) {
    auto t = std::make_unique<ExprToken>();
    t->type = type;
    t->precedence = precedence;
    t->text = sign;
    tokens.push_back(std::move(t));
  };
  op(5, 10, "(");
  number(1);
  op(1, 1, "+");
  number(2);
  op(6, 10, ")");
  op(3, 2, "*");
  number(3);
  EXPECT_FALSE(ExprBracketsOpen(tokens, 0, 7));
  // Starting at index 2 the range holds "+ 2 ) * 3", whose closing bracket has no partner, so it
  // counts as open; the full range 0 to 7 is balanced.
  EXPECT_TRUE(ExprBracketsOpen(tokens, 2, 7));
  ExprPrefixList prefix;
  // The prefix list holds plain pointers into tokens, so tokens must outlive it. The '*' splits
  // the range first: its right side 3 is emitted, then the bracketed left side becomes "+ 2 1".
  ExprToPrefix(tokens, prefix, 0, 7);
  std::string order;
  for (const ExprToken* t : prefix) order += t->text + " ";
  EXPECT_EQ(order, "* 3 + 2 1 ");
  double result = 0;
  EXPECT_EQ(EvaluatePrefix(prefix, result), kExprOk);
  EXPECT_EQ(result, 9);
  // A number and an operator that nothing joins cannot be reduced.
  ExprPrefixList stuck{tokens[1].get(), tokens[5].get()};
  tokens[5]->type = 3;
  EXPECT_EQ(EvaluatePrefix(stuck, result), kExprMalformed);
}

TEST(ExprCalc, ALongFactorialAsksFirstAndARefusalLeavesTheText) {
  // Answers are queued before the call that asks, and each prompt is recorded for the checks
  // afterwards.
  plat::ScriptedPrompter prompter;
  prompter.Answer(plat::IDNO);
  EXPECT_EQ(EvaluateExpression("1000!"), "1000!");
  ASSERT_EQ(prompter.Asked().size(), 1u);
  EXPECT_EQ(prompter.Asked()[0].text, "This operation can take long time.\nAre You sure You want to continue?");
  EXPECT_EQ(prompter.Asked()[0].caption, "Confirm operation");
  EXPECT_EQ(prompter.Asked()[0].style, plat::MB_YESNO | plat::MB_ICONINFORMATION);
  // Accepted, even a huge operand ends at once (the product stops growing at infinity).
  prompter.Answer(plat::IDYES);
  EXPECT_EQ(EvaluateExpression("1e9"), "1e9");  // not even tokenised: 'e' is no operator
  EXPECT_EQ(EvaluateExpression("999999999!"), "inf");
  // 170! is about 7.2574e306, the largest factorial a double can hold. The text has no exponent,
  // so its first six characters are the leading digits.
  EXPECT_EQ(EvaluateExpression("170!").substr(0, 6), "725741");
  EXPECT_EQ(prompter.Pending(), 0u);
}

TEST(ExprCalc, ErrorReportsUseTheTable) {
  plat::ScriptedPrompter prompter;
  for (int i = 0; i < 5; ++i) prompter.Answer(plat::IDOK);
  // Seven codes are reported but five prompts are expected, so two of the codes must stay silent.
  for (int32_t code = 0; code <= 6; ++code) ReportExprError(code);
  ASSERT_EQ(prompter.Asked().size(), 5u);
  EXPECT_EQ(prompter.Asked()[1].text, "Brackets disbalanced!");
  EXPECT_EQ(prompter.Asked()[1].caption, "Syntax error");
  EXPECT_EQ(prompter.Asked()[3].text, "Divizion by zero!");
  EXPECT_EQ(prompter.Asked()[3].caption, "Calculation error");
  // The mask strips the button bits, leaving just the icon to compare.
  EXPECT_EQ(prompter.Asked()[3].style & plat::MB_ICONMASK, plat::MB_ICONSTOP);
  EXPECT_EQ(prompter.Asked()[4].style & plat::MB_ICONMASK, plat::MB_ICONEXCLAMATION);
  EXPECT_TRUE(IsExprOperator('^'));
  EXPECT_FALSE(IsExprOperator('='));
}
