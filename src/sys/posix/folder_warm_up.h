// Folders that the walk will enter soon, read ahead by a few helper threads so that a cold
// disk has their blocks in the cache by the time the walk gets there. Nothing is taken
// from what they read: the walk lists every folder itself, so the document cannot change.
#pragma once

namespace sys {

// Asks for the folder `name` below the open folder `parent_fd` to be read ahead, if a
// helper is free to take it soon; the walk never waits for it.
void WarmUpFolder(int parent_fd, const char* name);

}  // namespace sys
