#pragma once
// Entries on disk by the bytes of their names, as the moves, the safe writer and the staging
// folders see them: what a folder holds, and having an entry written down for good.
#include <QByteArray>

#include <optional>
#include <vector>

namespace platform {

// The names in folder, "." and ".." left out, in no set order; nullopt with errno when the
// folder cannot be read to its end, so a caller never acts on half a list.
std::optional<std::vector<QByteArray>> namesIn(const QByteArray& folder);
// The same of the folder open at folderFd, which stays open and is read from its start.
std::optional<std::vector<QByteArray>> namesIn(int folderFd);

// Flushes the file or folder at path (a folder: its entries) to the disk; false with errno.
bool syncPath(const QByteArray& path);

}  // namespace platform
