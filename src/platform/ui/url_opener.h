// Opening a document, folder or web address with the desktop's handler for it. One replaceable
// opener: the layer's own hands the target to the desktop; tests put in a fake.
#pragma once

#include <string>

namespace plat {

class UrlOpener {
public:
  virtual ~UrlOpener() = default;
  // false when no handler could be started.
  virtual bool Open(const std::string& target) = 0;
};

UrlOpener& Opener();
UrlOpener* SetUrlOpener(UrlOpener* opener);  // answers the previous one (null: the layer's own)

// An address with a scheme ("https://...") as it is; anything else as a local path.
inline bool OpenUrl(const std::string& target) { return Opener().Open(target); }

}  // namespace plat
