// The places of the program's plugins and the search through them: beside
// the program first, then the install's library folder; candidates that do
// not exist are passed over, the first that loads is taken.

#include "platform/plugin_path.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Only the order and form of the paths are checked, so the folders need not exist. The same plugin
// name becomes zt_x_plugin.dll on Windows and libzt_x_plugin.so elsewhere.
TEST(PluginPath, BesideTheProgramThenTheInstallsLibraryFolder) {
    const std::vector<fs::path> places = platform::PluginCandidates("/opt/zt/bin", "zt_x_plugin");
    ASSERT_EQ(places.size(), 2u);
#ifdef _WIN32
    EXPECT_EQ(places[0], fs::path("/opt/zt/bin") / "zt_x_plugin.dll");
#else
    EXPECT_EQ(places[0], fs::path("/opt/zt/bin/libzt_x_plugin.so"));
    // bin/../lib[/<multiarch>]/zephtora/, as installed.
    const fs::path installed = places[1].lexically_normal();
    EXPECT_EQ(installed.filename(), "libzt_x_plugin.so");
    EXPECT_EQ(installed.parent_path().filename(), "zephtora");
    // rfind with position 0 is a prefix test. It leaves open what follows "lib", so an extra
    // architecture folder passes too.
    EXPECT_EQ(installed.string().rfind("/opt/zt/lib", 0), 0u) << installed;
#endif
}

// Gives each test its own temporary directory, named after the test so that the two do not share
// files, and removes it with its contents afterwards.
class PluginSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir =
            fs::temp_directory_path() /
            ("zt_plugin_path_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    // Creates a small file that merely exists. It need not be a real library, because the tests
    // pass their own load function, which decides by path.
    fs::path Make(const char* name) {
        const fs::path path = m_dir / name;
        std::ofstream(path) << "x";
        return path;
    }
    fs::path m_dir;
};

TEST_F(PluginSearchTest, MissingOnesArePassedOverAndTheFirstThatLoadsIsTaken) {
    const fs::path missing = m_dir / "missing.so";
    const fs::path refused = Make("refused.so");
    const fs::path good = Make("good.so");
    const fs::path later = Make("later.so");
    std::vector<fs::path> tried;
    // The load function is called for existing files only, in list order, and the search ends at
    // its first true. So tried holds refused and good, but neither missing nor later.
    const platform::PluginSearch search = platform::LoadFirstPlugin(
        {missing, refused, good, later}, [&](const fs::path& path, std::string& why) {
            tried.push_back(path);
            why = "refused " + path.filename().string();
            return path == good;
        });
    EXPECT_TRUE(search.loaded);
    EXPECT_TRUE(search.found);
    EXPECT_EQ(tried, (std::vector<fs::path>{refused, good}));
    EXPECT_TRUE(platform::AnyPluginPresent({missing, good}));
}

// The two flags separate the cases: found says that some candidate exists, loaded that one was
// accepted. A missing file leaves both false, a refused one sets found alone.
TEST_F(PluginSearchTest, NoneThereOrNoneLoadsIsToldApart) {
    const fs::path missing = m_dir / "missing.so";
    const auto refuse = [](const fs::path& path, std::string& why) {
        why = "refused " + path.filename().string();
        return false;
    };
    const platform::PluginSearch none = platform::LoadFirstPlugin({missing}, refuse);
    EXPECT_FALSE(none.loaded);
    EXPECT_FALSE(none.found);
    EXPECT_FALSE(platform::AnyPluginPresent({missing}));

    // The missing file in the middle neither ends the search nor replaces the reason, so the text
    // left at the end comes from b.so.
    const platform::PluginSearch refused =
        platform::LoadFirstPlugin({Make("a.so"), missing, Make("b.so")}, refuse);
    EXPECT_FALSE(refused.loaded);
    EXPECT_TRUE(refused.found);
    EXPECT_EQ(refused.lastReason, "refused b.so"); // the last one tried
}

} // namespace
