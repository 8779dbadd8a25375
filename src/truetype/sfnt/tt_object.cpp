/*
 * Provides the object tree under the font classes, with the file access and table handling built
 * on it. A parent owns its children and deletes them, while each child points back to its parent.
 * Streamed objects use that back pointer to find a file when they have none of their own, then
 * convert between the file's big-endian items and memory. Tables add their place in the file:
 * PrepareRead seeks there before any data is read, and PrepareWrite decides whether there is
 * something to write. The base table keeps its content as raw bytes.
 */
#include "truetype/sfnt/tt_object.h"

#include "truetype/sfnt/be_bytes.h"
#include "truetype/sfnt/ttf.h"

#include <algorithm>
#include <cstring>
#include <new>

TTObject::~TTObject() { TTObject::Clear(); }

void TTObject::Clear() {
  // The list is emptied before the first delete, so a child's destructor cannot meet a list with
  // deleted entries through its parent.
  for (TTObject* child : ReleaseChildren()) delete child;
}

// Ownership passes to the caller, who must delete the children or insert them elsewhere; their
// parent pointers still name this object.
std::vector<TTObject*> TTObject::ReleaseChildren() {
  std::vector<TTObject*> taken;
  taken.swap(children_);
  return taken;
}

// The copy knows the same parent but is not in that parent's list, so the caller owns it.
TTObject* TTObject::Clone() const {
  auto* copy = new (std::nothrow) TTObject;
  if (!copy) return nullptr;
  copy->CopyFrom(*this);
  copy->parent_ = parent_;
  return copy;
}

// Makes a deep copy through each child's own Clone and keeps null entries, so positions match the
// source. When memory runs out, the children copied so far stay and error_ tells why.
void TTObject::CopyFrom(const TTObject& source) {
  if (&source == this) return;
  Clear();
  state_ = source.state_;
  error_ = source.error_;
  for (const TTObject* child : source.children_) {
    TTObject* copy = child ? child->Clone() : nullptr;
    if (child && !copy) {
      error_ = kTTErrMemory;
      return;
    }
    if (AddChild(copy) == 0) {
      delete copy;
      return;
    }
  }
}

int32_t TTObject::AddChild(TTObject* child) { return InsertChild(child, GetChildCount()); }

// Returns the new child count, or 0 on failure, in which case the caller still owns the child. The
// child must not remain in another object's list, since both would delete it.
int32_t TTObject::InsertChild(TTObject* child, int32_t position) {
  if (position < 0 || position > GetChildCount()) return 0;
  try {
    children_.insert(children_.begin() + position, child);
  } catch (const std::bad_alloc&) {
    error_ = kTTErrMemory;
    return 0;
  }
  if (child) child->parent_ = this;
  return GetChildCount();
}

// Returns the number of children left, so 0 also follows the removal of the only child.
int32_t TTObject::RemoveChild(int32_t index) {
  if (index < 0 || index >= GetChildCount()) return 0;
  TTObject* child = children_[index];
  children_.erase(children_.begin() + index);
  delete child;
  return GetChildCount();
}

// Both ends are included: 2 to 4 out of 10 children deletes three and returns 7. A range that does
// not fit entirely removes nothing.
int32_t TTObject::RemoveChildren(int32_t first, int32_t last) {
  if (first < 0 || first > last || last >= GetChildCount()) return 0;
  std::vector<TTObject*> gone(children_.begin() + first, children_.begin() + last + 1);
  children_.erase(children_.begin() + first, children_.begin() + last + 1);
  for (TTObject* child : gone) delete child;
  return GetChildCount();
}

// The file is set before DoRead runs; a null file makes FindReadFile look to the parents instead.
int32_t TTStreamed::Read(TTF_FILE* file) {
  readFile_ = file;
  return DoRead();
}

int32_t TTStreamed::Write(TTF_FILE* file) {
  writeFile_ = file;
  return DoWrite();
}

void TTStreamed::Update() {
  error_ = kTTErrNone;
  state_ = kTTStateNew;
}

// Climbs the streamed parents until one has a file and remembers it at every level passed, so
// later calls need no climb. A parent that is not streamed ends the search, and failure sets the
// error at each level tried.
TTF_FILE* TTStreamed::FindReadFile() {
  if (!readFile_)
    if (auto* p = dynamic_cast<TTStreamed*>(parent_)) readFile_ = p->FindReadFile();
  if (!readFile_ || !readFile_->Ok()) {
    error_ = kTTErrFile;
    return nullptr;
  }
  return readFile_;
}

TTF_FILE* TTStreamed::FindWriteFile() {
  if (!writeFile_)
    if (auto* p = dynamic_cast<TTStreamed*>(parent_)) writeFile_ = p->FindWriteFile();
  if (!writeFile_ || !writeFile_->Ok()) {
    error_ = kTTErrFile;
    return nullptr;
  }
  return writeFile_;
}

namespace {

void FromBigEndian(uint8_t* bytes, int32_t itemSize, int32_t count) {
  if (itemSize == 2) {
    for (int32_t i = 0; i < count; ++i) {
      uint8_t* b = bytes + i * 2;
      const uint16_t v = static_cast<uint16_t>((b[0] << 8) | b[1]);
      // Copied bytewise because the buffer need not be aligned for the item type. File bytes 01 02
      // become the value 258 in the machine's own order.
      std::memcpy(b, &v, 2);
    }
  } else if (itemSize == 4) {
    for (int32_t i = 0; i < count; ++i) {
      uint8_t* b = bytes + i * 4;
      const uint32_t v = BEWord(b);
      std::memcpy(b, &v, 4);
    }
  }
}

}  // namespace

// Returns the number of items, or 0 when any part is missing; the buffer may then be partly
// filled.
int32_t TTStreamed::ReadData(void* buffer, int32_t itemSize, int32_t count) {
  TTF_FILE* file = FindReadFile();
  if (!file || itemSize <= 0 || count <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  if (itemSize == 1 || itemSize == 2 || itemSize == 4) {
    const int64_t total = int64_t{itemSize} * count;
    if (total > INT32_MAX) {
      error_ = kTTErrData;
      return 0;
    }
    int32_t done = 0;
    while (done < total) {
      const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(total - done, 0x7FF0));
      if (file->Read(out + done, chunk) != chunk) {
        error_ = kTTErrData;
        return 0;
      }
      done += chunk;
    }
    FromBigEndian(out, itemSize, count);
    return count;
  }
  // Other sizes are stored last byte first, which turns big-endian items into little-endian ones:
  // with 8-byte items, the first file byte goes to out[7].
  for (int32_t i = 0; i < count; ++i)
    for (int32_t b = itemSize - 1; b >= 0; --b)
      if (file->Read(out + i * itemSize + b, 1) != 1) {
        error_ = kTTErrData;
        return 0;
      }
  return count;
}

// Adds up what the file's Write returns, whereas ReadData returns items. The caller's buffer is
// never changed, as the reversal happens in a staging buffer.
int32_t TTStreamed::WriteData(const void* buffer, int32_t itemSize, int32_t count) {
  TTF_FILE* file = FindWriteFile();
  if (!file || itemSize <= 0 || count <= 0) return 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  int32_t written = 0;
  if (itemSize == 1) {
    for (int32_t done = 0; done < count;) {
      const int32_t chunk = std::min(count - done, 0x7FFF);
      written += file->Write(in + done, chunk);
      done += chunk;
    }
    return written;
  }
  // Items go out reversed, a buffer at a time.
  uint8_t staged[1024];
  // Only whole items are staged: 512 of 2 bytes, or 341 of 3 bytes with one byte unused.
  const int32_t perStage = std::max<int32_t>(1, static_cast<int32_t>(sizeof staged) / itemSize);
  if (itemSize > static_cast<int32_t>(sizeof staged)) {
    for (int32_t i = 0; i < count; ++i)
      for (int32_t b = itemSize - 1; b >= 0; --b) written += file->Write(in + i * itemSize + b, 1);
    return written;
  }
  for (int32_t i = 0; i < count;) {
    const int32_t n = std::min(count - i, perStage);
    for (int32_t k = 0; k < n; ++k)
      for (int32_t b = 0; b < itemSize; ++b)
        staged[k * itemSize + b] = in[(i + k) * itemSize + (itemSize - 1 - b)];
    written += file->Write(staged, n * itemSize);
    i += n;
  }
  return written;
}

void TTStreamed::WriteZeros(int32_t count) {
  static const uint8_t zeros[4] = {0, 0, 0, 0};
  while (count > 0) {
    const int32_t n = std::min(count, 4);
    WriteData(zeros, 1, n);
    count -= n;
  }
}

// An empty table counts as loaded because there is nothing to fetch. The owner becomes the parent,
// which lets the table find the file, but the table is not added to its children here.
TTF_TABLE::TTF_TABLE(const TTTAG& tag, TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset)
    : offset(offset), length(length), fileOffset(offset), fileLength(length), fileChecksum(checksum),
      loaded(length == 0), tag_(tag) {
  parent_ = owner;
}

void TTF_TABLE::Update() {
  error_ = kTTErrNone;
  state_ = kTTStateNew;
}

bool TTF_TABLE::PrepareRead() {
  TTF_FILE* file = FindReadFile();
  if (!file) return false;
  // Seek takes a signed 32-bit position, so a larger offset is refused before the cast could turn
  // it negative.
  if (fileOffset > static_cast<uint32_t>(INT32_MAX) ||
      file->Seek(static_cast<int32_t>(fileOffset), TTF_FILE::kSeekSet) != static_cast<int32_t>(fileOffset)) {
    error_ = kTTErrData;
    return false;
  }
  error_ = kTTErrNone;
  state_ = kTTStateRead;
  return true;
}

bool TTF_TABLE::PrepareWrite() {
  // An empty table is skipped without setting an error, so callers return whatever error_ already
  // held.
  if (state_ == kTTStateEmpty) return false;
  if (!FindWriteFile()) return false;
  error_ = kTTErrNone;
  return true;
}

int32_t TTF_TABLE::DoRead() {
  if (!PrepareRead()) return error_;
  dataLength_ = length;
  if (loaded) return error_;
  if (length != 0) {
    data_.reset(new (std::nothrow) uint8_t[length]);
    if (!data_) {
      dataLength_ = 0;
      return error_ = kTTErrMemory;
    }
    if (ReadData(data_.get(), 1, static_cast<int32_t>(length)) == 0) {
      data_.reset();
      dataLength_ = 0;
    }
  }
  return error_;
}

int32_t TTF_TABLE::DoWrite() {
  if (state_ == kTTStateEmpty || !FindWriteFile()) return error_;
  error_ = kTTErrNone;
  if (data_ && dataLength_) WriteData(data_.get(), 1, static_cast<int32_t>(dataLength_));
  return error_;
}

// PrepareRead must have set the position. The size is limited to what the file still holds: a
// table of 100 bytes with 60 left gives 60 bytes and no error, so parsers must check the size they
// get.
bool TTF_TABLE::ReadWholeTable(std::vector<uint8_t>& out) {
  TTF_FILE* file = GetReadFile();
  const int64_t left = file ? int64_t{file->Length()} - fileOffset : 0;
  out.assign(static_cast<size_t>(std::clamp<int64_t>(left, 0, length)), 0);
  return out.empty() || ReadData(out.data(), 1, static_cast<int32_t>(out.size())) != 0;
}

// The raw bytes, the tag and the write file are not copied; with the read file and offsets the
// copy can read the table itself.
void TTF_TABLE::CopyTableFields(const TTF_TABLE& src) {
  offset = src.offset;
  length = src.length;
  checksum = src.checksum;
  fileOffset = src.fileOffset;
  fileLength = src.fileLength;
  fileChecksum = src.fileChecksum;
  loaded = src.loaded;
  readFile_ = src.readFile_;
}

// The bytes are copied, but must not point into this table's present data, which is freed first.
// The length field stays as it was.
void TTF_TABLE::SetData(const uint8_t* bytes, uint32_t count) {
  data_.reset(count ? new uint8_t[count] : nullptr);
  if (count) std::memcpy(data_.get(), bytes, count);
  dataLength_ = count;
  state_ = kTTStateChanged;
}

// Sums the table as big-endian 32-bit words, with overflow wrapping, and puts the file position
// back afterwards. It uses offset and length, so both must describe the table as it lies in this
// file.
uint32_t TTF_TABLE::CalcChecksum(TTF_FILE* file) {
  uint32_t sum = 0;
  if (!file) return checksum = 0;
  const int32_t remembered = file->Tell();
  if (offset <= static_cast<uint32_t>(INT32_MAX) &&
      file->Seek(static_cast<int32_t>(offset), TTF_FILE::kSeekSet) == static_cast<int32_t>(offset)) {
    uint8_t buffer[4096];
    uint32_t counted = 0;
    while (counted < length) {
      // Rounded up to whole words, so a length of 10 reads 12 bytes and the padding after the
      // table is counted too.
      const uint32_t want = std::min<uint32_t>(sizeof buffer, ((length - counted) + 3) & ~3u);
      const int32_t got = file->Read(buffer, static_cast<int32_t>(want));
      if (got <= 0) break;
      int32_t i = 0;
      for (; i + 4 <= got; i += 4) sum += BEWord(buffer + i);
      if (i < got) {  // the file ends inside the last word: the rest counts as zero
        uint8_t last[4] = {0, 0, 0, 0};
        std::memcpy(last, buffer + i, got - i);
        sum += BEWord(last);
        break;
      }
      counted += static_cast<uint32_t>(got);
    }
  }
  file->Seek(remembered, TTF_FILE::kSeekSet);
  return checksum = sum;
}

void TTF_TABLE::SetDirectoryEntry(uint32_t newLength, uint32_t newChecksum, uint32_t newOffset) {
  length = fileLength = newLength;
  fileChecksum = newChecksum;
  offset = fileOffset = newOffset;
  checksum = 0;
  // Any state but read becomes empty, and PrepareWrite then refuses the table until a read, Update
  // or SetData gives it another state.
  if (state_ != kTTStateRead) state_ = kTTStateEmpty;
}
