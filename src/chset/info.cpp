// Placeholder until help, version and the list land.
#include <cstdlib>

#include "program.h"

void print_help() { std::exit(0); }
void print_version() { std::exit(0); }
int print_one(unsigned int, const char *const *, void *) { return 0; }
