#include "util/text_file_buffer.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/file_reading.h"

namespace {

bool IsLineBreak(char byte) {
    return byte == '\r' || byte == '\n';
}

char FoldAsciiLetter(char byte) {
    return (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte - 'A' + 'a') : byte;
}

// Compares the first strlen(prefix) bytes; the zero that ends a shorter `line` meets a prefix byte
// and ends the comparison there.
bool BeginsWith(const char* line, const char* prefix) {
    for (; *prefix != '\0'; ++line, ++prefix) {
        if (FoldAsciiLetter(*line) != FoldAsciiLetter(*prefix)) {
            return false;
        }
    }
    return true;
}

}  // namespace

CTextFileBuffer::CTextFileBuffer() = default;

CTextFileBuffer::~CTextFileBuffer() = default;

int CTextFileBuffer::LoadFile(const char* fileName) {
    Clear();
    ReadOnlyFile file(fileName);
    if (!file.IsOpen()) {
        return 1;
    }
    uint32_t size = 0;
    if (!file.Size(size)) {
        return 2;
    }
    // Zero-filled, so that the text ends with a zero byte even after a short read.
    std::string text(size, '\0');
    if (!file.ReadFromStart(&text[0], size)) {
        return 3;
    }
    LoadText(std::move(text));
    return 0;
}

void CTextFileBuffer::LoadText(std::string text) {
    m_text = std::move(text);
    Rewind();
}

int CTextFileBuffer::ReadLine(char* out, size_t capacity) {
    std::string_view line;
    while (NextLine(line) == 0) {
        // A line that does not fit is passed over whole: a cut line could name a different file.
        if (line.size() < capacity) {
            std::memcpy(out, line.data(), line.size());
            out[line.size()] = '\0';
            return 0;
        }
    }
    return 1;
}

int CTextFileBuffer::NextLine(std::string_view& line) {
    if (m_cursor == nullptr || *m_cursor == '\0') {
        return 1;
    }
    const char* start = m_cursor;
    m_cursor += std::strcspn(m_cursor, "\r\n");  // to the line break or the text's end
    line = std::string_view(start, static_cast<size_t>(m_cursor - start));
    m_lineNumber = m_nextLineNumber;
    while (IsLineBreak(*m_cursor)) {
        if (m_cursor[0] == '\r' && m_cursor[1] == '\n') {
            ++m_cursor;
        }
        ++m_cursor;
        ++m_nextLineNumber;
    }
    return 0;
}

int CTextFileBuffer::NextDataLine(char* out, size_t capacity) {
    do {
        if (ReadLine(out, capacity) != 0) {
            return 1;
        }
    } while (out[0] == '/' && out[1] == '/');
    return 0;
}

int CTextFileBuffer::SeekLine(const char* prefix, char* out, size_t capacity) {
    do {
        if (ReadLine(out, capacity) != 0) {
            return 1;
        }
    } while (!BeginsWith(out, prefix));
    return 0;
}

void CTextFileBuffer::Rewind() {
    m_cursor = m_text.c_str();
    m_lineNumber = 0;
    m_nextLineNumber = 1;
}

void CTextFileBuffer::Clear() {
    m_text.clear();
    m_text.shrink_to_fit();
    m_cursor = nullptr;
    m_lineNumber = 0;
    m_nextLineNumber = 1;
}
