// The order of names as people read them, the same on every run and machine (see
// name_order.cpp for the rule).
#pragma once

#include "text/text.h"

// Negative when a comes first, positive when b does; zero only for the same bytes.
int CompareNames(Text a, Text b);
