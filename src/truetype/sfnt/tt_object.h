// The sfnt object tree: TTObject (state, error, parent, owned children), TTStreamed (read
// and write through byte files, big-endian) and TTF_TABLE (one table of a font, kept raw
// when its tag has no class of its own). Nothing here throws: each object keeps an error
// code (0 none, 1 out of memory, 2 no usable file, 3 invalid value, 4 bad or truncated data,
// 5 cancelled) and a state (0 empty, 1 defaults, 2 read, 3 changed).
#pragma once

#include "foundation/ttf_file.h"
#include "truetype/sfnt/tt_tables.h"

#include <cstdint>
#include <memory>
#include <vector>

enum : int32_t { kTTErrNone = 0, kTTErrMemory = 1, kTTErrFile = 2, kTTErrValue = 3, kTTErrData = 4, kTTErrCancelled = 5 };
enum : int32_t { kTTStateEmpty = 0, kTTStateNew = 1, kTTStateRead = 2, kTTStateChanged = 3 };

class TTObject {
public:
  TTObject() = default;
  virtual ~TTObject();
  TTObject(const TTObject&) = delete;
  TTObject& operator=(const TTObject&) = delete;

  // Deletes every child; state and error stay.
  virtual void Clear();
  virtual const char* GetTypeName() const { return "type_TTObject"; }
  // A new object of this class copied from this one, with this one's parent.
  virtual TTObject* Clone() const;
  virtual void CopyFrom(const TTObject& source);

  // These return the new child count (the child's 1-based index), 0 when nothing changed.
  int32_t AddChild(TTObject* child);
  int32_t InsertChild(TTObject* child, int32_t position);
  int32_t RemoveChild(int32_t index);
  int32_t RemoveChildren(int32_t first, int32_t last);
  TTObject* GetChild(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < children_.size() ? children_[index] : nullptr;
  }
  int32_t GetChildCount() const { return static_cast<int32_t>(children_.size()); }

  int32_t GetState() const { return state_; }
  void SetState(int32_t state) { state_ = state; }
  bool IsEmpty() const { return state_ == kTTStateEmpty; }
  int32_t GetError() const { return error_; }
  void SetError(int32_t error) { error_ = error; }
  TTObject* GetParent() const { return parent_; }
  void SetParent(TTObject* parent) { parent_ = parent; }

protected:
  // Clone's tail: copy (null when allocation failed) made a copy of this one.
  TTObject* FinishClone(TTObject* copy) const {
    if (!copy) return nullptr;
    copy->CopyFrom(*this);
    copy->parent_ = parent_;
    return copy;
  }
  // Takes the children out without deleting them.
  std::vector<TTObject*> ReleaseChildren();

  int32_t state_ = kTTStateEmpty;
  int32_t error_ = kTTErrNone;
  TTObject* parent_ = nullptr;
  std::vector<TTObject*> children_;
};

class TTStreamed : public TTObject {
public:
  const char* GetTypeName() const override { return "type_TTStreamed"; }

  // Store the file and run DoRead / DoWrite; the result is the error code.
  virtual int32_t Read(TTF_FILE* file);
  virtual int32_t Read(TTF_FILE* file, int32_t /*unused*/) { return Read(file); }
  virtual int32_t Write(TTF_FILE* file);
  virtual int32_t Write(TTF_FILE* file, int32_t /*unused*/) { return Write(file); }
  // Sets the object to the defaults of a new one of its class.
  virtual void Update();

  // count big-endian items of itemSize bytes into native values; the items read.
  int32_t ReadData(void* buffer, int32_t itemSize, int32_t count);
  // count native items as big-endian; the bytes written.
  int32_t WriteData(const void* buffer, int32_t itemSize, int32_t count);

  bool ReadU16(uint16_t& v) { return ReadData(&v, 2, 1) == 1; }
  bool ReadI16(int16_t& v) { return ReadData(&v, 2, 1) == 1; }
  bool ReadU32(uint32_t& v) { return ReadData(&v, 4, 1) == 1; }
  void WriteU16(uint16_t v) { WriteData(&v, 2, 1); }
  void WriteI16(int16_t v) { WriteData(&v, 2, 1); }
  void WriteU32(uint32_t v) { WriteData(&v, 4, 1); }
  void WriteZeros(int32_t count);

  // The object's file, taken from its parent (and kept) when it has none; null with error 2
  // when none is usable.
  TTF_FILE* FindReadFile();
  TTF_FILE* FindWriteFile();
  TTF_FILE* GetReadFile() const { return readFile_; }
  TTF_FILE* GetWriteFile() const { return writeFile_; }
  void SetReadFile(TTF_FILE* file) { readFile_ = file; }
  void SetWriteFile(TTF_FILE* file) { writeFile_ = file; }

protected:
  virtual int32_t DoRead() = 0;
  virtual int32_t DoWrite() = 0;

  TTF_FILE* readFile_ = nullptr;
  TTF_FILE* writeFile_ = nullptr;
};

class TTF;

class TTF_TABLE : public TTStreamed {
public:
  TTF_TABLE(const TTTAG& tag, TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  ~TTF_TABLE() override = default;

  const char* GetTypeName() const override { return "type_TTF_TABLE"; }
  void Update() override;

  // Positions the read file at the table's file offset; false with error 2 without a file,
  // error 4 when the position cannot be reached.
  bool PrepareRead();
  // False for an empty table (error unchanged) or, with error 2, without a write file.
  bool PrepareWrite();
  // The table's checksum taken from a file at its offset; stored and returned.
  uint32_t CalcChecksum(TTF_FILE* file);
  void SetDirectoryEntry(uint32_t length, uint32_t checksum, uint32_t offset);

  TTF* GetFont() const;
  const TTTAG& GetTag() const { return tag_; }
  const uint8_t* GetData() const { return data_.get(); }
  uint32_t GetDataLength() const { return dataLength_; }
  // Replaces the raw bytes (state 3).
  void SetData(const uint8_t* bytes, uint32_t length);

  uint32_t offset = 0;
  uint32_t length = 0;
  uint32_t checksum = 0;
  uint32_t fileOffset = 0;
  uint32_t fileLength = 0;
  uint32_t fileChecksum = 0;
  int32_t loaded = 0;
  // How often its font read it: a table read again pays its work again.
  int32_t reads = 0;

protected:
  int32_t DoRead() override;
  int32_t DoWrite() override;
  // After PrepareRead: the table's bytes, cut at the end of the file; false (error set) when
  // they cannot be read.
  bool ReadWholeTable(std::vector<uint8_t>& out);
  // The directory fields and the read file, for a subclass's CopyFrom.
  void CopyTableFields(const TTF_TABLE& source);

  std::unique_ptr<uint8_t[]> data_;
  uint32_t dataLength_ = 0;
  TTTAG tag_;
};
