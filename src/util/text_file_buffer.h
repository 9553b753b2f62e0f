// A whole text file in memory, handed out line by line through a forward-only cursor.
// Used by one thread at a time (the worker); holds no file handle between calls.
//
// Lines end at CR or LF or at the end of the text; a run of line breaks counts as one. Each reader is
// given the capacity of its output buffer and never writes past it: a line that does not fit together
// with its terminating zero is skipped whole and the next line is read instead. A line is never cut,
// because a cut manifest path could name a different file.
#pragma once

#include <cstddef>
#include <string>

class CTextFileBuffer {
  public:
    CTextFileBuffer();
    virtual ~CTextFileBuffer();

    CTextFileBuffer(const CTextFileBuffer&) = delete;
    CTextFileBuffer& operator=(const CTextFileBuffer&) = delete;

    // 0 loaded; 1 cannot be opened; 2 size cannot be determined; 3 read failed.
    int LoadFile(const char* fileName);
    // The text itself, taken over without a copy; the cursor stands at its start.
    void LoadText(std::string text);

    // 0 a line was copied into `out`; 1 end of text, `out` untouched.
    int ReadLine(char* out, size_t capacity);
    // As ReadLine, skipping lines whose first two bytes are "//".
    int NextDataLine(char* out, size_t capacity);
    // Reads on to the first line that begins with `prefix`, ASCII letters compared without case.
    int SeekLine(const char* prefix, char* out, size_t capacity);
    // Back to the first line, so that the text can be read once more.
    void Rewind();

    void Clear();

  private:
    // Into m_text, whose own zero byte ends the last line; nullptr until a text is loaded.
    const char* m_cursor = nullptr;
    std::string m_text;
};
