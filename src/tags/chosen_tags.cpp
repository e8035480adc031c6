#include "tags/chosen_tags.h"

#include "tags/id3v1.h"

void ChooseTags(const TagReader& reader, const char* trailer, ChosenTags& chosen) {
  static const size_t kTrailerField[kTagFieldCount] = {kTagArtist, kTagTitle, kTagAlbum};
  chosen.any = trailer != nullptr;
  for (int field = 0; field < kTagFieldCount; ++field) {
    TagText& text = chosen.text[field];
    const TagText& found = FoundField(reader, static_cast<TagField>(field));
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
