// The protocol of the link: a session carries a connected KVClient, and each LinkCommandN
// sends command N (a request of int32 N, its arguments, and the int32 0 the client appends)
// and reads the reply (int32 status, 9999 for success, then the command's data). Every
// function answers 0 or a link code (kv_client.h); a null session, a session without client
// or a missing pointer gives 133; none shows a message.
//
// What the editor sends back is checked before it is used: a reply that ends early, a count
// or length that the reply cannot hold, or a negative one gives 133 before anything is
// allocated, and strings are cut to their buffers and always terminated. Where a command reads
// data, a status other than 9999 gives 133 (136 where said) and the outputs keep their
// starting values (null handles, -1 indices, empty texts).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fontfiles/link/kv_client.h"

class GLYPH;
struct LinkGlyph;
struct LinkGlyphList;

struct LinkSession {
  std::unique_ptr<KVClient> client;
  int32_t userValue = 0;  // nothing in the link reads it
};

// Font information keys of commands 13 to 16 (strings and numbers are separate sets).
enum LinkStringKey : int32_t {
  LINK_NOTICE = 1, LINK_FONT_NAME = 2, LINK_FACE_NAME = 3, LINK_FAMILY_NAME = 4, LINK_MENU_NAME = 5,
  LINK_ADD_STYLE_NAME = 6, LINK_WEIGHT_NAME = 7, LINK_SETWIDTH_NAME = 8, LINK_COPYRIGHT = 9, LINK_FOUNDRY = 10,
  LINK_TRADEMARK = 11, LINK_DESIGNER = 12, LINK_DESIGNER_URL = 13, LINK_VENDOR_URL = 14, LINK_VERSION = 15,
  LINK_UNIQUE_FONT_ID = 16, LINK_PCL_CHARSET = 17, LINK_VENDOR = 18,
};
enum LinkNumberKey : int32_t {
  LINK_UNITS_PER_EM = 0, LINK_HI_VERSION = 2, LINK_LO_VERSION = 3, LINK_MAC_FONT_STYLE = 5,
  LINK_CREATION_YEAR = 6, LINK_UNDERLINE_POSITION = 9, LINK_UNDERLINE_THICKNESS = 10, LINK_MS_CHARSET = 17,
  LINK_CODE_PAGE = 21, LINK_AVERAGE_WIDTH = 35, LINK_ASCENDER = 38, LINK_DESCENDER = 39, LINK_X_HEIGHT = 40,
  LINK_CAP_HEIGHT = 41,
};

// The record of command 24.
struct LinkImageRecord {
  std::string text;
  std::vector<uint8_t> data;
  int16_t value = 0;
  int16_t rect[4] = {0, 0, 0, 0};  // 0, 0, width, height
};

// ---- sessions ----
// Stores the new session in *session before connecting (132 when none can be had) and
// answers KVClient::Connect with version 5; a session whose connect failed stays there for
// the caller to close.
int32_t LinkOpenSession(int32_t userValue, LinkSession** session);
// Disconnects and frees the session.
int32_t LinkCloseSession(LinkSession* session);
int32_t LinkSessionStart(LinkSession* session);
int32_t LinkReservedWord(LinkSession* session, int32_t* value);
int32_t LinkIsAvailable();
// The editor's number of open fonts on a client of its own; 0 when it cannot be asked.
int32_t LinkCountFonts();
// 0 when the editor takes version 5, else 2 (without a connection always 2).
int32_t LinkCheckServer();
// Operations the link does not have: 134 after their arguments are checked.
int32_t LinkUnsupported(LinkSession* session, int32_t value);
int32_t LinkUnsupported(LinkSession* session, int32_t value, int32_t* out);
int32_t LinkPostEvent0809(LinkSession* session, int32_t value);

// ---- commands ----
// Puts a glyph at an index: 0 when the editor answers that index.
int32_t LinkCommand1(LinkSession* s, int32_t font, int32_t index, int32_t em, const GLYPH* glyph);
// Gets glyphs. The single and the range form stop with 133 at a payload without glyph,
// leaving that position and the later ones null; the list form leaves a null there and goes on.
int32_t LinkCommand2(LinkSession* s, int32_t font, int32_t index, int32_t em, LinkGlyph** out);
int32_t LinkCommand2Range(LinkSession* s, int32_t font, int32_t first, int32_t n, int32_t em, LinkGlyph** out);
int32_t LinkCommand2List(LinkSession* s, int32_t font, const int32_t* indices, int32_t n, int32_t em,
                         LinkGlyph** out);
// Adds glyphs; the editor's (index, name) entries go to the handles in order.
int32_t LinkCommand3(LinkSession* s, int32_t font, LinkGlyph* handle, uint8_t replace, uint8_t second, int32_t em,
                     int32_t* index);
int32_t LinkCommand3List(LinkSession* s, int32_t font, LinkGlyphList* list, uint8_t replace, uint8_t second,
                         int32_t em);
// Glyph indices of names (-1 when absent).
int32_t LinkCommand4(LinkSession* s, int32_t font, const char* name, int32_t* index);
int32_t LinkCommand4List(LinkSession* s, int32_t font, int32_t n, const char* const* names, int32_t* indices);
int32_t LinkCommand5(LinkSession* s, int32_t a, int32_t b);
int32_t LinkCommand6(LinkSession* s, int32_t value, int32_t* out);
int32_t LinkCommand7(LinkSession* s, int32_t a, int32_t b);
int32_t LinkCommand8(LinkSession* s, int32_t* count);  // open fonts
int32_t LinkCommand9(LinkSession* s, int32_t* out);
int32_t LinkCommand10(LinkSession* s, int32_t value);
int32_t LinkCommand11(LinkSession* s, int32_t font);   // finish a font after an upload
int32_t LinkCommand12(LinkSession* s, int32_t* font);  // a new font
// A font-information string into a buffer of `size` bytes (at most size - 1 characters).
int32_t LinkCommand13(LinkSession* s, int32_t font, int32_t key, int32_t index, int32_t size, char* text);
int32_t LinkCommand14(LinkSession* s, int32_t font, int32_t key, int32_t index, const char* text);
int32_t LinkCommand15(LinkSession* s, int32_t font, int32_t key, int32_t index, int32_t* value);
int32_t LinkCommand16(LinkSession* s, int32_t font, int32_t key, int32_t index, int32_t value);
int32_t LinkCommand17(LinkSession* s, int32_t font, int32_t* count);  // glyphs of a font
int32_t LinkCommand18(LinkSession* s, int32_t a, int32_t b, int32_t c, int32_t d, int32_t* n,
                      std::vector<int32_t>* values);
// The Unicode values the editor gives the handle's glyph name replace the glyph's own.
int32_t LinkCommand19(LinkSession* s, int32_t font, LinkGlyph* handle);
// The character map into 65536 entries, -1 where no glyph is given.
int32_t LinkCommand21(LinkSession* s, int32_t font, int32_t* table);
int32_t LinkCommand22(LinkSession* s, int32_t a, int32_t b);
// A glyph's name into a buffer of `size` bytes.
int32_t LinkCommand23(LinkSession* s, int32_t font, uint16_t index, int32_t size, char* text);
int32_t LinkCommand24(LinkSession* s, int32_t a, int32_t b, int16_t width, int16_t height, int32_t c,
                      LinkImageRecord* record);
int32_t LinkCommand24List(LinkSession* s, int32_t a, int32_t b, int32_t n, int16_t width, int16_t height, int32_t c,
                          LinkImageRecord* records);
// Glyphs in place of others: asks command 26 first, 137 without sending 25 when it refuses.
int32_t LinkCommand25List(LinkSession* s, int32_t font, int32_t target, LinkGlyphList* list, uint8_t replace,
                          uint8_t second, int32_t em, std::vector<int32_t>* indices);
// The byte keeps its value when the editor's status is not 9999.
int32_t LinkCommand26(LinkSession* s, uint8_t* allowed);
int32_t LinkCommand27(LinkSession* s, int32_t value, const uint8_t tag[4], int32_t n, const uint8_t* bytes);
// n blocks of 4 bytes out and back, and m more bytes back; the editor's int16 error, or 136.
int32_t LinkCommand28(LinkSession* s, int32_t a, int32_t n, int32_t c, const uint8_t* block, int32_t* value,
                      uint8_t* blockBack, int32_t* m, std::vector<uint8_t>* bytes);
// A block of bytes (a whole font file); the editor's int16 error, or 136. *value starts -1.
int32_t LinkCommand29(LinkSession* s, int32_t a, int32_t b, int32_t c, int32_t n, const uint8_t* bytes,
                      int32_t* value);
