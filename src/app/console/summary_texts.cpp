#include "app/console/summary_texts.h"

const char* ManifestReasonText(ManifestOutcome reason) {
    switch (reason) {
        case ManifestOutcome::kNotStarted:
            return "更新未能开始";
        case ManifestOutcome::kDataUnusable:
            return "无法使用数据目录 data";
        case ManifestOutcome::kLockBusy:
            return "另一个启动器正在更新,等待超时";
        case ManifestOutcome::kNoAnswer:
            return "无法连接更新服务器";
        case ManifestOutcome::kNotAManifest:
            return "服务器的回答不是更新列表";
        case ManifestOutcome::kNotTrusted:
            return "更新列表未经认可(未签名、签名无效、属于其他程序或版本较旧)";
        case ManifestOutcome::kNotSaved:
            return "无法保存更新列表(磁盘已满或无法写入)";
        case ManifestOutcome::kNoList:
            return "更新列表中没有文件列表";
        case ManifestOutcome::kAccepted:
            break;
    }
    return "";
}

const char* StoppedReasonText() {
    return "更新意外中断";
}

const char* FileReasonText(RefreshOutcome reason) {
    switch (reason) {
        case RefreshOutcome::kPathRefused:
            return "路径不被接受,已跳过";
        case RefreshOutcome::kNotFound:
            return "服务器上未找到";
        case RefreshOutcome::kNoAnswer:
            return "服务器无应答或连接中断";
        case RefreshOutcome::kServerRefused:
            return "服务器返回错误";
        case RefreshOutcome::kNotWritten:
            return "磁盘已满或无法写入";
        case RefreshOutcome::kNotUnpacked:
            return "压缩包无法解开";
        case RefreshOutcome::kDigestMismatch:
            return "内容与摘要不符";
        case RefreshOutcome::kNotVouched:
            return "未签名或与签名不符";
        case RefreshOutcome::kInstallFailed:
            return "无法替换(文件正在使用、不可写或磁盘已满)";
        case RefreshOutcome::kCurrent:
        case RefreshOutcome::kUpdated:
            break;
    }
    return "";
}

std::string NoUpdateText(const char* reason) {
    return std::string("更新失败:") + reason;
}

std::string FilesNotUpdatedText(size_t count) {
    return "更新未完成," + std::to_string(count) + " 个文件未能更新:";
}

std::string FileNotUpdatedText(const std::string& path, RefreshOutcome reason) {
    return "  " + path + ": " + FileReasonText(reason);
}

std::string MoreFilesNotUpdatedText(size_t count) {
    return "  ……另有 " + std::to_string(count) + " 个文件";
}

std::string RestNotCheckedText() {
    return "更新意外中断,其余文件未检查";
}
