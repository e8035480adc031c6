#include "sys/system.h"

namespace sys {

const char SystemTag[] = "OS/2";
const char ConsoleLineEnd[] = "\r\n";
const Charset& NameCharset = kCodePage850;
const Charset& ConsoleCharset = kCodePage850;
const char* const ExtraHelpSwitches[] = {nullptr};
const char* const VersionSwitch = nullptr;
const char VersionText[] = "";
const char ProgressRowEnd[] = "";
const int HelpStatus = 1;
const char* const UsageNotes[] = {nullptr};

}  // namespace sys
