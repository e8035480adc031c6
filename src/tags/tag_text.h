// The text of a tag field on its way to the page: decoded from whatever the tag holds into
// well-formed UTF-8 without a NUL, cut to what one line of the page should show.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The fields a page shows of every format's tags, in the order of its annotation's lines.
enum TagField { kArtistField, kTitleField, kAlbumField, kTagFieldCount };

// The field a key of `size` bytes names, or -1: "artist", "title" or "album", their case
// ignored, as Vorbis comments, APEv2 items and MP4's keys name them.
int FieldNamed(const uint8_t* key, size_t size);

// A field longer than this many characters is cut after its 200th, at a character.
constexpr size_t kTagFieldChars = 200;
// Of a field's value, or of its values together, every reader decodes no more than its
// first 2 KiB: more than 200 characters need in any encoding.
constexpr size_t kTagMostTextBytes = 2048;

struct TagText {
  uint16_t size;   // bytes
  uint16_t chars;  // characters
  char bytes[kTagFieldChars * 4];
};

// The text encodings an ID3 version 2 text frame names in its first byte.
enum class TagEncoding : uint8_t { kLatin1, kUtf16, kUtf16Be, kUtf8 };

// The 30-byte field of an ID3 version 1 trailer: cut at its first NUL, trailing blanks
// trimmed; UTF-8 where it is well-formed UTF-8 with a character beyond ASCII, but for a
// character that a field filled to its last byte cuts short, which is left out;
// ISO-8859-1 otherwise.
void DecodeTrailerField(const char* field, size_t size, TagText& out);

// The body of a text frame, its encoding byte first, joined to the values `out` holds (a
// frame of the same kind before it). `several` (version 2.4): the values between NULs, each
// trimmed, the empty ones left out, joined by " / "; otherwise the text up to the first
// NUL. An encoding we do not know adds nothing.
void AppendTextFrame(const uint8_t* body, size_t size, bool several, TagText& out);

// Adds one UTF-8 value of `size` bytes, up to its first NUL, to the values `out` holds, as
// AppendTextFrame joins several: trimmed, after " / ", and left out where empty.
void AppendUtf8Text(const uint8_t* bytes, size_t size, TagText& out);
