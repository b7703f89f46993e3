// The Korean encodings and their names.
#include "cjk/korean_codecs.h"

namespace chset {

namespace {

const char *const euc_kr_names[] = {"EUC-KR", "EUCKR", "CSEUCKR", nullptr};
// Mail and web pages labelled with the names of KS C 5601 itself are, in
// practice, in the Windows code page that extends it; CP949 reads every
// EUC-KR text the same way and also the syllables that EUC-KR lacks.
const char *const cp949_names[] = {
    "CP949",    "UHC",     "WINDOWS-949", "MS949",      "KS_C_5601-1987", "KS_C_5601-1989",
    "KSC_5601", "KSC5601", "KOREAN",      "ISO-IR-149", "CSKSC56011987",  nullptr};
const char *const johab_names[] = {"JOHAB", "CP1361", nullptr};
const char *const iso_2022_kr_names[] = {"ISO-2022-KR", "CSISO2022KR", nullptr};
const char *const ibm25546_names[] = {"IBM25546", "IBM-25546", "ISO_2022,LOCALE=KO,VERSION=1", nullptr};

const Encoding encodings[] = {
    {euc_kr_names, &euc_kr_codec, Group::korean},
    {cp949_names, &cp949_codec, Group::korean},
    {johab_names, &johab_codec, Group::korean},
    {iso_2022_kr_names, &iso_2022_kr_codec, Group::korean},
    {ibm25546_names, &ibm25546_codec, Group::korean},
};

}  // namespace

const EncodingFamily korean_family = {encodings, sizeof encodings / sizeof encodings[0]};

}  // namespace chset
