// Text functions that never split a double-byte character.
#pragma once

#include <string>

// n bytes of text from 1-based position i, adjusted so that the piece
// neither begins with a trail byte nor ends with a lead byte.
std::string MbCopy(const std::string& text, int i, int n);

// The text broken into lines of `width` bytes (one more where a line
// completes a character), joined by CR LF. width must be greater than 0.
std::string WrapText(const std::string& text, int width);
