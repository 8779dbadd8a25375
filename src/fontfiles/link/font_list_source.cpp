/*
 * Holds the names of the editor's fonts, read in one go over a session that is closed again at the
 * end of the reading. The constructor and Reload both run Fill, which empties the array, refills
 * it and leaves it locked until the next Fill or the destructor. Names from GetFontName point into
 * that array, so they must not be used after a Reload.
 */
#include "fontfiles/link/font_list_source.h"

#include <cstdio>
#include <cstring>

#include "fontfiles/link/link_session.h"
#include "platform/core/app_settings.h"
#include "platform/core/string_table.h"

namespace {

constexpr uint32_t kStrUntitled = 51731;
// More fonts than an editor keeps open; a count beyond it is not believed.
constexpr int32_t kMaxFonts = 4096;
constexpr int32_t kNameKeys[] = {LINK_FACE_NAME, LINK_FONT_NAME, LINK_FAMILY_NAME, LINK_MENU_NAME};

}  // namespace

CKorvaneFontListSource::CKorvaneFontListSource() { Fill(); }

CKorvaneFontListSource::~CKorvaneFontListSource() { names_.Unlock(); }

int32_t CKorvaneFontListSource::Reload() {
  Fill();
  return 1;
}

int32_t CKorvaneFontListSource::Fill() {
  while (names_.IsLocked()) names_.Unlock();
  names_.RemoveItems(names_.GetCount(), 1);
  if (LinkIsAvailable()) {
    const SAppSettings* settings = plat::AppSettings();
    LinkSession* session = nullptr;
    int32_t count = 0;
    if (LinkOpenSession(settings ? settings->KVServer.ServerMode : 0, &session) == 0 &&
        LinkCommand8(session, &count) == 0) {
      const std::string untitled = plat::LoadStringResource(kStrUntitled).value_or("Untitled");
      int32_t unnamed = 0;
      for (int32_t font = 0; font < count && font < kMaxFonts; ++font) {
        char name[256] = {};
        for (int32_t key : kNameKeys) {
          if (name[0]) break;
          // The result can be ignored: LinkCommand13 empties the name before asking, so a refusal
          // leads on to the next key.
          LinkCommand13(session, font, key, 0, sizeof name, name);
        }
        if (!name[0]) std::snprintf(name, sizeof name, "%s %d", untitled.c_str(), ++unnamed);
        names_.Append(name, static_cast<uint32_t>(std::strlen(name) + 1));
      }
    }
    if (session) LinkCloseSession(session);
  }
  names_.Lock();
  return 0;
}

int32_t CKorvaneFontListSource::GetCount() { return static_cast<int32_t>(names_.GetCount()); }

const char* CKorvaneFontListSource::GetFontName(int32_t position) {
  // The cast makes a negative position huge, so one comparison rejects both ends. Array items
  // count from 1, hence the +1 below.
  if (static_cast<uint32_t>(position) >= names_.GetCount()) return nullptr;
  return static_cast<const char*>(names_.ItemAddress(position + 1));
}

int32_t CKorvaneFontListSource::GetFontIndex(int32_t position, int32_t) {
  return static_cast<uint32_t>(position) < names_.GetCount() ? position : -1;
}
