// Past a file-size limit (`ulimit -f`) every writer fails as on a full disk:
// one message, the old file as it was, no temporary left. Run in a child
// process, so the test process keeps its own limit and signal disposition.

#include "forked_child.h"
#include "record_codes.h"
#include "storage/atomic_file.h"
#include "storage/export_file.h"
#include "storage/recording_file.h"
#include "storage/wav_writer.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sys/resource.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class SizeLimitTest : public ScratchFolderTest {};

// Each writer over an old file of its own; the message it gives.
struct Writer {
    const char* file;
    std::function<std::string(const fs::path&)> write;
};

std::string RecordOneBlock(const fs::path& target) {
    return RecordCodes(target, 100'000, 7);
}

TEST_F(SizeLimitTest, EveryWriterFailsWithAMessageKeepsTheOldFileAndLeavesNoTemporary) {
    const std::vector<Writer> writers = {
        {"sweep.csv",
         [](const fs::path& target) {
             const std::vector<uint8_t> codes(200'000, 200);
             return storage::ExportSweepCsv(target, {codes, 1.0, 1.0, {}}).error;
         }},
        // What the configuration's save goes through.
        {"zephtora.cfg",
         [](const fs::path& target) {
             std::string error;
             storage::WriteFileAtomically(target, std::string(5000, 'c'), &error);
             return error;
         }},
        {"rec.wav", RecordOneBlock},
    };
    // 0: nothing may be written; 2000: a recording's header fits, its first
    // block does not.
    for (const rlim_t limit : {rlim_t{0}, rlim_t{2000}}) {
        SCOPED_TRACE(limit);
        std::set<fs::path> names;
        for (const Writer& writer : writers) {
            std::ofstream(m_folder / writer.file) << "old " << writer.file;
            names.insert(writer.file);
        }
        const ChildOutcome outcome = RunInChild([&] {
            storage::IgnoreFileSizeSignal();
            struct rlimit small {};
            ::getrlimit(RLIMIT_FSIZE, &small);
            small.rlim_cur = limit;
            if (::setrlimit(RLIMIT_FSIZE, &small) != 0)
                return std::string("no limit");
            std::string messages;
            for (const Writer& writer : writers)
                messages += writer.write(m_folder / writer.file) + '\n';
            return messages;
        });
        ASSERT_TRUE(WIFEXITED(outcome.status)) << "ended by signal " << WTERMSIG(outcome.status);
        EXPECT_EQ(outcome.text, "Could not write \"" + (m_folder / "sweep.csv").string() +
                                    "\": File too large.\n"
                                    "File too large\n"
                                    "Cannot create " +
                                    (m_folder / "rec.wav").string() + ": File too large\n");
        std::set<fs::path> found;
        for (const auto& entry : fs::directory_iterator(m_folder))
            found.insert(entry.path().filename());
        EXPECT_EQ(found, names);
        for (const Writer& writer : writers)
            EXPECT_EQ(ReadWholeFile(m_folder / writer.file), std::string("old ") + writer.file);
    }
}

} // namespace
