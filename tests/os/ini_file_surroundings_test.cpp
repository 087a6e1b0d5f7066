// What the INI reader and writer do with what they find at the path: links,
// devices, FIFOs, folders, hard links, read-only files, folders the user cannot
// write, other owners, and system calls that fail half-way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "os/ini_profile.h"
#include "tests/os/child_process.h"
#include "tests/support/temp_dir.h"

namespace kanvo {
namespace {

namespace fs = std::filesystem;

class IniSurroundingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = temp.File("kanvo.ini");
        // Others may enter and read the folder, not write into it.
        ::chmod(temp.Path().c_str(), 0755);
    }

    static void WriteText(const std::string& file, const std::string& text)
    {
        std::ofstream(file, std::ios::binary) << text;
    }
    static std::string ReadText(const std::string& file) { return test::ReadFile(file); }
    static struct stat Status(const std::string& file)
    {
        struct stat info {};
        EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
        return info;
    }

    test::TempDir temp{"kanvo-ini-surroundings"};
    std::string path;
    const test::Unprivileged nobody = test::NobodyUser();
};

// Nothing but a regular file is read or replaced: a link to a device (the usual
// way to throw settings away), a FIFO (which would block the open), a folder, a
// dangling link. Each reads as absent-or-unreadable without waiting, refuses the
// write, and is left exactly as it was.
TEST_F(IniSurroundingsTest, NothingButARegularFileIsReadOrReplaced)
{
    // A null device of the test's own where the system lets it make one, so that
    // a faulty writer could at worst replace that one.
    const std::string device = temp.File("null-device");
    const bool ownDevice = ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    const std::string deviceTarget = ownDevice ? device : "/dev/null";
    const std::string fifo = temp.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    fs::create_directory(temp.File("folder"));

    struct Case {
        const char* name;
        const char* linkTo;  // nullptr: the path itself is the object
        std::string target;
        HRESULT writeResult;
    };
    const Case cases[] = {
        {"device-link.ini", "device", deviceTarget, kAccessDenied},
        {"fifo-link.ini", "fifo", fifo, kAccessDenied},
        {"fifo", nullptr, fifo, kAccessDenied},
        {"folder", nullptr, temp.File("folder"), kAccessDenied},
        {"dangling.ini", "missing.ini", temp.File("missing.ini"), kFileNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string at = temp.File(c.name);
        if (c.linkTo != nullptr) {
            fs::create_symlink(std::string(c.linkTo) == "device" ? deviceTarget : temp.File(c.linkTo), at);
        }
        const struct stat before = Status(c.target == temp.File("missing.ini") ? at : c.target);
        // Bounded: an open that blocks on the FIFO is killed and reported.
        const int read = test::RunInChild(
            [&] { return ReadProfileInt("S", "k", 7, at) == 7 && ReadProfileString("S", "k", "d", at) == "d" ? 0 : 1; },
            5);
        EXPECT_EQ(read, 0) << "the read did not give the defaults (124: it hung)";
        const int write =
            test::RunInChild([&] { return WriteProfileString("S", "k", "1", at) == c.writeResult ? 0 : 1; }, 5);
        EXPECT_EQ(write, 0) << "the write did not fail as expected (124: it hung)";

        const struct stat after = Status(c.target == temp.File("missing.ini") ? at : c.target);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (c.linkTo != nullptr) {
            EXPECT_TRUE(fs::is_symlink(at));
        }
    }
    EXPECT_FALSE(fs::exists(temp.File("missing.ini")));
    for (const std::string& entry : temp.Entries()) {
        EXPECT_EQ(entry.find(".tmp"), std::string::npos) << entry;
    }
    if (!ownDevice) {
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
    }
}

// Reading the profile of a FIFO returns at once, in this process too, with an
// error that names the path and what it is.
TEST_F(IniSurroundingsTest, ReadingAFifoFailsAtOnceNamingIt)
{
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    const int result = test::RunInChild(
        [&] {
            try {
                IniProfile::ReadFile(path);
                return 1;
            } catch (const ResultError& e) {
                const std::string message = e.what();
                return e.code() == kAccessDenied && message.find(path) != std::string::npos &&
                        message.find("FIFO") != std::string::npos
                    ? 0
                    : 2;
            }
        },
        5);
    EXPECT_EQ(result, 0);
}

// A link to a regular file stays a link and its target gets the content; a file
// with several names is rewritten in place so that every name sees the change.
TEST_F(IniSurroundingsTest, LinksKeepPointingAtTheNewContent)
{
    const std::string real = temp.File("real.ini");
    WriteText(real, "[S]\nk=1\n");
    const std::string second = temp.File("second-name.ini");
    ASSERT_EQ(::link(real.c_str(), second.c_str()), 0);
    fs::create_symlink("real.ini", path);
    const ino_t inode = Status(real).st_ino;

    ASSERT_EQ(WriteProfileString("S", "k", "2", path), kOk);
    ASSERT_EQ(WriteProfileString("S", "j", "3", second), kOk);
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(fs::read_symlink(path), "real.ini");
    for (const std::string& name : {real, second, path}) {
        EXPECT_EQ(ReadText(name), "[S]\nk=2\nj=3\n") << name;
    }
    EXPECT_EQ(Status(real).st_ino, inode);
    EXPECT_EQ(Status(real).st_nlink, 2u);
    EXPECT_EQ(temp.Entries().size(), 3u);
}

// A file no one may write is left alone, by root too; so is a file this user may
// not write, even in a folder it may write (where a rename would replace it).
TEST_F(IniSurroundingsTest, AFileThatMayNotBeWrittenIsLeftAlone)
{
    const std::string old = "[S]\r\nk=1\r\n";
    WriteText(path, old);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(WriteProfileString("S", "k", "2", path), kAccessDenied);
    EXPECT_EQ(ReadText(path), old);

    // Root's file, readable by all, in a folder everyone may write.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(temp.Path().c_str(), 0777), 0);
    const int result =
        test::RunInChild([&] { return WriteProfileString("S", "k", "2", path) == kAccessDenied ? 0 : 1; }, 10, &nobody);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadText(path), old);
    EXPECT_EQ(Status(path).st_mode & 07777, 0644u);
    EXPECT_EQ(temp.Entries(), std::vector<std::string>{"kanvo.ini"});
}

// The permission bits and the owner survive a save: by a replacement where the
// process may give the new file the old owner, else by a rewrite in place.
TEST_F(IniSurroundingsTest, PermissionBitsAndOwnerAreKept)
{
    WriteText(path, "[S]\nk=1\n");
    const bool root = ::geteuid() == 0;
    // A file of another user (the test's own when it cannot give one away).
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), nobody.uid, nobody.gid), 0);
    }
    const uid_t owner = Status(path).st_uid;
    const gid_t group = Status(path).st_gid;
    for (const mode_t mode : {0600u, 0640u, 0604u}) {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_EQ(WriteProfileString("S", "k", std::to_string(mode), path), kOk);
        const struct stat info = Status(path);
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(info.st_uid, owner);
        EXPECT_EQ(info.st_gid, group);
    }
    EXPECT_EQ(ReadText(path), "[S]\nk=388\n");  // 0604

    // An unprivileged user saving root's file that everyone may write, in a
    // folder everyone may write, cannot hand a new file to root: the old file
    // is rewritten in place and stays root's.
    ASSERT_EQ(::chown(path.c_str(), ::geteuid(), ::getegid()), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(temp.Path().c_str(), 0777), 0);
    const ino_t inode = Status(path).st_ino;
    const int result =
        test::RunInChild([&] { return WriteProfileString("S", "k", "9", path) == kOk ? 0 : 1; }, 10, &nobody);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadText(path), "[S]\nk=9\n");
    EXPECT_EQ(Status(path).st_uid, ::geteuid());
    EXPECT_EQ(Status(path).st_mode & 07777, 0666u);
    EXPECT_EQ(Status(path).st_ino, inode);
}

// The user's own file in a folder it may not write cannot be replaced through a
// temporary file: it is rewritten in place, whole, growing and shrinking.
TEST_F(IniSurroundingsTest, OwnFileInAFolderThatMayNotBeWrittenIsRewrittenInPlace)
{
    WriteText(path, "; a comment long enough that the rewrite can shrink the file\n[S]\nk=1\n");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), nobody.uid, nobody.gid), 0);
    }
    const ino_t inode = Status(path).st_ino;
    const int result = test::RunInChild(
        [&] {
            if (WriteProfileString("S", "k", std::string(100, 'x'), path) != kOk ||
                ReadProfileString("S", "k", "", path) != std::string(100, 'x')) {
                return 1;
            }
            return WriteProfileString("S", "k", "2", path) == kOk ? 0 : 2;
        },
        10, &nobody);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadText(path), "; a comment long enough that the rewrite can shrink the file\n[S]\nk=2\n");
    EXPECT_EQ(Status(path).st_ino, inode);
    EXPECT_EQ(temp.Entries(), std::vector<std::string>{"kanvo.ini"});
}

// Every step of a rewrite in place can fail: the file is then exactly as it was
// (content and size) and the failure's code comes back.
TEST_F(IniSurroundingsTest, FailedRewriteInPlaceLeavesTheOldFile)
{
    static int failingCall;  // which call fails: 0 allocate, 1 pwrite, 2 truncate, 3 sync
    static int writesDone;
    FileCalls calls;
    // No temporary file beside it, as in a folder the user may not write.
    calls.createTemporary = [](const char*, unsigned) {
        errno = EACCES;
        return -1;
    };
    calls.allocate = [](int, std::int64_t) {
        return failingCall == 0 ? ENOSPC : 0;
    };
    calls.pwrite = [](int fd, const void* data, std::size_t size, std::int64_t offset) -> long {
        // The first write gets half-way, the second fails: the file is then a
        // mix of old and new bytes that must be undone.
        if (failingCall == 1 && writesDone++ > 0) {
            errno = EIO;
            return -1;
        }
        return ::pwrite(fd, data, failingCall == 1 ? (size + 1) / 2 : size, offset);
    };
    calls.truncate = [](int fd, std::int64_t length) {
        if (failingCall == 2) {
            errno = EIO;
            return -1;
        }
        return ::ftruncate(fd, length);
    };
    calls.sync = [](int fd) {
        if (failingCall == 3) {
            errno = EIO;
            return -1;
        }
        return ::fsync(fd);
    };

    const std::string old = "; mine\n[S]\nk=12345\n";
    struct Case {
        int failing;
        const char* value;  // longer than the old one grows the file, shorter shrinks it
        HRESULT expected;
    };
    const Case cases[] = {
        {0, "a value that makes the file grow", kDiskFull},
        {1, "a value that makes the file grow", ResultFromErrno(EIO)},
        {1, "1", ResultFromErrno(EIO)},
        {2, "1", ResultFromErrno(EIO)},
        {3, "a value that makes the file grow", ResultFromErrno(EIO)},
        {3, "1", ResultFromErrno(EIO)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "failing call " << c.failing << ", value " << c.value);
        WriteText(path, old);
        failingCall = c.failing;
        writesDone = 0;
        EXPECT_EQ(WriteProfileString("S", "k", c.value, path, calls), c.expected);
        EXPECT_EQ(ReadText(path), old);
        EXPECT_EQ(temp.Entries(), std::vector<std::string>{"kanvo.ini"});
    }
    // With nothing failing the same calls write the file in place.
    failingCall = -1;
    EXPECT_EQ(WriteProfileString("S", "k", "1", path, calls), kOk);
    EXPECT_EQ(ReadText(path), "; mine\n[S]\nk=1\n");
}

// The writer never makes a file the reader would refuse.
TEST_F(IniSurroundingsTest, AWriteThatWouldPassTheSizeLimitIsRefused)
{
    const std::string old = "[S]\nk=1\n" + std::string(kMaxIniFileBytes - 8 - 2, ';') + "\n";
    WriteText(path, old);
    ASSERT_EQ(ReadProfileInt("S", "k", 0, path), 1);
    EXPECT_EQ(WriteProfileString("S", "k", "123", path), kInvalidData);
    EXPECT_EQ(ReadText(path).size(), old.size());
    EXPECT_EQ(WriteProfileString("S", "k", "2", path), kOk);
}

}  // namespace
}  // namespace kanvo
