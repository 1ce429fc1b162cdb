#pragma once
// URL encoding that keeps separators, and MD5 digests as text.
#include <string>

class TPString {
public:
    static TPString* getInstance();

    // Escapes spaces and non-ASCII bytes only, so that whole URLs and query
    // strings pass through with their separators intact.
    std::string urlEncode(std::string text);
    std::string UrlEncode(const std::string& text);
    // 32 lower-case hexadecimal digits.
    std::string MD5String(std::string text);
};
