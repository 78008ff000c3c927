/*
 * Holds the starting rules: folders are expanded and duplicates refused.
 */
#include "mainwindow/UnGlobal.h"

std::int32_t FolderMode = 0;
bool NoDuplicate = true;
