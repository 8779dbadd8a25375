// Resource ids of the drawing helpers' bitmaps, loaded by number into the GDI table. The
// resource compiler reads the #define lines.
#pragma once

#define IDB_MARKERS_LARGE 122
#define IDB_MARKERS_8X7 213
#define IDB_DIGITS_6X8 247
#define IDB_EDITOR_ICONS 250
#define IDB_COLOUR_CHIPS 252
#define IDB_ANCHOR_MARKERS 254
#define IDB_LABEL_TILE 256
#define IDB_DIGITS_4X5 258
#define IDB_NODE_MARKERS 260
#define IDB_METRIC_MARKERS 263
#define IDB_CROSSHAIR_MARKERS 341
#define IDB_NOTE_ICONS 400
#define IDB_DOTTED_CROSSHAIR 421
#define IDB_LETTER_TILES 521
#define IDB_MARKS_11 523
#define IDB_MARKERS 612
#define IDB_DOTTED_MARKS 618
