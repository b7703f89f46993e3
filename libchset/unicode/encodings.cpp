// The Unicode encodings and their names.
#include "unicode/codecs.h"

namespace chset {

namespace {

// Ties the accepted names of each Unicode encoding to the codec that implements it. Each list
// below holds the spellings of one encoding and ends in nullptr, since its row in the table passes
// a bare pointer with no length. The table pairs lists with codecs, and the family at the end
// hands it out with its row count.
const char *const utf8_names[] = {"UTF-8", "UTF8", "CSUTF8", nullptr};
const char *const utf7_imap_names[] = {"UTF-7-IMAP", "UTF7-IMAP", "IMAP-MAILBOX-NAME", nullptr};
const char *const bocu1_names[] = {"BOCU-1", "BOCU1", "CSBOCU-1", "CSBOCU1", "IBM-1214", "IBM-1215", nullptr};
const char *const scsu_names[] = {"SCSU", "CSSCSU", "IBM-1212", "IBM-1213", nullptr};
const char *const cesu8_names[] = {"CESU-8", "CESU8", "CSCESU8", "CSCESU-8", "IBM-9400", nullptr};
const char *const utf8_bom_names[] = {"UTF-8-BOM", "UTF-8-SIG", "UTF8-BOM", nullptr};
// Not an alias of UTF-16: the UCS-2 codecs reject surrogate units and cannot encode characters
// above U+FFFF, so these names need lists and rows of their own.
const char *const ucs2_names[] = {"UCS-2", "UCS2", "ISO-10646-UCS-2", "CSUNICODE", nullptr};
const char *const ucs2be_names[] = {"UCS-2BE", "UCS2BE", "UNICODEBIG", nullptr};
const char *const ucs2le_names[] = {"UCS-2LE", "UCS2LE", "UNICODELITTLE", nullptr};
// On a little-endian machine this reads and writes the same bytes as UCS-2LE.
const char *const ucs2_internal_names[] = {"UCS-2-INTERNAL", nullptr};
const char *const ucs4_names[] = {"UCS-4", "UCS4", "ISO-10646-UCS-4", "CSUCS4", nullptr};
const char *const ucs4be_names[] = {"UCS-4BE", "UCS4BE", nullptr};
const char *const ucs4le_names[] = {"UCS-4LE", "UCS4LE", nullptr};
const char *const ucs4_internal_names[] = {"UCS-4-INTERNAL", nullptr};
const char *const utf16_names[] = {"UTF-16", "UTF16", "CSUTF16", nullptr};
const char *const utf16be_names[] = {"UTF-16BE", "UTF16BE", "CSUTF16BE", nullptr};
const char *const utf16le_names[] = {"UTF-16LE", "UTF16LE", "CSUTF16LE", nullptr};
// The decoder drops only a mark of its own order: FE FF at the start is skipped here, while FF FE
// comes out as the character U+FFFE instead of switching the order as UTF-16 does.
const char *const utf16be_bom_names[] = {"UTF-16BE-BOM", "UTF16BE-BOM", nullptr};
const char *const utf16le_bom_names[] = {"UTF-16LE-BOM", "UTF16LE-BOM", "X-UTF-16LE-BOM", nullptr};
const char *const utf32_names[] = {"UTF-32", "UTF32", "CSUTF32", nullptr};
const char *const utf32be_names[] = {"UTF-32BE", "UTF32BE", "CSUTF32BE", nullptr};
const char *const utf32le_names[] = {"UTF-32LE", "UTF32LE", "CSUTF32LE", nullptr};
const char *const utf7_names[] = {"UTF-7", "UTF7", "CSUTF7", "UNICODE-1-1-UTF-7",
                                  "CSUNICODE11UTF7", nullptr};

// A codec may serve several rows: the UCS-4 rows point to the UTF-32 codecs, so surrogates and
// values above U+10FFFF are invalid under either name.
const Encoding encodings[] = {
    {utf8_names, &utf8_codec, Group::unicode},
    {utf8_bom_names, &utf8_bom_codec, Group::unicode},
    {ucs2_names, &ucs2_codec, Group::unicode},
    {ucs2be_names, &ucs2be_codec, Group::unicode},
    {ucs2le_names, &ucs2le_codec, Group::unicode},
    {ucs4_names, &utf32_codec, Group::unicode},
    {ucs4be_names, &utf32be_codec, Group::unicode},
    {ucs4le_names, &utf32le_codec, Group::unicode},
    {utf16_names, &utf16_codec, Group::unicode},
    {utf16be_names, &utf16be_codec, Group::unicode},
    {utf16le_names, &utf16le_codec, Group::unicode},
    {utf16be_bom_names, &utf16be_bom_codec, Group::unicode},
    {utf16le_bom_names, &utf16le_bom_codec, Group::unicode},
    {utf32_names, &utf32_codec, Group::unicode},
    {utf32be_names, &utf32be_codec, Group::unicode},
    {utf32le_names, &utf32le_codec, Group::unicode},
    {utf7_names, &utf7_codec, Group::unicode},
    {utf7_imap_names, &utf7_imap_codec, Group::unicode},
    {cesu8_names, &cesu8_codec, Group::unicode},
    {bocu1_names, &bocu1_codec, Group::unicode},
    {scsu_names, &scsu_codec, Group::unicode},
    {ucs2_internal_names, &ucs2_internal_codec, Group::unicode},
    {ucs4_internal_names, &ucs4_internal_codec, Group::unicode},
};

}  // namespace

// The count follows the rows, 23 at present, so a new row needs no change here; the division works
// only while encodings is a true array, not a pointer.
const EncodingFamily unicode_family = {encodings, sizeof encodings / sizeof encodings[0]};

}  // namespace chset
