// The judge of one fuzz case: the document must hold exactly the file's entry, one
// well-formed, closed list item that shows the name, the size and the tag as they are.
#pragma once

#include <string>

#include "fuzzed_system.h"

// Aborts, after saying why, when the document is anything else.
void CheckDocument(const sys::fuzzed::Case& file, const Charset& names,
                   const std::string& document);
