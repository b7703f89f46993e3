// The name that heads every diagnostic.
#pragma once

// Null until set_program_name runs; points into the string passed to it.
extern const char *program_name;

// Sets program_name from the command's first argument: the whole argument,
// directory part included, except for a file started from a ".libs"
// directory, where it is the last component without a leading "lt-".
// A null ARGV0 (a process started with no arguments at all) is reported on
// standard error and ends the process with status 1.
void set_program_name(const char *argv0);
