// TOperation: one undo record of an editor, over the object it changes (an image view's
// image, a bitmap font). The editor keeps the records in its undo list and calls Undo and
// Redo; a record that keeps a saved state swaps it with the object's current one, so the same
// record can be undone and redone any number of times. The base does nothing.
//
// TOperationList: the undo list, a cursor over the records. Records below the cursor are done
// and can be undone, those at and above it redone; a new record drops everything after the
// cursor. Every list of one kind of editor points at one shared limit, read at every Add.
//
//   TOperationList<CView> undo(&gUndoLimit);
//   undo.Add(new CSomeOperation(view));   // after the change the record describes
//   undo.Undo();                          // asks the record before the cursor
//   undo.Redo();                          // asks the record at the cursor
#pragma once

#include <cstdint>

#include "foundation/array.h"

template <class T>
class TOperation {
public:
  explicit TOperation(T* subject = nullptr) : subject_(subject) {}
  virtual ~TOperation() = default;
  TOperation(const TOperation&) = delete;
  TOperation& operator=(const TOperation&) = delete;

  virtual bool Undo() { return true; }
  virtual bool Redo() { return true; }

  T* Subject() const { return subject_; }

protected:
  T* subject_;  // not owned
};

template <class T>
class TOperationList : public ARRAY<TOperation<T>*> {
  using Base = ARRAY<TOperation<T>*>;

public:
  // `limit` is the shared largest number of records (at least 1 counts).
  explicit TOperationList(const int32_t* limit, int32_t growStep = 10) : Base(0, growStep), limit_(limit) {}
  ~TOperationList() override { Clear(); }

  // Takes the record over; the new change count, or 0 for a null record.
  int32_t Add(TOperation<T>* record) {
    if (record == nullptr) return 0;
    DropFrom(cursor_);
    try {
      Base::Append(record);
    } catch (...) {
      delete record;
      throw;
    }
    const int32_t limit = limit_ && *limit_ > 0 ? *limit_ : 1;
    int32_t over = this->Count() - limit;
    if (over > 0) {
      for (int32_t i = 0; i < over; ++i) delete (*this)[i];
      Base::RemoveAt(0, over);
    }
    cursor_ = this->Count();
    return ++changeCount_;
  }

  // A record that answers false or throws leaves the list where it was.
  virtual bool Undo() {
    if (cursor_ <= 0) return false;
    try {
      if (!(*this)[cursor_ - 1]->Undo()) return false;
    } catch (...) {
      return false;
    }
    --cursor_;
    --changeCount_;
    return true;
  }

  // Exceptions of the record pass.
  virtual bool Redo() {
    if (cursor_ >= this->Count()) return false;
    if (!(*this)[cursor_]->Redo()) return false;
    ++cursor_;
    ++changeCount_;
    return true;
  }

  // Forgets the last done record, undoing it first when asked.
  virtual bool UndoAndDrop(bool undo) {
    if (cursor_ <= 0) return false;
    try {
      if (undo && !(*this)[cursor_ - 1]->Undo()) return false;
    } catch (...) {
      return false;
    }
    --cursor_;
    --changeCount_;
    DropFrom(cursor_);
    return true;
  }

  void Clear() {
    for (TOperation<T>* r : *this) delete r;
    Base::Free();
    cursor_ = 0;
    changeCount_ = 0;
    reserved_ = 0;
  }

  bool CanUndo() const { return cursor_ > 0; }
  bool CanRedo() const { return cursor_ < this->Count(); }
  int32_t Cursor() const { return cursor_; }
  int32_t ChangeCount() const { return changeCount_; }
  const int32_t* Limit() const { return limit_; }

private:
  void DropFrom(int32_t first) {
    for (int32_t i = first; i < this->Count(); ++i) delete (*this)[i];
    if (first < this->Count()) Base::RemoveAt(first, this->Count() - first);
  }

  const int32_t* limit_;
  int32_t cursor_ = 0;
  int32_t changeCount_ = 0;
  int32_t reserved_ = 0;
};
