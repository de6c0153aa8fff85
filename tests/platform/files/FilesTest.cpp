#include "platform/files/Files.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qm::files {
namespace {

namespace fs = std::filesystem;

// Owns one temporary folder per test, created in SetUp and removed with everything in it in
// TearDown.
class FilesTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, which is why the string must be writable
        // and why it holds the real path after the call.
        std::string pattern = (fs::temp_directory_path() / "qm-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    // The mask 07777 drops the file type and keeps the permission, set-id and sticky bits, so a
    // result can be compared directly with a value such as 0600.
    static mode_t modeOf(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0);
        return info.st_mode & 07777;
    }

    fs::path root_;
};

TEST_F(FilesTest, AtomicWriteReplacesWholeAndIsOwnerOnly) {
    const auto target = root_ / "state.json";
    // A strict umask such as 077 would turn a careless 0666 into 0600 and hide the mistake. With 0
    // the requested mode shows unchanged.
    const auto previous = ::umask(0);
    atomicWrite(target, "first");
    // The second write meets an existing target, so it tests replacement and not just creation.
    atomicWrite(target, "second, longer");
    ::umask(previous);
    EXPECT_EQ(readFile(target), "second, longer");
    EXPECT_EQ(modeOf(target), 0600u);
    // Nothing but the target remains: the temporary file was renamed, not copied.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, FailedWriteLeavesTargetAndNoTemporaryFile) {
    const auto target = root_ / "folder-in-the-way";
    // The obstacle stands at the target's own path, so writing the temporary file can succeed and
    // the failure comes at the rename.
    fs::create_directory(target);
    fs::create_directory(target / "child"); // rename over a non-empty folder fails
    EXPECT_THROW(atomicWrite(target, "bytes"), FileError);
    EXPECT_TRUE(fs::is_directory(target / "child"));
    // The one entry left is the folder itself; a temporary file that was not removed would make it
    // two.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

// Streamed content arrives whole and in order; a writer that fails part-way, after some bytes
// reached the temporary file, leaves the old target and no temporary file.
TEST_F(FilesTest, StreamedWriteIsAtomicToo) {
    const auto target = root_ / "big.json";
    // The writer gets the open descriptor and the temporary path, and hands both on to writeAll.
    atomicWriteStreamed(target, [](int fd, const fs::path& temporary) {
        for (int piece = 0; piece < 100; ++piece) {
            writeAll(fd, std::string(10000, static_cast<char>('a' + piece % 26)), temporary);
        }
    });
    const auto content = readFile(target);
    // 100 pieces of 10000 bytes make 1000000. Piece 99 is filled with 'v', since 99 % 26 is 21, so
    // the first and last bytes show that the pieces kept their order.
    ASSERT_EQ(content.size(), 1000000u);
    EXPECT_EQ(content[0], 'a');
    EXPECT_EQ(content[999999], 'a' + 99 % 26);

    EXPECT_THROW(atomicWriteStreamed(target,
                                     [](int fd, const fs::path& temporary) {
                                         // These bytes are written before the throw, so the
                                         // failure leaves a partly filled temporary file to clean
                                         // up.
                                         writeAll(fd, std::string(50000, 'x'), temporary);
                                         throw std::runtime_error("content failed");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(readFile(target), content);
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

// A process killed in the middle of a save leaves its temporary file; the sweep at start takes
// exactly those, in the folder and below it, and nothing else.
TEST_F(FilesTest, StaleTemporaryFilesOfAKilledSaveAreRemovedAndOthersKept) {
    const auto nested = root_ / "RepositoryIndex";
    fs::create_directory(nested);
    for (const auto& target : {root_ / "vault.dat", nested / "state-qm_1.json"}) {
        atomicWrite(target, "saved");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            atomicWriteStreamed(target, [](int fd, const fs::path& temporary) {
                writeAll(fd, "half of it", temporary);
                ::_exit(0);
            });
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
    }
    const std::vector<std::string> kept{
        "notes.tmp",
        ".vault.dat.tmp",
        ".vault.dat.1234.tmp",
        "vault.dat.tmp",
        ".vault.dat.0f9e8d7c-6b5a-4f3e-9d2c-1b0a9f8e7d6c.tmp", // lower case: not ours
        "..0F9E8D7C-6B5A-4F3E-9D2C-1B0A9F8E7D6C.tmp"};         // no target name
    for (const auto& name : kept) {
        std::ofstream(root_ / name) << "other";
    }
    // A folder and a link that carry the name are not files of ours either.
    const std::string ours = ".x.0F9E8D7C-6B5A-4F3E-9D2C-1B0A9F8E7D6C.tmp";
    fs::create_directory(nested / ours);
    fs::create_symlink(root_ / "notes.tmp", root_ / ours);
    const auto count = [](const fs::path& folder) {
        return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    };
    ASSERT_EQ(count(root_), 1 + 1 + 6 + 1 + 1); // folder, vault, kept, link, stale
    ASSERT_EQ(count(nested), 1 + 1 + 1);        // state, folder, stale

    EXPECT_EQ(removeStaleTemporaryFiles(root_), 2u);
    EXPECT_EQ(count(root_), 1 + 1 + 6 + 1);
    EXPECT_EQ(count(nested), 1 + 1);
    EXPECT_EQ(readFile(root_ / "vault.dat"), "saved");
    EXPECT_EQ(readFile(nested / "state-qm_1.json"), "saved");
    for (const auto& name : kept) {
        EXPECT_TRUE(fs::exists(root_ / name)) << name;
    }
    EXPECT_TRUE(fs::is_symlink(root_ / ours));
    EXPECT_EQ(removeStaleTemporaryFiles(root_ / "missing"), 0u);
}

TEST_F(FilesTest, ReadRefusesOversizedAndNonRegularFilesWithoutReading) {
    const auto big = root_ / "big";
    // The stream is a temporary that closes at the end of the statement, so all 100 bytes are in
    // the file before it is read.
    std::ofstream(big) << std::string(100, 'x');
    // The limit is inclusive: 100 bytes are refused with a limit of 99 and accepted with 100.
    EXPECT_THROW(readFile(big, 99), FileTooLarge);
    EXPECT_EQ(readFile(big, 100).size(), 100u);

    const auto fifo = root_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer, and there is none here.
    EXPECT_THROW(readFile(fifo), FileError); // must not block
    EXPECT_THROW(readFile(root_), FileError);
    // A missing file is an ordinary answer for readFileIfExists, not an error.
    EXPECT_EQ(readFileIfExists(root_ / "missing"), std::nullopt);
}

TEST_F(FilesTest, CreateFoldersMakesParentsOwnerOnly) {
    const auto previous = ::umask(0);
    createFolders(root_ / "a" / "b" / "c");
    ::umask(previous);
    // Both the outermost and the innermost new folder are checked, because a private last folder
    // alone would leave its parents open under this umask.
    EXPECT_EQ(modeOf(root_ / "a"), 0700u);
    EXPECT_EQ(modeOf(root_ / "a" / "b" / "c"), 0700u);
    std::ofstream(root_ / "file") << "x";
    // A regular file where the folder should be is an error, not an existing folder.
    EXPECT_THROW(createFolders(root_ / "file"), FileError);
}

TEST_F(FilesTest, DataHomeFollowsXdgThenHome) {
    // The value is copied because a later setenv may invalidate the pointer from getenv. An unset
    // variable is stored as "", which the end of the test turns back into unset.
    const std::string savedXdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    ::setenv("XDG_DATA_HOME", "/custom/data", 1);
    EXPECT_EQ(dataHome(), fs::path("/custom/data"));
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    ::setenv("HOME", root_.c_str(), 1);
    // The relative XDG_DATA_HOME is ignored, so the path is built from HOME.
    EXPECT_EQ(dataHome(), root_ / ".local" / "share");
    if (savedXdg.empty()) {
        ::unsetenv("XDG_DATA_HOME");
    } else {
        ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    }
}

TEST_F(FilesTest, PrivateFallbackFolderIsThisUsersOwn) {
    ::setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    ::chmod(root_.c_str(), 0755); // too open: not used
    // With mode 0755 others can read the folder, so a different one must be chosen.
    const auto folder = privateFallbackFolder();
    EXPECT_NE(folder, root_);
    // 0077 picks out the group and other bits: 0755 would leave 055 here, an owner-only folder
    // leaves 0.
    EXPECT_EQ(modeOf(folder) & 0077, 0u);
    ::chmod(root_.c_str(), 0700);
    // The same folder is accepted once its mode is 0700, so it was the mode that ruled it out
    // before.
    EXPECT_EQ(privateFallbackFolder(), root_);
    ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(RandomUUID, IsUpperCaseVersionFour) {
    const auto uuid = randomUUID();
    ASSERT_EQ(uuid.size(), 36u);
    // Index 14 follows "8-4-" groups and their dashes (8 + 1 + 4 + 1) and is the version digit.
    EXPECT_EQ(uuid[14], '4');
    EXPECT_EQ(uuid.find_first_of("abcdef"), std::string::npos);
    EXPECT_NE(uuid, randomUUID());
}

} // namespace
} // namespace qm::files
