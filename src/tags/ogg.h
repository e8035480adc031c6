// The tags of an Ogg Vorbis, Opus, Speex or FLAC file. The file is a row of pages, each a
// header of 27 bytes (beginning with "OggS") and a table of segments, then the segments;
// they carry the packets of one or more logical streams, a video stream's among them. The
// reader reads the stream of the first page whose first packet is the identification
// header of one of the four, and passes over the pages of every other. After that header
// comes the comment: in Vorbis and Opus the second packet ("\x03vorbis" or "OpusTags", then
// a Vorbis comment), in Speex the second packet itself, in FLAC the packet that holds the
// VORBIS_COMMENT block among the metadata blocks that follow, one a packet. It holds
// artist, title and album. Like the ID3 version 2 reader, this reader touches no file: it
// says which bytes it wants next and takes them once they have been read. The comment may
// span many pages where it holds a cover: the reader follows the pages by their sizes,
// takes the fields as their bytes arrive, and passes over the comments it does not want
// without holding them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tags/id3v2.h"
#include "tags/vorbis_comment.h"

constexpr size_t kOggPageHeaderSize = 27;
// The reader follows page headers, passing over each page by its size (pages of other
// streams too), and follows at most this many. Writers cut a cover into pages of about
// 4 KiB, so this leaves room for a cover of 64 MiB. Each page costs at most about one read,
// so this bounds what a file can cost.
constexpr unsigned kOggMostPages = 16384;

struct OggReader {
  VorbisComment comment;  // its fields are the file's, empty where it has none
  bool done;
  // True where one of the reader's own bounds ended the reading before the comment or the
  // file did: kOggMostPages page headers followed, or kVorbisMostComments comments; or
  // where a page of the stream read is not the one that should come next (repeated, lost,
  // not marked as continuing the packet). The fields found before are kept.
  bool gave_up;
  uint8_t phase;
  uint8_t codec;           // of the stream read, or none yet while the pages are looked at
  bool past_ident;         // the stream's identification header has ended
  bool pass_packet;        // the rest of the packet being read is passed over, unread
  bool in_comment;         // the comment's own bytes are being read
  bool last_block;         // in FLAC: the packet being read holds the last metadata block
  bool other_stream;       // the page being read is not of the stream read
  bool packet_open;        // the stream's last page ended inside a packet
  uint8_t segments;        // of the page being read
  uint8_t segment;         // the one being read
  uint8_t magic_size;      // of the bytes a packet begins with, those taken
  uint32_t serial;         // of the stream read
  uint32_t page_serial;    // of the page being read
  uint32_t page_sequence;  // its number within its stream
  uint32_t pages;          // page headers followed
  uint32_t stream_pages;   // of the stream read
  uint32_t next_sequence;  // the number the stream's next page should have
  uint32_t segment_rest;   // of the segment being read, the bytes not yet taken
  uint64_t at;             // the offset in the file of the next byte to take
  uint64_t end;            // the file's size
  uint8_t magic[8];
  size_t held_size, held_wanted;
  uint8_t held[kOggPageHeaderSize + 255];  // a page header, then the page's segment table
};

void StartOgg(OggReader& reader, uint64_t file_size);
// The bytes the reader wants next: at most kTagReadSize from `offset`; false once it is
// done.
bool NextOggRead(const OggReader& reader, uint64_t& offset, size_t& count);
// Hands the reader the `got` bytes read at `offset`, which are fewer than it asked for
// where the file ends. Bytes that do not include the first byte it asked for (none at all,
// or bytes from elsewhere) end the reading.
void TakeOggBytes(OggReader& reader, uint64_t offset, const uint8_t* bytes, size_t got);
