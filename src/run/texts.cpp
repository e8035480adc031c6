#include "run/texts.h"

#include "run/console.h"
#include "sys/system.h"
#include "text/str255.h"

static const char kProgramSubtitle[] = "  Programm zum Erstellen von HTML Indexdateien";
static const char kNoticeLine[] =
    "Freie Software unter der MIT-Lizenz, ohne jede Gew\u00e4hrleistung.";

static const char* const kUsage[] = {
    "Syntax: TOLVANE QuellVerz Indexdatei [\u00dcberschrift]",
    "",
    "        QuellVerz   ist das Verzeichnis, in dem die Dateien liegen,",
    "                    von denen die Indexdatei erstellt werden soll.",
    "        Indexdatei  Vollst\u00e4ndiger Pfad und Name der zu erstellenden",
    "                    Indexdatei",
    "        \u00dcberschrift Eine \u00dcberschrift f\u00fcr die zu erstellende Indexdatei.",
    "                    Diese sollte 40 Zeichen nicht \u00fcberschreiten.",
    "",
    "Beispiele:",
    "",
    "  TOLVANE C: D:\\Index.Htm Meine komplette Festplatte C",
    "  TOLVANE D:\\Sound\\MP3 D:\\Sound\\MP3\\SoundIndex.HTML Die gesamten MP3s",
};

// "Tolvane v1.0 (" + tag + ")", made on first use: the small builds run no initialisers.
Text ProgramTitle() {
  static Str255 title;
  if (title.length == 0) {
    Append(title, TextOf("Tolvane v1.0 ("));
    Append(title, TextOf(sys::SystemTag));
    Append(title, TextOf(")"));
  }
  return TextOf(title);
}

void ShowVersion() {
  WriteConsoleLine(sys::VersionText);
  WriteConsoleLine(kNoticeLine);
}

void ShowBanner() {
  sys::WriteConsole(ProgramTitle());
  WriteConsoleLine(kProgramSubtitle);
  WriteConsoleLine(kNoticeLine);
  WriteConsoleLine("");
}

static void WriteUsage(void (*write_line)(const char*)) {
  for (const char* line : kUsage) write_line(line);
  for (size_t i = 0; sys::UsageNotes[i] != nullptr; ++i) write_line(sys::UsageNotes[i]);
}

// Asked for, the usage is the run's output; after a mistake it belongs to the error.
void ShowUsage() {
  WriteUsage(WriteConsoleLine);
  sys::Exit(sys::HelpStatus);
}

void ReportTooFewParams() {
  WriteErrorLine("FEHLER: Es wurden zu wenige Parameter angegeben.");
  WriteErrorLine("");
  WriteUsage(WriteErrorLine);
  sys::Exit(1);
}
