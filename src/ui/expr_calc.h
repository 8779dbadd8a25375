// The calculator behind the expression-aware numeric fields: decimal numbers (a point or a
// comma as the separator), + - * / ^, the factorial ! before or after its operand, and round
// brackets. An expression is tokenised, ordered into prefix form and reduced.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One token. Types: 0 number, 1 "+", 2 "-", 3 "*", 4 "/", 5 "(", 6 ")", 8 "^", 9 "!".
struct ExprToken {
  int32_t type = 0;
  int32_t precedence = 11;  // number 11, brackets 10, "^" and "!" 3, "*" and "/" 2, "+" and "-" 1
  int32_t used = 0;         // already placed in the prefix list
  double value = 0;         // the number's value (0 for operators and brackets)
  std::string text;         // the number's characters, or the operator's sign
};

// The tokens of an expression, in order; the list owns them.
using ExprTokenList = std::vector<std::unique_ptr<ExprToken>>;
// Tokens in prefix order (the expression's list still owns them).
using ExprPrefixList = std::vector<ExprToken*>;

// Results of EvaluatePrefix.
inline constexpr int32_t kExprOk = 0;
inline constexpr int32_t kExprDivisionByZero = 1;
inline constexpr int32_t kExprCancelled = 2;
inline constexpr int32_t kExprMalformed = 3;

// Whether the text is an arithmetic expression rather than a plain number.
bool IsExpression(const std::string& text);
// The result as text, or the cleaned text when the expression cannot be evaluated.
std::string EvaluateExpression(const std::string& text);
// Appends the tokens of [start, end) in prefix order.
void ExprToPrefix(const ExprTokenList& tokens, ExprPrefixList& output, int32_t start, int32_t end);
// Whether the brackets from `index` up to end - 1 are unbalanced: the token at `index` stands
// inside brackets of the range.
bool ExprBracketsOpen(const ExprTokenList& tokens, int32_t index, int32_t end);
// Reduces the prefix list (the tokens are changed in place); answers one of the codes above.
int32_t EvaluatePrefix(ExprPrefixList& prefix, double& result);
// Message boxes for the codes 1 to 5 of the calculator's error table; nothing for others.
void ReportExprError(int32_t code);
bool IsExprOperator(char c);
