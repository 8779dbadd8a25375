// The document file and the separation file: round trips through the registry, an outside
// reader of our file, files built by hand (current and older form) and damaged ones.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "foundation/errors.h"
#include "imagedoc/document/document_file.h"
#include "imagedoc/separation/shape_separators.h"
#include "../imagedoc_fakes.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/app_settings.h"
#include "platform/core/file.h"
#include "platform/core/user_prompt.h"
#include "platform/test/support/test_support.h"
#include "../separation/shapes_fixtures.h"
#include "child_cost.h"
#include "png_fixtures.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using imagedoc_test::FakeHost;
using imagedoc_test::FakeView;
using imagedoc_test::Rects;
using lumitest::TempDir;

// Big-endian writing for files built by hand.
struct Builder {
  Bytes b;
  // Writes the highest byte first: 0x01042003 becomes 01 04 20 03. Like the other writers it
  // returns the builder, so a whole file can be put together in one expression.
  Builder& u32(uint32_t v) {
    for (int k = 3; k >= 0; --k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
    return *this;
  }
  Builder& le32(uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
    return *this;
  }
  Builder& le16(uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  // Copies exactly four characters and no terminator, so t must have at least four.
  Builder& tag(const char* t) {
    b.insert(b.end(), t, t + 4);
    return *this;
  }
  Builder& raw(const Bytes& bytes) {
    b.insert(b.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // The length counts the data alone, without the eight bytes of tag and length. Cases that need a
  // false length call tag and u32 themselves.
  Builder& chunk(const char* t, const Bytes& data) { return tag(t).u32(static_cast<uint32_t>(data.size())).raw(data); }
};

// The two words before the first chunk: the magic number, which the reader checks, and a time
// stamp, for which any value will do here.
Builder Head() { return Builder().u32(0x01042003).u32(12345); }

// Uses the list's own Save, so files built with it test how chunks are framed and skipped, not the
// layout of the cells. That layout is checked by the outside reader.
Bytes ShapesPayload(const CShapesList& list) {
  LHandleStream s;
  s.SetSwapBytes(true);
  list.Save(s);
  return imagedoc_test::Bytes(s);
}

// A 1-bit page of a few blocks separated into cells with their own pixels, and its outline.
struct Page {
  Page() : image(std::make_unique<CPixMap>(plat::Rect{0, 0, 64, 40}, 1)) {
    // Plain rectangles with their right and bottom edges excluded. FillRowSpan includes its last
    // column, hence right - 1.
    for (const plat::Rect r : {plat::Rect{4, 6, 12, 30}, plat::Rect{20, 10, 27, 30}, plat::Rect{35, 10, 50, 36}})
      for (int32_t y = r.top; y < r.bottom; ++y) image->FillRowSpan(r.left, r.right - 1, y, 1);
    // A lone pixel with blank rows 8 and 9 between it and the second block, which begins at row
    // 10, so the page also has ink that is not joined to a block.
    image->SetPixel(22, 7, 1);
    CAreasSeparator(image.get(), &cells, 1).Separate();
    cells.FinishSeparation(image.get(), true, false);
    // Distinct values for the three threshold fields, so that a field lost or swapped in the file
    // shows. The outside reader's test expects these same numbers.
    cells.threshold = 61;
    cells.thresholdMode = 3;
    cells.thresholdColor = 0x00102030;
    cells.SetCellSelected(2, true, nullptr);
    outline.TracePixels(*image, 10.0, 10.0, 1000.0, false);
  }
  std::unique_ptr<CPixMap> image;
  CShapesList cells;
  COutlineContour outline{1000.0};
};

void ExpectSameCells(const CShapesList& a, const CShapesList& b) {
  // Equal rectangles also mean equal counts, which makes it valid to use a's count for both lists
  // below. Cells are numbered from 1.
  ASSERT_EQ(Rects(a), Rects(b));
  for (int32_t i = 1; i <= a.GetCount(); ++i) {
    const CShapesInfo& x = *a.GetCell(i);
    const CShapesInfo& y = *b.GetCell(i);
    EXPECT_EQ(x.baseline, y.baseline);
    EXPECT_EQ(x.scale, y.scale);
    EXPECT_EQ(x.width, y.width);
    EXPECT_EQ(x.row, y.row);
    // A cell need not have pixels of its own; either both sides have them or neither does, and
    // only then is the comparison skipped.
    ASSERT_EQ(x.image == nullptr, y.image == nullptr);
    if (!x.image) continue;
    ASSERT_EQ(x.image->GetBounds(), y.image->GetBounds());
    for (int32_t yy = x.bounds.top; yy < x.bounds.bottom; ++yy)
      for (int32_t xx = x.bounds.left; xx < x.bounds.right; ++xx)
        EXPECT_EQ(x.image->GetPixel(xx, yy), y.image->GetPixel(xx, yy));
  }
  // Rows and thresholds belong to the list and not to a cell, so they are compared once, after the
  // loop.
  EXPECT_EQ(a.Rows().Items(), b.Rows().Items());
  EXPECT_EQ(a.threshold, b.threshold);
  EXPECT_EQ(a.thresholdMode, b.thresholdMode);
  EXPECT_EQ(a.thresholdColor, b.thresholdColor);
}

// Registers the older and the current format together, so that FindStorageForFile has to pick the
// right one for each file.
void Register(FakeHost& host) {
  host.registry.AddStorage(new CLMDConverter);
  host.registry.AddStorage(new CNewLMDConverter);
}

TEST(DocumentFile, ImageCellsOutlineAndScaleSurviveASaveAndReopen) {
  TempDir dir;
  FakeHost host;
  Register(host);
  Page page;
  // The document gets a copy of the image, so page.image stays here unchanged for the comparison
  // after reopening.
  auto* doc = new CImgImportDocument(std::make_unique<CPixMap>(*page.image, true), &page.outline, 10, nullptr,
                                     kTypeNewLMD);
  FakeView& view = host.LastView();
  // The cells are given to the view and not to the document: saving has to fetch them from there.
  view.shapes.Assign(page.cells);
  const fs::path p = dir / "page.lt";
  ASSERT_EQ(host.registry.SaveDocument(p.string(), kTypeNewLMD, doc), 1);

  CDocumentStorage* storage = host.registry.FindStorageForFile(p.string());
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(storage->GetType(), kTypeNewLMD);
  auto* reopened = dynamic_cast<CImgImportDocument*>(storage->Open(nullptr, p.string()));
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->GetTypeCode(), kTypeNewLMD);
  // Opening made a new view, so LastView now means the reopened document's view, while the
  // reference named view still means the first one.
  FakeView& back = host.LastView();
  ASSERT_NE(back.image, nullptr);
  ASSERT_EQ(back.image->GetBounds(), page.image->GetBounds());
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(back.image->GetPixel(x, y), page.image->GetPixel(x, y)) << x << "," << y;
  ExpectSameCells(back.shapes, page.cells);
  ASSERT_NE(back.outline, nullptr);
  EXPECT_EQ(back.outline->GetUnitsPerEm(), 1000.0);
  ASSERT_EQ(back.outline->PointCount(), page.outline.PointCount());
  for (int32_t k = 0; k < page.outline.PointCount(); ++k) {
    // Compared without a tolerance: a coordinate must not be rounded on its way through the file.
    EXPECT_EQ(back.outline->Point(k).x, page.outline.Point(k).x);
    EXPECT_EQ(back.outline->Point(k).y, page.outline.Point(k).y);
  }
  EXPECT_EQ(back.scale, 10);
  // A document with cells is saved by the document converter only.
  EXPECT_EQ(host.registry.FindStorageByType(kTypeNewLMD, 2)->CanHandle(2, reopened), 1);
  EXPECT_EQ(host.registry.FindStorageByType(kTypeLMD, 2), nullptr);
}

TEST(DocumentFile, AnOutsideReaderWalksOurFile) {
  LUMI_REQUIRE_PYTHON("PIL");
  TempDir dir;
  Page page;
  const fs::path p = dir / "walk.lt";
  // Writes the file directly, without document or registry. The return is 0 for success, unlike
  // SaveDocument, which returns 1.
  ASSERT_EQ(WriteDocumentFile(p.string(), page.image.get(), &page.cells, &page.outline, 7), 0);
  std::ifstream in(lumitest::SourceDir() / "tests/imagedoc/document/document_oracle.py");
  std::stringstream script;
  script << in.rdbuf();
  const fs::path raw = dir / "walk.raw";
  auto out = lumitest::RunPython(script.str(), {"walk", p.string(), raw.string()});
  ASSERT_TRUE(out) << "the outside reader refused the file";
  std::istringstream lines(*out);
  std::string line;
  std::vector<std::string> got;
  while (std::getline(lines, line)) got.push_back(line);
  ASSERT_GE(got.size(), 4u);
  // The first four lines list the chunks in file order as tag and length. The end chunk must be
  // there with length 0.
  EXPECT_EQ(got[0].substr(0, 5), "PngD ");
  EXPECT_EQ(got[1].substr(0, 5), "Shps ");
  EXPECT_EQ(got[2].substr(0, 5), "CntD ");
  EXPECT_EQ(got[3], "DEnd 0");
  std::ostringstream cells;
  // The numbers include the threshold 61 and the mode 3 set in Page, and the line ends with the
  // count of cells.
  cells << "cells 3 100.0 61 3 0 " << page.cells.GetCount();
  EXPECT_EQ(got[4], cells.str());
  for (int32_t i = 1; i <= page.cells.GetCount(); ++i) {
    const CShapesInfo& c = *page.cells.GetCell(i);
    std::ostringstream want;
    want << "cell " << c.bounds.left << " " << c.bounds.top << " " << c.bounds.right << " " << c.bounds.bottom
         << " 1 " << c.row << " ";
    // Only the start of the line is compared, up to the row number; what the reader prints after
    // it is left open.
    EXPECT_EQ(got[4 + i].substr(0, want.str().size()), want.str());
  }
  // Four chunk lines and one header line come before the cells, so with 3 cells the line about the
  // rows would be at index 5 + 3 = 8.
  const size_t after = 5 + static_cast<size_t>(page.cells.GetCount());
  EXPECT_EQ(got[after].substr(0, 7), "rows " + std::to_string(page.cells.Rows().GetCount()) + " ");
  // The field 0x00102030 comes out with its lowest byte first: 30, 20, 10.
  EXPECT_EQ(got[after + 1], "colour 302010");
  std::ostringstream outline;
  outline << "outline 7 1000.0 " << page.outline.PointCount() << " " << page.outline.Point(0).kind << ":"
          << page.outline.Point(0).x << ":" << page.outline.Point(0).y;
  EXPECT_EQ(got[after + 2].substr(0, outline.str().size()), outline.str());
  EXPECT_EQ(got[after + 3], "image 64 40");
  const Bytes rgba = lumitest::ReadFileBytes(raw);
  // Four bytes a pixel: 64 * 40 * 4 = 10240. The size is checked first because the loop indexes by
  // position.
  ASSERT_EQ(rgba.size(), 64u * 40 * 4);
  int32_t differ = 0;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      // A set pixel is ink and must come out black, 0; a clear one white, 255. Looking at the
      // first channel is enough for a black and white page.
      const uint8_t ink = page.image->GetPixel(x, y) ? 0 : 255;
      if (rgba[(static_cast<size_t>(y) * 64 + x) * 4] != ink) ++differ;
    }
  EXPECT_EQ(differ, 0);
}

TEST(DocumentFile, ChunksAsTheyCome) {
  TempDir dir;
  FakeHost host;
  Register(host);
  CShapesList two;
  imagedoc_test::AddRect(two, {1, 2, 3, 4});
  imagedoc_test::AddRect(two, {5, 6, 7, 8});
  const Bytes shapes = ShapesPayload(two);
  Bytes padded = shapes;
  // Three bytes more than the cells need. The reader must go on at the end given by the chunk's
  // length, not where the cells stopped, or it would take these bytes for a tag.
  padded.insert(padded.end(), {9, 9, 9});
  // Files that read without a cells chunk leave the list as it was (one cell); a failure
  // leaves it empty.
  struct Case {
    // The results fall into groups: -50 for contents that do not hold or a wrong magic, -19 for a
    // file that ends too early, -108 for an image that does not decode. The length 0xfffffff0 is
    // -16 when read as signed; the reader goes on with the bytes right after it and still finds
    // the two cells.
    const char* what;
    Bytes file;
    int32_t result;
    int32_t cells;
  } cases[] = {
      {"magic, stamp and the end", Head().chunk("DEnd", {}).b, 0, 1},
      {"unknown chunks skipped", Head().chunk("Zzzz", {1, 2, 3}).chunk("Shps", shapes).chunk("DEnd", {}).b, 0, 2},
      {"a reader's unread bytes skipped", Head().chunk("Shps", padded).chunk("CntD", {}).chunk("DEnd", {}).b, 0, 2},
      {"a chunk of length 0 never read", Head().tag("Shps").u32(0).chunk("DEnd", {}).b, 0, 1},
      {"a negative length goes on", Head().tag("Shps").u32(0xfffffff0).chunk("Shps", shapes).chunk("DEnd", {}).b, 0, 2},
      {"the end with a length is still the end", Head().tag("DEnd").u32(99).b, 0, 1},
      {"wrong magic", Builder().u32(0x01042004).u32(0).chunk("DEnd", {}).b, -50, 0},
      {"cut before the end", Head().chunk("Shps", shapes).b, -19, 0},
      {"a chunk past the end", Head().tag("Shps").u32(1000).raw(shapes).b, -19, 0},
      {"cells that do not hold", Head().chunk("Shps", {3, 0}).chunk("DEnd", {}).b, -50, 0},
      {"cells cut inside the colour", Head().chunk("Shps", Bytes(shapes.begin(), shapes.end() - 1)).chunk("DEnd", {}).b,
       -50, 0},
      {"an outline of more points than its chunk holds",
       Head().chunk("CntD", Builder().u32(10).raw({0, 0, 0, 0, 0, 0x40, 0x8F, 0x40}).u32(1000000).raw(Bytes(30)).b)
           .chunk("DEnd", {}).b,
       -50, 0},
      {"an image record cut short", Head().chunk("ImgD", {0, 0, 0, 1}).chunk("DEnd", {}).b, -50, 0},
      {"an image that does not decode", Head().chunk("PngD", {0x89, 'P', 'N', 'G', 1, 2, 3}).chunk("DEnd", {}).b, -108, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path p = dir / "case.lt";
    lumitest::WriteFileBytes(p, c.file);
    CPixMap image;
    CShapesList list;
    // One cell put in beforehand tells the outcomes apart: 1 means the list was not touched, 0
    // that it was emptied and 2 that it was replaced.
    imagedoc_test::AddRect(list, {0, 0, 1, 1});
    COutlineContour outline;
    int32_t scale = -1;
    EXPECT_EQ(ReadDocumentFile(p.string(), &image, &list, &outline, scale, 7), c.result);
    EXPECT_EQ(list.GetCount(), c.cells);
    plat::ScriptedPrompter prompter;
    prompter.Answer(1);
    // Opens the same file a second time through the storage, to check what the user gets as well
    // as the bare result code.
    LDocument* doc = host.registry.FindStorageByType(kTypeNewLMD, 1)->Open(nullptr, p.string());
    if (c.result == 0) {
      ASSERT_NE(doc, nullptr);
      // The cell put in above belongs to the local list. The view starts without cells, so an
      // expected 1 there means 0 here.
      EXPECT_EQ(host.LastView().shapes.GetCount(), c.cells == 1 ? 0 : c.cells);
      EXPECT_TRUE(prompter.Asked().empty());
    } else {
      EXPECT_EQ(doc, nullptr);
      // A failed open shows exactly one message, and a file that reads shows none.
      ASSERT_EQ(prompter.Asked().size(), 1u);
      EXPECT_EQ(prompter.Asked()[0].text.rfind("Cannot read from the file", 0), 0u);
    }
  }
  // Only magic, stamp and the end: a document with an empty image.
  const fs::path empty = dir / "empty.lt";
  lumitest::WriteFileBytes(empty, Head().chunk("DEnd", {}).b);
  ASSERT_NE(host.registry.FindStorageForFile(empty.string())->Open(nullptr, empty.string()), nullptr);
  // The view does get an image object, but one without pixels, so code that uses it has to ask
  // HasPixels and not compare with null.
  EXPECT_FALSE(host.LastView().image->HasPixels());
  EXPECT_EQ(host.LastView().outline, nullptr);
}

TEST(DocumentFile, SeparationFileHoldsFourChunksAndLoadsOnlyCells) {
  TempDir dir;
  const fs::path sep = dir / "cells.sep";
  CShapesList empty;
  ASSERT_EQ(empty.SaveSeparationFile(sep.string()), 0);
  // A separation file has the same frame as a document, with the image and outline chunks present
  // but empty.
  const Bytes expected = Head().chunk("PngD", {}).chunk("Shps", ShapesPayload(empty)).chunk("CntD", {}).chunk("DEnd", {}).b;
  Bytes written = lumitest::ReadFileBytes(sep);
  // An ASSERT, because the memcpy and the comparison below make sense only for equal sizes.
  ASSERT_EQ(written.size(), expected.size());
  // The stamp differs from run to run. Bytes 4 to 7 are overwritten with the expected ones so that
  // the rest can be compared exactly.
  std::memcpy(written.data() + 4, expected.data() + 4, 4);  // the time stamp
  EXPECT_EQ(written, expected);

  // A whole document loaded as separation info gives its cells alone; a damaged image or
  // outline there is never read.
  Page page;
  const fs::path doc = dir / "page.lt";
  ASSERT_EQ(WriteDocumentFile(doc.string(), page.image.get(), &page.cells, &page.outline, 3), 0);
  CShapesList list;
  ASSERT_EQ(list.LoadSeparationFile(doc.string()), 0);
  ExpectSameCells(list, page.cells);
  const fs::path odd = dir / "odd.sep";
  // The bytes in the image and outline chunks are not a valid image or outline, so loading
  // succeeds only if both are passed over by their lengths.
  lumitest::WriteFileBytes(odd, Head()
                                    .chunk("PngD", {1, 2, 3})
                                    .chunk("Shps", ShapesPayload(page.cells))
                                    .chunk("CntD", {0, 0})
                                    .chunk("DEnd", {})
                                    .b);
  ASSERT_EQ(list.LoadSeparationFile(odd.string()), 0);
  // The list still held the cells of the first load, so equality here shows that loading replaces
  // cells and does not add to them.
  ExpectSameCells(list, page.cells);
  EXPECT_NE(list.LoadSeparationFile((dir / "missing.sep").string()), 0);
  // A failed load also empties the list; the cells loaded before do not stay.
  EXPECT_EQ(list.GetCount(), 0);
}

// The image chunk is read by the PNG reader of the image files: 128 texts of 8 MB each beside
// its one pixel were inflated and kept (a gigabyte); now they are passed over.
TEST(DocumentFile, TextsBesideTheImageAreNotInflated) {
  TempDir dir;
  const Bytes png = lumitest::GreyPixelBesideTexts().front().png;
  const fs::path p = dir / "texts.lt";
  lumitest::WriteFileBytes(p, Head().chunk("PngD", png).chunk("DEnd", {}).b);
  // Runs in a process of its own, so that the peak measures this one read and not what earlier
  // tests have used.
  const lumitest::ChildCost cost = lumitest::CostInChild([&p] {
    CPixMap image;
    int32_t scale = 0;
    // Asks for the image part alone, which is why cells and outline may be null here.
    const int32_t result = ReadDocumentFile(p.string(), &image, nullptr, nullptr, scale, DocumentPart::image);
    // A read error is passed on as it is. After a good read the pixel must be opaque mid-grey, or
    // the result is -1, so a reader that skips the image along with the texts fails too.
    return result != 0 ? result : image.GetPixel(0, 0) == 0xff808080u ? 0 : -1;
  });
  ASSERT_TRUE(cost.finished);
  EXPECT_EQ(cost.result, 0);
  EXPECT_LT(cost.peakBytes, 2 * static_cast<int64_t>(png.size()) + (2 << 20));  // the file read whole, and a little
}

TEST(DocumentFile, AFailedWriteLeavesTheOldFile) {
  TempDir dir;
  const fs::path p = dir / "old.lt";
  lumitest::WriteFileBytes(p, Bytes{'o', 'l', 'd'});
  Page page;
  // Fails the write once after the new contents are written and once after they are synced. At
  // both points the old file must still be in place under its name.
  for (plat::AtomicStage stage : {plat::AtomicStage::written, plat::AtomicStage::synced}) {
    plat::SetAtomicStageHookForTest([stage](plat::AtomicStage s) {
      // Thrown inside the writer, which has to catch it and turn it into the result -20.
      if (s == stage) throw plat::FileError(plat::FileCause::hardIO, 5, "old");
    });
    EXPECT_EQ(WriteDocumentFile(p.string(), page.image.get(), &page.cells, &page.outline, 1), -20);
    // The hook is global. Left in place, it would also break later writes, including those of
    // other tests.
    plat::SetAtomicStageHookForTest({});
    EXPECT_EQ(lumitest::ReadFileBytes(p), (Bytes{'o', 'l', 'd'}));
    // Just the old file is visible, so no half-written temporary file stays behind beside it.
    EXPECT_EQ(imagedoc_test::VisibleFiles(dir.path()), 1);
  }
  // A folder that does not exist gives the same -20 as a disk error.
  EXPECT_EQ(WriteDocumentFile((dir / "no" / "such.lt").string(), nullptr, &page.cells, nullptr, 0), -20);
}

// The older form: a 136-byte little-endian header, records of kind and length.
Builder OldHead(uint32_t magic = 0x04091996, uint16_t version = 1) {
  Builder b;
  b.le32(magic).le16(version);
  // Magic and version take 6 bytes; the other 130 are filled with 0xAB, so a reader that relied on
  // them being zero would fail.
  b.b.resize(136, 0xAB);
  return b;
}

// An image record: 10 x 3 pixels (two bytes a row), stored 0 is black.
Bytes OldImageRecord() {
  // Rows: 00 3F (ten black then white), FF FF, then 0F FF; packed as literals and a repeat.
  const Bytes packed = {0x01, 0x00, 0x3F, 0xFF, 0xFF, 0x01, 0x0F, 0xFF};
  Builder r;
  // Width, height and packed size take 12 bytes before the 8 packed ones, so the whole record is
  // 20 bytes long.
  r.le32(10).le32(3).le32(static_cast<uint32_t>(packed.size())).raw(packed);
  return r.b;
}

// The second image record in one case holds four bytes that could not be an image, so the case
// passes only if the first image is kept and the later one ignored. In the last case 1000 x 1000
// pixels need 125 * 1000 bytes, which two packed bytes cannot supply.
TEST(DocumentFile, OlderFilesOpenInverted) {
  TempDir dir;
  FakeHost host;
  Register(host);
  const Bytes record = OldImageRecord();
  const Bytes head = OldHead().b;
  struct Case {
    const char* what;
    Bytes file;
    int32_t result;
  } cases[] = {
      {"one image record", OldHead().le16(1).le32(static_cast<uint32_t>(record.size())).raw(record).le16(0).le32(0).b, 0},
      {"another record first, a second image after",
       OldHead()
           .le16(7).le32(3).raw({1, 2, 3})
           .le16(1).le32(static_cast<uint32_t>(record.size())).raw(record)
           .le16(1).le32(4).raw({9, 9, 9, 9})
           .le16(0).le32(0).b,
       0},
      {"wrong magic", OldHead(0x04091997).le16(0).le32(0).b, 3519},
      {"wrong version", OldHead(0x04091996, 2).le16(0).le32(0).b, 3517},
      {"no image record", OldHead().le16(0).le32(0).b, 0},
      {"cut inside the header", Bytes(head.begin(), head.begin() + 100), 0x61737274},
      {"a record past the end", OldHead().le16(5).le32(1000).le16(0).le32(0).b, 3519},
      {"a size too large", OldHead().le16(1).le32(12).le32(40000).le32(1).le32(0).le16(0).le32(0).b, 3519},
      {"packed rows that cannot fill the image",
       OldHead().le16(1).le32(14).le32(1000).le32(1000).le32(2).raw({0x80, 0}).le16(0).le32(0).b, 3519},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path p = dir / "old.lmd";
    lumitest::WriteFileBytes(p, c.file);
    std::unique_ptr<CPixMap> image;
    CShapesList list;
    imagedoc_test::AddRect(list, {0, 0, 1, 1});
    EXPECT_EQ(CLMDConverter::ReadFile(p.string(), image, list), c.result);
    // The cell put in above is gone after each read, good or failed.
    EXPECT_EQ(list.GetCount(), 0);
    // A file without an image record reads with result 0 but gives no image, so the result alone
    // does not tell whether there is something to look at.
    const bool opens = c.result == 0 && std::string(c.what) != "no image record";
    if (!opens) {
      EXPECT_EQ(image, nullptr);
      continue;
    }
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetDepth(), 1);
    EXPECT_EQ(image->GetBounds(), (plat::Rect{0, 0, 10, 3}));
    // Inverted against the file: stored 0 becomes 1, drawn as #. Row 2 is stored as 0F FF, so its
    // four leading zero bits give #### and the rest is clear.
    const char* rows[] = {"##########", "..........", "####......"};
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(image->GetPixel(x, y), rows[y][x] == '#' ? 1u : 0u) << x << "," << y;
    CDocumentStorage* storage = host.registry.FindStorageForFile(p.string());
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->GetType(), kTypeLMD);
    auto* doc = dynamic_cast<CImgImportDocument*>(storage->Open(nullptr, p.string()));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTypeCode(), kTypeLMD);
    // Pixel (0, 2) is ink, so the image is inverted exactly once on the way through the storage
    // too; a second inversion would make it 0.
    EXPECT_EQ(host.LastView().image->GetPixel(0, 2), 1u);
  }
}

}  // namespace
