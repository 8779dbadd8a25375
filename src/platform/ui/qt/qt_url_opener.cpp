// The desktop's opener for documents and addresses.
#include <QDesktopServices>
#include <QUrl>

#include "platform/ui/qt/qt_host.h"
#include "platform/ui/url_opener.h"

namespace plat {

namespace {

// Hands web addresses and local files to the desktop's default handler, unless SetUrlOpener has
// put another opener in its place.
class DesktopOpener : public UrlOpener {
public:
  bool Open(const std::string& target) override {
    if (target.empty()) return false;
    const bool address = target.find("://") != std::string::npos;
    const QUrl url = address ? QUrl(qtl::ToQ(target)) : QUrl::fromLocalFile(qtl::PathToQ(target));
    return url.isValid() && QDesktopServices::openUrl(url);
  }
};

DesktopOpener gDesktopOpener;
UrlOpener* gOpener = nullptr;

}  // namespace

UrlOpener& Opener() { return gOpener ? *gOpener : gDesktopOpener; }

UrlOpener* SetUrlOpener(UrlOpener* opener) {
  UrlOpener* previous = gOpener;
  gOpener = opener;
  return previous;
}

}  // namespace plat
