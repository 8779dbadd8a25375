// TOperation: one undo record of an editor, over the object it changes (an image view's
// image, a bitmap font). The editor keeps the records in its undo list and calls Undo and
// Redo; a record that keeps a saved state swaps it with the object's current one, so the same
// record can be undone and redone any number of times. The base does nothing.
#pragma once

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
