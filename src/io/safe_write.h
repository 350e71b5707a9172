// Writing a file the user asked for so that a failure never costs the file that was there: the
// bytes go to a temporary file in the target's folder, every write and the final flush are checked,
// and only then does it take the old file's place. Qt Core only; no GUI.
#pragma once

#include <QByteArrayView>
#include <QString>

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

}  // namespace io
