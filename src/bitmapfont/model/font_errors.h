// Failures of the bitmap font model. It throws the codes of the layers it stands on: the
// internal check 0x61737274 ('asrt') and the missing-object code 0x6E696C50 ('nilP') as
// FontModelException, 2005 from its growable arrays, and the stream codes (-19, -20, -50)
// as LException.
#pragma once

#include "foundation/errors.h"

class FontModelException : public CodedError {
public:
  explicit FontModelException(int32_t code, std::string what = {}) : CodedError(code, std::move(what)) {}
};

[[noreturn]] void ThrowFontCheck(const char* what);    // 0x61737274
[[noreturn]] void ThrowFontMissing(const char* what);  // 0x6E696C50
[[noreturn]] void ThrowBadFormat(const char* what);    // LException(-50)
