// The OS/2 build as a program of this machine: its words are handed to the OS/2 layer as
// OS/2 hands them over, in one argument string: the program name, a NUL, the words joined
// by one blank, a NUL. A word that holds blanks thus becomes several, as on OS/2.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "sys/os2/start.h"

// OS/2 opens standard input, output and error for every process; so does the host here,
// lest a file opened later take handle 1 and receive the console's text.
static void KeepStandardHandlesOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) != fd) _exit(127);
  }
}

int main(int argc, char** argv) {
  KeepStandardHandlesOpen();
  signal(SIGPIPE, SIG_IGN);  // OS/2 reports a broken pipe to the writer as a return code
  std::string argument_string = argc > 0 ? argv[0] : "tolvane";
  argument_string += '\0';
  for (int i = 1; i < argc; ++i) {
    if (i > 1) argument_string += ' ';
    argument_string += argv[i];
  }
  argument_string += '\0';
  static const char kNoEnvironment[2] = {0, 0};
  return static_cast<int>(Os2Start(0, 0, kNoEnvironment, argument_string.data()));
}
