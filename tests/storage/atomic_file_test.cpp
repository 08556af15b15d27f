#include "storage/atomic_file.h"

#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

void WriteAll(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

std::size_t EntriesIn(const fs::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++count;
    return count;
}

class AtomicFileTest : public ScratchFolderTest {};

TEST_F(AtomicFileTest, ReplacesTheContentAndLeavesNoTemporary) {
    const fs::path target = m_folder / "out.csv";
    WriteAll(target, "old content that is longer");
    std::string error;
    ASSERT_TRUE(storage::WriteFileAtomically(target, "new", &error)) << error;
    EXPECT_EQ(ReadWholeFile(target), "new");
    EXPECT_EQ(EntriesIn(m_folder), 1u);
}

TEST_F(AtomicFileTest, KeepsTheModeOfAnExistingTarget) {
    const fs::path target = m_folder / "private.cfg";
    WriteAll(target, "x");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(storage::WriteFileAtomically(target, "y"));
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(AtomicFileTest, WritesWhereALinkPointsAndKeepsTheLink) {
    const fs::path real = m_folder / "real.csv";
    const fs::path link = m_folder / "link.csv";
    WriteAll(real, "old");
    fs::create_symlink("real.csv", link);
    ASSERT_TRUE(storage::WriteFileAtomically(link, "new"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadWholeFile(real), "new");
}

// A pipe (or a device, such as /dev/null written as root) must not become a
// regular file: the write is refused and the pipe stays as it was.
TEST_F(AtomicFileTest, APipeIsRefusedAndStaysAPipe) {
    const fs::path pipe = m_folder / "reader";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string error;
    EXPECT_FALSE(storage::WriteFileAtomically(pipe, "data", &error));
    EXPECT_EQ(error, "it is not a regular file");
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(EntriesIn(m_folder), 1u);
}

// Any name the folder takes can be written, up to the longest; the
// temporary's name is cut short, not the target's.
TEST_F(AtomicFileTest, TheLongestNameAFolderTakesCanBeWritten) {
    for (const std::string& name :
         {std::string(255, 'n'), std::string(240, 'n') + "\xc3\xa9\xc3\xa9\xc3\xa9.csv"}) {
        const fs::path target = m_folder / name;
        std::string error;
        ASSERT_TRUE(storage::WriteFileAtomically(target, "data", &error)) << name.size() << error;
        EXPECT_EQ(ReadWholeFile(target), "data");
        fs::remove(target);
        EXPECT_EQ(EntriesIn(m_folder), 0u);
    }
}

TEST_F(AtomicFileTest, APlantedTemporaryNameIsNeverFollowed) {
    // Whatever name the temporary gets, it is created afresh: an attacker's
    // link under a guessable name cannot redirect the write.
    const fs::path victim = m_folder / "victim.txt";
    WriteAll(victim, "precious");
    fs::create_symlink(victim, m_folder / "out.cfg.tmp");
    ASSERT_TRUE(storage::WriteFileAtomically(m_folder / "out.cfg", "data"));
    EXPECT_EQ(ReadWholeFile(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(m_folder / "out.cfg"));
}

TEST_F(AtomicFileTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    const fs::path target = m_folder / "big.csv";
    WriteAll(target, "old");
    // A file size limit makes the write answer EFBIG once SIGXFSZ is ignored.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool written = storage::WriteFileAtomically(target, std::string(5000, 'x'), &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadWholeFile(target), "old");
    EXPECT_EQ(EntriesIn(m_folder), 1u);
}

TEST_F(AtomicFileTest, AMissingFolderIsReportedWithoutCreatingAnything) {
    std::string error;
    EXPECT_FALSE(storage::WriteFileAtomically(m_folder / "no" / "such.csv", "x", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(EntriesIn(m_folder), 0u);
}

} // namespace
