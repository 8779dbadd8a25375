// Data folders in a temporary folder, and the model's process-wide tables put back after
// each test.
#pragma once

#include "foundation/data_folders.h"
#include "outlinefont/tables/code_page.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/tables/glyph_name_table.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace outlinefonttest {

// The shipped data folder of the source tree.
inline std::string ShippedData() { return (lumitest::SourceDir() / "data").string() + "/"; }

// The shipped encodings in the catalogue while the holder lives, and none before or after: what
// readers make of a file does not then depend on the tests run before or the user's folders.
struct ShippedEncodings {
  ShippedEncodings() {
    ResetEncodingList();
    GetEncodingList().Scan(ShippedData());
  }
  ~ShippedEncodings() { ResetEncodingList(); }
  ShippedEncodings(const ShippedEncodings&) = delete;
  ShippedEncodings& operator=(const ShippedEncodings&) = delete;
};

// Sets the four data folders to subfolders of a temporary folder; after the test every
// table of the model is released and the folders are read afresh.
class DataFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    DATAFOLDERS& d = DataFolders();
    d.applicationPathPC = Folder("appPC");
    d.sharedPathPC = Folder("sharedPC");
    d.applicationPathUser = Folder("appUser");
    d.sharedPathUser = Folder("sharedUser");
  }
  void TearDown() override {
    DestroyGlyphNameTable();
    ResetEncodingList();
    FreeCodePages();
    ResetUnicodeRanges();
    ResetDataFolders();
  }

  // "<temporary>/<name>/", made.
  std::string Folder(const std::string& name) const {
    std::filesystem::create_directories(dir_ / name);
    return (dir_ / name).string() + "/";
  }
  // Writes a file below the temporary folder, making its folders.
  std::string Write(const std::string& relative, const std::string& text) const {
    std::filesystem::path p = dir_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  std::string Path(const std::string& relative) const { return (dir_ / relative).string(); }
  // That many encoding and code-page files in the application folder, scanned.
  void ScanTables(int encodings, int codePages) const {
    for (int i = 0; i < encodings; ++i)
      Write("appPC/encoding/e" + std::to_string(i) + ".enc", "%%KORVANE ENCODING: 1; e" + std::to_string(i) + "\n");
    for (int i = 0; i < codePages; ++i)
      Write("appPC/codepage/p" + std::to_string(i) + ".cpg", "%%KORVANE CODEPAGE: 1; Page " + std::to_string(i) + "\n");
    ScanEncodingFolders();
    ScanCodePageFolders();
  }

private:
  lumitest::TempDir dir_;
};

}  // namespace outlinefonttest
