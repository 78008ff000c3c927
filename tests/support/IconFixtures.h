// Files whose icons differ the way a user's files do: small real programs
// each with an icon of its own, shortcuts to them, documents of many types.
// No test framework here: the benchmarks use it too. Paths are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>

// Copies the small program `source` to `path` and gives the copy an icon of
// one colour (16 x 16 and 32 x 32, 32-bit); throws std::runtime_error when
// it cannot.
void MakeProgramWithIcon(const std::string& source, const std::string& path, COLORREF color);

// Writes an icon file (16 x 16 and 32 x 32, 32-bit) of one colour; throws
// std::runtime_error when it cannot.
void MakeIconFile(const std::string& path, COLORREF color);

// Writes a shortcut to `target` through the shell's link object; the
// calling thread must be in a COM apartment. Throws when it cannot.
void MakeLink(const std::string& linkPath, const std::string& target);

// The pixels of an icon drawn at `size` x `size` on a white and on a black
// background, side by side: equal for equal pictures, masks included.
// Other flags (DI_MASK, ILD_MASK) draw other parts of the picture.
std::vector<std::uint32_t> RenderIcon(HICON icon, int size, UINT flags = DI_NORMAL);
// The same for image `index` of an image list.
std::vector<std::uint32_t> RenderImage(HIMAGELIST list, int index, int size,
                                       UINT style = ILD_NORMAL);

// A colour for program number `n`, different for every n below 4,096.
COLORREF ProgramColor(int n);

// Pixels of two renderings that differ by more than the rounding of alpha
// blending; -1 when their sizes differ.
int Differences(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b);
