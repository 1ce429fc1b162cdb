/*
 * Escapes text byte by byte, copying ASCII unchanged except for the space, and turns an MD5 result
 * into text; no method keeps state between calls.
 */
#include "services/tp_string.h"

#include "services/md5.h"

TPString* TPString::getInstance() {
    static TPString* instance = new TPString();
    return instance;
}

std::string TPString::urlEncode(std::string text) { return UrlEncode(text); }

std::string TPString::UrlEncode(const std::string& text) {
    static const char kHexDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Where char is signed, the two bytes of "é" are negative; the cast makes them 0xC3 and
        // 0xA9, which come out as %C3%A9.
        auto byte = static_cast<unsigned char>(ch);
        if (byte == ' ') {
            out += "%20";
        } else if (byte < 0x80) {
            out += ch;
        } else {
            out += '%';
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0x0F];
        }
    }
    return out;
}

std::string TPString::MD5String(std::string text) {
    CMD5 md5;
    md5.generateMD5(reinterpret_cast<unsigned char*>(text.data()), static_cast<int>(text.size()));
    return md5.ToString();
}
