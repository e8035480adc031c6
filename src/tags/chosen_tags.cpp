#include "tags/chosen_tags.h"

#include "tags/id3v1.h"

void ChooseTags(const TagReader& reader, const char* trailer, ChosenTags& chosen) {
  static const size_t kTrailerField[kId3v2FieldCount] = {kTagArtist, kTagTitle, kTagAlbum};
  chosen.any = trailer != nullptr;
  for (int field = 0; field < kId3v2FieldCount; ++field) {
    TagText& text = chosen.text[field];
    const TagText& found = TagField(reader, static_cast<Id3v2Field>(field));
    if (found.size > 0) {
      text = found;
      chosen.any = true;
    } else if (trailer != nullptr) {
      DecodeTrailerField(trailer + kTrailerField[field], kTagFieldSize, text);
    } else {
      text.size = text.chars = 0;
    }
  }
}
