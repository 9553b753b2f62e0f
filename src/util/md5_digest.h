// MD5 (RFC 1321) of a file's bytes, as 32 lowercase hexadecimal digits.
// One object serves every digest of an update run; each digest has its own context, so the object
// carries nothing from one digest to the next, and contexts on several threads may share it.
// DigestFile is virtual (a test's counting digest), so a thread of its own takes an object of its own.
#pragma once

#include <cstddef>
#include <cstdint>

class CMd5Digest {
public:
    // RFC 1321's incremental computation; a context lives for one digest only.
    struct Context {
        uint32_t state[4];
        uint32_t count[2];  // message length in bits, low word first
        unsigned char buffer[64];
    };

    CMd5Digest();
    virtual ~CMd5Digest();

    // Appends the digest text of the file at `path` behind the zero-terminated text in `out`, which
    // must have room for 33 more bytes (the update run passes 52-byte buffers). Returns 0, or -1 when
    // the file cannot be opened for reading or is no regular file; `out` is then untouched.
    // Virtual: tests count the files a run reads.
    virtual int DigestFile(const char* path, char* out);

    void Begin(Context& context);
    void Add(Context& context, const unsigned char* bytes, size_t length);
    void Finish(Context& context, unsigned char digest[16]);
    // Finish, with the digest appended as text behind the zero-terminated text in `out` (room for 33
    // more bytes), as DigestFile gives it.
    void FinishText(Context& context, char* out);

private:
    unsigned char m_padding[64];
};
