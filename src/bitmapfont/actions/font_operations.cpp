/*
 * Implements undo and redo for a bitmap font by exchanging saved state with current state. Most
 * records write the affected part to a temporary stream before the change; Undo then writes the
 * current part to a fresh stream, reads the old one back and keeps the fresh one, which is why the
 * same code can serve as Redo. Records that add, remove or insert glyphs instead move whole glyphs
 * between the font and the record. Records address glyphs by index, so they must be undone and
 * redone in strict order, with the font in the state each one left.
 */
#include "bitmapfont/actions/font_operations.h"

#include <algorithm>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/model/font_errors.h"
#include "bitmapfont/model/glyphs_list.h"
#include "bitmapfont/model/stream_checks.h"

namespace {

std::unique_ptr<CTmpFileStream> NewStream() { return std::make_unique<CTmpFileStream>(); }

// Kerning is saved as a whole, not pair by pair, so restoring it does not depend on which glyphs
// were removed or put back in between.
std::unique_ptr<CTmpFileStream> KerningOf(const CBmpFont& font) {
  auto s = NewStream();
  font.glyphs.WriteKerning(*s);
  s->EndWrite(true);
  return s;
}

void RestoreKerning(CBmpFont& font, CTmpFileStream& stream) {
  stream.BeginRead();
  font.glyphs.ReadKerning(stream);
}

// Stops with an error instead of dereferencing null when the font no longer has a glyph at a
// recorded index.
CGlyph& GlyphOrThrow(CBmpFont& font, int32_t index) {
  CGlyph* g = font.GetGlyph(index);
  if (!g) ThrowFontCheck("an undo record names a glyph the font lacks");
  return *g;
}

}  // namespace

// ---- whole-font snapshots ----

CFontSnapshotOperation::CFontSnapshotOperation(CBmpFont* font, PartWriter write, PartReader read)
    : CFontOperation(font), write_(write), read_(read), stored_(NewStream()) {
  // The snapshot is taken inside the base constructor, where a virtual function would not yet
  // reach the derived class; the writer and reader therefore arrive as function pointers.
  write_(*subject_, *stored_);
  stored_->EndWrite(true);
}

// The current part must be written before the old one is read, because reading overwrites it.
// stored_ is replaced only after the read, so after each call it holds the state the font does not
// show.
bool CFontSnapshotOperation::Undo() {
  auto fresh = NewStream();
  write_(*subject_, *fresh);
  fresh->EndWrite(true);
  stored_->BeginRead();
  read_(*subject_, *stored_);
  stored_ = std::move(fresh);
  return true;
}

CChangeFontMetricsOperation::CChangeFontMetricsOperation(CBmpFont* font, FontMetric metric, int32_t amount)
    : CFontOperation(font), metric_(metric), amount_(amount) {}

// Nothing is stored but the amount: a shift of 3 is undone by a shift of -3 and redone by 3. The
// constructor does not shift, so the change must already have been made.
bool CChangeFontMetricsOperation::Undo() {
  subject_->ShiftMetric(metric_, -amount_);
  return true;
}

bool CChangeFontMetricsOperation::Redo() {
  subject_->ShiftMetric(metric_, amount_);
  return true;
}

// The lambdas here and in the records below capture nothing, which lets them convert to the plain
// function pointers of PartWriter and PartReader.
CFontEncodingOperation::CFontEncodingOperation(CBmpFont* font)
    : CFontSnapshotOperation(
          font, [](const CBmpFont& f, LStream& s) { f.WriteGlyphInfos(s); },
          [](CBmpFont& f, LStream& s) { f.ReadGlyphInfos(s); }) {}

CFullFontOperation::CFullFontOperation(CBmpFont* font)
    : CFontSnapshotOperation(
          font, [](const CBmpFont& f, LStream& s) { f.Write(s); },
          [](CBmpFont& f, LStream& s) {
            // The stream is first read into a separate font and then copied over, so the subject
            // stays the same object for whoever points to it, and a read that throws leaves it
            // untouched.
            const CBmpFont saved(s);
            f.Copy(saved, true);
          }) {}

CFontTransformOperation::CFontTransformOperation(CBmpFont* font)
    : CFontSnapshotOperation(
          font, [](const CBmpFont& f, LStream& s) { f.WriteImageData(s); },
          [](CBmpFont& f, LStream& s) { f.ReadImageData(s); }) {}

CChangePPMOperation::CChangePPMOperation(CBmpFont* font)
    : CFontSnapshotOperation(
          font,
          [](const CBmpFont& f, LStream& s) {
            // The three parts follow one another in a single stream, so the reader below must take
            // them in exactly this order.
            f.WriteDimensions(s);
            f.WriteImageData(s);
            f.glyphs.WriteKerning(s);
          },
          [](CBmpFont& f, LStream& s) {
            f.ReadDimensions(s);
            f.ReadImageData(s);
            f.glyphs.ReadKerning(s);
          }) {}

CFullMetricsOperation::CFullMetricsOperation(CBmpFont* font)
    : CFontSnapshotOperation(
          font,
          [](const CBmpFont& f, LStream& s) {
            f.glyphs.WriteGlyphMetrics(s);
            f.glyphs.WriteKerning(s);
          },
          [](CBmpFont& f, LStream& s) {
            f.glyphs.ReadGlyphMetrics(s);
            f.glyphs.ReadKerning(s);
          }) {}

CFullKerningOperation::CFullKerningOperation(CBmpFont* font)
    : CFontSnapshotOperation(
          font, [](const CBmpFont& f, LStream& s) { f.glyphs.WriteKerning(s); },
          [](CBmpFont& f, LStream& s) { f.glyphs.ReadKerning(s); }) {}

// ---- glyph snapshots ----

CBlockGlyphsTransformOperation::CBlockGlyphsTransformOperation(CBmpFont* font, const CBitArray& glyphs,
                                                               int32_t parts)
    : CFontOperation(font), set_(glyphs), parts_(parts) {
  set_.SetSize(font->GlyphCount(), true);
  Snapshot();
}

CBlockGlyphsTransformOperation::CBlockGlyphsTransformOperation(CBmpFont* font, const int32_t* indexes,
                                                               int32_t count, int32_t parts)
    : CFontOperation(font), set_(font->GlyphCount()), parts_(parts) {
  // An index listed twice just sets the same bit again, so the glyph is saved once.
  for (int32_t i = 0; i < count; ++i) set_.SetBit(indexes[i], true);
  Snapshot();
}

void CBlockGlyphsTransformOperation::Snapshot() {
  stored_ = NewStream();
  subject_->glyphs.WriteSelectedGlyphs(*stored_, parts_, &set_);
  stored_->EndWrite(true);
}

// Writes the same set and the same parts as the snapshot did, so the two streams stay
// interchangeable from one call to the next. AfterRestore lets a derived record react once the
// glyphs are back.
bool CBlockGlyphsTransformOperation::Undo() {
  auto fresh = NewStream();
  subject_->glyphs.WriteSelectedGlyphs(*fresh, parts_, &set_);
  fresh->EndWrite(true);
  stored_->BeginRead();
  subject_->glyphs.ReadSelectedGlyphs(*stored_, nullptr);
  AfterRestore();
  stored_->EndWrite(false);
  stored_ = std::move(fresh);
  return true;
}

CGlyphsInfoOperation::CGlyphsInfoOperation(CBmpFont* font, const CBitArray& glyphs)
    : CBlockGlyphsTransformOperation(font, glyphs, kPartInfo | kPartMetrics) {}

CGlyphsInfoOperation::CGlyphsInfoOperation(CBmpFont* font, const int32_t* indexes, int32_t count)
    : CBlockGlyphsTransformOperation(font, indexes, count, kPartInfo | kPartMetrics) {}

// ---- per-glyph records ----

CGlyphsTransformOperation::CGlyphsTransformOperation(CBmpFont* font)
    : CFontOperation(font), stored_(NewStream()), recorder_(std::make_unique<CChunkWriter>(*stored_)) {}

// Defined here because the header only forward-declares CChunkWriter, and unique_ptr needs the
// complete type to delete it. recorder_ is declared after stored_, so it is destroyed before the
// stream it writes to.
CGlyphsTransformOperation::~CGlyphsTransformOperation() = default;

// Writes the glyph's part but does not count it yet: the index joins the list only in CommitGlyph,
// so a change that is given up needs no clean-up.
void CGlyphsTransformOperation::RecordGlyph(int32_t index, const CGlyph& glyph) {
  if (!recorder_) ThrowFontCheck("a glyph recorded after the recording finished");
  LStream& chunk = recorder_->Chunk();
  // A glyph recorded again before its commit replaces the first recording.
  chunk.SetPosition(committed_, kStreamFromStart);
  current_ = index;
  WritePart(glyph, chunk);
}

// Call once for each recorded glyph, since indexes_ and the records in the stream are matched by
// position alone. committed_ is read after RecordDone so that it reflects the position this call
// leaves in the chunk, where the next glyph starts.
void CGlyphsTransformOperation::CommitGlyph() {
  if (!recorder_) return;
  indexes_.Append(current_);
  recorder_->RecordDone();
  committed_ = recorder_->Chunk().GetPosition();
}

// Does nothing when called again, so Undo can call it whether or not the editor already has.
// Afterwards RecordGlyph throws and CommitGlyph is ignored.
void CGlyphsTransformOperation::FinishRecording() {
  if (!recorder_) return;
  // Bytes past the last commit belong to a glyph never committed.
  recorder_->Chunk().SetPosition(committed_, kStreamFromStart);
  recorder_->Finish();
  recorder_.reset();
  stored_->EndWrite(true);
  committed_ = 0;
}

// Both loops walk indexes_ in the same order, so the n-th record belongs to the n-th index in the
// old stream and in the fresh one. The first loop must finish before the second starts to
// overwrite glyphs. The inner scopes end the chunk writer and reader before their streams are
// closed or replaced.
bool CGlyphsTransformOperation::Undo() {
  FinishRecording();
  auto fresh = NewStream();
  {
    CChunkWriter chunks(*fresh);
    for (const int32_t index : indexes_) {
      WritePart(GlyphOrThrow(*subject_, index), chunks.Chunk());
      chunks.RecordDone();
    }
    chunks.Finish();
  }
  fresh->EndWrite(true);
  stored_->BeginRead();
  {
    CChunkReader chunks(*stored_);
    for (const int32_t index : indexes_) ReadPart(GlyphOrThrow(*subject_, index), chunks.Next());
  }
  AfterRestore();
  stored_->EndWrite(false);
  stored_ = std::move(fresh);
  return true;
}

void CGlyphsImageOperation::WritePart(const CGlyph& glyph, LStream& s) { glyph.WriteImage(s); }
void CGlyphsImageOperation::ReadPart(CGlyph& glyph, LStream& s) { glyph.ReadImage(s); }

void CGlyphsMetricsOperation::WritePart(const CGlyph& glyph, LStream& s) { glyph.WriteMetrics(s); }
void CGlyphsMetricsOperation::ReadPart(CGlyph& glyph, LStream& s) { glyph.ReadMetrics(s); }

void COneGlyphChangeOperation::WritePart(const CGlyph& glyph, LStream& s) {
  glyph.WriteInfo(s);
  glyph.WriteImage(s);
}

void COneGlyphChangeOperation::ReadPart(CGlyph& glyph, LStream& s) {
  // Takes the parts in the order WritePart stored them, as nothing between them marks where the
  // image starts.
  glyph.ReadInfo(s);
  glyph.ReadImage(s);
}

void COneGlyphChangeOperation::RecordGlyph(int32_t index, const CGlyph& glyph) {
  // Kept apart from the base record's index so that GlyphIndex can answer before the glyph is
  // committed.
  glyph_ = index;
  CGlyphsTransformOperation::RecordGlyph(index, glyph);
}

// ---- kerning ----

int32_t KerningPairCount(const CBmpFont& font, int32_t left) {
  const CKerningList& k = font.glyphs.Kerning();
  const CKerningPairs* pairs = k.ListAt(k.IndexOfLeft(left));
  // A left glyph without a pair list counts as having no pairs, so RecordPair with right -1 then
  // records nothing.
  return pairs ? pairs->Count() : 0;
}

int32_t KerningRightAt(const CBmpFont& font, int32_t left, int32_t n) {
  const CKerningList& k = font.glyphs.Kerning();
  const CKerningPairs* pairs = k.ListAt(k.IndexOfLeft(left));
  return pairs ? pairs->GetRightAt(n) : -1;
}

CKerningOperation::CKerningOperation(CBmpFont* font) : CFontOperation(font), stored_(NewStream()) {}

CKerningOperation::~CKerningOperation() = default;

void CKerningOperation::Record(LStream& stream, int32_t left, int32_t right) {
  stream.WriteInt32(left).WriteInt32(right).WriteInt32(subject_->GetKerning(left, right));
  ++count_;
}

void CKerningOperation::RecordPair(int32_t left, int32_t right) {
  if (right != -1) {
    Record(*stored_, left, right);
    return;
  }
  const int32_t n = KerningPairCount(*subject_, left);
  std::vector<int32_t> rights;
  for (int32_t i = 0; i < n; ++i) rights.push_back(KerningRightAt(*subject_, left, i));
  for (const int32_t r : rights) Record(*stored_, left, r);
}

// The stream stays open for recording until the first Undo, so closing it comes first. Each pair's
// current value is recorded just before the old one is set: with 5 stored and 8 in the font, 8
// goes to the fresh stream and 5 to the font. The fresh stream is left open too, because the next
// call closes it.
bool CKerningOperation::Undo() {
  stored_->EndWrite(true);
  stored_->BeginRead();
  const int32_t n = count_;
  // One record is three 32-bit integers, left, right and value, hence 12 bytes.
  RequireItems(*stored_, n, 12);
  auto fresh = NewStream();
  // Record counts the pairs again as it writes them, so the total is back at n after the loop.
  count_ = 0;
  for (int32_t i = 0; i < n; ++i) {
    int32_t left, right, value;
    stored_->ReadInt32(left).ReadInt32(right).ReadInt32(value);
    Record(*fresh, left, right);
    subject_->SetKerning(left, right, value);
  }
  stored_ = std::move(fresh);
  return true;
}

// ---- glyphs added ----

CAddNewGlyphsOperation::CAddNewGlyphsOperation(CBmpFont* font)
    : CFontOperation(font), countBefore_(font->GlyphCount()), countAfter_(countBefore_) {}

CAddNewGlyphsOperation::~CAddNewGlyphsOperation() { DeleteHeld(); }

void CAddNewGlyphsOperation::DeleteHeld() {
  for (CGlyph* g : held_) delete g;
  held_.clear();
}

// Until this is called both counts are equal, and Undo takes no glyph away.
void CAddNewGlyphsOperation::CommitAdded() { countAfter_ = subject_->GlyphCount(); }

// Detaches at the same index each time because the following glyphs move down: with counts 10 and
// 13, index 10 is detached three times. held_ thus keeps the glyphs in their original order, owned
// by the record until Redo or the destructor.
bool CAddNewGlyphsOperation::Undo() {
  DeleteHeld();
  for (int32_t i = countBefore_; i < countAfter_; ++i) {
    CGlyph* g = subject_->DetachGlyph(countBefore_);
    if (!g) break;
    held_.push_back(g);
  }
  return true;
}

// The font owns a glyph once it is added, so its entry is cleared at once; if a later addition
// throws, DeleteHeld does not delete glyphs the font already has.
bool CAddNewGlyphsOperation::Redo() {
  countBefore_ = subject_->GlyphCount();
  for (size_t i = 0; i < held_.size(); ++i) {
    subject_->AddGlyph(held_[i]);
    held_[i] = nullptr;
  }
  held_.clear();
  countAfter_ = subject_->GlyphCount();
  return true;
}

// ---- glyphs removed ----

bool CRemoveGlyphsOperation::Redo() {
  // An empty list changes nothing and keeps what an earlier removal stored. Otherwise the kerning
  // has to be saved before the glyphs are detached, while their pairs still exist.
  if (indexes_.Count() > 0) {
    kerning_ = KerningOf(*subject_);
    ARRAY<SDetachedGlyph> detached(0, 10);
    subject_->DetachGlyphs(indexes_, detached);
    if (detached.Count() > 0) {
      try {
        stored_.Reset();
        stored_.WriteInt32(detached.Count());
        for (const SDetachedGlyph& d : detached) {
          stored_.WriteInt32(d.index);
          d.glyph->WriteRecord(stored_);
        }
        stored_.EndWrite(false);
      } catch (...) {
        // The detached glyphs are plain pointers owned by this call, so they must be freed before
        // the exception goes on. With saved_ at 0, Undo does not try to read the incomplete
        // stream.
        for (const SDetachedGlyph& d : detached) delete d.glyph;
        saved_ = 0;
        throw;
      }
      for (const SDetachedGlyph& d : detached) delete d.glyph;
      saved_ = detached.Count();
    }
  }
  indexes_.RemoveAll();
  return true;
}

// Reads all glyphs before inserting the first, so a read that throws leaves the font as it was.
// The indexes go back into the list for the next Redo, and saved_ becomes 0 so that a second Undo
// in a row inserts nothing twice. Kerning comes last, when the glyphs its pairs refer to are
// present again.
bool CRemoveGlyphsOperation::Undo() {
  if (saved_ == 0) return true;
  stored_.BeginRead();
  int32_t n;
  stored_.ReadInt32(n);
  RequireItems(stored_, n, 4);
  std::vector<std::pair<int32_t, std::unique_ptr<CGlyph>>> entries;
  for (int32_t i = 0; i < n; ++i) {
    int32_t index;
    stored_.ReadInt32(index);
    entries.emplace_back(index, std::make_unique<CGlyph>(stored_));
  }
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    indexes_.Append(it->first);
    subject_->InsertGlyph(it->first, it->second.release());
  }
  saved_ = 0;
  if (kerning_) RestoreKerning(*subject_, *kerning_);
  return true;
}

// ---- changed and removed glyphs ----

CChangeOrRemoveGlyphsOperation::CChangeOrRemoveGlyphsOperation(CBmpFont* font, const CBitArray& changed,
                                                               const CBitArray& removed)
    : CFontOperation(font), changed_(changed), removed_(removed), countBefore_(font->GlyphCount()) {
  // The indexes in changed_ and removed_ refer to the font as it is now, before the change, and so
  // does countBefore_.
  info_ = NewStream();
  subject_->glyphs.WriteSelectedGlyphs(*info_, kPartInfo, &changed_);
  info_->EndWrite(true);
  removedGlyphs_ = NewStream();
  subject_->WriteGlyphs(*removedGlyphs_, &removed_);
  removedGlyphs_->EndWrite(true);
  kerning_ = KerningOf(*subject_);
}

CChangeOrRemoveGlyphsOperation::~CChangeOrRemoveGlyphsOperation() = default;

void CChangeOrRemoveGlyphsOperation::SwapChangedInfo() {
  auto fresh = NewStream();
  subject_->glyphs.WriteSelectedGlyphs(*fresh, kPartInfo, &changed_);
  fresh->EndWrite(true);
  info_->BeginRead();
  subject_->glyphs.ReadSelectedGlyphs(*info_, nullptr);
  info_ = std::move(fresh);
}

// The removed glyphs return first, which makes the indexes in changed_ and countBefore_ valid
// again. With 10 glyphs before, 2 removed and 3 appended, the font goes from 11 to 13 glyphs, and
// those at 10 to 12 are saved and taken away. Kerning is captured before all this and restored
// after it.
bool CChangeOrRemoveGlyphsOperation::Undo() {
  auto kerningAfter = KerningOf(*subject_);
  removedGlyphs_->BeginRead();
  subject_->ReadGlyphs(*removedGlyphs_, &removed_, true);
  SwapChangedInfo();
  const int32_t count = subject_->GlyphCount();
  if (count > countBefore_) {
    CBitArray added(count);
    added.SetRange(countBefore_, count);
    auto stream = NewStream();
    stream->WriteInt32(count - countBefore_);
    subject_->WriteGlyphs(*stream, &added);
    stream->EndWrite(true);
    ARRAY<int32_t> indexes(0, 10);
    for (int32_t i = countBefore_; i < count; ++i) indexes.Append(i);
    subject_->RemoveGlyphs(indexes);
    appended_ = std::move(stream);
  }
  RestoreKerning(*subject_, *kerning_);
  kerning_ = std::move(kerningAfter);
  return true;
}

// The changed information is swapped while the font still has its original numbering; after the
// removal the indexes in changed_ could point to other glyphs. removedGlyphs_ is not written
// again, as the same stream serves each Undo.
bool CChangeOrRemoveGlyphsOperation::Redo() {
  auto kerningBefore = KerningOf(*subject_);
  SwapChangedInfo();
  ARRAY<int32_t> indexes(0, 10);
  for (int32_t i = removed_.FindNextSet(-1); i >= 0; i = removed_.FindNextSet(i)) indexes.Append(i);
  subject_->RemoveGlyphs(indexes);
  if (appended_) {
    appended_->BeginRead();
    int32_t n;
    appended_->ReadInt32(n);
    RequireItems(*appended_, n, 4);
    CBitArray at(countBefore_ + n);
    at.SetRange(countBefore_, countBefore_ + n);
    subject_->ReadGlyphs(*appended_, &at, true);
    appended_.reset();
  }
  RestoreKerning(*subject_, *kerning_);
  kerning_ = std::move(kerningBefore);
  return true;
}

// ---- order ----

CRemapGlyphsOperation::CRemapGlyphsOperation(CBmpFont* font, const ARRAY<int32_t>& permutation)
    : CFontOperation(font) {
  for (const int32_t i : permutation) permutation_.Append(i);
}

// Replaces the order by its inverse and applies it, so the next call inverts it back. For 2, 0, 1
// the inverse is 1, 2, 0, and inverting that gives 2, 0, 1 again. An entry out of range throws
// before the stored order or the font is touched.
bool CRemapGlyphsOperation::Undo() {
  const int32_t n = permutation_.Count();
  ARRAY<int32_t> inverse(n, 10);
  // Fills the array to its full length first, because the entries are then set in the order of
  // their targets, not from the front.
  for (int32_t i = 0; i < n; ++i) inverse.Append(-1);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t to = permutation_[i];
    if (to < 0 || to >= n) ThrowFontCheck("a glyph order that is not a permutation");
    inverse[to] = i;
  }
  for (int32_t i = 0; i < n; ++i) permutation_[i] = inverse[i];
  subject_->RemapGlyphs(permutation_);
  return true;
}

// ---- glyphs inserted ----

CInsertGlyphsOperation::CInsertGlyphsOperation(CBmpFont* font, int32_t first, int32_t count)
    : CFontOperation(font), first_(first), count_(count) {}

CInsertGlyphsOperation::~CInsertGlyphsOperation() = default;

// Detaches from the last glyph down so that the lower indexes stay valid, then writes in reverse
// to store them in ascending order: for first 5 and count 3, it detaches 7, 6, 5 and writes 5, 6,
// 7. The detached glyphs are deleted when the call ends, leaving only the stream.
bool CInsertGlyphsOperation::Undo() {
  std::vector<std::unique_ptr<CGlyph>> detached;
  for (int32_t i = first_ + count_ - 1; i >= first_; --i)
    if (CGlyph* g = subject_->DetachGlyph(i)) detached.emplace_back(g);
  auto stream = NewStream();
  stream->WriteInt32(static_cast<int32_t>(detached.size()));
  for (auto it = detached.rbegin(); it != detached.rend(); ++it) (*it)->WriteRecord(*stream);
  stream->EndWrite(false);
  stored_ = std::move(stream);
  return true;
}

// Valid only after an Undo, which creates the stream; dropping it at the end makes a second Redo
// in a row throw instead of inserting the glyphs twice. All glyphs are read before the first is
// inserted.
bool CInsertGlyphsOperation::Redo() {
  if (!stored_) ThrowFontMissing("an insertion redone that was never undone");
  stored_->BeginRead();
  int32_t n;
  stored_->ReadInt32(n);
  RequireItems(*stored_, n, 4);
  std::vector<std::unique_ptr<CGlyph>> glyphs;
  for (int32_t i = 0; i < n; ++i) glyphs.push_back(std::make_unique<CGlyph>(*stored_));
  for (int32_t i = 0; i < n; ++i) subject_->InsertGlyph(first_ + i, glyphs[static_cast<size_t>(i)].release());
  stored_.reset();
  return true;
}

// ---- imports ----

CGlyphsImportOperation::CGlyphsImportOperation(CBmpFont* font)
    : CFontOperation(font), added_(font), images_(font) {}

bool CGlyphsImportOperation::Undo() {
  images_.Undo();
  added_.Undo();
  return true;
}

// The images are swapped before the added glyphs return, so images_ may hold only glyphs that
// existed before the import. Their indexes stay valid because added glyphs sit at the end of the
// font.
bool CGlyphsImportOperation::Redo() {
  images_.Redo();
  added_.Redo();
  return true;
}
