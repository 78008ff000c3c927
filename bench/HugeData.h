// Big folders for the benchmarks, made once in the build folder and reused:
// under Wine making a million files takes minutes. A marker beside each
// layout says that it is complete; without one, the making runs again and
// keeps what is there.
#pragma once

#include <string>

// "1,000,000".
std::string Thousands(long long value);

// A layout's folder of `entries` entries, made unless a complete one is
// there; returns its Windows path. "flat": every file in the one folder;
// "tree": a drive's root (program, system and user folders three to five
// levels deep, some with thousands of files, most with tens).
std::string LayoutFolder(const std::string& layout, long long entries);
