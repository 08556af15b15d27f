/*
 * Checks how parallel ports are found and how LPT1's register addresses are carried over to
 * another port. Base and high address are parsed from the kernel's text, and ListParports joins
 * those entries with the device files. MapForBase then turns a base and an optional high address
 * into a map for the data, status, control and ECR registers. The listing runs on a temporary
 * directory tree, so no real port is needed.
 */
#include "platform/lpt1_registers.h"
#include "platform/lpt_port.h"
#include "platform/parport_list.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct MapCase {
    const char* name;
    uint16_t base;
    std::optional<uint16_t> high;
    uint16_t data, status, control;
    // Empty when the map has no ECR. Otherwise it is the high address plus 2, as in 0xD880 + 2 =
    // 0xD882, and does not depend on the base.
    std::optional<uint16_t> ecr;
};

class PortMap : public testing::TestWithParam<MapCase> {};

TEST_P(PortMap, PutsLpt1sRegistersOntoThePortsOwn) {
    const MapCase& c = GetParam();
    const platform::IoPortMap map = platform::MapForBase(c.base, c.high);
    EXPECT_EQ(map.Map(platform::kLpt1Data), c.data);
    EXPECT_EQ(map.Map(platform::kLpt1Status), c.status);
    EXPECT_EQ(map.Map(platform::kLpt1Control), c.control);
    EXPECT_EQ(map.Map(platform::kLpt1Ecr), c.ecr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PortMap,
    testing::Values(
        // Without a high block from the kernel or the user, base + 0x402 may
        // be another device's: no ECR.
        MapCase{"MotherboardUnknownToTheKernel", 0x378, std::nullopt, 0x378, 0x379, 0x37A,
                std::nullopt},
        MapCase{"MotherboardWithItsHighAddress", 0x378, 0x778, 0x378, 0x379, 0x37A, 0x77A},
        MapCase{"PciCardWithKnownHighAddress", 0xDC00, 0xD880, 0xDC00, 0xDC01, 0xDC02, 0xD882},
        MapCase{"PciCardWithoutHighAddress", 0xDC00, std::nullopt, 0xDC00, 0xDC01, 0xDC02,
                std::nullopt},
        MapCase{"HighAddressZeroMeansNone", 0x278, 0, 0x278, 0x279, 0x27A, std::nullopt}),
    [](const testing::TestParamInfo<MapCase>& param) { return std::string(param.param.name); });

TEST(ParseBaseAddr, ReadsTheBaseAndTheHighAddress) {
    // The text is decimal: 56320 is 0xDC00 and 55424 is 0xD880.
    const auto card = platform::ParseBaseAddr("56320\t55424\n");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->base, 0xDC00);
    EXPECT_EQ(card->high, 0xD880);
    const auto plain = platform::ParseBaseAddr("888\t0\n");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->base, 0x378);
    EXPECT_FALSE(plain->high);
    // The high address may be absent altogether, and the newline too.
    EXPECT_EQ(platform::ParseBaseAddr("888")->base, 0x378);
    EXPECT_FALSE(platform::ParseBaseAddr(""));
    EXPECT_FALSE(platform::ParseBaseAddr("x888"));
    // 70000 is above 65535, the highest 16-bit port address, so the entry is refused and not cut
    // down to 16 bits.
    EXPECT_FALSE(platform::ParseBaseAddr("70000 0"));
}

// Creates the parent folders first, since opening an output file does not create them. An empty
// text still leaves an empty file, which is enough to stand for a device.
void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

TEST(ListParports, JoinsTheKernelsEntriesWithTheDeviceFilesInNumberOrder) {
    // The process id keeps test processes running at the same time out of each other's tree; the
    // removal below clears anything left under the same name.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("zt-parports-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    WriteFile(root / "proc/parport10/base-addr", "56320\t55424\n");
    WriteFile(root / "proc/parport0/base-addr", "888\t1912\n");
    // Entries that are not "parport" plus a number must be skipped: default here, parportX and
    // tty0 among the device files.
    WriteFile(root / "proc/default/timeslice", "200\n");
    WriteFile(root / "dev/parport0", "");
    WriteFile(root / "dev/parport2", "");
    WriteFile(root / "dev/parportX", "");
    WriteFile(root / "dev/tty0", "");

    const auto ports = platform::ListParports((root / "proc").string(), (root / "dev").string());
    // parport0 appears in both folders but is listed once. Sorting is by number, so parport2 comes
    // before parport10, which a comparison of the names as text would reverse.
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].name, "parport0");
    EXPECT_EQ(ports[0].base, 0x378);
    EXPECT_EQ(ports[0].high, 0x778);
    EXPECT_EQ(ports[0].device, (root / "dev/parport0").string());
    EXPECT_EQ(ports[1].name, "parport2");
    // Known from its device file alone, this port has no base; parport10 below is the opposite
    // case, with addresses but an empty device path.
    EXPECT_FALSE(ports[1].base);
    EXPECT_EQ(ports[2].name, "parport10");
    EXPECT_EQ(ports[2].base, 0xDC00);
    EXPECT_EQ(ports[2].device, "");
    std::filesystem::remove_all(root);
}

TEST(ListParports, AMachineWithoutPortsListsNone) {
    EXPECT_TRUE(platform::ListParports("/nonexistent/proc", "/nonexistent/dev").empty());
}

} // namespace
