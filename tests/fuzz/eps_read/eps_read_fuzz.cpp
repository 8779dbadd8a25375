// Feeds bytes to the EPS reader, with and without a target size, and to the token reader
// underneath. A read outline must walk cleanly, and the EPS text our writer makes of it must
// read back.

#include "engine/contour.h"
#include "engine/eps_reader.h"
#include "engine/eps_writer.h"
#include "engine/ipsstream.h"
#include "engine/simple_iterator.h"

#include "../fuzz_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

void Exercise(const CONTOUR& c) {
  CONTOUR copy(1);
  SIMPLE_ITERATOR sink(&copy);
  c.Iterate(&sink, 0, 0, 0);
  std::stringbuf text;
  if (!WriteEpsContour(&text, nullptr, &c, 0)) return;
  std::stringbuf in(text.str());
  Check(ReadEpsContour(&in, 1, 0) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::stringbuf buffer(bytes);
    ipsstream in(&buffer);
    char word[512];
    for (int32_t i = 0; i < 100000 && in.NextToken(word, sizeof word) != ipsstream::kEnd; ++i) {
    }
  }
  for (double target : {0.0, 1000.0}) {
    ResetEpsReaderScale();
    std::stringbuf buffer(bytes);
    auto c = ReadEpsContour(&buffer, 1, target);
    if (c) Exercise(*c);
  }
  ResetEpsReaderScale();
  return 0;
}
