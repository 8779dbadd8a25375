/*
 * Throws two codes as FontModelException and the bad-format code as the stream layer's LException.
 */
#include "bitmapfont/model/font_errors.h"

void ThrowFontCheck(const char* what) { throw FontModelException(ErrCode::kInternalCheck, what); }

void ThrowFontMissing(const char* what) { throw FontModelException(ErrCode::kNoPixels, what); }

void ThrowBadFormat(const char* what) { throw LException(ErrCode::kBadFormat, what); }
