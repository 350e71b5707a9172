/*
 * Each save runs in a separate probe process, so that lost rights or a file-size limit touch the
 * probe and not the test program. The fixture makes a folder named after the process id, and a
 * test puts an old file or folder there, starts the probe and waits for it. It then compares the
 * exit status and the printed reason, the bytes now under the target name, and the full list of
 * names in the folder, where a leftover temporary file would show.
 */
#include "io/safe_write.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The user the permission cases run as when the tests run as root, who ignores permissions.
constexpr uid_t kNobody = 65534;

// A file that is missing or cannot be opened gives an empty string, not an error.
std::string read_all(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string sha256(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

// Dot files and subfolders are included, so comparing with a set of one name proves that nothing
// else is there.
std::set<std::string> names_in(const fs::path& dir)
{
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// A file or folder made over to the user the permission cases run as.
void give_to_user(const fs::path& p)
{
    // Without root the files already belong to the user who runs the probe, and chown to another
    // user would fail.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
    }
}

// status is the probe's exit code, or -1 if a signal ended it. said is its standard output,
// trimmed.
struct Outcome {
    int status;
    std::string said;
};

// Runs the probe; as_user: without root rights (when the tests have them, through setpriv).
Outcome probe(const fs::path& target, std::size_t bytes, bool as_user, long fsize_limit = -1)
{
    QStringList args;
    QString program = SAFE_WRITE_PROBE;
    if (as_user && ::geteuid() == 0) {
        // The probe's path goes in as the last of setpriv's arguments, before the probe's own are
        // added below, so setpriv takes the rest as the command to run. Clearing the groups drops
        // those inherited from root, which could still grant access.
        args << QString("--reuid=%1").arg(kNobody) << QString("--regid=%1").arg(kNobody) << "--clear-groups" << program;
        program = "setpriv";
    }
    // A negative value means no limit; 0 is a real limit.
    if (fsize_limit >= 0)
        args << "--fsize-limit" << QString::number(fsize_limit);
    args << QString::fromStdString(target.string()) << QString::number(bytes);
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()).trimmed().toStdString()};
}

class SafeWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("demo-gl-save-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Set outright, so the umask has no say: the other user must be able to pass through this
        // folder to reach the target.
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    }
    void TearDown() override
    {
        // A test that stopped early may have left the folder without write permission, which
        // remove_all needs.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    fs::path dir;
};

}  // namespace

TEST_F(SafeWrite, AFailedSaveLeavesTheOldFileAsItWasAndNoTemporaryFile)
{
    const std::string old_bytes = "{\"format\": \"demo-gl-scene\", \"version\": 1, \"elements\": []}\n";
    struct Case {
        const char* name;
        std::size_t payload;
        bool as_user;
        long fsize_limit;
        const char* reason;
        // Sets up the rights once the old file exists; null when the case needs no change.
        void (*prepare)(const fs::path& folder, const fs::path& target);
    };
    // Both full-disk payloads exceed the 4096-byte limit. 12 KiB fits a 16 KiB buffer, so its
    // failure can come as late as the final flush, while 40 KiB overruns the buffer during the
    // write.
    const Case cases[] = {
        {"a folder without write permission", 1000, true, -1, "нет прав на запись в эту папку",
         [](const fs::path& folder, const fs::path&) {
             // Stops the owner when the tests run as an ordinary user. Under root the folder stays
             // root's, and the probe's user has only the read and search rights of others.
             fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
         }},
        {"a read-only file in a folder the user may write", 1000, true, -1, "файл защищён от записи",
         [](const fs::path& folder, const fs::path& target) {
             // The folder is made writable for the probe's user so that the file's own mode is the
             // one obstacle. Replacing a file by rename needs rights on the folder, not on the
             // file.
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
        const fs::path folder = dir / "folder";
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec |
                                    fs::perms::group_read | fs::perms::group_exec);
        const fs::path target = folder / "сцена.json";
        // The temporary stream closes at the end of this statement, so the old bytes are in the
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
        EXPECT_EQ(names_in(folder), std::set<std::string>{"сцена.json"});

        // Write permission must be back before the folder can be emptied, and the next case makes
        // it anew.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder);
    }
}

TEST_F(SafeWrite, ANameThatIsAFolderIsRefusedAndTheFolderKept)
{
    const fs::path target = dir / "сцена.json";
    // The inner folder makes the target non-empty, and its survival shows that the contents were
    // kept too.
    fs::create_directories(target / "inside");
    const Outcome out = probe(target, 100, false);
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.said, "это имя папки, а не файла");
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    EXPECT_EQ(names_in(dir), std::set<std::string>{"сцена.json"});
}

TEST_F(SafeWrite, ASaveReplacesTheOldFileWholeAndLeavesNothingBeside)
{
    // An empty save, one shorter than the old 150000 bytes, which must leave no old tail, and one
    // longer.
    for (const std::size_t bytes : {std::size_t{0}, std::size_t{100}, std::size_t{200000}}) {
        SCOPED_TRACE(bytes);
        const fs::path target = dir / "сцена.json";
        std::ofstream(target, std::ios::binary) << std::string(150000, 'o');
        const Outcome out = probe(target, bytes, false);
        EXPECT_EQ(out.status, 0) << out.said;
        EXPECT_EQ(read_all(target), std::string(bytes, 'n'));
        EXPECT_EQ(names_in(dir), std::set<std::string>{"сцена.json"});
    }
}
