// Text functions that never split a character.
#pragma once

#include <string>

// n bytes of UTF-8 text from 1-based position i, adjusted so that the piece
// neither begins nor ends inside a character: a character cut at the start
// is left out (the piece before it completed it), one cut at the end is
// completed.
std::string MbCopy(const std::string& text, int i, int n);

// The text broken into lines joined by CR LF, each as wide as `width` bytes
// of the ANSI code page were (a half-width character counts 1, a
// full-width one or one the code page lacks 2). A character that crosses
// the end of a line stays on it, and the next line is that much shorter,
// so nothing is lost or repeated. width must be greater than 0.
std::string WrapText(const std::string& text, int width);
