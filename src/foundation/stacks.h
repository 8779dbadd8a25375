// Last-in-first-out stacks of 32-bit values and of strings.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

template <class T>
class TLifoStack {
public:
  virtual ~TLifoStack() = default;
  bool Push(T value) {
    values_.push_back(std::move(value));
    return true;
  }
  // False when empty, leaving out as it was.
  bool Pop(T& out) {
    if (values_.empty()) return false;
    out = std::move(values_.back());
    values_.pop_back();
    return true;
  }
  // An empty stack answers an empty value (0), like a stored one.
  T Top() const { return values_.empty() ? T() : values_.back(); }
  bool Drop() {
    if (values_.empty()) return false;
    values_.pop_back();
    return true;
  }
  int32_t GetCount() const { return static_cast<int32_t>(values_.size()); }

private:
  std::vector<T> values_;
};

class CDWordStack : public TLifoStack<uint32_t> {};
class CStringStack : public TLifoStack<std::string> {};
