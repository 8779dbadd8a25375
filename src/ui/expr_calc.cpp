/*
 * Turns a typed arithmetic text into its result as text. EvaluateExpression cleans and splits the
 * input into tokens, ExprToPrefix orders them as operator, right operand, left operand, and
 * EvaluatePrefix folds that list until one value is left. The prefix list only points at tokens
 * owned by the token list, and both steps write into those tokens, so a token list serves for one
 * evaluation. IsExpression tells beforehand whether a text is a calculation rather than a plain
 * number, and ReportExprError turns an error code into a message box.
 */
#include "ui/expr_calc.h"

#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/core/messages.h"
#include "platform/core/text.h"
#include "platform/core/user_prompt.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A lower precedence is split off earlier and so applied later. Brackets have 10, above the
// operators, so ExprToPrefix picks one only when no unused operator remains outside brackets.
std::unique_ptr<ExprToken> MakeToken(char sign) {
  auto t = std::make_unique<ExprToken>();
  t->text = std::string(1, sign);
  switch (sign) {
    case '+': t->type = 1, t->precedence = 1; break;
    case '-': t->type = 2, t->precedence = 1; break;
    case '*': t->type = 3, t->precedence = 2; break;
    case '/': t->type = 4, t->precedence = 2; break;
    case '(': t->type = 5, t->precedence = 10; break;
    case ')': t->type = 6, t->precedence = 10; break;
    case '^': t->type = 8, t->precedence = 3; break;
    case '!': t->type = 9, t->precedence = 3; break;
    default: break;
  }
  return t;
}

bool IsBracket(const ExprToken& t) { return t.type == 5 || t.type == 6; }
bool IsBinary(const ExprToken& t) { return t.type == 1 || t.type == 2 || t.type == 3 || t.type == 4 || t.type == 8; }

// n! in doubles; refusing the long run is the user's choice.
int32_t Factorial(double n, double& out) {
  // A negative (or not-a-number) operand has no factorial: the expression stays unevaluated.
  if (!(n >= 0)) return kExprMalformed;
  if (n == 0) {
    out = 1;
    return kExprOk;
  }
  if (n >= 1000) {
    const int answer = plat::ShowMessageBox("This operation can take long time.\nAre You sure You want to continue?",
                                            "Confirm operation", plat::MB_YESNO | plat::MB_ICONINFORMATION);
    if (answer != plat::IDYES) return kExprCancelled;
  }
  // The fraction is dropped: 4.7! is 2 * 3 * 4 = 24, and an operand between 0 and 1 skips the loop
  // and gives 1.
  const double last = std::trunc(n);
  double p = 1;
  // Past 170 the product is infinite; going on would not change it.
  for (double k = 2; k <= last && !std::isinf(p); k += 1) p *= k;
  out = p;
  return kExprOk;
}

}  // namespace

// Brackets count as operators, so a minus right after '(' is read as a sign, as in (-3+5).
bool IsExprOperator(char c) {
  return c == '!' || c == '(' || c == ')' || c == '*' || c == '+' || c == '-' || c == '/' || c == '^';
}

// The first pass rejects plain numbers, where a minus may stand only before the first digit:
// "-12.5" gives false, "5-3" goes on to the second pass and gives true. Empty text is false, and
// so is text with a space or '=', although EvaluateExpression accepts those.
bool IsExpression(const std::string& text) {
  bool plain = true;
  bool digitSeen = false;
  for (char c : text) {
    if (IsDigit(c)) digitSeen = true;
    else if (c == ',' || c == '.') continue;
    else if (c == '-' && !digitSeen) continue;
    else plain = false;
  }
  if (plain) return false;
  for (char c : text) {
    if (!IsDigit(c) && !IsExprOperator(c) && c != '.' && c != ',') return false;
  }
  return true;
}

// Sums the brackets from the token itself up to `end`. In 2*(3+4) the '+' sees one ')' and counts
// as inside, while the '(' sees its own partner, sums to 0 and can be picked.
bool ExprBracketsOpen(const ExprTokenList& tokens, int32_t index, int32_t end) {
  int32_t depth = 0;
  for (int32_t i = index; i < end && i < static_cast<int32_t>(tokens.size()); ++i) {
    if (tokens[static_cast<size_t>(i)]->type == 5) ++depth;
    else if (tokens[static_cast<size_t>(i)]->type == 6) --depth;
  }
  return depth != 0;
}

void ExprToPrefix(const ExprTokenList& tokens, ExprPrefixList& output, int32_t start, int32_t end) {
  const auto n = static_cast<int32_t>(tokens.size());
  end = std::min(end, n);
  while (start >= 0 && start < n) {
    // One enclosing pair of brackets goes.
    if (end - 1 > start && tokens[static_cast<size_t>(start)]->type == 5 && tokens[static_cast<size_t>(end - 1)]->type == 6) {
      bool closeInside = false;
      // Without this test (1)+(2) would lose its first and last bracket and become 1)+(2. A ')'
      // directly before the last one is allowed, so ((1)) sheds one pair here and the other in a
      // later call.
      for (int32_t k = start + 1; k <= end - 3; ++k) closeInside = closeInside || tokens[static_cast<size_t>(k)]->type == 6;
      if (!closeInside) {
        ++start;
        --end;
      }
    }
    if (start >= end) return;
    // The operator of the lowest precedence outside brackets; the last among equals.
    int32_t picked = -1;
    for (int32_t i = start; i < end; ++i) {
      const ExprToken& t = *tokens[static_cast<size_t>(i)];
      if (t.used || ExprBracketsOpen(tokens, i, end)) continue;
      // Because of <=, 8-3-2 splits at the second minus and gives 3, not 7. '^' groups the same
      // way: 2^3^2 is 64.
      if (picked < 0 || t.precedence <= tokens[static_cast<size_t>(picked)]->precedence) picked = i;
    }
    if (picked < 0) return;
    ExprToken& p = *tokens[static_cast<size_t>(picked)];
    // The recursion below starts at this same token; the mark keeps it from being picked again
    // without end.
    p.used = 1;
    if (!IsBracket(p)) output.push_back(&p);
    // The right part is written first, then the loop goes on with the left part, so 2*(3+4)
    // becomes * + 4 3 2.
    ExprToPrefix(tokens, output, picked, end);
    end = picked;
  }
}

// Each pass replaces operators whose operands are already values: * + 4 3 2 becomes * 7 2, then
// 14. An empty list gives 0 with kExprOk.
int32_t EvaluatePrefix(ExprPrefixList& list, double& result) {
  result = 0;
  while (list.size() > 1) {
    bool reduced = false;
    for (size_t i = 0; i < list.size(); ++i) {
      ExprToken& t = *list[i];
      if (IsBinary(t) && i + 2 < list.size() && list[i + 1]->type == 0 && list[i + 2]->type == 0) {
        // The right operand comes first in the list, which matters for '-', '/' and '^'.
        const double r = list[i + 1]->value;
        const double l = list[i + 2]->value;
        double v = 0;
        switch (t.type) {
          case 1: v = l + r; break;
          case 2: v = l - r; break;
          case 3: v = l * r; break;
          case 4:
            if (r == 0) return kExprDivisionByZero;
            v = l / r;
            break;
          default: v = std::pow(l, r); break;
        }
        // The operator's token becomes the value itself, so an operator further left can use it in
        // the next pass.
        t.type = 0;
        t.precedence = 11;
        t.value = v;
        list.erase(list.begin() + static_cast<ptrdiff_t>(i) + 1, list.begin() + static_cast<ptrdiff_t>(i) + 3);
        reduced = true;
      } else if (t.type == 9 && i + 1 < list.size() && list[i + 1]->type == 0) {
        double v = 0;
        if (const int32_t code = Factorial(list[i + 1]->value, v); code != kExprOk) return code;
        t.type = 0;
        t.precedence = 11;
        t.value = v;
        list.erase(list.begin() + static_cast<ptrdiff_t>(i) + 1);
        reduced = true;
      }
    }
    // A pass that folds nothing would repeat forever; "2+" ends here because its '+' lacks a
    // second operand.
    if (!reduced) return kExprMalformed;
  }
  if (list.size() == 1) result = list.front()->type == 0 ? list.front()->value : 0;
  return kExprOk;
}

// On failure the cleaned text comes back (no spaces, commas as points, one final '=' removed) and
// the error code is dropped, so the caller gets no separate sign of failure.
std::string EvaluateExpression(const std::string& text) {
  if (text.empty() || text == "=") return text;
  std::string clean = text;
  if (clean.back() == '=') clean.pop_back();
  std::string stripped;
  for (char c : clean) {
    if (c == ' ') continue;
    stripped += c == ',' ? '.' : c;
  }
  clean = stripped;
  int32_t open = 0, close = 0;
  for (char c : clean) {
    if (!IsDigit(c) && !IsExprOperator(c) && c != '.') return clean;
    open += c == '(';
    close += c == ')';
  }
  if (open != close) return clean;

  ExprTokenList tokens;
  std::string pending;
  auto flush = [&] {
    if (pending.empty()) return;
    auto t = std::make_unique<ExprToken>();
    t->text = pending;
    tokens.push_back(std::move(t));
    pending.clear();
  };
  for (size_t i = 0; i < clean.size(); ++i) {
    const char c = clean[i];
    if (IsDigit(c) || c == '.') {
      pending += c;
    } else if (c == '-' && (i == 0 || IsExprOperator(clean[i - 1]))) {
      pending += c;  // the sign of the number that follows
    } else {
      flush();
      tokens.push_back(MakeToken(c));
    }
  }
  // The last number has no operator after it to push it.
  flush();

  for (auto& t : tokens) {
    if (t->type != 0) continue;
    size_t points = 0;
    for (char c : t->text) points += c == '.';
    // strtod_l would stop at the second point and read 1.2.3 as 1.2.
    if (points > 1) return clean;
    // The C locale expects a point whatever the user's settings, which is why commas were replaced
    // above.
    t->value = strtod_l(t->text.c_str(), nullptr, plat::CLocale());
  }
  ExprPrefixList prefix;
  ExprToPrefix(tokens, prefix, 0, static_cast<int32_t>(tokens.size()));
  double result = 0;
  if (EvaluatePrefix(prefix, result) != kExprOk) return clean;

  std::string out = plat::FormatC("%f", result);
  // %f writes six decimals, so 2.500000 is cut to 2.5 and 14.000000 to 14. An infinite result has
  // no point and stays as it is.
  if (const size_t dot = out.find('.'); dot != std::string::npos && dot != 0) {
    while (!out.empty() && out.back() == '0') out.pop_back();
    if (!out.empty() && out.back() == '.') out.pop_back();
  }
  return out;
}

void ReportExprError(int32_t code) {
  struct Row {
    const char* text;
    const char* title;
    uint32_t icon;
  };
  static const Row rows[] = {
      {"Error in expression!", "Syntax error", plat::MB_ICONEXCLAMATION},
      {"Brackets disbalanced!", "Syntax error", plat::MB_ICONEXCLAMATION},
      {"Multiple decimal dots!", "Syntax error", plat::MB_ICONEXCLAMATION},
      {"Divizion by zero!", "Calculation error", plat::MB_ICONSTOP},
      {"Operation canceled by the user!", "Calculation error", plat::MB_ICONEXCLAMATION},
  };
  // Code n shows row n - 1, so the order of the rows is part of the contract and this bound must
  // follow their number; other codes show nothing.
  if (code < 1 || code > 5) return;
  const Row& r = rows[code - 1];
  plat::ShowMessageBox(r.text, r.title, plat::MB_OK | r.icon);
}
