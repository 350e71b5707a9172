// Writing a file the user asked for so that a failure never costs the file that was there: the
// bytes go to a temporary file in the target's folder, every write and the final flush are checked,
// and only then does it take the old file's place. Qt Core only; no GUI.
#pragma once

#include <QByteArrayView>
#include <QString>

namespace io {

struct WriteResult {
    bool ok = false;
    QString reason;  ///< why it failed, as the user reads it (Russian); empty on success

    explicit operator bool() const { return ok; }
};

/// Writes bytes to path whole or not at all. On failure the old file is byte-identical, no
/// temporary file is left behind, and reason says why.
WriteResult write_file_safely(const QString& path, QByteArrayView bytes);

}  // namespace io
