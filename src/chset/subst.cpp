// Placeholder until the substitution fallbacks land.
#include "program.h"

void setup_substitution(libchset_t, const char *) {}
void subst_mb_to_mb_fallback(const char *, size_t) {}
