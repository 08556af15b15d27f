// What a replaced file keeps and which links a writer follows: the rules of
// the atomic writer and of a recording alike.

#include "record_codes.h"
#include "recording_codes.h"
#include "storage/atomic_file.h"
#include "storage/file_rules.h"
#include "storage/wav_writer.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRoot = 0;
constexpr uint32_t kNobody = 65534;
constexpr uint32_t kUser = 1000;

TEST(LinkRuleTest, AsTheKernelsProtectedSymlinksRule) {
    struct Case {
        uint32_t linkOwner, folderOwner, folderMode, follower;
        bool followed;
    };
    const Case cases[] = {
        {kRoot, kRoot, 01777, kRoot, true},      // one's own link in /tmp
        {kNobody, kRoot, 01777, kRoot, false},   // planted in /tmp
        {kNobody, kRoot, 041777, kRoot, false},  // the same with the folder's type bits
        {kUser, kRoot, 01777, kUser + 1, false}, // another user's, followed by a user
        {kUser, kRoot, 01777, kUser, true},      // the user's own
        {kNobody, kNobody, 01777, kRoot, true},  // the link's owner owns the folder
        {kNobody, kRoot, 0755, kRoot, true},     // not writable by others
        {kNobody, kRoot, 0777, kRoot, true},     // writable by all, not sticky
        {kNobody, kRoot, 01775, kRoot, true},    // sticky, not writable by others
        {kNobody, kUser, 01777, kRoot, false},   // a third user's shared folder
    };
    for (const Case& c : cases)
        EXPECT_EQ(storage::LinkMayBeFollowed(c.linkOwner, c.folderOwner, c.folderMode, c.follower),
                  c.followed)
            << c.linkOwner << ' ' << c.folderOwner << ' ' << std::oct << c.folderMode << std::dec
            << ' ' << c.follower;
}

// Each writer: writes "new" (or a short recording) to target; its message.
struct Writer {
    const char* name;
    std::function<std::string(const fs::path&)> write;
};

std::string RecordBriefly(const fs::path& target) {
    return RecordCodes(target, 10, 1);
}

const std::vector<Writer>& Writers() {
    static const std::vector<Writer> writers = {
        {"atomic",
         [](const fs::path& target) {
             std::string error;
             storage::WriteFileAtomically(target, "new", &error);
             return error;
         }},
        {"recording", RecordBriefly},
    };
    return writers;
}

class RootWriterTest : public ScratchFolderTest {
  protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root (owners and a planted link of another user)";
    }
    static void WriteAll(const fs::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }
};

// A root login writing to a name in a shared folder (as /tmp) where another
// user planted a link: the link is not followed, the file it names stays as
// it was; as a last component and as a folder on the way. A link the rule
// allows is followed as before.
TEST_F(RootWriterTest, ALinkPlantedByAnotherUserInASharedFolderIsNotFollowed) {
    const fs::path shared = m_folder / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const fs::path victim = m_folder / "victim";
    fs::create_directory(m_folder / "private");
    fs::create_symlink(victim, shared / "evil.csv");
    fs::create_symlink(m_folder / "private", shared / "evil-folder");
    ASSERT_EQ(::lchown((shared / "evil.csv").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::lchown((shared / "evil-folder").c_str(), kNobody, kNobody), 0);
    fs::create_symlink(victim, shared / "mine.csv"); // root's own

    for (const Writer& writer : Writers()) {
        SCOPED_TRACE(writer.name);
        WriteAll(victim, "precious");
        WriteAll(m_folder / "private" / "victim", "precious");
        for (const fs::path& planted : {shared / "evil.csv", shared / "evil-folder" / "victim"}) {
            SCOPED_TRACE(planted.string());
            const std::string message = writer.write(planted);
            EXPECT_NE(
                message.find(storage::LinkRefusal(
                    (planted.parent_path() == shared ? planted : shared / "evil-folder").string())),
                std::string::npos)
                << message;
        }
        EXPECT_EQ(ReadWholeFile(victim), "precious");
        EXPECT_EQ(ReadWholeFile(m_folder / "private" / "victim"), "precious");
        EXPECT_TRUE(fs::is_symlink(shared / "evil.csv"));

        EXPECT_EQ(writer.write(shared / "mine.csv"), "");
        EXPECT_NE(ReadWholeFile(victim), "precious");
        EXPECT_TRUE(fs::is_symlink(shared / "mine.csv"));
    }
    // Nothing but what was planted and written.
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 3);
}

// A file written over as root keeps its owner, group and mode; it is a new
// file, so another hard link to the old one keeps the old content.
TEST_F(RootWriterTest, AReplacedFileKeepsItsOwnerGroupAndMode) {
    for (const Writer& writer : Writers()) {
        SCOPED_TRACE(writer.name);
        const fs::path file = m_folder / "theirs";
        WriteAll(file, "old");
        ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
        fs::create_hard_link(file, m_folder / "other-link");
        EXPECT_EQ(writer.write(file), "");
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, kNobody);
        EXPECT_EQ(info.st_gid, kNobody);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_NE(ReadWholeFile(file), "old");
        EXPECT_EQ(ReadWholeFile(m_folder / "other-link"), "old");
        fs::remove(file);
        fs::remove(m_folder / "other-link");
    }
}

} // namespace
