// The program's own stack: 16 KB at the top of its segment, set up by the start-up.
#pragma once

namespace sys {

// Ends the run with failure 202 when the stack has no room left for one more level of
// the walk and the deepest calls below it.
void CheckStackRoom();

}  // namespace sys
