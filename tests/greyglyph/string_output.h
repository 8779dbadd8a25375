// An output stream into a string, for the writers' tests.
#pragma once

#include "greyglyph/gg_stream.h"

#include <string>

struct StringOutput : gg::OutputStream {
  std::string bytes;
  int32_t Write(const void* buffer, int32_t n) override {
    bytes.append(static_cast<const char*>(buffer), static_cast<size_t>(n));
    return n;
  }
};
