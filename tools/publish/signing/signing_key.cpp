/*
 * Creates signing key files and reads them back as Ed25519 key pairs. Writer and reader share one
 * text format: a format line, then the secret and the public half in base64, each on its own line
 * after its name. WriteNewSigningKey creates the file through NewFile, and ReadSigningKey has
 * KeyPart decode each half. Both fill in the caller's pair only on success and otherwise explain
 * themselves in `error`.
 */
#include "signing/signing_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <sstream>

#include "site/file_handle.h"
#include "util/base64.h"

namespace {

const char kFormatLine[] = "lorvane-signing-key 1";
const size_t kKeySize = 32;

#ifdef _WIN32
// _O_BINARY keeps "\n" from becoming CR LF on Windows. ReadSigningKey opens the file in binary
// mode and compares the first line exactly, so a CR left at its end would make it refuse the file.
const int kCreateFlags = _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY;
const int kOwnerOnly = _S_IREAD | _S_IWRITE;
#else
const int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL;
const mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
#endif

// The file descriptor of a file made by this call, closed on every path.
class NewFile {
  public:
    explicit NewFile(const std::string& path) : m_fd(open(path.c_str(), kCreateFlags, kOwnerOnly)) {}
    ~NewFile() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // Makes a single call to write; a short count is a failure, not a reason to go on.
    bool WriteAll(const std::string& bytes) const {
        return write(m_fd, bytes.data(), static_cast<unsigned>(bytes.size())) ==
               static_cast<long>(bytes.size());
    }
    bool Close() {
        // Clears m_fd first so that the destructor does not close the descriptor again. The result
        // matters because some systems report a write error only at close.
        const int fd = m_fd;
        m_fd = -1;
        return close(fd) == 0;
    }

  private:
    int m_fd;
};

// The base64 value of the line "<name> <value>".
bool KeyPart(const std::string& line, const std::string& name, std::string& bytes) {
    // The prefix test also ensures that the line is long enough for substr. A half of 32 bytes
    // takes 44 characters of base64.
    return line.compare(0, name.size() + 1, name + " ") == 0 &&
           DecodeBase64(line.substr(name.size() + 1), bytes) && bytes.size() == kKeySize;
}

}  // namespace

bool WriteNewSigningKey(const std::string& path, Ed25519KeyPair& pair, std::string& error) {
    Ed25519KeyPair made;
    if (!GenerateEd25519KeyPair(made)) {
        error = "the cryptography library could not make a key";
        return false;
    }
    // Made with O_EXCL and the owner's permissions from the start: an existing key is never
    // replaced, and no moment passes in which others could read the new one.
    NewFile file(path);
    if (!file.IsOpen()) {
        error = path + ": " + (errno == EEXIST ? "exists; a key is never overwritten" : std::strerror(errno));
        return false;
    }
    const std::string text = std::string(kFormatLine) + "\nsecret " + EncodeBase64(made.secret) +
                             "\npublic " + EncodeBase64(made.publicKey) + "\n";
    if (!file.WriteAll(text) || !file.Close()) {
        error = path + ": cannot be written";
        return false;
    }
    pair = std::move(made);
    return true;
}

bool ReadSigningKey(const std::string& path, Ed25519KeyPair& pair, std::string& error) {
    StdioFile in = OpenStdioFile(path, "rb");
    if (!in) {
        error = path + ": cannot read the key file";
        return false;
    }
    std::string text;
    char buffer[1024];
    size_t got;
    // A file from keygen has 22 + 52 + 52 = 126 bytes; the limit keeps a large file given by
    // mistake from being read whole, as no more than 4096 bytes are kept.
    while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0 && text.size() < 4096) {
        text.append(buffer, got);
    }
    std::istringstream lines(text);
    std::string format, secretLine, publicLine;
    std::getline(lines, format);
    std::getline(lines, secretLine);
    std::getline(lines, publicLine);
    Ed25519KeyPair read;
    // The format line must match to the last character, version number included; text after the
    // third line is ignored.
    if (format != kFormatLine || !KeyPart(secretLine, "secret", read.secret) ||
        !KeyPart(publicLine, "public", read.publicKey)) {
        error = path + ": not a key file of lorvane-publish keygen (" + kFormatLine + ")";
        return false;
    }
    pair = std::move(read);
    return true;
}
