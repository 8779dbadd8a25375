// A temporary folder of this process's own for fuzz targets whose readers take a path. It is
// removed when the process ends, also after a libFuzzer run, so repeated runs leave nothing
// behind in TMPDIR.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

inline const std::filesystem::path& FuzzScratchFolder(const char* name) {
  struct Folder {
    std::filesystem::path path;
    // A destructor, not atexit: a handler registered while the static is being made would
    // run after the static is gone.
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder{[name] {
    auto p = std::filesystem::temp_directory_path() / (std::string(name) + "." + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p;
  }()};
  return folder.path;
}
