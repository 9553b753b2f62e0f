#include "zip/buffered_file_writer.h"

#include <algorithm>
#include <cstring>

BufferedFileWriter::BufferedFileWriter(File& file, std::size_t capacity)
    : m_file(file), m_buffer(std::max<std::size_t>(capacity, 1)) {}

BufferedFileWriter::~BufferedFileWriter() {
    try {
        Flush();
    } catch (...) {
        // The failure that is unwinding the copy is the one its owner reports.
    }
}

// The buffer is filled to the brim before it is written, so every write but the last has its size.
void BufferedFileWriter::Write(const void* data, std::size_t count) {
    const auto* bytes = static_cast<const char*>(data);
    while (count > 0) {
        const std::size_t taken = std::min(count, m_buffer.size() - m_used);
        std::memcpy(m_buffer.data() + m_used, bytes, taken);
        m_used += taken;
        bytes += taken;
        count -= taken;
        if (m_used == m_buffer.size()) {
            Flush();
        }
    }
}

void BufferedFileWriter::Flush() {
    const std::size_t count = m_used;
    m_used = 0;
    if (count > 0) {
        m_file.Write(m_buffer.data(), count);
    }
}
