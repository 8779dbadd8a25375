// Golden files of the binary writers: annotated hexadecimal text, "XX*n" repeating a byte n
// times and '#' starting a comment.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

inline std::vector<uint8_t> GoldenBytes(const std::string& name) {
  std::ifstream in(lumitest::SourceDir() / "tests/fontfiles/golden" / name);
  std::vector<uint8_t> bytes;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line.substr(0, line.find('#')));
    for (std::string w; words >> w;) {
      const size_t star = w.find('*');
      const int repeat = star == std::string::npos ? 1 : std::stoi(w.substr(star + 1));
      const auto byte = static_cast<uint8_t>(std::stoul(w.substr(0, star), nullptr, 16));
      bytes.insert(bytes.end(), static_cast<size_t>(repeat), byte);
    }
  }
  return bytes;
}
