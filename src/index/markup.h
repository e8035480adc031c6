// Outside text (names, paths, the title) on its way into the document: it must show as
// itself and never change the markup around it, and a link must lead to its file.
#pragma once

#include "text/charset.h"
#include "text/text.h"

// Text between tags or in an attribute: the seven letters as named entities, the markup
// characters escaped; in a UTF-8 set also every other non-ASCII or control character as a
// numeric reference.
void PutText(Text text, const Charset& charset);

// A field of an MP3 tag: its bytes as stored, NUL fill included, but for the markup
// characters.
void PutTagField(Text field);

// A link target: as PutText, but every byte that would change where a browser takes the
// link is percent-encoded instead.
void PutLink(Text path, const Charset& charset);
