// The two sums a delta knows a block of the new file by: a weak one that rolls along the old file one
// byte at a time, and a strong one asked only where the weak one matches. Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>

class CMd5Digest;

// The rolling checksum of a window: two 16-bit sums, the bytes and their running totals.
class RollingSum {
  public:
    // The sum of `length` bytes at `bytes`, the window's length from then on.
    void Start(const unsigned char* bytes, size_t length);
    // The window moves one byte on: `out` leaves it at the front, `in` joins it at the back.
    void Roll(unsigned char out, unsigned char in) {
        m_a += in - out;
        m_b += m_a - static_cast<uint32_t>(m_length) * out;
    }
    uint32_t Value() const { return (m_a & 0xffff) | (m_b << 16); }

  private:
    uint32_t m_a = 0;
    uint32_t m_b = 0;
    size_t m_length = 0;
};

uint32_t WeakSum(const unsigned char* bytes, size_t length);

// The first 8 bytes of the block's MD5, as a number: a weak match is taken only when this agrees too.
// A false match can only make a wrong file, which the digests of the whole file then refuse.
uint64_t StrongSum(CMd5Digest& md5, const unsigned char* bytes, size_t length);
