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
// Each status the run can end with (console/statuses.h), so that a script's author finds
// them where the arguments are.
const char* const UsageNotes[] = {
    "",
    "Exit-Status:",
    "",
    "        0           Die Indexdatei ist vollst\u00e4ndig; oder die Hilfe ist gezeigt.",
    "        1           Es wurde kein Parameter angegeben.",
    "        66          Das Quellverzeichnis kann nicht gelesen werden.",
    "        71          Das System verweigert, was jeder Lauf braucht.",
    "        73          Die Indexdatei kann nicht angelegt, geschrieben oder ersetzt",
    "                    werden; die Seite, die dort stand, bleibt, wie sie war.",
    "        74          Die Standardausgabe kann nicht geschrieben werden.",
    "        200         Die Indexdatei ist geschrieben, aber unvollst\u00e4ndig: Was ihr",
    "                    fehlt, nennt die Standardfehlerausgabe.",
    "        128+n       Abgebrochen durch das Signal n (SIGINT, SIGTERM, SIGHUP);",
    "                    die Seite, die dort stand, bleibt, wie sie war.",
    nullptr,
};

}  // namespace sys
