// Checks of the Linux layer's own state, made in the test build: a broken one ends the
// run at once with the line that found it, rather than leaving entries out later.
#pragma once

#ifdef TOLVANE_CHECKED
#include <stdio.h>
#include <stdlib.h>
#define TOLVANE_CHECK(condition)                                                    \
  do {                                                                              \
    if (!(condition)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      abort();                                                                      \
    }                                                                               \
  } while (0)
#else
#define TOLVANE_CHECK(condition) \
  do {                           \
  } while (0)
#endif
