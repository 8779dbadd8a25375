#include "greyglyph/content_matcher.h"

#include "greyglyph/unknown_element.h"
#include "greyglyph/xml_reader.h"

#include <utility>

namespace gg {

ggContentMatcher::ggContentMatcher(ggXmlReader& reader, std::string elementName)
    : elementName_(std::move(elementName)), reader_(&reader) {}

int32_t& ggContentMatcher::NextCounter() {
  ++ruleIndex_;
  return *counters_.At(ruleIndex_);
}

bool ggContentMatcher::Current(int32_t state, const char* name) const {
  return state_ == state && !consumed_ && (name == nullptr || reader_->Name().Equals(name));
}

bool ggContentMatcher::Advance() {
  if (state_ == kFailed || state_ == kEnded) return false;
  if (state_ == kNew) {
    state_ = kStarted;
    counters_.Destroy();
    if (!reader_->NextStartElement() || !reader_->Name().Equals(elementName_.c_str())) state_ = kFailed;
    ruleIndex_ = -1;
    consumed_ = false;
    return true;
  }
  if (state_ == kStarted) {
    counters_.SetCount(ruleIndex_ + 1);
    for (int32_t i = 0; i < counters_.Count(); ++i) *counters_.At(i) = 0;
  }
  if (state_ == kElement && !consumed_) SkipElement(*reader_);
  consumed_ = false;
  ruleIndex_ = -1;
  switch (reader_->Next()) {
    case ggXmlReader::kStartElement:
      state_ = kElement;
      return true;
    case ggXmlReader::kAttribute:
      state_ = kAttribute;
      return true;
    case ggXmlReader::kText:
      state_ = kText;
      return true;
    case ggXmlReader::kEndElement:
      // Children were skipped or read whole, so this end is the element's own: one more pass
      // for the required rules.
      state_ = kEnded;
      return true;
    default:
      return false;
  }
}

bool ggContentMatcher::IsAttribute() {
  NextCounter();
  return Current(kAttribute, nullptr);
}

bool ggContentMatcher::IsElement() {
  NextCounter();
  return Current(kElement, nullptr);
}

bool ggContentMatcher::TakeAttribute(int32_t& counter, const char* name) {
  if (!Current(kAttribute, name)) return false;
  if (counter > 0) {
    state_ = kFailed;
    return false;
  }
  ++counter;
  consumed_ = true;
  return true;
}

bool ggContentMatcher::MatchAttribute(const char* name) { return TakeAttribute(NextCounter(), name); }

bool ggContentMatcher::MatchRequiredAttribute(const char* name) {
  int32_t& counter = NextCounter();
  if (state_ == kEnded && counter == 0) {
    state_ = kFailed;
    return false;
  }
  return TakeAttribute(counter, name);
}

bool ggContentMatcher::MatchElement(const char* name, int32_t flags) {
  int32_t& counter = NextCounter();
  if (state_ == kEnded && (flags & kRequired) && counter == 0) {
    state_ = kFailed;
    return false;
  }
  if (!Current(kElement, name)) return false;
  if ((flags & kAtMostOnce) && counter > 0) {
    state_ = kFailed;
    return false;
  }
  ++counter;
  consumed_ = true;
  reader_->PushBack();
  return true;
}

bool ggContentMatcher::MatchText() {
  int32_t& counter = NextCounter();
  if (!Current(kText, nullptr)) return false;
  ++counter;
  consumed_ = true;
  return true;
}

bool ggContentMatcher::Count(int32_t state, const char* name) {
  int32_t& counter = NextCounter();
  if (state_ == kEnded) return counter == 0;
  if (Current(state, name)) ++counter;
  return false;
}

bool ggContentMatcher::CountAttribute(const char* name) { return Count(kAttribute, name); }
bool ggContentMatcher::CountElement(const char* name) { return Count(kElement, name); }
bool ggContentMatcher::CountText() { return Count(kText, nullptr); }

void ggContentMatcher::Consume() {
  ++*counters_.At(ruleIndex_ < 0 ? 0 : ruleIndex_);
  consumed_ = true;
}

}  // namespace gg
