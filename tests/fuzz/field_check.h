// What every tag reader's field must be, whatever the file: well-formed UTF-8 without a NUL
// or a trailing blank, of 200 characters at most, its characters counted right.
#pragma once

#include "tags/tag_text.h"

// Null where `text` is such a field, else what is wrong with it.
const char* FieldFault(const TagText& text);
