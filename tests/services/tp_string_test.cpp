/*
 * Checks the MD5 and URL-encoding functions of TPString, and the CMD5 class directly. Digests are
 * compared as lowercase hex text with a fixed table and with OpenSSL, which serves as an
 * independent reference for inputs that the table lacks. URL encoding is checked against a table
 * of inputs and results.
 */
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "services/md5.h"
#include "services/tp_string.h"

namespace {

std::string opensslMd5(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Hashes in one call and sets length to 16 for MD5, which the loop turns into 32 hex digits.
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    char buf[3];
    for (unsigned i = 0; i < length; ++i) {
        // The padding keeps leading zeros: the digest of "a" starts with byte 0x0c, which must
        // give "0c" and not "c". The buffer holds two digits and the terminator.
        std::snprintf(buf, sizeof buf, "%02x", digest[i]);
        hex += buf;
    }
    return hex;
}

TEST(MD5StringTest, MatchesTheRfc1321TestSuite) {
    const std::pair<std::string, std::string> suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : suite) {
        EXPECT_EQ(TPString::getInstance()->MD5String(text), digest) << text;
        EXPECT_EQ(opensslMd5(text), digest) << text;  // the table itself is right
    }
}

// Padding adds at least 9 bytes: 55 + 9 fills one 64-byte block, while 56 needs a second. Likewise
// 119 fills two blocks and 120 needs a third.
TEST(MD5StringTest, AgreesWithOpenSslAcrossBlockBoundaries) {
    // Lengths around the 56- and 64-byte padding edges, and bytes above 0x7F.
    for (size_t length : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000}) {
        std::string text;
        // Gives 11, 48, 85, 122, 159 and so on. As 37 is odd, 256 steps pass through every byte
        // value, including zero, which must not end the text early.
        for (size_t i = 0; i < length; ++i) text += static_cast<char>((i * 37 + 11) & 0xFF);
        std::string digest = TPString::getInstance()->MD5String(text);
        EXPECT_EQ(digest, opensslMd5(text)) << length;
        EXPECT_EQ(digest.size(), 32u);
    }
}

TEST(MD5StringTest, OneDigestObjectKeepsTheDigestOfItsLastComputation) {
    CMD5 md5;
    std::string abc = "abc", a = "a";
    md5.generateMD5(reinterpret_cast<unsigned char*>(abc.data()), static_cast<int>(abc.size()));
    EXPECT_EQ(md5.ToString(), "900150983cd24fb0d6963f7d28e17f72");
    // If state were carried over from the first call, this would give the digest of "abca".
    md5.generateMD5(reinterpret_cast<unsigned char*>(a.data()), static_cast<int>(a.size()));
    EXPECT_EQ(md5.ToString(), "0cc175b9c0f1b6a831c399e269772661");  // a fresh computation, not a continuation
    EXPECT_EQ(md5.ToString(), "0cc175b9c0f1b6a831c399e269772661");
}

TEST(UrlEncodeTest, EscapesOnlySpacesAndNonAsciiBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"a b", "a%20b"},
        {"x=1&y=2", "x=1&y=2"},
        {"https://h/p?q=%41+#f", "https://h/p?q=%41+#f"},
        {"\xE3\x81\x82", "%E3%81%82"},  // あ
        {"", ""},
    };
    // A "%" already in the input stays as it is, so "%41" does not become "%2541".
    for (const auto& [in, out] : cases) EXPECT_EQ(TPString::getInstance()->urlEncode(in), out) << in;
    // Encoding twice changes nothing more: the escapes are ASCII.
    std::string once = TPString::getInstance()->urlEncode("\xE3\x81\x82 z");
    // Uses the other spelling, UrlEncode, on "%E3%81%82%20z", so both functions are covered.
    EXPECT_EQ(TPString::getInstance()->UrlEncode(once), once);
}

}  // namespace
