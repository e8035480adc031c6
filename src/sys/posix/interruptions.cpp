#include "sys/posix/interruptions.h"

#include <signal.h>
#include <unistd.h>

#include "sys/posix/console/error_output.h"
#include "sys/posix/console/statuses.h"
#include "sys/posix/page/new_page.h"
#include "sys/system.h"

namespace sys {

namespace {

const int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};

// Set by the first interruption; any later one, maybe on another thread, waits for its end.
int Taken;

sigset_t InterruptionSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int interruption : kInterruptions) sigaddset(&set, interruption);
  return set;
}

void SayPage(const char* outcome) {
  WriteErrorText("FEHLER: Abgebrochen, die Indexdatei \u201e");
  WriteShownName(NewPageName());
  WriteErrorText(outcome);
  WriteErrorOutput(TextOf(ConsoleLineEnd));
}

// Async-signal-safe: the names removed, one line written, the process ended. Once the page
// stands, the run has done its work, and ends as a run that was not interrupted.
void OnInterruption(int interruption) {
  if (__atomic_exchange_n(&Taken, 1, __ATOMIC_SEQ_CST) != 0) {
    for (;;) pause();
  }
  switch (NewPageStage()) {
    case PageStage::kStands:
      _exit(CompletedStatus());
    case PageStage::kPending:
      DiscardNewPage();
      SayPage("\u201c bleibt, wie sie war");
      break;
    case PageStage::kWrittenOver:
      SayPage("\u201c ist unvollst\u00e4ndig");
      break;
    case PageStage::kNone:
      break;
  }
  _exit(kInterruptedStatus + interruption);
}

}  // namespace

void CatchInterruptions() {
  for (int interruption : kInterruptions) {
    struct sigaction action = {};
    sigaction(interruption, nullptr, &action);
    if (action.sa_handler == SIG_IGN) continue;  // as the shell or nohup started us
    action.sa_handler = OnInterruption;
    action.sa_flags = 0;
    sigfillset(&action.sa_mask);
    sigaction(interruption, &action, nullptr);
  }
  HoldInterruptions();
}

void HoldInterruptions() {
  sigset_t set = InterruptionSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void AllowInterruptions() {
  sigset_t set = InterruptionSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace sys
