/*
 * Checks a file save from outside: a separate probe program is run on a target path, and its exit
 * status, its printed message and what it leaves on disk are judged. The fixture gives a test its
 * own folder; the test puts files there, runs the probe, then reads back bytes, folder names and,
 * where metadata matters, owner, mode, links and attributes. Refused saves must end with status 1,
 * a Russian reason and the folder as it was; accepted ones with status 0 and a file full of 'n'.
 * Because the probe is a child process, a case can drop root rights or set a size limit without
 * touching the test process.
 */
#include "io/safe_write.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The user the permission cases run as when the tests run as root, who ignores permissions.
constexpr uid_t kNobody = 65534;

// A file that cannot be opened reads as an empty string, since the stream iterator is at its end
// at once. A test that expects empty content therefore needs the check of folder names as well to
// know that the file exists.
std::string read_all(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Serves the printed log only; the tests compare the bytes themselves.
std::string sha256(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

// Looks one level deep and includes names that begin with a dot, so a hidden temporary file shows
// up. The set makes the comparison independent of the order in which the folder is listed.
std::set<std::string> names_in(const fs::path& dir)
{
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// A file or folder made over to the user the permission cases run as.
void give_to_user(const fs::path& p)
{
    // Without root the probe runs as the same user as the tests, who already owns what they made,
    // so there is nothing to hand over.
    if (::geteuid() == 0) {
        // ASSERT_EQ leaves only this helper: a failed chown is recorded, but the calling case goes
        // on.
        ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
    }
}

struct Outcome {
    // The exit code, or -1 when the probe crashed, so that a crash matches neither the 0 of a save
    // nor the 1 of a refusal.
    int status;
    std::string said;
};

// Runs the probe; as_user: without root rights (when the tests have them, through setpriv).
Outcome probe(const fs::path& target, std::size_t bytes, bool as_user, long fsize_limit = -1)
{
    QStringList args;
    QString program = SAFE_WRITE_PROBE;
    if (as_user && ::geteuid() == 0) {
        // setpriv takes its own options first, then the program, then that program's arguments:
        // "setpriv --reuid=65534 --regid=65534 --clear-groups <probe> <target> 1000". Clearing the
        // groups matters because a supplementary group could still grant access that the case
        // means to deny.
        args << QString("--reuid=%1").arg(kNobody) << QString("--regid=%1").arg(kNobody) << "--clear-groups" << program;
        program = "setpriv";
    }
    // A negative limit passes no option at all, while 0 would be passed on as a real limit.
    if (fsize_limit >= 0)
        args << "--fsize-limit" << QString::number(fsize_limit);
    args << QString::fromStdString(target.string()) << QString::number(bytes);
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()).trimmed().toStdString()};
}

// Owns one folder per process id. The folder is wiped before a test as well as after it, so
// remains of an earlier process with the same id cannot appear in the name checks.
class SafeWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("demo-gl-save-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Set explicitly because the umask may narrow what create_directories gives. A probe
        // running as kNobody has to pass through this folder to reach its target.
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    }
    void TearDown() override
    {
        // Write permission comes back first: without it an owner who is not root cannot delete the
        // entries.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    // A new folder for one case, mode 0755.
    fs::path fresh_folder() const
    {
        // The path is the same on every call, so a loop must remove the folder before it asks for
        // the next one.
        const fs::path folder = dir / "folder";
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        return folder;
    }
    fs::path dir;
};

}  // namespace

// Each case blocks the save for a different cause, then demands the same four things: status 1,
// the exact reason, the old bytes, and a folder with a single name in it.
TEST_F(SafeWrite, AFailedSaveLeavesTheOldFileAsItWasAndNoTemporaryFile)
{
    const std::string old_bytes = "{\"format\": \"demo-gl-scene\", \"version\": 1, \"elements\": []}\n";
    struct Case {
        const char* name;
        // The two full-disk payloads lie on either side of the 16 KiB buffer their names speak of:
        // 12288 bytes fit into it and 40960 do not, so a write error can show up at the final
        // flush as well as in the middle of writing.
        std::size_t payload;
        bool as_user;
        // Bytes given to the probe as --fsize-limit, or -1 for none. 4096 is below both full-disk
        // payloads, so neither can be written whole.
        long fsize_limit;
        const char* reason;
        // Null when the case needs nothing beyond the folder and the old file.
        void (*prepare)(const fs::path& folder, const fs::path& target);
    };
    const Case cases[] = {
        {"a folder without write permission", 1000, true, -1, "нет прав на запись в эту папку",
         [](const fs::path& folder, const fs::path&) {
             // Turns 0755 into 0555, so the folder also refuses its owner, which counts when the
             // tests run without root and the probe shares their user.
             fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
         }},
        {"a read-only file in a folder the user may write", 1000, true, -1, "файл защищён от записи",
         [](const fs::path& folder, const fs::path& target) {
             // With folder and file both handed over, the mode 0444 of the file is the only
             // obstacle. Renaming over a file needs write permission on the folder alone, so the
             // refusal shows that the save looks at the target's own permissions too.
             give_to_user(folder);
             give_to_user(target);
             fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         }},
        {"a full disk, a save smaller than the 16 KiB buffer", 12 * 1024, false, 4096, "на диске не хватило места",
         nullptr},
        {"a full disk, a save larger than the buffer", 40 * 1024, false, 4096, "на диске не хватило места", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = fresh_folder();
        const fs::path target = folder / "сцена.json";
        // The temporary stream is closed at the end of this statement, so the old bytes are in the
        // file before the probe starts.
        std::ofstream(target, std::ios::binary) << old_bytes;
        if (c.prepare)
            c.prepare(folder, target);

        const Outcome out = probe(target, c.payload, c.as_user, c.fsize_limit);
        const std::string after = read_all(target);
        std::cout << "[ safe save ] " << c.name << ": " << out.said << "; old file sha256 "
                  << sha256(old_bytes).substr(0, 16) << " before, " << sha256(after).substr(0, 16) << " after\n";
        EXPECT_EQ(out.status, 1);
        EXPECT_EQ(out.said, c.reason);
        EXPECT_EQ(after, old_bytes);
        // A temporary file left behind would be a second name and break the equality.
        EXPECT_EQ(names_in(folder), std::set<std::string>{"сцена.json"});

        // The first case took the write permission away; remove_all needs it back before the next
        // case builds the same path.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder);
    }
}

TEST_F(SafeWrite, ANameThatIsAFolderIsRefusedAndTheFolderKept)
{
    const fs::path target = dir / "сцена.json";
    // The inner folder makes a loss visible: a target that was emptied or replaced would no longer
    // contain it.
    fs::create_directories(target / "inside");
    const Outcome out = probe(target, 100, false);
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.said, "это имя папки, а не файла");
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    EXPECT_EQ(names_in(dir), std::set<std::string>{"сцена.json"});
}

TEST_F(SafeWrite, ASaveReplacesTheOldFileWholeAndLeavesNothingBeside)
{
    // The old file has 150000 bytes, so the sizes cover an empty, a shorter and a longer save.
    // Overwriting without truncation would show at 100: 100 'n' followed by 149900 'o'.
    for (const std::size_t bytes : {std::size_t{0}, std::size_t{100}, std::size_t{200000}}) {
        SCOPED_TRACE(bytes);
        const fs::path target = dir / "сцена.json";
        std::ofstream(target, std::ios::binary) << std::string(150000, 'o');
        const Outcome out = probe(target, bytes, false);
        EXPECT_EQ(out.status, 0) << out.said;
        EXPECT_EQ(read_all(target), std::string(bytes, 'n'));
        // Also proves that the target exists after the save of 0 bytes, where read_all gives the
        // same empty string for an absent file.
        EXPECT_EQ(names_in(dir), std::set<std::string>{"сцена.json"});
    }
}

namespace {

// What a save must keep of a file besides its bytes.
struct Kept {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    nlink_t links = 0;
    std::map<std::string, std::string> xattrs;  // ACLs among them, as system.posix_acl_*

    bool operator==(const Kept&) const = default;
};

// Follows symlinks, as stat does. When stat fails the result stays all zero, and its link count of
// 0 sets it apart from a file found by name, which has at least one link.
Kept kept_of(const fs::path& p)
{
    Kept k;
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
        return k;
    // The mask drops the file type and keeps the permissions with the setuid, setgid and sticky
    // bits: 0100640 becomes 0640.
    k = {st.st_uid, st.st_gid, st.st_mode & 07777, st.st_nlink, {}};
    std::vector<char> names(4096);
    const ssize_t n = ::listxattr(p.c_str(), names.data(), names.size());
    // listxattr returns the names back to back, each ended by a NUL, so the step is the length
    // plus one: after "user.comment" with 12 characters the next name starts 13 further on. A
    // result of -1 skips the loop and leaves the map empty.
    for (ssize_t i = 0; i < n; i += static_cast<ssize_t>(std::strlen(names.data() + i)) + 1) {
        std::vector<char> value(4096);
        const ssize_t v = ::getxattr(p.c_str(), names.data() + i, value.data(), value.size());
        // Built with an explicit length because a value such as an ACL is binary and may contain
        // NUL bytes. A failed read, -1, becomes an empty value.
        k.xattrs[names.data() + i] = std::string(value.data(), static_cast<std::size_t>(std::max<ssize_t>(v, 0)));
    }
    return k;
}

std::string describe(const Kept& k)
{
    std::string s = std::to_string(k.uid) + ":" + std::to_string(k.gid) + " mode " +
                    QString::number(k.mode, 8).toStdString() + " links " + std::to_string(k.links);
    for (const auto& [name, value] : k.xattrs) s += " " + name + "(" + std::to_string(value.size()) + " bytes)";
    return s;
}

// An access ACL as the kernel stores it: user::rw-, user:65534:rw-, group::r--, mask::rw-, other::r--.
std::string access_acl()
{
    std::string blob;
    // Appends the lowest byte first, so put(2, 4) gives 02 00 00 00 on a machine of either byte
    // order.
    auto put = [&blob](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) blob += static_cast<char>(v >> (8 * i) & 0xFF);
    };
    put(2, 4);  // version
    // Each row is tag, permission bits and id, where 6 is rw and 4 is r; 0xFFFFFFFF fills the id
    // of entries that name nobody. The kernel wants the entries in this order, and a mask as soon
    // as a user is named. With the version the blob has 4 + 5 * 8 = 44 bytes.
    const std::uint32_t entries[][3] = {
        {0x01, 6, 0xFFFFFFFF}, {0x02, 6, kNobody}, {0x04, 4, 0xFFFFFFFF}, {0x10, 6, 0xFFFFFFFF}, {0x20, 4, 0xFFFFFFFF}};
    for (const auto& e : entries) put(e[0], 2), put(e[1], 2), put(e[2], 4);
    return blob;
}

// A file holding "old", made at p.
fs::path old_file(const fs::path& p)
{
    std::ofstream(p) << "old";
    return p;
}

}  // namespace

TEST_F(SafeWrite, ASaveKeepsOwnerGroupModeAttributesAndLinks)
{
    struct Case {
        const char* name;
        bool as_user;
        // When false, nothing is demanded of the inode: the save may replace the file or write
        // into it.
        bool same_inode;  // written in place
        // Makes the file in folder and returns the name the save is given.
        fs::path (*prepare)(const fs::path& folder);
    };
    // 250 letters and ".json" make 255 bytes, the usual limit for a name, so a temporary name made
    // by lengthening this one would not fit. It is static so that the lambda can use it without a
    // capture and still convert to a function pointer.
    static const std::string kLong(255 - 5, 'l');
    const Case cases[] = {
        {"another user's file, mode 0640", false, false,
         [](const fs::path& f) {
             const fs::path t = old_file(f / "сцена.json");
             EXPECT_EQ(::chown(t.c_str(), kNobody, kNobody), 0);
             EXPECT_EQ(::chmod(t.c_str(), 0640), 0);
             return t;
         }},
        {"an extended attribute and an ACL", false, false,
         [](const fs::path& f) {
             const fs::path t = old_file(f / "сцена.json");
             const std::string acl = access_acl();
             EXPECT_EQ(::setxattr(t.c_str(), "user.comment", "мой", std::strlen("мой"), 0), 0);
             EXPECT_EQ(::setxattr(t.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
             return t;
         }},
        {"a hard link", false, true,
         [](const fs::path& f) {
             const fs::path t = old_file(f / "сцена.json");
             // Replacing the file by a rename would leave the second name with the old bytes and
             // drop the link count from 2 to 1, hence the demand for the same inode.
             fs::create_hard_link(t, f / "копия.json");
             return t;
         }},
        {"a symlink into another folder", false, false,
         [](const fs::path& f) {
             fs::create_directories(f / "настоящая");
             old_file(f / "настоящая" / "сцена.json");
             // The relative target is resolved from the link's own folder.
             fs::create_symlink("настоящая/сцена.json", f / "ссылка.json");
             return f / "ссылка.json";
         }},
        {"a name of 255 bytes", false, false, [](const fs::path& f) { return old_file(f / (kLong + ".json")); }},
        {"a temporary file a killed save left", false, false,
         [](const fs::path& f) {
             std::ofstream(f / ".сцена.json.save-k1lled") << "half";
             return old_file(f / "сцена.json");
         }},
        {"an owner the user cannot give back", true, true,
         [](const fs::path& f) {
             // With the tests as root, the user gets the folder but the file stays root's with
             // mode 0666. A new file could be made here but not given back to root, so keeping the
             // owner means writing in place.
             give_to_user(f);
             const fs::path t = old_file(f / "сцена.json");
             EXPECT_EQ(::chmod(t.c_str(), 0666), 0);
             return t;
         }},
        {"a writable file in a folder the user may not write", true, true,
         [](const fs::path& f) {
             const fs::path t = old_file(f / "сцена.json");
             // The reverse of the case before: the user owns the file but not the folder, so no
             // temporary file can be created beside it.
             give_to_user(t);
             return t;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = fresh_folder();
        const fs::path given = c.prepare(folder);
        // Resolved before the save, so metadata and bytes are taken from the real file even when
        // the probe is given a link to it.
        const fs::path file = fs::canonical(given);
        const Kept before = kept_of(file);
        std::set<std::string> names = names_in(folder);
        // Taken out of the expected names, so the save has to clear this leftover away.
        names.erase(".сцена.json.save-k1lled");
        struct stat st {};
        ::stat(file.c_str(), &st);
        const ino_t inode = st.st_ino;

        const Outcome out = probe(given, 100, c.as_user);
        const Kept after = kept_of(file);
        std::cout << "[ metadata ] " << c.name << ": " << describe(before) << " -> " << describe(after) << "\n";
        EXPECT_EQ(out.status, 0) << out.said;
        EXPECT_EQ(read_all(file), std::string(100, 'n'));
        EXPECT_EQ(after, before);
        // Where the given path was a link it must still be one, not a regular file put in its
        // place.
        EXPECT_EQ(fs::is_symlink(given), given != file);
        ::stat(file.c_str(), &st);
        if (c.same_inode) {
            EXPECT_EQ(st.st_ino, inode);
        }
        EXPECT_EQ(names_in(folder), names);
        fs::remove_all(folder);
    }
}

TEST_F(SafeWrite, AReadOnlyFileSystemSaysSo)
{
    const fs::path mount_point = dir / "ro";
    fs::create_directories(mount_point);
    // Mounting needs privileges; without them the test is skipped rather than failed.
    if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "no mount here: " << std::strerror(errno);
    // Has to be written before the remount below, after which nothing can be created here.
    std::ofstream(mount_point / "сцена.json") << "old";
    ASSERT_EQ(::mount(nullptr, mount_point.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    // One name exists and the other does not; both must give the same reason.
    for (const char* name : {"сцена.json", "новая.json"}) {
        SCOPED_TRACE(name);
        const Outcome out = probe(mount_point / name, 100, false);
        EXPECT_EQ(out.status, 1);
        EXPECT_EQ(out.said, "диск доступен только для чтения");
    }
    EXPECT_EQ(read_all(mount_point / "сцена.json"), "old");
    ::umount2(mount_point.c_str(), MNT_DETACH);
}

TEST_F(SafeWrite, NamesThatCannotBeWrittenSayWhyAtOnce)
{
    // The two links point at each other, so the path never resolves to a file.
    fs::create_symlink("петля-2.json", dir / "петля-1.json");
    fs::create_symlink("петля-1.json", dir / "петля-2.json");
    // Opening a FIFO for writing blocks until a reader comes, so a save that opened it without
    // checking first would hang.
    ASSERT_EQ(::mkfifo((dir / "канал.json").c_str(), 0644), 0);
    struct Case {
        const char* name;
        fs::path path;
        const char* said;
    };
    // The long name has 251 + 5 = 256 bytes, one more than the longest name that another test
    // expects to be saved.
    const Case cases[] = {
        {"a symlink loop", dir / "петля-1.json", "символические ссылки на пути к файлу замыкаются в круг"},
        {"a FIFO", dir / "канал.json", "это не обычный файл"},
        {"a name of 256 bytes", dir / (std::string(251, 'l') + ".json"),
         "имя файла длиннее, чем допускает файловая система"},
    };
    // Taken after the links and the FIFO are made, so equality at the end means that no refused
    // save added or removed a name.
    const std::set<std::string> before = names_in(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = probe(c.path, 100, false);
        EXPECT_EQ(out.status, 1);
        EXPECT_EQ(out.said, c.said);
    }
    EXPECT_EQ(names_in(dir), before);
}
