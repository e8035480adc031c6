#include "sys/posix/walk/walk_stack.h"

#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>

#include "sys/system.h"

namespace sys {

namespace {

// Each level adds a name and a separator to the path; a frame of the walk takes a few
// hundred bytes, more under the sanitizers.
constexpr size_t kDeepestLevels = kPathCapacity / 2;
constexpr size_t kBytesALevel = 1024;
constexpr size_t kWalkStack = kDeepestLevels * kBytesALevel;
// What a level needs beyond its own frame: the listing's calls, the document's writer, a
// report on standard error.
constexpr size_t kRoomForCalls = 256 * 1024;

constexpr size_t kGuardBytes = 64 * 1024;

uintptr_t StackFloor;  // the lowest address the walk may reach; 0 while unknown

void (*Run)();

void* RunThere(void*) {
  Run();
  return nullptr;
}

uintptr_t FloorOfThisThread() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  void* low = nullptr;
  size_t size = 0;
  pthread_attr_getstack(&attributes, &low, &size);
  pthread_attr_destroy(&attributes);
  return reinterpret_cast<uintptr_t>(low) + kRoomForCalls;
}

}  // namespace

void RunOnWalkStack(void (*run)()) {
  Run = run;
  void* stack = mmap(nullptr, kWalkStack, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (stack != MAP_FAILED) mprotect(stack, kGuardBytes, PROT_NONE);  // an overrun stops there
  pthread_attr_t attributes;
  pthread_t thread;
  if (stack != MAP_FAILED && pthread_attr_init(&attributes) == 0) {
    bool set = pthread_attr_setstack(&attributes, stack, kWalkStack) == 0;
    StackFloor = reinterpret_cast<uintptr_t>(stack) + kGuardBytes + kRoomForCalls;
    bool started = set && pthread_create(&thread, &attributes, RunThere, nullptr) == 0;
    pthread_attr_destroy(&attributes);
    if (started) {
      pthread_join(thread, nullptr);  // the run ends the process itself
      abort();
    }
  }
  // The system gave no such stack (a limit on address space): this thread's, checked.
  StackFloor = FloorOfThisThread();
  run();
  abort();
}

bool StackRoomLeft() {
  uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return StackFloor == 0 || here > StackFloor;
}

}  // namespace sys
