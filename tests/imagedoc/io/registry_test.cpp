#include <gtest/gtest.h>

#include "imagedoc/document/document_storage.h"
#include "../imagedoc_fakes.h"
#include "platform/core/user_prompt.h"
#include "test_support.h"

using namespace imagedoc_test;
using lumitest::TempDir;
namespace fs = std::filesystem;

namespace {

// A format known by its first two bytes, optionally only under its own extension.
class MagicStorage : public CDocumentStorage {
public:
  // With the default flags of 3 a converter appears in both open and save lookups; passing 1 gives
  // a reader that the save lookups leave out.
  MagicStorage(std::string name, std::string ext, uint32_t type, std::string magic, int32_t requiresExt,
               uint32_t flags = 3)
      : CDocumentStorage(std::move(name), std::move(ext), type, flags), magic_(std::move(magic)),
        requiresExt_(requiresExt) {}
  int32_t Identify(const std::string& path) override {
    // Counted before the file is read, so a test can tell a converter that was passed over from
    // one that looked and said no.
    ++identified;
    return ReadFileHead(path, magic_.size()) == magic_ ? 1 : 0;
  }
  int32_t RequiresExtension() const override { return requiresExt_; }
  // An odd flags value is accepted whatever canSave says; for other values canSave decides, which
  // is how a test makes a save be refused.
  int32_t CanHandle(uint32_t flags, LDocument*) override { return flags & 1 ? 1 : canSave; }
  int32_t Save(const std::string&, LDocument*) override { return saveResult; }
  int32_t identified = 0;
  int32_t canSave = 1;
  int32_t saveResult = 0;

private:
  std::string magic_;
  int32_t requiresExt_;
};

void Write(const std::filesystem::path& p, const std::string& bytes) {
  lumitest::WriteFileBytes(p, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace

TEST(StorageRegistry, OpenFilterOverEveryRegistry) {
  {
    CStorageManager empty;
    std::string filter;
    CStorageManager::BuildOpenFilter(filter);
    EXPECT_EQ(filter, "");
  }
  FakeHost host;
  CStorageManager fonts;  // the font-file registry stays empty
  std::string filter;
  CStorageManager::BuildOpenFilter(filter);
  // The first row joins the patterns of all the formats; after it each converter has its own row
  // of name, patterns in brackets, then the patterns again.
  EXPECT_EQ(filter,
            "All readable files|*.png;*.jpg;*.jpeg;*.gif;*.tif;*.tiff;*.bmp|PNG Image (*.png)|*.png|"
            "JPEG Image (*.jpg;*.jpeg)|*.jpg;*.jpeg|GIF Image (*.gif)|*.gif|TIFF File (*.tif;*.tiff)|*.tif;*.tiff|"
            "Picture (Windows BMP file) (*.bmp)|*.bmp|");
  std::string one, patterns;
  host.registry.BuildFilter(one, patterns);
  EXPECT_EQ(patterns, "*.png;*.jpg;*.jpeg;*.gif;*.tif;*.tiff;*.bmp");
  // A second registry reading the same extensions adds its rows but no pattern twice.
  fonts.AddStorage(new MagicStorage("Scan (TIFF)", ".TIFF", kTypeTIFF, "II", 0));
  // Emptied so that the checks below see only what the second call produced.
  filter.clear();
  CStorageManager::BuildOpenFilter(filter);
  // "All readable files" is 18 characters long, so its bar is at index 18. Searching from 19 finds
  // the bar that closes the pattern list, and the cut keeps the title and its patterns only.
  EXPECT_EQ(filter.substr(0, filter.find('|', 19)), "All readable files|*.png;*.jpg;*.jpeg;*.gif;*.tif;*.tiff;*.bmp");
  EXPECT_NE(filter.find("|Scan (TIFF) (*.tiff)|*.tiff|"), std::string::npos);
  // Save lists keep one extension a row: the one a saved file gets.
  CStorageFilterList save(host.registry, StorageFlag::save, static_cast<LDocument*>(nullptr));
  std::string saveFilter;
  save.AppendFilterString(saveFilter);
  // GIF has an open row but none here, and JPEG and TIFF are down to the first of their
  // extensions.
  EXPECT_EQ(saveFilter,
            "PNG Image (*.png)|*.png|JPEG Image (*.jpg)|*.jpg|TIFF File (*.tif)|*.tif|"
            "Picture (Windows BMP file) (*.bmp)|*.bmp|");
  // Files go by every extension of their converter.
  TempDir dir;
  const std::pair<const char*, uint32_t> files[] = {{"scan.jpeg", kTypeJPEG}, {"scan.JPG", kTypeJPEG}, {"scan.tiff", kTypeTIFF}};
  for (const auto& [name, type] : files) {
    // The content is no image, so the type can come from the name alone. The file must still
    // exist: a missing one gives kTypeUnknown.
    Write(dir / name, "x");
    EXPECT_EQ(CStorageManager::GetTypeForFile((dir / name).string()), type) << name;
  }
}

TEST(StorageRegistry, FindsConvertersByContentAndRequiredExtension) {
  TempDir dir;
  CStorageManager m;
  // The plain pointer is kept to read and reset the call counter after the registry has taken the
  // converter; the test does not delete it.
  auto* bmp = new MagicStorage("Picture (Windows BMP file)", ".BMP", kTypeBMP, "BM", 1);
  m.AddStorage(nullptr);  // ignored
  m.AddStorage(bmp);
  EXPECT_EQ(m.GetCount(), 1);
  // Given as ".BMP", the extension is stored in lower case.
  EXPECT_EQ(bmp->GetExtension(), ".bmp");
  struct Case {
    const char* name;
    const char* content;
    bool found;
    bool tried;
  } const cases[] = {
      {"a.BMP", "BM....", true, true},    // case is ignored
      {"a.bmp", "XX....", false, true},   // tried, not recognised
      {"a.png", "BM....", false, false},  // never tried under another extension
      {"abmp", "BM....", true, true},     // too short to compare with the extension
  };
  // Relative paths, so that a short one can be tried.
  const fs::path cwd = fs::current_path();
  // "abmp" has just the four characters of ".bmp"; with the directory in front the path would be
  // longer and the short case would not arise.
  fs::current_path(dir.path());
  for (const Case& c : cases) {
    Write(dir / c.name, c.content);
    // Reset for each case, since one converter serves them all and an earlier call would otherwise
    // count as a try.
    bmp->identified = 0;
    CDocumentStorage* found = m.FindStorageForFile(c.name);
    EXPECT_EQ(found != nullptr, c.found) << c.name;
    EXPECT_EQ(bmp->identified > 0, c.tried) << c.name;
    if (found) {
      // A successful lookup also leaves the path in the converter it returns.
      EXPECT_EQ(found->GetPath(), c.name);
      EXPECT_EQ(found->GetFileName(), std::string(c.name));
    }
  }
  // The working directory belongs to the whole process, so it is put back before the temporary
  // directory's object goes. The checks in the loop are EXPECTs, so a failed one still reaches
  // this line.
  fs::current_path(cwd);
}

TEST(StorageRegistry, FirstRegisteredWinsAndTypesByExtension) {
  TempDir dir;
  CStorageManager m;
  // The first two converters share extension and leading bytes, so only the order of registration
  // can decide between them.
  auto* first = new MagicStorage("First", ".dat", FourCC('F', 'S', 'T', ' '), "AB", 0);
  auto* second = new MagicStorage("Second", ".dat", FourCC('S', 'N', 'D', ' '), "AB", 0);
  auto* readOnly = new MagicStorage("Reader", ".ro", FourCC('R', 'O', ' ', ' '), "RO", 0, 1);
  m.AddStorage(first);
  m.AddStorage(second);
  m.AddStorage(readOnly);
  Write(dir / "x.DAT", "AB");
  EXPECT_EQ(m.FindStorageForFile((dir / "x.DAT").string()), first);
  EXPECT_EQ(CStorageManager::GetTypeForFile((dir / "x.DAT").string()), first->GetType());
  // The extension is registered, but a file that does not exist has no type.
  EXPECT_EQ(CStorageManager::GetTypeForFile((dir / "missing.dat").string()), kTypeUnknown);
  Write(dir / "noext", "AB");
  EXPECT_EQ(CStorageManager::GetTypeForFile((dir / "noext").string()), kTypeUnknown);
  Write(dir / "x.xyz", "AB");
  EXPECT_EQ(CStorageManager::GetTypeForFile((dir / "x.xyz").string()), kTypeUnknown);

  EXPECT_EQ(m.FindStorageByType(readOnly->GetType(), StorageFlag::save), nullptr);
  EXPECT_EQ(m.FindStorageByType(readOnly->GetType(), StorageFlag::open), readOnly);
  EXPECT_TRUE(m.IsTypeKnown(second->GetType()));
  EXPECT_FALSE(m.IsTypeKnown(kTypePICT));
  EXPECT_EQ(m.FindNameForType(kTypePICT), "Unknown format");
  EXPECT_EQ(m.FindNameForType(second->GetType()), "Second");

  CStorageFilterList open(m, StorageFlag::open, static_cast<LDocument*>(nullptr));
  // Three converters and the all-files row, which comes first; ItemAt counts from 1.
  ASSERT_EQ(open.GetCount(), 4u);
  EXPECT_EQ(open.ItemAt(1)->type, kTypeAll);
  EXPECT_EQ(open.TypeForExtension(".DAT"), first->GetType());
  CStorageFilterList save(m, StorageFlag::save, static_cast<LDocument*>(nullptr));
  EXPECT_EQ(save.GetCount(), 2u);  // no all-files row and no reader
  // Without this the first registered converter would lead the list.
  save.MoveTypeToFront(second->GetType());
  EXPECT_EQ(save.ItemAt(1)->storage, second);
  EXPECT_EQ(save.ExtensionForType(second->GetType()), ".dat");
  EXPECT_EQ(save.ExtensionForType(kTypePICT), "");
}

TEST(StorageRegistry, FilesOpenByContentWhateverTheirName) {
  TempDir dir;
  FakeHost host;
  auto png = PatternImage(5, 4, 32);
  auto* pngConverter = dynamic_cast<CImageFileConverter*>(host.registry.FindStorageByType(kTypePNG, 2));
  auto* jpegConverter = dynamic_cast<CImageFileConverter*>(host.registry.FindStorageByType(kTypeJPEG, 2));
  auto* tiffConverter = dynamic_cast<CImageFileConverter*>(host.registry.FindStorageByType(kTypeTIFF, 2));
  // Each picture is written under a name that misleads: PNG data as .jpg, JPEG data as .tif, TIFF
  // data with no extension. The text file below is the reverse, a fitting name with the wrong
  // content.
  ASSERT_EQ(pngConverter->WritePixMap((dir / "png.jpg").string(), *png), 0);
  ASSERT_EQ(jpegConverter->WritePixMap((dir / "jpeg.tif").string(), *png), 0);
  ASSERT_EQ(tiffConverter->WritePixMap((dir / "tiff").string(), *png), 0);
  Write(dir / "text.png", "not an image");
  EXPECT_EQ(host.registry.FindStorageForFile((dir / "png.jpg").string()), pngConverter);
  EXPECT_EQ(host.registry.FindStorageForFile((dir / "jpeg.tif").string()), jpegConverter);
  EXPECT_EQ(host.registry.FindStorageForFile((dir / "tiff").string()), tiffConverter);
  EXPECT_EQ(host.registry.FindStorageForFile((dir / "text.png").string()), nullptr);
  EXPECT_EQ(host.registry.FindStorageForFile((dir / "missing.png").string()), nullptr);
}

TEST(StorageRegistry, SaveDialogTakesTheTypeOfTheExtensionOrOfTheChosenRow) {
  FakeHost host;
  struct Case {
    const char* path;
    int32_t row;
    uint32_t type;
  } const cases[] = {
      {"/x/a.tif", 1, kTypeTIFF},
      {"/x/a.JPG", 3, kTypeJPEG},
      {"/x/a.xyz", 2, kTypePNG},   // an extension no row has: the chosen row
      {"/x/a", 3, kTypeJPEG},      // none at all
      {"/x/a.xyz", 9, kTypeTIFF},  // no such row: the first
  };
  for (const Case& c : cases) {
    host.AnswerSaveAs(c.path, c.row);
    SSaveAsResult result;
    // Set again for each case because the call overwrites it with the type chosen. The TIFF it
    // starts with moves to the front of the dialog's rows, giving TIFF, PNG, JPEG, BMP: row 2 is
    // PNG, row 3 JPEG, and row 9 falls back to TIFF.
    uint32_t type = kTypeTIFF;
    ASSERT_EQ(host.registry.SaveAsForDocument("Save File As: ", nullptr, result, type, StorageFlag::save, "page.png"),
              1);
    EXPECT_EQ(result.type, c.type) << c.path;
    EXPECT_EQ(type, c.type) << c.path;
    EXPECT_EQ(result.path, c.path);
  }
  const SSaveDialogRequest& r = host.saveRequests.back();
  EXPECT_EQ(r.title, "Save File As: ");
  EXPECT_EQ(r.filter,
            "TIFF File (*.tif)|*.tif|PNG Image (*.png)|*.png|JPEG Image (*.jpg)|*.jpg|"
            "Picture (Windows BMP file) (*.bmp)|*.bmp||");
  EXPECT_EQ(r.defaultExt, "tif");
  // The suggested name "page.png" loses its extension, as the default one is now that of the TIFF
  // row.
  EXPECT_EQ(r.fileName, "page");
  EXPECT_EQ(r.flags, 0x800006u);
  SSaveAsResult result;
  uint32_t type = kTypePNG;
  // The loop used up its five prepared answers, so this dialog has none and counts as cancelled.
  EXPECT_EQ(host.registry.SaveAsForGroup("t", kGroupImage, "x", result, type, StorageFlag::save), 0);  // cancelled
  EXPECT_EQ(result.chosen, 0);
}

TEST(StorageRegistry, SaveDocumentTellsWhyItDidNotSave) {
  CStorageManager m;
  auto* s = new MagicStorage("Fmt", ".fmt", FourCC('F', 'M', 'T', ' '), "F", 0);
  m.AddStorage(s);
  plat::ScriptedPrompter prompter;
  EXPECT_EQ(m.SaveDocument("/x/a.fmt", kTypePICT, nullptr), 0);  // no converter: no message
  // The converter's Save returns 0 for success, while SaveDocument returns 1.
  EXPECT_EQ(m.SaveDocument("/x/a.fmt", s->GetType(), nullptr), 1);
  s->canSave = 0;
  prompter.Answer(1);
  EXPECT_EQ(m.SaveDocument("/x/a.fmt", s->GetType(), nullptr), 0);
  // Allowed again, so that the next failure comes from Save's own result and brings the write
  // error, not the refusal.
  s->canSave = 1;
  s->saveResult = -20;
  prompter.Answer(1);
  EXPECT_EQ(m.SaveDocument("/x/b.fmt", s->GetType(), nullptr), 0);
  // Four calls but two messages: neither the unknown type nor the successful save asked anything.
  ASSERT_EQ(prompter.Asked().size(), 2u);
  EXPECT_EQ(prompter.Asked()[0].text, "This document cannot be saved as a Fmt.");
  EXPECT_EQ(prompter.Asked()[0].id, 51566u);
  EXPECT_EQ(prompter.Asked()[0].style, plat::MB_ICONSTOP);
  EXPECT_EQ(prompter.Asked()[1].text, "Cannot write the picture file '/x/b.fmt'.");
}

TEST(StorageRegistry, UniqueNamesAndGroups) {
  TempDir dir;
  Write(dir / "page.png", "x");
  Write(dir / "page 1.png", "x");
  // Both "page.png" and "page 1.png" are taken, so the number goes on to 2; a free name comes back
  // unchanged.
  EXPECT_EQ(CStorageManager::MakeUniqueFileName((dir / "page.png").string()), (dir / "page 2.png").string());
  EXPECT_EQ(CStorageManager::MakeUniqueFileName((dir / "new.png").string()), (dir / "new.png").string());
  FakeHost host;
  // PNG, JPEG, GIF, TIFF and BMP: the group includes GIF, though the save list does not.
  EXPECT_EQ(host.registry.CollectGroup(kGroupImage).size(), 5u);
  EXPECT_EQ(host.registry.FindNativeStorage(), nullptr);
}
