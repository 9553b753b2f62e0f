// Gathers small writes to an open File into writes of the buffer's size: a copy that moves a few
// kilobytes at a time then costs one system call per buffer instead of one per piece.
//
// Write and Flush raise FileException as File::Write does, so a full disk surfaces at the write that
// empties the buffer or at the final Flush, which the owner calls before it closes the file. The bytes
// of a failed write are dropped, never written again: how many of them reached the file is unknown.
// The destructor writes what is still buffered and ignores its errors, so that a copy cut short by
// someone else's exception leaves the file holding every byte given to Write, as unbuffered writes do.
// Used on one thread; the File must outlive the writer.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/file.h"

class BufferedFileWriter {
  public:
    BufferedFileWriter(File& file, std::size_t capacity);
    ~BufferedFileWriter();
    BufferedFileWriter(const BufferedFileWriter&) = delete;
    BufferedFileWriter& operator=(const BufferedFileWriter&) = delete;

    void Write(const void* data, std::size_t count);
    void Flush();

  private:
    File& m_file;
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
};
