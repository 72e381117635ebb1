// Replacing a file's content so that it is either all there or not changed at all.
//
// Every byte goes through write(2) unbuffered, each result is checked (a short write is
// continued, a failure stops), the new content is synced to disk, and only then is it renamed
// over the old file, after which the folder is synced too. On any failure the temporary file
// is removed and the old file is left as it was. A buffered writer (stdio, QSaveFile) can
// report success for a write the disk refused; nothing here trusts one.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace files {

// The outcome of a write: 0 when done, otherwise the errno of the step that failed.
using Result = int;

// Writes all of `data` to `fd`, continuing after short writes and interruptions.
Result WriteAll(int fd, std::string_view data) noexcept;

// Replaces the file at `path` by `data`. A symbolic link is followed and its target replaced.
// The file keeps its permission bits; a new file gets `newMode` less the process's umask.
// The temporary file is hidden beside the target (".<name>.XXXXXX"); leftovers of earlier
// writes of the same file are removed first (RemoveLeftovers).
Result ReplaceFile(const std::string& path, std::string_view data, mode_t newMode = 0666) noexcept;
// The same with the content written by `write` on the temporary file's descriptor, a piece
// at a time (a content too big to be held whole once more); a result other than 0 stops
// the write and is returned.
Result ReplaceFile(const std::string& path, const std::function<Result(int fd)>& write,
                   mode_t newMode = 0666) noexcept;

// For content written by someone else (a library that writes to a file name of its own):
// syncs the finished file `written` to disk and renames it to `path`, then syncs the folder.
// On failure `written` is removed and `path` is left as it was.
Result CommitFile(const std::string& written, const std::string& path) noexcept;

// How long a temporary file must have gone unchanged before it counts as left by a write
// that was killed: a live write (of another process too) changes its file all along.
constexpr long kLeftoverSeconds = 600;

// The target a temporary file name of ReplaceFile belongs to (".q.sql.Ab12Cd" gives "q.sql"),
// or empty when the name is not one of those.
std::string_view TemporaryTarget(std::string_view entry) noexcept;

// Removes from `folder` the temporary files that writes of files of ours left behind (a
// process killed between making and renaming one): hidden files named as ReplaceFile names
// them, for a target `ours` accepts, regular files (not links) of this user, unchanged for
// kLeftoverSeconds. Anything else is left alone. The number removed.
int RemoveLeftovers(const std::string& folder,
                    const std::function<bool(std::string_view target)>& ours) noexcept;
// The same for the one file at `path` (a symbolic link is followed, as ReplaceFile does).
int RemoveLeftovers(const std::string& path) noexcept;

// Syncs a folder's entries (a rename or an unlink in it) to disk.
Result SyncFolder(const std::string& folder) noexcept;

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path);

// Whether the error says that the disk, the user's quota or the file size limit is full.
bool IsNoSpace(Result error) noexcept;

// A short Spanish description of an error from these functions, for the user.
std::string ErrorText(Result error);

}  // namespace files
