// The framework's document: what the program's documents build on. Only the modified flag
// lives here; the program's documents keep their own dirty state beside it.
#pragma once

namespace plat {

class Document {
public:
  Document() = default;
  virtual ~Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  virtual bool IsModified() const { return modified_; }
  void SetModifiedFlag(bool modified = true) { modified_ = modified; }

private:
  bool modified_ = false;
};

}  // namespace plat
