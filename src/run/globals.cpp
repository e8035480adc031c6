#include "run/globals.h"

RunState Run;
