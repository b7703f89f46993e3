// Placeholder until line and column tracking lands.
#include "program.h"

unsigned int line;
unsigned int column;
const char *cjkcode;
int is_cjk_encoding(const char *) { return 0; }
void update_line_column(unsigned int, void *) {}
void choose_cjkcode(const char *tocode, const char *) { cjkcode = chset_canonicalize(tocode); }
void install_line_column_hook(libchset_t) {}
