// The memory functions GCC calls for struct copies and zeroing, which a program
// without a C library must bring itself. This file is compiled so that GCC does not
// turn these loops back into calls of themselves.
#include <stddef.h>

extern "C" {

void* memcpy(void* to, const void* from, size_t count) {
  char* out = static_cast<char*>(to);
  const char* in = static_cast<const char*>(from);
  for (size_t i = 0; i < count; ++i) out[i] = in[i];
  return to;
}

void* memset(void* to, int byte, size_t count) {
  char* out = static_cast<char*>(to);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<char>(byte);
  return to;
}

}  // extern "C"
