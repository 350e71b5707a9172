// QSaveFile does the temporary file and the rename. Two of its habits are worked around here: it
// must never fall back to writing over the target in place (setDirectWriteFallback stays false),
// and in Qt 6.4 commit() checks only the errors met while writing, so a small file whose only real
// write happens in the final flush (a full disk) would be reported as saved while truncated. The
// flush is therefore made and checked before commit, and a failure cancels the write.
#include "io/safe_write.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

namespace io {

namespace {

WriteResult failed(QString reason)
{
    return {false, std::move(reason)};
}

/// The user's words for the last failed system call of a write.
QString write_failure(int error)
{
    switch (error) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return QStringLiteral("на диске не хватило места");
        case EACCES:
        case EPERM: return QStringLiteral("нет прав на запись в эту папку");
        case EROFS: return QStringLiteral("диск доступен только для чтения");
        default: return QStringLiteral("запись не удалась");
    }
}

}  // namespace

WriteResult write_file_safely(const QString& path, QByteArrayView bytes)
{
    return write_file_safely(
        path, [bytes](QFileDevice& file) { return file.write(bytes.data(), bytes.size()) == bytes.size(); });
}

WriteResult write_file_safely(const QString& path, const std::function<bool(QFileDevice&)>& write)
{
    const QFileInfo target(path);
    if (path.isEmpty())
        return failed(QStringLiteral("не указано имя файла"));
    if (target.isDir())
        return failed(QStringLiteral("это имя папки, а не файла"));
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir())
        return failed(QStringLiteral("папки «%1» нет").arg(QDir::toNativeSeparators(folder.absoluteFilePath())));
    if (!folder.isWritable())
        return failed(write_failure(EACCES));
    // Replacing the file would go round its protection: the rename needs only the folder's rights.
    if (target.exists() && !target.isWritable())
        return failed(QStringLiteral("файл защищён от записи"));

    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return failed(errno == EACCES || errno == EPERM || errno == EROFS ? write_failure(errno)
                                                                          : QStringLiteral("не удалось создать файл"));

    errno = 0;
    const bool written = write(file);
    const bool flushed = written && file.flush() && file.error() == QFileDevice::NoError;
    if (!flushed) {
        const int error = errno;
        file.cancelWriting();
        file.commit();  // after a cancel this only removes the temporary file
        return failed(write_failure(error));
    }
    errno = 0;
    if (!file.commit())
        return failed(write_failure(errno));
    return {true, {}};
}

}  // namespace io
