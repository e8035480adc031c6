// The index document: its header, one list entry per file, its end.
#pragma once

#include "sys/system.h"
#include "text/text.h"

void OpenIndex();
void WriteEntry(Text path, Text name, const sys::DirSearch& listing);
void WriteFileInfo(Text path, const sys::DirSearch& listing);
void CloseIndex();
