// The few file operations of the update run that the C library does not offer portably.
#pragma once

#include <string>

// Whether anything exists at exactly `path` (no wildcards; a directory counts too).
// Windows: a FindFirstFileW on the path (or GetFileAttributesW != INVALID_FILE_ATTRIBUTES).
bool FileExists(const std::string& path);

// Deletes the file at `path`; false when there was none or it could not be deleted.
// Windows: DeleteFileW.
bool RemoveFile(const std::string& path);

// Gives the file at `from` the name `to` on the same volume, replacing a file there; false when it
// could not. The launcher's own bookkeeping files take their new content this way.
// POSIX: rename. Windows: MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING).
bool RenameFile(const std::string& from, const std::string& to);

// Puts a copy of `source` in place of `target` in one step, so that an observer, a crash or a kill at
// any moment finds either the old target or the complete new one, never a mix:
//   1. copy `source` (a regular file) to `staging` (a file beside the target, on its volume, made
//      afresh: whatever stood at that name is deleted first, never written into), put it on the disk
//      and close it, all through one handle,
//   2. rename `staging` over `target`, replacing an existing file.
// A step that meets someone else's handle (a virus scanner's on the fresh file, say) is tried again for
// about a second and a half, and for up to 30 seconds while the new file is the one held; see
// busy_retry.h. On any failure `staging` is removed when it can be and
// `target` is left exactly as it was; false is returned, and the file is left for the next run.
// Permission bits: `permissions` (read, write and execute for owner, group and others; any other bit is
// dropped, set-user-ID, set-group-ID and sticky included), narrowed by the user's umask as for any new
// file. With kKeepPermissions a target that already exists keeps its bits (an executable stays
// executable) and a new one takes the source's.
// POSIX: the staging file is unlinked, then made with O_CREAT | O_EXCL | O_NOFOLLOW.
// Windows: DeleteFileW, then CreateFileW(CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT)/ReadFile/WriteFile/
// FlushFileBuffers/CloseHandle on the staging file, then MoveFileExW(staging, target,
// MOVEFILE_REPLACE_EXISTING) and FlushFileBuffers on the directory where the system allows it; a target
// in use is swapped through handles (platform/file_swap.h). DeleteFileW(staging) on failure. Sharing
// and lock violations count as busy; access denied only while the name is pending delete or a handle
// denies delete sharing (platform/win32/step_result.h). Windows ignores `permissions`.
constexpr int kKeepPermissions = -1;
bool InstallFileAtomically(const std::string& source, const std::string& staging, const std::string& target,
                           int permissions = kKeepPermissions);
