#include "run/globals.h"

Globals TT;
