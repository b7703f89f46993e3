// The Chinese encodings and their names.
#include "cjk/chinese_codecs.h"

namespace chset {

namespace {

// The first name in each list is the canonical one, so reordering a list changes what callers get
// back. The closing nullptr marks the end, as the table rows below carry no name count.
const char *const gb2312_names[] = {"GB2312", "EUC-CN", "EUCCN", "CSGB2312", "CN-GB",
                                    "EUC_CN", "X-EUC-CN", nullptr};
const char *const gbk_names[] = {"GBK", nullptr};
const char *const cp936_names[] = {"CP936", "MS936", "WINDOWS-936", nullptr};
// Plain "GB18030" shares its codec with the 2022 edition; the older editions are separate
// encodings with their own codecs.
const char *const gb18030_names[] = {"GB18030", "CSGB18030", "GB18030-2022", nullptr};
// The earlier editions, for stored text that relies on their mappings to the
// Private Use Area.
const char *const gb18030_2005_names[] = {"GB18030-2005", nullptr};
const char *const gb18030_2000_names[] = {"GB18030-2000", nullptr};
const char *const big5_names[] = {"BIG5", "BIG-5", "BIG-FIVE", "BIGFIVE", "CN-BIG5", "CSBIG5",
                                  nullptr};
// Kept apart from the BIG5 names because this codec has its own table and maps user-defined areas.
const char *const cp950_names[] = {"CP950", "MS950", "WINDOWS-950", nullptr};

// Loose lookup skips '-', '_', '.' and space but not ':', so "big5_hkscs:2004" matches while
// "big5-hkscs-2004" does not.
const char *const hkscs_names[] = {"BIG5-HKSCS", "BIG5HKSCS", "BIG5-HKSCS:2004", nullptr};
const char *const hz_names[] = {"HZ", "HZ-GB-2312", nullptr};

const char *const euc_tw_names[] = {"EUC-TW", "EUCTW", "CSEUCTW", "X-EUC-TW", nullptr};

const char *const iso2022cn_names[] = {"ISO-2022-CN", "CSISO2022CN", "ISO_2022,LOCALE=ZH,VERSION=0",
                                       "X-ISO-2022-CN-GB", nullptr};
// ICU's version 2 (ISO-2022-CN-CNS) reads as its version 1 does.
const char *const iso2022cn_ext_names[] = {"ISO-2022-CN-EXT",   "CSISO2022CNEXT",
                                           "ISO_2022,LOCALE=ZH,VERSION=1", "ISO-2022-CN-CNS",
                                           "X-ISO-2022-CN-CNS", "ISO_2022,LOCALE=ZH,VERSION=2",
                                           nullptr};

// Each row ties a name list to its codec, so a name moved to another list converts by different
// rules.
const Encoding encodings[] = {
    {gb2312_names, &gb2312_codec, Group::chinese},
    {gbk_names, &gbk_codec, Group::chinese},
    {cp936_names, &cp936_codec, Group::chinese},
    {gb18030_names, &gb18030_codec, Group::chinese},
    {gb18030_2005_names, &gb18030_2005_codec, Group::chinese},
    {gb18030_2000_names, &gb18030_2000_codec, Group::chinese},
    {big5_names, &big5_codec, Group::chinese},
    {cp950_names, &cp950_codec, Group::chinese},
    {hkscs_names, &hkscs_codec, Group::chinese},
    {hz_names, &hz_codec, Group::chinese},
    {euc_tw_names, &euc_tw_codec, Group::chinese},
    {iso2022cn_names, &iso2022cn_codec, Group::chinese},
    {iso2022cn_ext_names, &iso2022cn_ext_codec, Group::chinese},
};

}  // namespace

// The count comes from the array itself, 13 rows now, so an added row needs no change here.
const EncodingFamily chinese_family = {encodings, sizeof encodings / sizeof encodings[0]};

}  // namespace chset
