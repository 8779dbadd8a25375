// Undo records of a bitmap font, for an editor that keeps them in its undo list. Each saves the
// part of the font one kind of change touches, mostly as a stream that spills to a temporary
// file; undo and redo swap the saved state with the font's current one, so a record can be
// undone and redone any number of times.
//
//   auto* record = new CFontTransformOperation(&font);   // before the change
//   ...change the font...
//   undoList.Add(record);                                 // record->Undo() / Redo() later
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bitmapfont/model/glyph_arrays.h"
#include "foundation/bit_array.h"
#include "foundation/lhandlestream.h"
#include "foundation/operation.h"
#include "foundation/tmp_file_stream.h"

class CBmpFont;
class CChunkWriter;
class CGlyph;
enum class FontMetric : int32_t;

using CFontOperation = TOperation<CBmpFont>;

// ---- whole-font snapshots ----

// Keeps one part of the font, written and read by the two functions; undo and redo swap it
// with the font's current part. The snapshot is taken when the record is built.
class CFontSnapshotOperation : public CFontOperation {
public:
  using PartWriter = void (*)(const CBmpFont& font, LStream& stream);
  using PartReader = void (*)(CBmpFont& font, LStream& stream);

  CFontSnapshotOperation(CBmpFont* font, PartWriter write, PartReader read);
  bool Undo() override;
  bool Redo() override { return Undo(); }

private:
  PartWriter write_;
  PartReader read_;
  std::unique_ptr<CTmpFileStream> stored_;
};

// Built after the change with the metric and the amount it was shifted by.
class CChangeFontMetricsOperation : public CFontOperation {
public:
  CChangeFontMetricsOperation(CBmpFont* font, FontMetric metric, int32_t amount);
  bool Undo() override;
  bool Redo() override;

private:
  FontMetric metric_;
  int32_t amount_;
};

// Every glyph's names and Unicode values.
class CFontEncodingOperation : public CFontSnapshotOperation {
public:
  explicit CFontEncodingOperation(CBmpFont* font);
};

// The whole font in its stream form.
class CFullFontOperation : public CFontSnapshotOperation {
public:
  explicit CFullFontOperation(CBmpFont* font);
};

// Depth, colour table and every glyph's image and outline.
class CFontTransformOperation : public CFontSnapshotOperation {
public:
  explicit CFontTransformOperation(CBmpFont* font);
};

// Dimensions, images and kerning.
class CChangePPMOperation : public CFontSnapshotOperation {
public:
  explicit CChangePPMOperation(CBmpFont* font);
};

// Every glyph's metrics, and the kerning.
class CFullMetricsOperation : public CFontSnapshotOperation {
public:
  explicit CFullMetricsOperation(CBmpFont* font);
};

class CFullKerningOperation : public CFontSnapshotOperation {
public:
  explicit CFullKerningOperation(CBmpFont* font);
};

// ---- glyph snapshots ----

// The parts (kPartInfo, kPartMetrics, kPartImage) of a set of glyphs.
class CBlockGlyphsTransformOperation : public CFontOperation {
public:
  CBlockGlyphsTransformOperation(CBmpFont* font, const CBitArray& glyphs, int32_t parts);
  CBlockGlyphsTransformOperation(CBmpFont* font, const int32_t* indexes, int32_t count, int32_t parts);
  bool Undo() override;
  bool Redo() override { return Undo(); }
  virtual void AfterRestore() {}

private:
  void Snapshot();

  CBitArray set_;
  int32_t parts_;
  std::unique_ptr<CTmpFileStream> stored_;
};

// Names, values and metrics of a set of glyphs.
class CGlyphsInfoOperation : public CBlockGlyphsTransformOperation {
public:
  CGlyphsInfoOperation(CBmpFont* font, const CBitArray& glyphs);
  CGlyphsInfoOperation(CBmpFont* font, const int32_t* indexes, int32_t count);
};

// One part of each glyph the editor records before changing it: RecordGlyph, CommitGlyph
// for each glyph, FinishRecording after the last. Parts are buffered in chunks of about 64 KB.
class CGlyphsTransformOperation : public CFontOperation {
public:
  explicit CGlyphsTransformOperation(CBmpFont* font);
  ~CGlyphsTransformOperation() override;
  bool Undo() override;
  bool Redo() override { return Undo(); }
  virtual void AfterRestore() {}
  virtual void WritePart(const CGlyph& /*glyph*/, LStream& /*stream*/) {}
  virtual void ReadPart(CGlyph& /*glyph*/, LStream& /*stream*/) {}

  virtual void RecordGlyph(int32_t index, const CGlyph& glyph);
  void CommitGlyph();
  void FinishRecording();
  int32_t RecordedCount() const { return indexes_.Count(); }

private:
  ARRAY<int32_t> indexes_{0, 10};
  std::unique_ptr<CTmpFileStream> stored_;
  std::unique_ptr<CChunkWriter> recorder_;
  int32_t committed_ = 0;
  int32_t current_ = -1;
};

// The glyph's image and outline.
class CGlyphsImageOperation : public CGlyphsTransformOperation {
public:
  explicit CGlyphsImageOperation(CBmpFont* font) : CGlyphsTransformOperation(font) {}
  void WritePart(const CGlyph& glyph, LStream& stream) override;
  void ReadPart(CGlyph& glyph, LStream& stream) override;
};

// Offsets and widths.
class CGlyphsMetricsOperation : public CGlyphsTransformOperation {
public:
  explicit CGlyphsMetricsOperation(CBmpFont* font) : CGlyphsTransformOperation(font) {}
  void WritePart(const CGlyph& glyph, LStream& stream) override;
  void ReadPart(CGlyph& glyph, LStream& stream) override;
};

// Names and values, then image and outline, of one glyph.
class COneGlyphChangeOperation : public CGlyphsTransformOperation {
public:
  explicit COneGlyphChangeOperation(CBmpFont* font) : CGlyphsTransformOperation(font) {}
  void WritePart(const CGlyph& glyph, LStream& stream) override;
  void ReadPart(CGlyph& glyph, LStream& stream) override;
  void RecordGlyph(int32_t index, const CGlyph& glyph) override;
  int32_t GlyphIndex() const { return glyph_; }

private:
  int32_t glyph_ = -1;
};

// Kerning pairs recorded before they change.
class CKerningOperation : public CFontOperation {
public:
  explicit CKerningOperation(CBmpFont* font);
  ~CKerningOperation() override;
  // right -1: every pair of the left glyph, in the kerning list's order.
  void RecordPair(int32_t left, int32_t right);
  bool Undo() override;
  bool Redo() override { return Undo(); }
  int32_t PairCount() const { return count_; }

private:
  void Record(LStream& stream, int32_t left, int32_t right);

  int32_t count_ = 0;
  std::unique_ptr<CTmpFileStream> stored_;
};

// ---- glyphs added, removed, reordered ----

// Built before glyphs are appended; CommitAdded after.
class CAddNewGlyphsOperation : public CFontOperation {
public:
  explicit CAddNewGlyphsOperation(CBmpFont* font);
  ~CAddNewGlyphsOperation() override;
  void CommitAdded();
  bool Undo() override;
  bool Redo() override;

private:
  void DeleteHeld();

  int32_t countBefore_;
  int32_t countAfter_;
  std::vector<CGlyph*> held_;
};

// The editor fills Indexes() with the glyphs to remove and calls Redo, which removes them.
class CRemoveGlyphsOperation : public CFontOperation {
public:
  explicit CRemoveGlyphsOperation(CBmpFont* font) : CFontOperation(font) {}
  ARRAY<int32_t>& Indexes() { return indexes_; }
  bool Undo() override;
  bool Redo() override;

private:
  CTmpFileStream stored_;
  ARRAY<int32_t> indexes_{0, 10};
  int32_t saved_ = 0;  // glyphs in the stream
  // The kerning before the removal, which drops the removed glyphs' pairs.
  std::unique_ptr<CTmpFileStream> kerning_;
};

// Information of changed glyphs and removed glyphs, built before the change; glyphs appended
// by the change are taken away on undo and brought back on redo.
class CChangeOrRemoveGlyphsOperation : public CFontOperation {
public:
  CChangeOrRemoveGlyphsOperation(CBmpFont* font, const CBitArray& changed, const CBitArray& removed);
  ~CChangeOrRemoveGlyphsOperation() override;
  bool Undo() override;
  bool Redo() override;

private:
  void SwapChangedInfo();

  CBitArray changed_;
  CBitArray removed_;
  std::unique_ptr<CTmpFileStream> info_;     // A
  std::unique_ptr<CTmpFileStream> removedGlyphs_;  // B
  std::unique_ptr<CTmpFileStream> appended_;  // C
  // The kerning of the state the record does not show now: removing and re-adding glyphs
  // loses their pairs.
  std::unique_ptr<CTmpFileStream> kerning_;
  int32_t countBefore_;
};

// The glyph at i went to permutation[i]; undo and redo apply the inverse in turn.
class CRemapGlyphsOperation : public CFontOperation {
public:
  CRemapGlyphsOperation(CBmpFont* font, const ARRAY<int32_t>& permutation);
  bool Undo() override;
  bool Redo() override { return Undo(); }

private:
  ARRAY<int32_t> permutation_{0, 10};
};

// Built after count glyphs were inserted at first.
class CInsertGlyphsOperation : public CFontOperation {
public:
  CInsertGlyphsOperation(CBmpFont* font, int32_t first, int32_t count);
  ~CInsertGlyphsOperation() override;
  bool Undo() override;
  bool Redo() override;

private:
  int32_t first_;
  int32_t count_;
  std::unique_ptr<CTmpFileStream> stored_;
};

// An import: the glyphs it added and the images of the glyphs it changed.
class CGlyphsImportOperation : public CFontOperation {
public:
  explicit CGlyphsImportOperation(CBmpFont* font);
  bool Undo() override;
  bool Redo() override;
  CAddNewGlyphsOperation& Added() { return added_; }
  CGlyphsImageOperation& Images() { return images_; }

private:
  CAddNewGlyphsOperation added_;
  CGlyphsImageOperation images_;
};

// Kerning accessors the records use: the pairs of a left glyph and the right glyph of its
// n-th pair (-1 outside).
int32_t KerningPairCount(const CBmpFont& font, int32_t left);
int32_t KerningRightAt(const CBmpFont& font, int32_t left, int32_t n);
