// Debian's Python, started by a benchmark for a reference measured there.
#pragma once

#include <cstdio>
#include <string>

namespace benchpage {

// The output of `/usr/bin/python3 -c '<script>'` (the script holds no single quote); empty when
// it could not run.
inline std::string RunPython(const std::string& script) {
  const std::string command = "/usr/bin/python3 -c '" + script + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[65536];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

}  // namespace benchpage
