#pragma once
// The marks the program puts on the temporaries and copies it writes, so that a later run can
// prove an entry its own before removing it: an extended attribute of the user namespace that no
// user and no other program writes, whose value ties the entry to its own name and to what it
// stands for. Where the file system takes no user attributes nothing can be marked, and nothing
// unmarked is ever removed: leftovers there are kept.
#include <QByteArray>

#include <optional>

#include "platform/FileLocks.h"

namespace platform {

// Puts attribute with value on the open file or folder fd; false (errno set) where the file
// system takes no user attributes or refuses.
bool putMark(int fd, const char* attribute, const QByteArray& value);
// The value of attribute on fd, at most maxBytes of it (one more tells a longer value from
// one that fits); nullopt when fd has none.
std::optional<QByteArray> readMark(int fd, const char* attribute, qsizetype maxBytes);
void takeMarkOff(int fd, const char* attribute);

enum class OwnKind { File, FileOrFolder };
// Opens the entry name of the folder dirfd when it is this user's own and may be proven the
// program's by a mark: a regular file with a single link (or, where asked, a real folder), never
// a link, still the entry looked at once open. -1 otherwise; the caller closes what it gets.
int openOwnEntry(int dirfd, const QByteArray& name, OwnKind kinds);

}  // namespace platform
