#include "update/delta/block_sums.h"

#include "util/md5_digest.h"

void RollingSum::Start(const unsigned char* bytes, size_t length) {
    m_a = 0;
    m_b = 0;
    m_length = length;
    for (size_t i = 0; i < length; ++i) {
        m_a += bytes[i];
        m_b += static_cast<uint32_t>(length - i) * bytes[i];
    }
}

uint32_t WeakSum(const unsigned char* bytes, size_t length) {
    RollingSum sum;
    sum.Start(bytes, length);
    return sum.Value();
}

uint64_t StrongSum(CMd5Digest& md5, const unsigned char* bytes, size_t length) {
    CMd5Digest::Context context;
    unsigned char digest[16];
    md5.Begin(context);
    md5.Add(context, bytes, length);
    md5.Finish(context, digest);
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        value |= static_cast<uint64_t>(digest[i]) << (8 * i);
    }
    return value;
}
