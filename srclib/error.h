// The one routine through which the program reports a problem.
#pragma once

// Number of error() calls made so far, fatal or not.
extern unsigned int error_message_count;

// When set, error() calls it in place of writing the "PROGRAM: " prefix.
extern void (*error_print_progname)(void);

// Flushes standard output (when its descriptor is open), then writes one line
// to standard error: "PROGRAM: ", MESSAGE formatted with the arguments, and
// ": " plus the system's text for ERRNUM when ERRNUM is not 0.  With a
// non-zero STATUS the process then ends with that exit status.
void error(int status, int errnum, const char *message, ...)
    __attribute__((format(printf, 3, 4)));
