#pragma once
// One MD5 computation, as RFC 1321 defines it.
#include <cstdint>
#include <string>

class CMD5 {
public:
    // Computes the digest of the bytes and keeps it.
    void generateMD5(unsigned char* data, int length);
    // The kept digest as 32 lower-case hexadecimal digits.
    std::string ToString() const;

private:
    void init();
    void update(const unsigned char* input, uint64_t length);
    void final();
    void transform(const unsigned char block[64]);

    uint64_t count_ = 0;  // bits processed
    uint32_t state_[4] = {};
    unsigned char buffer_[64] = {};
    unsigned char digest_[16] = {};
};
