// The Japanese encodings: their names and codecs.
#include "cjk/japanese_codecs.h"
#include "codec.h"

namespace chset {

namespace {

// Ties each Japanese encoding's labels to the codec that converts it. A list of names ends in a
// null pointer, since it carries no length, and a row of the table joins one list to one codec.
// Only the family object at the end is visible outside; the lists and the table have internal
// linkage.
const char *const euc_jp_names[] = {"EUC-JP", "EUCJP", "CSEUCPKDFMTJAPANESE",
                                    "EXTENDED_UNIX_CODE_PACKED_FORMAT_FOR_JAPANESE", "UJIS",
                                    nullptr};
const char *const euc_jp_ms_names[] = {"EUC-JP-MS", nullptr};
const char *const shift_jis_names[] = {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "MS_KANJI", "CSSHIFTJIS",
                                       nullptr};
// Kept apart from SHIFT_JIS because this codec reads its own tables: moving a label between the
// two lists changes which mapping its text gets.
const char *const cp932_names[] = {"CP932", "WINDOWS-31J", "MS932", "CSWINDOWS31J", nullptr};
const char *const iso2022jp_names[] = {"ISO-2022-JP", "CSISO2022JP", "ISO2022JP", nullptr};
const char *const iso2022jp1_names[] = {"ISO-2022-JP-1", nullptr};
const char *const iso2022jp2_names[] = {"ISO-2022-JP-2", "CSISO2022JP2", nullptr};
const char *const iso2022jp3_names[] = {"ISO-2022-JP-3", nullptr};
const char *const iso2022jp2004_names[] = {"ISO-2022-JP-2004", nullptr};
// The commas belong to the label, which is one string.
const char *const jis7_names[] = {"JIS7", "ISO_2022,LOCALE=JA,VERSION=3", nullptr};
const char *const jis8_names[] = {"JIS8", "ISO_2022,LOCALE=JA,VERSION=4", nullptr};
// From here on the codecs can hold a base character between calls, so encoding must end with a
// flush.
const char *const euc_jisx0213_names[] = {"EUC-JISX0213", nullptr};
const char *const euc_jis_2004_names[] = {"EUC-JIS-2004", nullptr};
const char *const shift_jisx0213_names[] = {"SHIFT_JISX0213", nullptr};
const char *const shift_jis_2004_names[] = {"SHIFT_JIS-2004", nullptr};

const Encoding encodings[] = {
    {euc_jp_names, &euc_jp_codec, Group::japanese},
    {euc_jp_ms_names, &euc_jp_ms_codec, Group::japanese},
    {shift_jis_names, &shift_jis_codec, Group::japanese},
    {cp932_names, &cp932_codec, Group::japanese},
    {iso2022jp_names, &iso2022jp_codec, Group::japanese},
    {iso2022jp1_names, &iso2022jp1_codec, Group::japanese},
    {iso2022jp2_names, &iso2022jp2_codec, Group::japanese},
    {iso2022jp3_names, &iso2022jp3_codec, Group::japanese},
    {iso2022jp2004_names, &iso2022jp2004_codec, Group::japanese},
    {jis7_names, &jis7_codec, Group::japanese},
    {jis8_names, &jis8_codec, Group::japanese},
    {euc_jisx0213_names, &euc_jisx0213_codec, Group::japanese},
    {euc_jis_2004_names, &euc_jis_2004_codec, Group::japanese},
    {shift_jisx0213_names, &shift_jisx0213_codec, Group::japanese},
    {shift_jis_2004_names, &shift_jis_2004_codec, Group::japanese},
};

}  // namespace

// The count follows the array, now 15, so a new row needs no change here.
const EncodingFamily japanese_family = {encodings, sizeof encodings / sizeof encodings[0]};

}  // namespace chset
