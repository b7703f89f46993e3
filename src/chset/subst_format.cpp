// Placeholder until substitution format strings land.
#include "program.h"

const char *ilseq_byte_subst;
size_t ilseq_byte_subst_size;
const char *ilseq_wchar_subst;
size_t ilseq_wchar_subst_size;
const char *ilseq_unicode_subst;
size_t ilseq_unicode_subst_size;
size_t check_subst_formatstring(const char *, const char *) { return 0; }
