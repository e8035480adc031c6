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

void* memmove(void* to, const void* from, size_t count) {
  char* out = static_cast<char*>(to);
  const char* in = static_cast<const char*>(from);
  if (out < in) return memcpy(to, from, count);
  for (size_t i = count; i > 0; --i) out[i - 1] = in[i - 1];
  return to;
}

void* memset(void* to, int byte, size_t count) {
  char* out = static_cast<char*>(to);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<char>(byte);
  return to;
}

int memcmp(const void* a, const void* b, size_t count) {
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < count; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

}  // extern "C"
