// One front for the readers of every format whose tags the page shows. It picks the format
// by the file's name and drives that format's reader the same way, whatever the format.
// Like each reader it touches no file: it says which bytes it wants next and takes them
// once they have been read. A file whose bytes are not what its name says gives no fields.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tags/apev2.h"
#include "tags/asf.h"
#include "tags/chunked.h"
#include "tags/flac.h"
#include "tags/id3v2.h"
#include "tags/mp4.h"
#include "tags/ogg.h"
#include "tags/tag_text.h"
#include "tags/tagged_files.h"
#include "text/text.h"

struct TagReader {
  TagFormat format;
  union {
    Id3v2Reader id3v2;  // kMp3, kTrueAudio, and kNone: started on no bytes, done at once
    FlacReader flac;
    OggReader ogg;
    Mp4Reader mp4;
    ChunkedReader chunked;  // kWav, kAiff, kDsdiff, kDsf
    ApeReader ape;          // kWavPack, kMonkeysAudio, kMusepack, kOptimFrog, kTak
    AsfReader asf;
  };
};

void StartTags(TagReader& reader, TagFormat format, uint64_t file_size);
// The bytes the reader wants next: at most kTagReadSize from `offset`; false once it is
// done.
bool NextTagRead(const TagReader& reader, uint64_t& offset, size_t& count);
// Hands the reader the `got` bytes read at `offset`, which are fewer than it asked for
// where the file ends. Bytes that do not include the first byte it asked for (none at all,
// or bytes from elsewhere) end the reading.
void TakeTagBytes(TagReader& reader, uint64_t offset, const uint8_t* bytes, size_t got);

// Artist, title and album (by TagField), empty where the file has none.
const TagText& FoundField(const TagReader& reader, TagField field);
// Whether one of the reader's own bounds ended the reading, so that a field may be missed.
bool TagsGaveUp(const TagReader& reader);
// Whether it wants no more bytes.
bool TagsDone(const TagReader& reader);
