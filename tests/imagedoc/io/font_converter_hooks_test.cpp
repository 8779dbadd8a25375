// The bitmap font's converter hooks over the image registry: glyph sheets saved as pictures
// that read back, and the converters a font handler finds by type and by file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../bitmapfont/actions/action_fixture.h"
#include "bitmapfont/actions/glyph_sheet.h"
#include "imagedoc/io/font_converter_hooks.h"
#include "../imagedoc_fakes.h"
#include "platform/core/file.h"
#include "platform/core/user_prompt.h"
#include "test_support.h"

using namespace imagedoc_test;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Answers the image-save dialog with a path and a type.
void ChooseFile(ScriptedParameters& params, std::string path, uint32_t type) {
  // The lambda owns the path and copies it out at each call, so one choice can answer several
  // dialogs. It fills the save values whichever dialog asks but returns true for imageSave alone,
  // so any other dialog is turned down.
  params.answer = [path = std::move(path), type](FontDialog dialog) {
    auto& v = FontDialogValues().imageSave;
    v.path = path;
    v.replace = true;
    v.fileType = static_cast<int32_t>(type);
    return dialog == FontDialog::imageSave;
  };
}

// Three glyphs of five inked pixels each.
std::unique_ptr<MonoFont> SheetFont() {
  // Ink by glyph: 1 + 1 + 3, then 3 + 1 + 1, then 2 + 1 + 2. The read-back test relies on these
  // sums, so a changed shape needs a changed count there.
  auto f = std::make_unique<MonoFont>();
  for (const auto& rows : {std::vector<std::string>{"X..", "X..", "XXX"}, std::vector<std::string>{"XXX", ".X.", ".X."},
                           std::vector<std::string>{"X.X", ".X.", "X.X"}})
    f->font->AddGlyph(MakeGlyph(nullptr, rows, 0, 0, 4));
  return f;
}

// Alpha is left out of the comparison.
bool SameColour(SColorRGBA a, SColorRGBA b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

}  // namespace

TEST(FontConverterHooks, GlyphSheetsSaveAsPicturesThatReadBack) {
  lumitest::TempDir dir;
  FakeHost host;
  // Constructing the hooks installs them as the converter registry. They are declared after the
  // host, so they are destroyed before the registry they point to.
  CRegistryConverterHooks hooks({&host.registry}, &host.registry);
  ASSERT_EQ(GetConverterRegistry(), &hooks);
  auto f = SheetFont();
  ScriptedParameters params;
  struct Case {
    uint32_t type;
    std::string name, written;  // a name without extension gets the converter's
  } const cases[] = {{kTypePNG, "sheet", "sheet.png"}, {kTypeTIFF, "sheet.tif", "sheet.tif"}};
  for (const Case& c : cases) {
    // The answer must be in place before Run, which gets its path and type from the dialog.
    ChooseFile(params, (dir / c.name).string(), c.type);
    CPictureExportAction action(1, f->font.get());
    action.Run();
    ASSERT_TRUE(action.Saved()) << c.name;
    const std::string path = (dir / c.written).string();
    EXPECT_EQ(host.registry.FindStorageForFile(path)->GetType(), c.type);
    auto* reader = dynamic_cast<CImageFileConverter*>(host.registry.FindStorageByType(c.type, StorageFlag::open));
    std::unique_ptr<CPixMap> back = reader->ReadPixMap(path);
    ASSERT_NE(back, nullptr);
    const CPixMap& sheet = *action.Sheet();
    ASSERT_EQ(back->Width(), sheet.Width());
    ASSERT_EQ(back->Height(), sheet.Height());
    int32_t inked = 0, wrong = 0;
    for (int32_t y = 0; y < sheet.Height(); ++y)
      for (int32_t x = 0; x < sheet.Width(); ++x) {
        inked += sheet.GetPixel(x, y) != 0;
        // Colours are compared, not pixel values, so the file may come back with another depth or
        // palette.
        wrong += !SameColour(back->GetPixelColor(x, y), sheet.GetPixelColor(x, y));
      }
    // Guards the comparison against passing on a blank sheet, and shows that no glyph is cut off,
    // overlapped or drawn twice.
    EXPECT_EQ(inked, 5 + 5 + 5);
    EXPECT_EQ(wrong, 0) << c.name;
  }
}

TEST(FontConverterHooks, ConvertersByTypeAndByFile) {
  lumitest::TempDir dir;
  FakeHost host;
  CStorageManager fontFiles;  // empty, and asked first
  {
    // The inner block ends the hooks' life before the last check, while both managers still exist.
    CRegistryConverterHooks hooks({&fontFiles, &host.registry}, &host.registry);
    CFileConverter* tiff = hooks.FindByType(kTypeTIFF, 1);
    ASSERT_NE(tiff, nullptr);
    EXPECT_EQ(tiff->Type(), kTypeTIFF);
    EXPECT_EQ(tiff->Extension(), ".tif");
    EXPECT_EQ(hooks.FindByType(kTypeTIFF, 2), tiff);  // one converter, one answer
    EXPECT_EQ(hooks.FindByType(kTypeGIF, 2), nullptr);  // GIF opens only
    // With neither opening (1) nor saving (2) asked for, even PNG finds nothing.
    EXPECT_EQ(hooks.FindByType(kTypePNG, 0), nullptr);

    // By content whatever the name; opening makes the document.
    const std::string png = (dir / "scan.dat").string();
    ASSERT_EQ(WritePictureFile(png, kTypePNG, *PatternImage(6, 4, 8, StandardPaletteOfDepth(8, true))), 0);
    CFileConverter* found = hooks.FindForFile(png);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Name(), host.registry.FindStorageByType(kTypePNG, 1)->GetName());
    EXPECT_TRUE(found->Open(png));
    EXPECT_EQ(LDocument::DocumentList().GetCount(), 1u);

    // The reverse case: a picture's extension on plain text must not win a converter.
    lumitest::WriteFileBytes(dir / "notes.png", Bytes{'t', 'e', 'x', 't'});
    EXPECT_EQ(hooks.FindForFile((dir / "notes.png").string()), nullptr);
  }
  // Gone, it answers no more.
  EXPECT_EQ(GetConverterRegistry(), nullptr);
}

TEST(FontConverterHooks, AFailedExportKeepsTheOldFile) {
  lumitest::TempDir dir;
  FakeHost host;
  CRegistryConverterHooks hooks({&host.registry}, &host.registry);
  auto f = SheetFont();
  ScriptedParameters params;
  const fs::path p = dir / "sheet.png";
  const Bytes old{'o', 'l', 'd'};
  // One prompter serves both cases and its record grows, so the newest message is read with
  // back().
  plat::ScriptedPrompter prompter;
  // The write stops halfway, or no converter saves the type.
  struct Case {
    uint32_t type;
    bool stopHalfway;
    std::string message;
  } const cases[] = {{kTypePNG, true, "Cannot write the picture file '" + p.string() + "'."},
                     {kTypeGIF, false, "The file '" + p.string() + "' isn't a picture."}};
  for (const Case& c : cases) {
    // Written afresh for each case, so the second doesn't depend on what the first left behind.
    lumitest::WriteFileBytes(p, old);
    if (c.stopHalfway)
      plat::SetAtomicStageHookForTest([](plat::AtomicStage s) {
        // Thrown once the new bytes are written but before they take the old file's place, which
        // is why the old bytes must survive.
        if (s == plat::AtomicStage::written) throw plat::FileError(plat::FileCause::hardIO, 5, "sheet");
      });
    prompter.Answer(1);
    ChooseFile(params, p.string(), c.type);
    CPictureExportAction action(1, f->font.get());
    action.Run();
    // Cleared before the checks, since a failed ASSERT leaves the test at once and would leave the
    // hook set for later writes.
    plat::SetAtomicStageHookForTest({});
    EXPECT_FALSE(action.Saved());
    EXPECT_EQ(lumitest::ReadFileBytes(p), old) << c.message;
    ASSERT_FALSE(prompter.Asked().empty());
    EXPECT_EQ(prompter.Asked().back().text, c.message);
    // Just sheet.png: a partial file left in view beside it would make two.
    EXPECT_EQ(VisibleFiles(dir.path()), 1);
  }
}
