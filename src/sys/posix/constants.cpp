#include "sys/system.h"

namespace sys {

const char SystemTag[] = "Linux";
const char ConsoleLineEnd[] = "\n";
const Charset& NameCharset = kUtf8;
const Charset& ConsoleCharset = kUtf8;
const char* const ExtraHelpSwitches[] = {"-h", "--help", nullptr};
const char* const VersionSwitch = "--version";

}  // namespace sys
