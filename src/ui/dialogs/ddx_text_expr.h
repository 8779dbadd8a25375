// Numeric dialog-data exchange whose edit fields accept an arithmetic expression: when the
// dialog saves its data, an expression in the field is evaluated, its result written back into
// the field and parsed as the number. Nothing is reported to the user: a field that does not
// parse leaves an integer variable as it was.
#pragma once

#include <cstdint>

#include "platform/ui/dialog.h"

// Integer workers: `format` is the save format ("%sd" short, "%d", "%u", "%ld", "%lu"); the
// value behind `value` is int16_t, int32_t or uint32_t to match. Answers the scanner's result.
bool DDX_TextExprWithFormat(plat::DataExchange* dx, uint32_t id, const char* format, uint32_t promptId, void* value);
// Floating-point worker: `digits` 6 (a float behind `value`) or 15 (a double).
bool DDX_TextExprFloat(plat::DataExchange* dx, uint32_t id, void* value, int digits);

// The program's long and DWORD are 32 bits: they share the int and UINT forms.
void DDX_TextExpr(plat::DataExchange* dx, uint32_t id, int16_t& value);
void DDX_TextExpr(plat::DataExchange* dx, uint32_t id, int32_t& value);
void DDX_TextExpr(plat::DataExchange* dx, uint32_t id, uint32_t& value);
void DDX_TextExpr(plat::DataExchange* dx, uint32_t id, float& value);
void DDX_TextExpr(plat::DataExchange* dx, uint32_t id, double& value);
