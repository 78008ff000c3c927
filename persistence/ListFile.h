// Reading a list file from disk: the bytes of a file only (never a device),
// in whatever encoding an editor saved it.
#pragma once

#include <string>

#include "platform/Classes.h"

// The file's lines as UTF-8, in file order, empty ones included. Raises
// EFOpenError for a file that cannot be opened or is no file on a volume.
TStringList ReadListFile(const std::string& path);

// The same off the calling thread, which waits at most `milliseconds`: a
// list on a share whose server sleeps counts as one that cannot be opened.
TStringList ReadListFileWithin(const std::string& path, unsigned long milliseconds = 10000);
