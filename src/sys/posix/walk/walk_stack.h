// The stack the walk runs on. The walk goes down the tree by recursion, one frame a level,
// and a tree may be as deep as the longest path the walk can hold: the program runs on a
// stack reserved for that depth (its pages taken only as they are used), and every level
// checks first that room is left, should the reservation have been refused.
#pragma once

namespace sys {

// Runs `run`, which never returns, on the walk's stack where the system gives one.
[[noreturn]] void RunOnWalkStack(void (*run)());

// False when the stack has too little room left for one more level.
bool StackRoomLeft();

}  // namespace sys
