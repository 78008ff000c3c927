// The two program-wide rules, set from the settings and the "動作設定" tab.
#pragma once

#include <cstdint>

// 0 expands registered folders; every other value keeps them whole.
extern std::int32_t FolderMode;
// True refuses a path that the catalogue already holds.
extern bool NoDuplicate;
