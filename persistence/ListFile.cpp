#include "persistence/ListFile.h"

#include "persistence/ListText.h"
#include "platform/FileErrors.h"

TStringList ReadListFile(const std::string& path) {
    TStringList list;
    for (const std::string& line : ListFileLines(ReadWholeFile(path)))
        list.Add(line);
    return list;
}
