#include "catalogue/Strfunc.h"

#include "platform/SysUtils.h"

std::string MbCopy(const std::string& text, int i, int n) {
    if (ByteType(text, i) == mbTrailByte) {
        ++i;
        --n;
    }
    // The last byte is judged by its position in the whole text.
    if (ByteType(text, i + n - 1) == mbLeadByte)
        ++n;
    return Copy(text, i, n);
}

std::string WrapText(const std::string& text, int width) {
    const int len = static_cast<int>(text.size());
    if (width >= len)
        return text;
    const int n = len / width;
    std::string result = MbCopy(text, 1, width);
    for (int k = 1; k < n; ++k) {
        result += "\r\n";
        result += MbCopy(text, k * width + 1, width);
    }
    const std::string tail = MbCopy(text, n * width + 1, len - n * width);
    if (!tail.empty()) {
        result += "\r\n";
        result += tail;
    }
    return result;
}
