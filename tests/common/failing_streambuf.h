// A stream buffer that passes the first bytes through to another and then fails every write:
// a disk that fills up half way through a file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <streambuf>

class FailingStreambuf : public std::streambuf {
public:
  FailingStreambuf(std::streambuf* to, size_t budget) : to_(to), budget_(budget) {}

protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const auto take = std::min<std::streamsize>(n, static_cast<std::streamsize>(budget_));
    budget_ -= static_cast<size_t>(take);
    return to_->sputn(s, take);
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof()) || budget_ == 0) return traits_type::eof();
    --budget_;
    return to_->sputc(traits_type::to_char_type(c));
  }

private:
  std::streambuf* to_;
  size_t budget_;
};
