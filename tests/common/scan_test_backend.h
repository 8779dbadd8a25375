// SANE's own test backend as the only scanner this process sees, through a private
// configuration folder. Call before the first scanner service is made.
#pragma once

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "test_support.h"

namespace scantest {

// True when the backend is there; it then stays loaded for the process's life, so that what it
// leaks is reported under its name (see the suppression file) rather than an unloaded module's.
inline bool TestBackendInstalled() {
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu/sane", "/usr/lib/sane", "/usr/lib64/sane"}) {
    const std::string lib = std::string(dir) + "/libsane-test.so.1";
    if (std::filesystem::exists(lib)) return ::dlopen(lib.c_str(), RTLD_NOW | RTLD_NODELETE) != nullptr;
  }
  return false;
}

// `settings` go into test.conf (one option a line, as that file has them). SANE reads its
// configuration folder once a process: false when this process was set up with other settings
// before (CTest runs every test in a process of its own).
inline bool UseTestBackend(const lumitest::TempDir& dir, const std::string& settings, bool withBackend = true) {
  static std::string first;
  if (!first.empty()) return first == settings;
  first = settings;
  std::ofstream(dir / "dll.conf") << (withBackend ? "test\n" : "\n");
  std::ofstream(dir / "test.conf") << "number_of_devices 1\nresolution 25.0\nbr_x 40.0\nbr_y 30.0\n" << settings;
  ::setenv("SANE_CONFIG_DIR", dir.path().c_str(), 1);
  return true;
}

// SANE without any backend: no scanners at all.
inline bool UseNoBackend(const lumitest::TempDir& dir) { return UseTestBackend(dir, "(none)", false); }

}  // namespace scantest

// Skips unless the test backend is there and this process can use it with `settings`.
#define LUMI_USE_SANE_TEST_BACKEND(dir, settings)                                             \
  do {                                                                                      \
    if (!::scantest::TestBackendInstalled())                                                \
      GTEST_SKIP() << "SANE's test backend is not installed (Debian's libsane1 ships it)"; \
    if (!::scantest::UseTestBackend(dir, settings))                                         \
      GTEST_SKIP() << "SANE was set up otherwise in this process: run this test alone";     \
  } while (0)
