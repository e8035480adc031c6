// The memory functions GCC calls for copies and clearing of structures even in a
// freestanding build, for the builds that have no C library beneath them (DOS, Windows).
// Built with -fno-builtin and without loop-to-call conversion, so that these loops do
// not become calls to themselves.
#include <stddef.h>

extern "C" {

void* memcpy(void* to, const void* from, size_t count) {
  char* out = static_cast<char*>(to);
  const char* in = static_cast<const char*>(from);
  for (size_t i = 0; i < count; ++i) out[i] = in[i];
  return to;
}

void* memset(void* to, int value, size_t count) {
  char* out = static_cast<char*>(to);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<char>(value);
  return to;
}

}  // extern "C"
