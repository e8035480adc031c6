#include "index/document.h"

#include "index/index_file.h"
#include "index/markup.h"
#include "run/console.h"
#include "run/globals.h"
#include "run/texts.h"
#include "scan/probe.h"
#include "text/str255.h"

static const char kBodyTag[] =
    "<BODY BGCOLOR=\"#0000A0\" TEXT=\"#FFFFFF\" LINK=\"#FFFF80\" VLINK=\"#C0C0C0\" "
    "ALINK=\"#123456\" LEFTMARGIN=\"10\">";

template <size_t kSize>
static void PutLine(const char (&ascii)[kSize]) {
  PutLiteral(ascii);
  EndLine();
}

// The words after the index file's name, each followed by one blank.
static void PutPageTitle() {
  for (size_t position = 3; position <= sys::ArgumentCount(); ++position) {
    PutText(sys::Argument(position), sys::NameCharset);
    PutLiteral(" ");
  }
}

void OpenIndex() {
  WriteConsoleLine("Einen Moment, bitte!");
  if (Run.IndexFileName.size == 0) Run.IndexFileName = TextOf("Index.HTM");
  sys::CreateIndexFile(Run.IndexFileName);
  Run.IndexFile.link_base = sys::LinkBaseFor(Run.SourceDir, Run.IndexFileName);

  PutLine("<HTML>\r\n<HEAD>");
  PutLiteral("    <META NAME=\"GENERATOR\" CONTENT=\"");
  PutText(ProgramTitle(), sys::NameCharset);
  PutLine("\">");
  PutLine("</HEAD>");
  PutLine("");
  PutLine(kBodyTag);
  PutLine("");
  PutLiteral("<H2 ALIGN=\"center\"> ");
  PutPageTitle();
  PutLine(" </H2>");
  PutLine("<UL>");
}

static void PutLinkTarget(Text path) {
  const sys::LinkBase& base = Run.IndexFile.link_base;
  size_t skipped = base.skipped < path.size ? base.skipped : path.size;
  PutLink(base.prefix, sys::NameCharset);
  PutLink(Text{path.data + skipped, path.size - skipped}, sys::NameCharset);
}

// An entry's fixed text holds its line ends (CR LF, as EndLine writes them), so that
// each piece between two outside texts goes into the document in one copy.
void WriteEntry(Text path, Text name, const sys::DirSearch& listing) {
  PutLiteral("<LI><A HREF=\"");
  PutLinkTarget(path);
  PutLiteral("\"><FONT SIZE=\"2\">");
  PutText(name, sys::NameCharset);
  PutLiteral("</FONT></A>\r\n");
  WriteFileInfo(path, listing);
  PutLiteral("</LI>\r\n");
}

static void PutTagField(const FileFacts& facts, Text field) {
  if (facts.tag.decoded) {
    PutText(field, kUtf8);
  } else {
    PutTagField(field);
  }
}

void WriteFileInfo(Text path, const sys::DirSearch& listing) {
  FileFacts facts;
  ReadFileFacts(listing, path, facts);
  PutLiteral("<FONT SIZE=\"1\">(");
  DigitText kilobytes = DigitTextOf(facts.size / 1024, true);
  PutBytes(TextOf(kilobytes));
  PutLiteral(" kB)\r\n");
  if (facts.has_tag) {
    PutLiteral("<BR>\r\n");
    PutTagField(facts, facts.tag.artist);
    PutLiteral(" - ");
    PutTagField(facts, facts.tag.title);
    PutLiteral("<BR>\r\n");
    PutTagField(facts, facts.tag.album);
    EndLine();
  }
  PutLiteral("</FONT>\r\n");
}

void CloseIndex() {
  PutLine("</UL>");
  PutLine("</HTML>");
  FlushIndex();
  sys::CloseIndexFile();
}
