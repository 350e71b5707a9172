// Writing a file the user asked for so that a failure never costs the file that was there, nor its
// owner, group, mode, extended attributes, ACLs or links: the bytes go to a temporary file in the
// target's folder that takes the old file's place only when whole, or, where that would lose
// something, over the old file in place after a backup. Qt Core only; no GUI.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <functional>

class QFileDevice;

namespace io {

struct WriteResult {
    bool ok = false;
    QString reason;  ///< why it failed, as the user reads it (Russian); empty on success

    explicit operator bool() const { return ok; }
};

/// Writes bytes to path whole or not at all. On failure the old file is byte-identical, no
/// temporary file is left behind, and reason says why.
WriteResult write_file_safely(const QString& path, QByteArrayView bytes);

/// The same for a file written piece by piece: write puts the bytes into the temporary file (it may
/// seek) and returns false to give up, which leaves the old file as it was too.
WriteResult write_file_safely(const QString& path, const std::function<bool(QFileDevice&)>& write);
/// What tells one version of a file's contents on disk from another: its inode, size and time.
struct FileStamp {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = -1;  ///< -1: no regular file there
    std::int64_t modified_ns = 0;

    bool exists() const { return size >= 0; }
    bool operator==(const FileStamp&) const = default;
};

/// The stamp of the file path names now (its symlinks followed).
FileStamp stamp_of(const QString& path);

}  // namespace io
