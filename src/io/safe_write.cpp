// A save goes, where it can, to an unnamed temporary file in the target's folder (O_TMPFILE),
// which takes the old file's owner, group, mode and extended attributes (ACLs among them), is
// synced, linked under a temporary name and renamed over the target; the folder is synced after.
// A kill before the link leaves nothing; the short window between link and rename leaves a file
// of our own pattern, which the next save of that name removes. Where the rename would lose
// something (a file with other hard links, an owner or attribute this user cannot set, a folder
// this user may not write), the old file is copied to a backup beside it and written in place,
// its space reserved first; a failure copies the backup back. A symlink is followed and its
// target written, so the link stays a link.
#include "io/safe_write.h"

#include <QFile>

#include <functional>
#include <optional>

#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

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
        case ENAMETOOLONG: return QStringLiteral("имя файла длиннее, чем допускает файловая система");
        case ENOMEM: return QStringLiteral("не хватило памяти");
        case ELOOP: return QStringLiteral("символические ссылки на пути к файлу замыкаются в круг");
        default: return QStringLiteral("запись не удалась (ошибка %1)").arg(error);
    }
}

// Closes the descriptor on every way out.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    void reset(int fd)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a save writes: path with every symlink at its end followed (a dangling one names the
// file to create). Empty, with errno set, when the links go round.
std::string followed(std::string path)
{
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::array<char, PATH_MAX> link{};
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size() - 1);
        if (n < 0)
            return path;
        const std::string to(link.data(), static_cast<std::size_t>(n));
        path = to.starts_with('/') ? to : folder_of(path) + "/" + to;
    }
    errno = ELOOP;
    return {};
}

// The start of this program's temporary names for name; the whole name stays within NAME_MAX.
std::string temporary_prefix(const std::string& name, const char* what)
{
    std::size_t keep = std::min<std::size_t>(name.size(), 200);
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;  // whole characters
    return "." + name.substr(0, keep) + what;
}

std::string random_suffix()
{
    static std::mt19937_64 rng(std::random_device{}() ^ static_cast<std::uint64_t>(::getpid()));
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s(6, 'a');
    for (char& c : s) c = kChars[rng() % (sizeof kChars - 1)];
    return s;
}

constexpr const char* kTemporary = ".save-";
constexpr const char* kBackup = ".backup-";

// Removes what an earlier save of the same name left behind when it was killed mid-way.
void remove_stale_temporaries(const std::string& folder, const std::string& name)
{
    const std::string prefix = temporary_prefix(name, kTemporary);
    // Only names of exactly our pattern: the prefix and six letters or digits.
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() == prefix.size() + 6 && n.starts_with(prefix) && e->d_type == DT_REG)
                ::unlinkat(::dirfd(d), n.c_str(), 0);
        }
        ::closedir(d);
    }
}

bool write_all(int fd, const char* data, std::size_t size, off_t at = 0)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n, size -= static_cast<std::size_t>(n), at += n;
    }
    return true;
}

bool read_all(int fd, std::string& out)
{
    out.clear();
    std::array<char, 65536> buf{};
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buf.data(), static_cast<std::size_t>(n));
    }
}

// Gives the temporary file the old file's owner, group, mode and extended attributes; false when
// any of them cannot be kept this way.
bool copy_metadata(int from, const struct stat& old, int to)
{
    if (::fchown(to, old.st_uid, old.st_gid) != 0)
        return false;
    if (::fchmod(to, old.st_mode & 07777) != 0)
        return false;
    const ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP;
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(from, names.data(), names.size());
    if (got < 0)
        return false;
    for (std::size_t i = 0; i < static_cast<std::size_t>(got); i += std::strlen(names.data() + i) + 1) {
        const char* name = names.data() + i;
        const ssize_t value_size = ::fgetxattr(from, name, nullptr, 0);
        if (value_size < 0)
            return false;
        std::vector<char> value(static_cast<std::size_t>(value_size));
        const ssize_t value_got = ::fgetxattr(from, name, value.data(), value.size());
        if (value_got < 0 || ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(value_got), 0) != 0)
            return false;
    }
    return true;
}

// A new temporary file in folder: unnamed where the file system allows it, else named by our pattern.
struct Temporary {
    Fd fd;
    std::string name;  // empty while unnamed
};

bool create_temporary(const std::string& folder, const std::string& name, Temporary& t)
{
    const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (unnamed >= 0) {
        t.fd.reset(unnamed);
        return true;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = temporary_prefix(name, kTemporary) + random_suffix();
        const int fd =
            ::open((folder + "/" + candidate).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            t.fd.reset(fd);
            t.name = candidate;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void sync_folder(const std::string& folder)
{
    const Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        ::fsync(dir.get());
}

// Links the synced temporary file into place: straight under the target's name when there is no
// file yet (the link fails rather than replace one made meanwhile), else under a temporary name
// renamed over the target.
int put_in_place(const std::string& folder, const std::string& target, const std::string& name, Temporary& t,
                 bool target_exists)
{
    if (t.name.empty()) {
        const std::string proc = "/proc/self/fd/" + std::to_string(t.fd.get());
        if (!target_exists) {
            if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
                return 0;
            if (errno != EEXIST)
                return errno;
        }
        for (int attempt = 0; t.name.empty(); ++attempt) {
            const std::string candidate = temporary_prefix(name, kTemporary) + random_suffix();
            if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, (folder + "/" + candidate).c_str(), AT_SYMLINK_FOLLOW) == 0)
                t.name = candidate;
            else if (errno != EEXIST || attempt == 100)
                return errno;
        }
    }
    const std::string named = folder + "/" + t.name;
    if (::rename(named.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(named.c_str());
        return error;
    }
    t.name.clear();
    return 0;
}

// What a save writes: the new contents from the descriptor's start, false (errno set, or 0 for a
// writer that gave up) to leave the old file as it was; and their size, where it is known ahead.
struct Contents {
    std::function<bool(int fd)> fill;
    std::optional<std::size_t> size;
};

// Writes the contents over the file at target in place, after a backup beside it where the
// folder allows one; where their size is known, the space is reserved before the first byte changes.
WriteResult write_in_place(const std::string& folder, const std::string& target, const std::string& name,
                           const Contents& contents)
{
    const Fd file(::open(target.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!file)
        return failed(errno == EACCES || errno == EPERM ? QStringLiteral("файл защищён от записи")
                                                        : write_failure(errno));
    std::string old_bytes;
    if (!read_all(file.get(), old_bytes))
        return failed(write_failure(errno));
    if (contents.size && *contents.size > old_bytes.size()) {
        const int error = ::posix_fallocate(file.get(), 0, static_cast<off_t>(*contents.size));
        if (error != 0 && error != EOPNOTSUPP && error != EINVAL)
            return failed(write_failure(error));
    }
    // The backup: kept under its own name only while the file is being written.
    std::string backup;
    for (int attempt = 0; attempt < 100 && backup.empty(); ++attempt) {
        const std::string candidate = folder + "/" + temporary_prefix(name, kBackup) + random_suffix();
        const Fd b(::open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!b) {
            if (errno == EEXIST)
                continue;
            break;  // a folder this user may not write: the reserved space stands for the backup
        }
        if (write_all(b.get(), old_bytes.data(), old_bytes.size()) && ::fsync(b.get()) == 0)
            backup = candidate;
        else
            ::unlink(candidate.c_str());
    }
    errno = 0;
    // Contents of a size known ahead keep the reserved space: they end with the truncation.
    const bool written = (contents.size || ::ftruncate(file.get(), 0) == 0) && contents.fill(file.get()) &&
                         (!contents.size || ::ftruncate(file.get(), static_cast<off_t>(*contents.size)) == 0) &&
                         ::fsync(file.get()) == 0;
    if (!written) {
        const int error = errno;
        const bool restored = write_all(file.get(), old_bytes.data(), old_bytes.size()) &&
                              ::ftruncate(file.get(), static_cast<off_t>(old_bytes.size())) == 0 &&
                              ::fsync(file.get()) == 0;
        if (restored && !backup.empty())
            ::unlink(backup.c_str());
        if (!restored && !backup.empty())
            return failed(write_failure(error) + QStringLiteral("; прежний файл сохранён как «%1»")
                                                     .arg(QString::fromLocal8Bit(name_of(backup).c_str())));
        return failed(write_failure(error));
    }
    if (!backup.empty()) {
        ::unlink(backup.c_str());
        sync_folder(folder);
    }
    return {true, {}};
}

WriteResult write_safely(const QString& path, const Contents& contents)
{
    if (path.isEmpty())
        return failed(QStringLiteral("не указано имя файла"));
    const std::string target = followed(QFile::encodeName(path).toStdString());
    if (target.empty())
        return failed(write_failure(errno));
    const std::string folder = folder_of(target), name = name_of(target);
    if (name.size() > NAME_MAX)
        return failed(write_failure(ENAMETOOLONG));

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        return failed(write_failure(errno));
    if (exists && S_ISDIR(old.st_mode))
        return failed(QStringLiteral("это имя папки, а не файла"));
    if (exists && !S_ISREG(old.st_mode))
        return failed(QStringLiteral("это не обычный файл"));
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode))
        return failed(QStringLiteral("папки «%1» нет").arg(QString::fromLocal8Bit(folder.c_str())));
    const bool folder_writable = ::access(folder.c_str(), W_OK) == 0;
    const int folder_error = errno;
    if (!folder_writable && folder_error == EROFS)
        return failed(write_failure(EROFS));
    if (exists && ::access(target.c_str(), W_OK) != 0)
        return failed(errno == EROFS    ? write_failure(EROFS)
                      : folder_writable ? QStringLiteral("файл защищён от записи")
                                        : write_failure(EACCES));
    if (!folder_writable && !exists)
        return failed(write_failure(folder_error));
    // Replacing the file would go round its protection or split its links: written in place.
    if (!folder_writable || (exists && old.st_nlink > 1))
        return write_in_place(folder, target, name, contents);

    remove_stale_temporaries(folder, name);
    Temporary temp;
    if (!create_temporary(folder, name, temp))
        return failed(write_failure(errno));
    auto abandon = [&](int error) {
        if (!temp.name.empty())
            ::unlink((folder + "/" + temp.name).c_str());
        return failed(write_failure(error));
    };
    if (exists) {
        const Fd from(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (!from || !copy_metadata(from.get(), old, temp.fd.get())) {
            if (!temp.name.empty())
                ::unlink((folder + "/" + temp.name).c_str());
            return write_in_place(folder, target, name, contents);
        }
    }
    errno = 0;
    if (!contents.fill(temp.fd.get()) || ::fsync(temp.fd.get()) != 0)
        return abandon(errno);
    if (const int error = put_in_place(folder, target, name, temp, exists))
        return abandon(error);
    sync_folder(folder);
    return {true, {}};
}

}  // namespace

WriteResult write_file_safely(const QString& path, QByteArrayView bytes)
{
    const auto size = static_cast<std::size_t>(bytes.size());
    return write_safely(path, {[bytes, size](int fd) { return write_all(fd, bytes.data(), size); }, size});
}

WriteResult write_file_safely(const QString& path, const std::function<bool(QFileDevice&)>& write)
{
    // The writer gets the descriptor as a device it may seek on; the device stays ours to sync and close.
    return write_safely(path, {[&write](int fd) {
                                   QFile file;
                                   if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
                                       return false;
                                   errno = 0;
                                   bool written = false;
                                   try {
                                       written = write(file) && file.flush();
                                   } catch (const std::bad_alloc&) {
                                       // The writer's memory ran out: the old file stays, and the user is told why.
                                       errno = ENOMEM;
                                   }
                                   const int error = errno;
                                   file.close();
                                   errno = error;
                                   return written && file.error() == QFileDevice::NoError;
                               },
                               std::nullopt});
}

FileStamp stamp_of(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    auto ns = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
    return {st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim)};
}

}  // namespace io
