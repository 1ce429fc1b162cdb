/*
 * Reduces a byte buffer to a 16-byte MD5 digest and prints it as hex. generateMD5 runs init,
 * update and final in that order; update cuts the input into 64-byte blocks, and transform mixes
 * each one into state_. Between calls buffer_ holds the incomplete tail, whose size is derived
 * from count_. final pads by calling update again, then stores state_ in digest_, the only field
 * ToString reads.
 */
#include "services/md5.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
constexpr uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
constexpr uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
constexpr uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }
// n must stay within 1 to 31, since a shift by 32 is undefined; kShift holds 4 to 23.
constexpr uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Per-step shift amounts of the four rounds.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// T[i] = floor(2^32 * |sin(i + 1)|).
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

}  // namespace

void CMD5::init() {
    count_ = 0;
    state_[0] = 0x67452301;
    state_[1] = 0xefcdab89;
    state_[2] = 0x98badcfe;
    state_[3] = 0x10325476;
}

void CMD5::transform(const unsigned char block[64]) {
    uint32_t x[16];
    // Words are assembled low byte first, so the result doesn't depend on the host's byte order.
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
               uint32_t(block[i * 4 + 3]) << 24;
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int i = 0; i < 64; ++i) {
        int round = i / 16;
        uint32_t f;
        int k;
        switch (round) {
            case 0: f = F(b, c, d); k = i; break;
            case 1: f = G(b, c, d); k = (5 * i + 1) % 16; break;
            case 2: f = H(b, c, d); k = (3 * i + 5) % 16; break;
            default: f = I(b, c, d); k = (7 * i) % 16; break;
        }
        // Needs the old a and b, so it comes before the registers move along; sums wrap modulo
        // 2^32.
        uint32_t next = b + rotl(a + f + x[k] + kSine[i], kShift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void CMD5::update(const unsigned char* input, uint64_t length) {
    // Taken before count_ grows, or it would include the new input.
    size_t used = (count_ / 8) % 64;
    count_ += length * 8;
    size_t i = 0;
    // With 60 bytes held and 10 arriving, 4 complete the block and the other 6 start the next.
    if (used + length >= 64) {
        size_t fill = 64 - used;
        std::memcpy(buffer_ + used, input, fill);
        transform(buffer_);
        for (i = fill; i + 64 <= length; i += 64) transform(input + i);
        used = 0;
    }
    std::memcpy(buffer_ + used, input + i, length - i);
}

void CMD5::final() {
    unsigned char bits[8];
    // Saved before padding, because update counts the padding too.
    for (int i = 0; i < 8; ++i) bits[i] = static_cast<unsigned char>(count_ >> (8 * i));
    // Pad with 0x80 and zeros to 56 bytes mod 64, then the bit length.
    static const unsigned char padding[64] = {0x80};
    size_t used = (count_ / 8) % 64;
    // 3 held bytes take 53 of padding, 60 take 60; the 8 length bytes then end a block exactly.
    size_t padLength = used < 56 ? 56 - used : 120 - used;
    update(padding, padLength);
    update(bits, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) digest_[i * 4 + j] = static_cast<unsigned char>(state_[i] >> (8 * j));
}

// Null data or a length of zero or less yields the digest of an empty message.
void CMD5::generateMD5(unsigned char* data, int length) {
    init();
    if (data && length > 0) update(data, static_cast<uint64_t>(length));
    final();
}

std::string CMD5::ToString() const {
    // Each pair's terminator is overwritten by the next pair; the 33rd byte takes the last.
    char hex[33];
    for (int i = 0; i < 16; ++i) std::snprintf(hex + i * 2, 3, "%02x", digest_[i]);
    return std::string(hex, 32);
}
