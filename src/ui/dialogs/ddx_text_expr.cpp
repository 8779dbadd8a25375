/*
 * Moves numbers between edit fields and variables, in the direction saveAndValidate gives. The
 * overloads choose a format or a digit count, and the workers choose the cast of the untyped
 * pointer by it, so it must match the variable's real type. On saving, the text is cut to 31
 * characters, evaluated if it is an expression, and then parsed.
 */
#include "ui/dialogs/ddx_text_expr.h"

#include <cstring>
#include <string>

#include "ui/expr_calc.h"

using namespace plat;

namespace {

// The fields are read through a buffer of 32 characters.
constexpr size_t kFieldChars = 31;

std::string ReadField(Wnd* field) {
  std::string t = field->GetWindowText();
  if (t.size() > kFieldChars) t.resize(kFieldChars);
  return t;
}

// Evaluates an expression in the field and writes the result back into it.
std::string EvaluateField(Wnd* field, std::string text) {
  // A plain number returns unchanged and the field is not rewritten.
  if (!IsExpression(text)) return text;
  text = EvaluateExpression(text);
  if (text.size() > kFieldChars) text.resize(kFieldChars);
  field->SetWindowText(text);
  return text;
}

}  // namespace

bool DDX_TextExprWithFormat(DataExchange* dx, uint32_t id, const char* format, uint32_t promptId, void* value) {
  Wnd* field = dx->PrepareEditCtrl(id);
  if (!field) return false;
  // "%sd" suits the scanner only: a printf-style formatter would read "%s" as a string pointer, so
  // loading a short uses "%hd" instead.
  const bool isShort = std::strcmp(format, "%sd") == 0;
  const bool isUnsigned = std::strchr(format, 'u') != nullptr;
  if (!dx->saveAndValidate) {
    if (isShort) field->SetWindowText(FormatC("%hd", *static_cast<int16_t*>(value)));
    else if (isUnsigned) field->SetWindowText(FormatC("%u", *static_cast<uint32_t*>(value)));
    else field->SetWindowText(FormatC("%d", *static_cast<int32_t*>(value)));
    return true;
  }
  std::string text = ReadField(field);
  // With another prompt id the text is parsed as typed, without evaluation.
  if (promptId == AFX_IDP_PARSE_INT || promptId == AFX_IDP_PARSE_UINT) text = EvaluateField(field, text);
  return SimpleScanf(text.c_str(), format, value);
}

bool DDX_TextExprFloat(DataExchange* dx, uint32_t id, void* value, int digits) {
  Wnd* field = dx->PrepareEditCtrl(id);
  if (!field) return false;
  if (!dx->saveAndValidate) {
    // Six significant digits hide a float's rounding: 0.1f widens to 0.10000000149 but is shown as
    // 0.1.
    const double v = digits == 6 ? static_cast<double>(*static_cast<float*>(value)) : *static_cast<double*>(value);
    field->SetWindowText(FormatC("%.*g", digits, v));
    return true;
  }
  const std::string text = EvaluateField(field, ReadField(field));
  // This 0 is what gets stored if the parser sets nothing.
  double d = 0;
  const bool ok = SimpleFloatParse(text.c_str(), d);
  // What converted is kept even when the parse failed.
  if (digits == 6) *static_cast<float*>(value) = static_cast<float>(d);
  else *static_cast<double*>(value) = d;
  return ok;
}

void DDX_TextExpr(DataExchange* dx, uint32_t id, int16_t& value) {
  DDX_TextExprWithFormat(dx, id, "%sd", AFX_IDP_PARSE_INT, &value);
}
void DDX_TextExpr(DataExchange* dx, uint32_t id, int32_t& value) {
  DDX_TextExprWithFormat(dx, id, "%d", AFX_IDP_PARSE_INT, &value);
}
void DDX_TextExpr(DataExchange* dx, uint32_t id, uint32_t& value) {
  DDX_TextExprWithFormat(dx, id, "%u", AFX_IDP_PARSE_UINT, &value);
}
void DDX_TextExpr(DataExchange* dx, uint32_t id, float& value) { DDX_TextExprFloat(dx, id, &value, 6); }
void DDX_TextExpr(DataExchange* dx, uint32_t id, double& value) { DDX_TextExprFloat(dx, id, &value, 15); }
