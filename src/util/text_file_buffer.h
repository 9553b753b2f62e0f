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
#include <string_view>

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
    // The next line as it stands in the text, however long: what the readers below skip when it does
    // not fit is seen here too. `line` stays valid until the text is loaded anew or cleared.
    // 0 a line; 1 end of text, `line` untouched.
    int NextLine(std::string_view& line);
    // The 1-based number of the line handed out last, counting every line break of the text (CR LF as
    // one), so that a line can be named as an editor numbers it; 0 before the first.
    size_t LineNumber() const { return m_lineNumber; }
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
    size_t m_lineNumber = 0;
    size_t m_nextLineNumber = 1;  // of the line at m_cursor
};
