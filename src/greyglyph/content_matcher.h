// Helps a hand-written element reader check its content against simple rules: which attributes
// and children may come, at most once or required. The reader loops on Advance and calls the
// same rules in the same order in every pass; each rule's place in that order has its counter.
// Children that no rule takes are skipped whole.
#pragma once

#include "greyglyph/gg_array.h"

#include <cstdint>
#include <string>

namespace gg {

class ggXmlReader;

class ggContentMatcher {
public:
  static constexpr int32_t kRequired = 1;
  static constexpr int32_t kAtMostOnce = 2;

  ggContentMatcher(ggXmlReader& reader, std::string elementName);

  // False once the element has ended (after a last pass that checks the required rules) or
  // the content failed.
  bool Advance();

  bool IsAttribute();
  bool IsElement();
  bool MatchAttribute(const char* name);
  // Also fails in the last pass when the attribute never came.
  bool MatchRequiredAttribute(const char* name);
  // A matched child is pushed back: the caller's element reader starts at its start element.
  bool MatchElement(const char* name, int32_t flags = 0);
  bool MatchText();
  // Count without taking the event; true only in the last pass, for a rule that never counted.
  bool CountAttribute(const char* name);
  bool CountElement(const char* name);
  bool CountText();
  void Consume();

  bool Failed() const { return state_ == kFailed; }
  void Fail() { state_ = kFailed; }

private:
  enum State : int32_t {
    kNew = 0,
    kStarted = 1,
    kEnded = 2,
    kAttribute = 3,
    kElement = 4,
    kText = 5,
    kFailed = 6,
  };

  // The counter of the next rule position.
  int32_t& NextCounter();
  bool Current(int32_t state, const char* name) const;
  bool Count(int32_t state, const char* name);
  bool TakeAttribute(int32_t& counter, const char* name);

  bool consumed_ = false;
  int32_t ruleIndex_ = -1;
  int32_t state_ = kNew;
  std::string elementName_;
  ggXmlReader* reader_;
  // Grow when a pass calls more rules than the first: a wrong reader is not a crash.
  ggArray<int32_t> counters_{1, 16, ggArray<int32_t>::kGrowOnAccess};
};

}  // namespace gg
