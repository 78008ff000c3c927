#include "persistence/ListFile.h"

#include "persistence/ListText.h"
#include <memory>

#include "platform/BoundedWait.h"
#include "platform/FileErrors.h"

TStringList ReadListFile(const std::string& path) {
    TStringList list;
    for (const std::string& line : ListFileLines(ReadWholeFile(path)))
        list.Add(line);
    return list;
}

TStringList ReadListFileWithin(const std::string& path, unsigned long milliseconds) {
    auto lines = std::make_shared<TStringList>();
    if (!RunWithin(milliseconds, [lines, path] { *lines = ReadListFile(path); }))
        throw EFOpenError(path);
    return *lines;
}
