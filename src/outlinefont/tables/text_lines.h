// Lines of the model's text data files, read from memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The runs of a text between separator characters (runs of separators count as one).
inline std::vector<std::string_view> SplitTokens(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> out;
  size_t at = text.find_first_not_of(separators);
  while (at != std::string_view::npos) {
    size_t end = text.find_first_of(separators, at);
    out.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    at = end == std::string_view::npos ? end : text.find_first_not_of(separators, end);
  }
  return out;
}

// No data file of the model comes near this; a larger one is refused unread.
inline constexpr size_t kMaxTextFileBytes = size_t{64} << 20;

class TEXTLINES {
public:
  enum Mode {
    // Lines end at a line feed, which a carriage return may precede; a line longer than
    // the limit ends the reading.
    kText,
    // Lines end at every carriage return and line feed, empty lines are skipped, and a
    // longer line is cut to the limit.
    kSplitAll,
  };

  TEXTLINES(std::string_view text, int32_t maxLength, Mode mode = kText)
      : text_(text), max_(maxLength < 0 ? 0 : static_cast<size_t>(maxLength)), mode_(mode) {}

  // The next line without its end; false at the end of the text or at an overlong line.
  bool Next(std::string_view& line) {
    if (mode_ == kSplitAll) {
      while (at_ < text_.size() && (text_[at_] == '\r' || text_[at_] == '\n')) ++at_;
      if (at_ >= text_.size()) return false;
      size_t end = text_.find_first_of("\r\n", at_);
      if (end == std::string_view::npos) end = text_.size();
      line = text_.substr(at_, std::min(end - at_, max_));
      at_ = end;
      return true;
    }
    if (stopped_ || at_ >= text_.size()) return false;
    size_t end = text_.find('\n', at_);
    size_t next = end == std::string_view::npos ? text_.size() : end + 1;
    if (end == std::string_view::npos) end = text_.size();
    if (end > at_ && text_[end - 1] == '\r' && end < text_.size()) --end;
    if (end - at_ > max_) {
      stopped_ = true;
      return false;
    }
    line = text_.substr(at_, end - at_);
    at_ = next;
    return true;
  }

private:
  std::string_view text_;
  size_t max_;
  Mode mode_;
  size_t at_ = 0;
  bool stopped_ = false;
};
