// Shared by the benchmarks: generated trees of files, the clock, and the
// verdict lines. Their temporary folders (TempFolder) and files come from
// FileTree.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include "support/FileTree.h"

// 10 x 10 x `top` folders in three levels, 10 files in each leaf folder:
// with top = 10, 1,110 folders and 10,000 files.
void MakeTree(const std::string& root, int top);

// A tree like a Start menu and a documents folder together: `top` folders
// of 10 x 10 folders (three levels), 10 files in each leaf: one small real
// program with an icon of its own, one shortcut to it, and eight documents
// of ten types in turn. With top = 10, 11,110 items. Returns the `top`
// folders, to be registered one by one. The calling thread must be in a
// COM apartment (shortcuts).
std::vector<std::string> MakeRealisticTree(const std::string& root, int top);

// `count` files directly in a new folder, every third one a program;
// returns their paths.
std::vector<std::string> MakeFlatFolder(const std::string& folder, int count);

// Seconds on the performance counter.
double Now();
// A FILETIME as one number of 100-nanosecond ticks.
long long Ticks(const FILETIME& time);
// Seconds since the process was created, as the system counts them.
double SecondsSinceCreation(HANDLE process);
double Seconds(const std::function<void()>& work);
double Median(std::vector<double> values);
double Best(const std::vector<double>& values);

// Prints "target met" when value <= limit, else by how much it is missed.
void PrintVerdict(const std::string& what, double value, double limit, const char* unit);
