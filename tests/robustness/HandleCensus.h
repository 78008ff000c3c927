// Counts the window-system objects that the program itself creates and has
// not freed yet, for systems whose GetGuiResources reports nothing (Wine).
//
// The program is linked into the test executable, so every call it makes to
// the system goes through this module's import table. The census replaces
// the entries of the creating functions with wrappers that note each new
// handle; a handle counts as alive while the system still accepts it
// (IsMenu, GetObjectType, GetIconInfo, IsWindow) or, for image lists, until
// ImageList_Destroy succeeds on it.
#pragma once

#include <string>

struct HandleCounts {
    int Menus = 0;
    int Icons = 0;
    int GdiObjects = 0; // fonts and bitmaps
    int ImageLists = 0;
    int Windows = 0;
    bool operator==(const HandleCounts& other) const {
        return Menus == other.Menus && Icons == other.Icons && GdiObjects == other.GdiObjects &&
               ImageLists == other.ImageLists && Windows == other.Windows;
    }
    std::string ToString() const;
};

// Patches the import table once; the number of entries replaced (0 when the
// executable imports none of the watched functions).
int InstallHandleCensus();
// The program's live objects now; drops the handles that are gone.
HandleCounts LiveHandles();
// How many of each the program has created since the census began.
HandleCounts CreatedHandles();
