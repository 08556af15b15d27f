// The sweep's CSV and the other exports, written through the atomic writer.

#include "storage/atomic_file.h"

#include "storage/export_file.h"
#include "support/file_size_limit.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string CsvText(const analysis::CsvSweep& sweep) {
    std::string text;
    analysis::WriteSweepCsv(
        [&text](std::string_view piece) {
            text.append(piece);
            return true;
        },
        sweep);
    return text;
}

class ExportFileTest : public testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("zt-export-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        storage::AllowWritesAgain();
        fs::remove_all(m_dir);
    }
    std::vector<fs::path> Entries() const {
        std::vector<fs::path> entries;
        for (const auto& e : fs::directory_iterator(m_dir))
            entries.push_back(e.path().filename());
        return entries;
    }
    fs::path m_dir;
};

const std::vector<uint8_t> kCodes = {0, 1, 128, 255, 77};

TEST_F(ExportFileTest, TheCsvIsWrittenWholeAndNothingElseIsLeft) {
    const fs::path target = m_dir / "sweep.csv";
    std::ofstream(target) << "old contents that are longer than the new ones ......\n";
    const auto result = storage::ExportSweepCsv(target, {kCodes, 1.0, 1.0, {}});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(Entries(), std::vector<fs::path>{"sweep.csv"});
    EXPECT_EQ(ReadWholeFile(target), CsvText({kCodes, 1.0, 1.0, {}}));
}

// The rename fails (a directory is in the way) after the data was written:
// the temporary file goes, the directory stays, and the message names both
// the file and the reason.
TEST_F(ExportFileTest, AFailedExportLeavesNoFileAndNamesFileAndReason) {
    const fs::path blocked = m_dir / "taken.csv";
    fs::create_directory(blocked);
    fs::create_directory(blocked / "inside");
    const auto intoDirectory = storage::ExportSweepCsv(blocked, {kCodes, 1.0, 1.0, {}});
    EXPECT_FALSE(intoDirectory.ok);
    EXPECT_NE(intoDirectory.error.find("taken.csv"), std::string::npos) << intoDirectory.error;
    EXPECT_EQ(Entries(), std::vector<fs::path>{"taken.csv"});
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));

    const fs::path missing = m_dir / "no such folder" / "sweep.csv";
    const auto noFolder = storage::ExportSweepCsv(missing, {kCodes, 1.0, 1.0, {}});
    EXPECT_FALSE(noFolder.ok);
    EXPECT_EQ(noFolder.error,
              "Could not write \"" + missing.string() + "\": No such file or directory.");
    EXPECT_EQ(Entries(), std::vector<fs::path>{"taken.csv"});
}

// The disk fills in the middle of a long sweep: the CSV written before stays
// as it was, no temporary is left, and the reason is given.
TEST_F(ExportFileTest, AWriteThatFailsHalfwayKeepsTheOldCsv) {
    const fs::path target = m_dir / "sweep.csv";
    std::ofstream(target) << "old\n";
    const std::vector<uint8_t> codes(200'000, 200); // several 64 KiB pieces
    analysis::ExportResult result;
    {
        FileSizeLimit limit(100'000);
        ASSERT_TRUE(limit.Active());
        result = storage::ExportSweepCsv(target, {codes, 1.0, 1.0, {}});
    }
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("File too large"), std::string::npos) << result.error;
    EXPECT_EQ(ReadWholeFile(target), "old\n");
    EXPECT_EQ(Entries(), std::vector<fs::path>{"sweep.csv"});
}

// Saving over a link updates the file it names, with that file's mode.
TEST_F(ExportFileTest, ALinkedTargetStaysALinkAndKeepsItsMode) {
    const fs::path real = m_dir / "real.csv";
    std::ofstream(real) << "old\n";
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    fs::create_symlink("real.csv", m_dir / "link.csv");
    ASSERT_TRUE(storage::ExportSweepCsv(m_dir / "link.csv", {kCodes, 1.0, 1.0, {}}).ok);
    EXPECT_TRUE(fs::is_symlink(m_dir / "link.csv"));
    EXPECT_EQ(ReadWholeFile(real), CsvText({kCodes, 1.0, 1.0, {}}));
    struct stat info {};
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A stop request (a termination signal) ends every write at its next step.
TEST_F(ExportFileTest, ACancelledWriteKeepsTheOldFileAndLeavesNoTemporary) {
    const fs::path target = m_dir / "out.png";
    std::ofstream(target) << "old";
    storage::AtomicFile file(target);
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write("first half"));
    storage::CancelAllWrites();
    EXPECT_FALSE(file.Write("second half"));
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.Error(), "Operation canceled");
    EXPECT_EQ(ReadWholeFile(target), "old");
    EXPECT_EQ(Entries(), std::vector<fs::path>{"out.png"});

    const auto later = storage::ExportBytes(target, "new");
    EXPECT_FALSE(later.ok);
    EXPECT_EQ(ReadWholeFile(target), "old");
    storage::AllowWritesAgain();
    EXPECT_TRUE(storage::ExportBytes(target, "new").ok);
    EXPECT_EQ(ReadWholeFile(target), "new");
}

} // namespace
