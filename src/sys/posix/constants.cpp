#include "sys/system.h"

namespace sys {

const char SystemTag[] = "Linux";
const char ConsoleLineEnd[] = "\n";
const Charset& NameCharset = kUtf8;
const Charset& ConsoleCharset = kUtf8;
const char* const ExtraHelpSwitches[] = {"-h", "--help", nullptr};
const char* const VersionSwitch = "--version";
// The release, from the build (its project version); the banner keeps its own title.
const char VersionText[] = "tolvane " TOLVANE_VERSION;
const char ProgressRowEnd[] = "\n";
// Help asked for and given is a success, as for every program here.
const int HelpStatus = 0;

}  // namespace sys
