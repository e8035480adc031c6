// The tags of an MP4 audio file: the reader over hand-made files, each edge of the format
// in one table, its bounds, and the reads it costs, a sound of hundreds of MiB among them.
#include <gtest/gtest.h>

#include "tag_harness.h"

namespace {

using namespace tag_harness;

// An atom whose header gives the size of the whole, unless `size` says otherwise.
Bytes Atom(const Bytes& type, const Bytes& body, int64_t size = -1) {
  // The declared size is written as given and the body always follows whole, so a case can make a
  // header lie about its atom. Only a negative `size` asks for the true one; 0 is written as a
  // real 0. `Atom("free", "")` declares 8, the header alone.
  uint64_t n = size >= 0 ? static_cast<uint64_t>(size) : 8 + body.size();
  return BigEndian(n, 4) + type + body;
}
// With its size in 64 bits after the type.
Bytes LargeAtom(const Bytes& type, const Bytes& body, uint64_t size = 0) {
  // A 32-bit size of 1 is the mark that a 64-bit size follows the type, which makes the header 16
  // bytes instead of 8. Here 0 asks for the true size, unlike in Atom, so this cannot write a
  // 64-bit size of 0.
  return BigEndian(1, 4) + type + BigEndian(size > 0 ? size : 16 + body.size(), 8) + body;
}

// Type 1 marks UTF-8 text. Four more bytes follow the type, so the text starts 16 bytes into the
// atom: `Data("Wer")` is 19 bytes long.
Bytes Data(const Bytes& text, uint32_t type = 1) {
  return Atom("data", BigEndian(type, 4) + BigEndian(0, 4) + text);
}
Bytes Item(const Bytes& type, const Bytes& text) {
  return Atom(type, Data(text));
}

// The literals are split after `\xA9` because a hex escape takes in every hex digit behind it, and
// the A of ART and the a of alb are such digits.
const Bytes kArtist =
                "\xA9"
                "ART",
            kTitle =
                "\xA9"
                "nam",
            kAlbum =
                "\xA9"
                "alb";
// The length is given because the literal holds zeros, and a conversion from a plain C string
// would stop at the first.
const Bytes kFtyp = Atom("ftyp", Bytes("M4A \0\0\0\0M4A mp42isom", 20));
const Bytes kHandler = Atom("hdlr", Bytes(8, '\0') + "mdirappl" + Bytes(9, '\0'));
const Bytes kTrack = Atom("trak", Atom("tkhd", Bytes(84, '\0')) + Atom("mdia", Bytes(200, 'm')));

// meta has four bytes of version and flags before its first child, so hdlr begins 12 bytes into
// meta, not 8.
Bytes Udta(const Bytes& items) {
  return Atom("udta", Atom("meta", Bytes(4, '\0') + kHandler + Atom("ilst", items)));
}
// mvhd and trak stand before udta, so a reader has to step over both to reach the items. With
// kFtyp in front, the first item begins at byte 513.
Bytes Moov(const Bytes& items) {
  return Atom("moov", Atom("mvhd", Bytes(100, '\0')) + kTrack + Udta(items));
}

// This uses kArtist, kTitle and kAlbum while globals are being set up, so it has to stay below
// them: globals of one source file are initialised in the order they are written.
const Bytes kItems = Item(kArtist, "Wer") + Item(kTitle, "Was") + Item(kAlbum, "Wo");
const Bytes kMdat = Atom("mdat", Bytes(6000, '\xFF'));
const Fields kAllFields = {"Wer", "Was", "Wo"};
const Fields kNone = {"", "", ""};

TEST(Mp4Reader, ReadsEachEdgeOfTheFormatAsFarAsItIsSound) {
  const Bytes title = Item(kTitle, "Was");
  const std::vector<Expected> cases = {
      {"moov before mdat", kFtyp + Moov(kItems) + kMdat, kAllFields},
      {"moov after mdat", kFtyp + Atom("free", "") + kMdat + Moov(kItems), kAllFields},
      {"a second moov, after the sound: not read",
       kFtyp + Moov(Item(kTitle, "Was")) + kMdat + Moov(Item(kArtist, "Falsch")),
       {"", "Was", ""}},
      {"mdat's size in 64 bits", kFtyp + LargeAtom("mdat", Bytes(5000, 'x')) + Moov(kItems),
       kAllFields},
      {"the items' sizes in 64 bits",
       kFtyp + Moov(LargeAtom(kTitle, Data("Was")) +
                    LargeAtom(kArtist, LargeAtom("data", Bytes("\0\0\0\1\0\0\0\0", 8) + "Wer"))),
       {"Wer", "Was", ""}},
      {"UTF-8 beyond ASCII, trimmed",
       kFtyp + Moov(Item(kTitle,
                         "Gr\xc3\xbc\xc3\x9f"
                         "e  ") +
                    Item(kAlbum, Bytes("A\0B", 3))),
       {"",
        "Gr\xc3\xbc\xc3\x9f"
        "e",
        "A"}},
      {"several data atoms of an item joined",
       kFtyp + Moov(Atom(kArtist, Data("Eins") + Data("") + Data("Zwei"))),
       {"Eins / Zwei", "", ""}},
      {"the first item of a kind counts",
       kFtyp + Moov(Item(kTitle, "Erst") + Item(kTitle, "Zweit")),
       {"", "Erst", ""}},
      {"aART where ©ART is missing",
       kFtyp + Moov(Item("aART", "Band") + title),
       {"Band", "Was", ""}},
      {"©ART before aART",
       kFtyp + Moov(Item(kArtist, "Wer") + Item("aART", "Band")),
       {"Wer", "", ""}},
      {"©ART after aART replaces it",
       kFtyp + Moov(Item("aART", "Band") + Item(kArtist, "Wer")),
       {"Wer", "", ""}},
      {"aART kept where a later ©ART holds no text: a number, a picture, nothing",
       kFtyp + Moov(Item("aART", "Band") + Atom(kArtist, Data("\0\0\0\7", 21)) +
                    Atom(kArtist, Data("\xFF\xD8", 13)) + Atom(kArtist, "") + title),
       {"Band", "Was", ""}},
      {"aART before and after a ©ART of no text: the first aART",
       kFtyp + Moov(Item("aART", "Eins") + Atom(kArtist, Data("\1", 21)) + Item("aART", "Zwei")),
       {"Eins", "", ""}},
      {"aART replaced by a later ©ART's text, the empty one too",
       kFtyp + Moov(Item("aART", "Band") + Atom(kArtist, Data("\1", 21)) + Item(kArtist, "") +
                    Item("aART", "Nie") + title),
       {"", "Was", ""}},
      {"values of type 0, implicit, taken as UTF-8",
       kFtyp + Moov(Atom(kTitle, Data("Was", 0)) + Atom(kAlbum, Data("Wo", 2))),
       {"", "Was", ""}},
      {"values that are not text passed over",
       kFtyp + Moov(Atom(kTitle, Data("\xFF\xD8", 13) + Data("Was")) +
                    Atom(kArtist, Data("\0\0\0\7", 21))),
       {"", "Was", ""}},
      {"other items and atoms beside passed over",
       kFtyp + Moov(Item("trkn", "\0\0\0\3\0\0") +
                    Atom("----", Atom("mean", "com.apple") + Atom("name", "x") + Data("y")) +
                    Atom("covr", Data(Bytes(3000, 'j'), 13)) + kItems),
       kAllFields},
      {"a last atom of size 0, to the file's end", kFtyp + Moov(kItems) + Atom("mdat", "", 0),
       kAllFields},
      {"mdat of size 0 before moov: nothing after it", kFtyp + Atom("mdat", "x", 0) + Moov(kItems),
       kNone},
      {"an item of size 0: to the end of ilst",
       kFtyp + Moov(title + Atom(kArtist, Data("Wer"), 0)),
       {"Wer", "Was", ""}},
      {"an atom of a size no atom has: its parent ends there",
       kFtyp + Moov(title + Atom("free", "", 3) + Item(kArtist, "Wer")),
       {"", "Was", ""}},
      {"a size that would leave the next header within this one's",
       kFtyp + Moov(title + BigEndian(4, 4) + Item(kArtist, "Wer")),
       {"", "Was", ""}},
      {"an item past ilst ends with it, though an atom lies after ilst",
       kFtyp + Moov(title + Atom(kArtist, "", 100)) + Data("Falsch") + kMdat,
       {"", "Was", ""}},
      {"a 64-bit size below its header's", kFtyp + LargeAtom("mdat", "", 8) + Moov(kItems), kNone},
      {"a data atom past its item: not taken",
       kFtyp + Moov(title + Atom(kArtist, Atom("data", Bytes("\0\0\0\1\0\0\0\0Wer", 11), 40))),
       {"", "Was", ""}},
      {"an item past ilst: read as far as ilst goes",
       kFtyp + Atom("moov", Udta(title + Atom(kArtist, Data("Wer"), 1000)).substr(0)) + kMdat,
       {"Wer", "Was", ""}},
      {"moov's size past the file: read to the file's end",
       kFtyp + Atom("moov", Udta(kItems), 1 << 30), kAllFields},
      {"mdat's size past the file", kFtyp + LargeAtom("mdat", "x", 1ull << 40) + Moov(kItems),
       kNone},
      {"moov/meta, which ffprobe reads and mutagen does not",
       kFtyp + Atom("moov", Atom("meta", Bytes(4, '\0') + Atom("ilst", kItems))), kAllFields},
      {"a first atom that is not ftyp", Atom("free", "") + kFtyp + Moov(kItems), kNone},
      {"a file that is something else", "ID3\4\0\0\0\0\0\0" + kFtyp + Moov(kItems), kNone},
  };
  ExpectReadings(TagFormat::kMp4, cases);
}

// A name of a keys atom, and the keys atom: its version and flags, the count, the names.
Bytes Key(const Bytes& name, const Bytes& space = "mdta") {
  return BigEndian(8 + name.size(), 4) + space + name;
}
Bytes Keys(const std::vector<Bytes>& names) {
  Bytes body = BigEndian(0, 4) + BigEndian(names.size(), 4);
  for (const Bytes& name : names) body += Key(name);
  return Atom("keys", body);
}
Bytes KeyedItem(uint32_t key, const Bytes& text) {
  return Item(BigEndian(key, 4), text);
}
const Bytes kMdtaHandler = Atom("hdlr", Bytes(8, '\0') + "mdta" + Bytes(13, '\0'));
// moov/udta/meta as ffmpeg writes it with "use_metadata_tags", and moov/meta of QuickTime,
// without the version and flags of a full atom.
Bytes KeyedUdta(const Bytes& keys, const Bytes& items) {
  return Atom("udta", Atom("meta", Bytes(4, '\0') + kMdtaHandler + keys + Atom("ilst", items)));
}
Bytes QuickTimeMeta(const Bytes& keys, const Bytes& items) {
  return Atom("meta", kMdtaHandler + keys + Atom("ilst", items));
}
Bytes MoovWith(const Bytes& atoms) {
  return kFtyp + Atom("moov", Atom("mvhd", Bytes(100, '\0')) + kTrack + atoms) + kMdat;
}

// Where mutagen shows these items by their numbers, ffprobe shows them by their names.
TEST(Mp4Reader, ReadsItemsNamedByTheKeysAtomAndMetaDirectlyInMoov) {
  const Bytes ffmpeg_keys = Keys({"artist", "title", "album", "encoder"});
  const Bytes keyed_items = KeyedItem(1, "Wer") + KeyedItem(2, "Was") + KeyedItem(3, "Wo") +
                            KeyedItem(4, "Lavf59.27.100");
  Bytes cut_key = Keys({"title"});
  cut_key.replace(cut_key.size() - 13, 4, BigEndian(100, 4));
  const std::vector<Expected> cases = {
      {"as ffmpeg writes them", MoovWith(KeyedUdta(ffmpeg_keys, keyed_items)), kAllFields},
      {"names in any case and order, items in another",
       MoovWith(KeyedUdta(Keys({"encoder", "ALBUM", "Title", "artist"}),
                          KeyedItem(4, "Wer") + KeyedItem(3, "Was") + KeyedItem(2, "Wo"))),
       kAllFields},
      {"a name that only begins with a wanted one, one of another namespace",
       MoovWith(KeyedUdta(Atom("keys", BigEndian(0, 4) + BigEndian(3, 4) + Key("artists") +
                                           Key("title", "udta") + Key("album")),
                          KeyedItem(1, "Nein") + KeyedItem(2, "Nein") + KeyedItem(3, "Wo"))),
       {"", "", "Wo"}},
      {"items of no name's number, and of none",
       MoovWith(KeyedUdta(Keys({"title"}),
                          KeyedItem(0, "Null") + KeyedItem(7, "Sieben") + KeyedItem(1, "Was"))),
       {"", "Was", ""}},
      {"a name longer than any the reader holds, passed over",
       MoovWith(KeyedUdta(Keys({Bytes(3 * kMp4MostTextBytes, 'n'), "title"}), KeyedItem(2, "Was"))),
       {"", "Was", ""}},
      {"a name cut by the end of keys, passed over",
       MoovWith(KeyedUdta(cut_key, KeyedItem(1, "Was"))), kNone},
      {"items before the names: not named",
       MoovWith(
           Atom("udta", Atom("meta", Bytes(4, '\0') + kMdtaHandler +
                                         Atom("ilst", KeyedItem(1, "Was")) + Keys({"title"})))),
       kNone},
      {"QuickTime's moov/meta, no version and flags",
       MoovWith(QuickTimeMeta(ffmpeg_keys, keyed_items)), kAllFields},
      {"moov/meta and then udta/meta: the first item of a kind counts",
       MoovWith(QuickTimeMeta(Keys({"title"}), KeyedItem(1, "Erst")) +
                Udta(Item(kTitle, "Zweit") + Item(kArtist, "Wer"))),
       {"Wer", "Erst", ""}},
      {"the names of one meta do not name another's items",
       MoovWith(QuickTimeMeta(Keys({"title"}), "") +
                Udta(KeyedItem(1, "Falsch") + Item(kArtist, "Wer"))),
       {"Wer", "", ""}},
      {"an empty meta, then udta's", MoovWith(Atom("meta", "") + Udta(kItems)), kAllFields},
      {"an empty meta, then udta of size 0, to the end of moov",
       MoovWith(Atom("meta", "") + Udta(kItems).replace(0, 4, BigEndian(0, 4))), kAllFields},
      {"a name given twice: the last counts, as in ffprobe",
       MoovWith(KeyedUdta(Keys({"title", "TITLE"}), KeyedItem(1, "Erst") + KeyedItem(2, "Zweit"))),
       {"", "Zweit", ""}},
  };
  ExpectReadings(TagFormat::kMp4, cases);
  ExpectOneRead(TagFormat::kMp4, MoovWith(KeyedUdta(ffmpeg_keys, keyed_items)), kAllFields);
}

TEST(Mp4Reader, CutsAFieldAfter200CharactersAndDecodesNoMoreThan2KiBOfIt) {
  // With ten blanks fewer than the bound, "x" and these blanks use all but nine bytes of what the
  // title's values share. The next value's first nine blanks use up the rest, so neither its "y"
  // nor the "z" after it is decoded, and trimming leaves "x".
  const Bytes blanks(kMp4MostTextBytes - 10, ' ');
  struct Case {
    const char* what;
    Bytes items;
    Fields fields;
  } cases[] = {
      {"cut at 200 characters", Item(kTitle, Bytes(300, 't')), {"", Bytes(200, 't'), ""}},
      {"a value of more than 2 KiB: its first 2 KiB taken, the rest passed over",
       Item(kTitle, "Anfang" + Bytes(3 * kMp4MostTextBytes, ' ') + "x") + Item(kAlbum, "Wo"),
       {"", "Anfang", "Wo"}},
      {"nor the bytes of later values past the 2 KiB a field's values share",
       Atom(kTitle, Data("x" + blanks) + Data(Bytes(20, ' ') + "y") + Data("z")),
       {"", "x", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Play(TagFormat::kMp4, kFtyp + Moov(c.items)).fields, c.fields) << c.what;
  }
}

TEST(Mp4Reader, AsksOnlyTheFirstReadWhereTheTagsLieInTheFirstKiB) {
  // Items after the three, beyond a cover, are not looked for.
  const Bytes cover = Atom("covr", Data(Bytes(10000, 'j'), 13));
  // The three fields end at byte 593: 513 bytes before the items, then 27, 27 and 26. In the
  // second file a cover of over 10,000 bytes follows, so a reader that went on to trkn would need
  // another read and fail.
  for (const Bytes& items : {kItems, kItems + cover + Item("trkn", "\0\0\0\3\0\0")}) {
    ExpectOneRead(TagFormat::kMp4, kFtyp + Moov(items) + kMdat, kAllFields);
  }
}

// `count` atoms of no body, which cost nothing but their headers.
Bytes EmptyAtoms(size_t count) {
  Bytes atoms;
  for (size_t i = 0; i < count; ++i) atoms += Atom("free", "");
  return atoms;
}

TEST(Mp4Reader, PassesOverASoundOfHundredsOfMiBAndFollowsAtomsWithinItsOwnBounds) {
  const uint64_t big = 500ull << 20;
  const Bytes moov = Moov(kItems);
  const uint64_t at = kFtyp.size();
  // Headers followed: ftyp, moov, mvhd, trak, udta, meta, hdlr, ilst, the first item and
  // its data; then the empty atoms, then the last item and its data.
  auto many = [&](size_t empty) {
    Bytes items = Item(kArtist, "Vorn") + EmptyAtoms(empty) + Item(kTitle, "Letzt");
    return kFtyp + Moov(items);
  };
  const std::vector<Expected> cases = {
      {"moov after a sound of 500 MiB",
       {at + big + moov.size(), {{0, kFtyp + BigEndian(big, 4) + "mdat"}, {at + big, moov}}},
       kAllFields,
       false,
       2},
      {"moov after a sound of 5 GiB, its size in 64 bits",
       {at + (5ull << 30) + moov.size(),
        {{0, kFtyp + BigEndian(1, 4) + "mdat" + BigEndian(5ull << 30, 8)},
         {at + (5ull << 30), moov}}},
       kAllFields,
       false,
       2},
      {"moov after a sound and a free atom, each of 500 MiB",
       {at + 2 * big + moov.size(),
        {{0, kFtyp + BigEndian(big, 4) + "mdat"},
         {at + big, BigEndian(big, 4) + "free"},
         {at + 2 * big, moov}}},
       kAllFields,
       false,
       3},
      {"as many atoms as it follows, the last one the title's data",
       PlayedFile(many(kMp4MostAtoms - 12)),
       {"Vorn", "Letzt", ""},
       false,
       20},
      {"one atom more than it follows: those before the bound kept",
       PlayedFile(many(kMp4MostAtoms - 11)),
       {"Vorn", "", ""},
       true,
       20},
      {"names of keys count as atoms",
       PlayedFile(MoovWith(
           KeyedUdta(Keys(std::vector<Bytes>(kMp4MostAtoms, "x")), Item(kTitle, "Zu weit")))),
       kNone, true, 20},
  };
  ExpectReadings(TagFormat::kMp4, cases);
}

TEST(Mp4Reader, GivesOnlyWholeFieldsOfAFileCutAtAnyLength) {
  // The small mdat at the end makes some of the cuts fall behind the tags as well as inside them.
  // The file has 604 bytes, so it is played at 604 shorter lengths.
  ExpectWholeFieldsAtEveryLength(TagFormat::kMp4, kFtyp + Moov(kItems) + Atom("mdat", "xyz"));
}

}  // namespace
