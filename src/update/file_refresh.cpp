#include "update/file_refresh.h"

#include "net/http_transfer.h"
#include "net/status_sink.h"
#include "platform/busy_retry.h"
#include "platform/file_operations.h"
#include "update/manifest_path.h"
#include "update/temporary_file.h"
#include "util/code_page.h"
#include "util/md5_digest.h"
#include "util/paths.h"
#include "zip/first_entry_extraction.h"

const char kStagingSuffix[] = ".lorvane-new";

namespace {

std::string DataDirectory(const std::string& baseDir) {
    return baseDir + "data" + kPathSeparator;
}

// Zip payloads are downloaded and unpacked here and nowhere else, so everything in it is temporary.
std::string UnpackDirectory(const std::string& baseDir) {
    return DataDirectory(baseDir) + "unpack_tmp" + kPathSeparator;
}

}  // namespace

void RemoveRefreshLeftovers(const std::string& baseDir) {
    RemoveFile(DataDirectory(baseDir) + "data_tmp.dat");
    RemoveFilesIn(UnpackDirectory(baseDir));
}

bool IsZipDownload(const std::string& url) {
    return FindText(url, ".zip", ManifestLeadByteRule()) >= 0 ||
           FindText(url, "k4m", ManifestLeadByteRule()) >= 0;
}

FileRefresh::FileRefresh(std::string baseDir, CMd5Digest& digest, CHttpTransfer& transfer, StatusSink& sink)
    : m_baseDir(std::move(baseDir)), m_digest(digest), m_transfer(transfer), m_sink(sink) {
    m_downloadPath = DataDirectory(m_baseDir) + "data_tmp.dat";
    // An archive's first entry is unpacked beside the archive under the name the archive gives it.
    // In a directory of its own that name cannot overwrite the saved manifest, a file being
    // refreshed or any other file in "data", which the removal of the unpacked file would then delete.
    m_archivePath = UnpackDirectory(m_baseDir) + "data_tmp.dat";
}

std::string FileRefresh::DigestOf(const std::string& path) {
    char text[kDigestTextCapacity] = "";
    m_digest.DigestFile(path.c_str(), text);
    return text;
}

void FileRefresh::RefreshEntry(const UpdateEntry& entry) {
    std::string relativePath;
    if (!LocalRelativePath(entry.relativePath, relativePath)) {
        return;
    }
    const std::string target = m_baseDir + ToNativeSeparators(relativePath);
    const std::string staging = target + kStagingSuffix;
    // A run killed during an install leaves its staging file behind; it never holds a verified file.
    RemoveFile(staging);
    // An earlier run replaced the file while it was in use and moved the old one aside.
    SettleMovedAside(target);

    if (DigestOf(target) == entry.expectedDigest) {
        return;
    }
    EnsureDirectories(target);
    m_sink.SetStatusText("更新文件:" + relativePath + " ....");

    const bool zip = IsZipDownload(entry.url);
    if (zip) {
        EnsureDirectories(m_archivePath);
    }
    TemporaryFile download(zip ? m_archivePath : m_downloadPath);
    if (m_transfer.DownloadFile(entry.url, download.path(), &m_sink) != 0) {
        return;
    }

    // The unpacked file's path is known only once the extraction has created it; before that there is
    // nothing to verify or remove.
    std::string unpackedPath;
    if (zip) {
        ExtractFirstEntry(download.path(), unpackedPath);
    }
    TemporaryFile unpacked(unpackedPath);
    const std::string& payload = zip ? unpacked.path() : download.path();
    if (!payload.empty() && DigestOf(payload) == entry.expectedDigest) {
        InstallFileAtomically(payload, staging, target, entry.permissions);
    }
}
