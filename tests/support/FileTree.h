// Folders on disk as the tests and the benchmarks make and check them. No
// test framework here: the benchmarks use it too.
#pragma once

#include <string>
#include <vector>

// Removes a folder and everything in it, read-only entries and links to
// folders included (a link goes, not what it points at).
void RemoveTree(const std::string& path);

// The full paths of every file and folder below `folder`, at any depth; a
// folder comes before what it holds. Links to folders are not followed.
std::vector<std::string> FilesBelow(const std::string& folder);
