// Text written from a layout: each byte is paid from the open OT_DATA::TEXTWORK, so records
// shared by the thousand cannot make a text larger than the tables' bytes allow, whichever
// writer repeats them.
#pragma once

#include "opentype/ot_data.h"

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

class OT_TEXTSTREAM : public std::ostream {
public:
  // keep: the text is kept in Text(); otherwise only its bytes are counted.
  OT_TEXTSTREAM(OT_DATA& data, bool keep) : std::ostream(nullptr), sink_(data, keep) {
    rdbuf(&sink_);
    // A stream swallows what its buffer throws unless told to let it through.
    exceptions(std::ios::badbit);
  }
  OT_TEXTSTREAM(const OT_TEXTSTREAM&) = delete;
  OT_TEXTSTREAM& operator=(const OT_TEXTSTREAM&) = delete;

  std::string& Text() { return sink_.text; }
  int64_t Bytes() const { return sink_.bytes; }

private:
  class SINK : public std::streambuf {
  public:
    SINK(OT_DATA& data, bool keep) : data_(data), keep_(keep) {}
    std::string text;
    int64_t bytes = 0;

  protected:
    int_type overflow(int_type c) override {
      if (c == traits_type::eof()) return traits_type::not_eof(c);
      const char ch = static_cast<char>(c);
      xsputn(&ch, 1);
      return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      data_.PayForText(n);
      bytes += n;
      if (keep_) text.append(s, static_cast<size_t>(n));
      return n;
    }

  private:
    OT_DATA& data_;
    bool keep_;
  };
  SINK sink_;
};
