#include "tags/chosen_tags.h"

#include "tags/id3v1.h"

void ChooseTags(const Id3v2Reader& reader, const char* trailer, ChosenTags& chosen) {
  static const size_t kTrailerField[kId3v2FieldCount] = {kTagArtist, kTagTitle, kTagAlbum};
  chosen.any = trailer != nullptr;
  for (int field = 0; field < kId3v2FieldCount; ++field) {
    TagText& text = chosen.text[field];
    if (reader.fields[field].size > 0) {
      text = reader.fields[field];
      chosen.any = true;
    } else if (trailer != nullptr) {
      DecodeTrailerField(trailer + kTrailerField[field], kTagFieldSize, text);
    } else {
      text.size = text.chars = 0;
    }
  }
}
