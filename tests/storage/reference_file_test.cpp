// Reference traces in files: a saved reference reads back as it was; a
// sweep's CSV export and one of our WAV recordings load as references in
// their own scales; anything else is refused with the reason.
#include "storage/reference_file.h"

#include "analysis/sweep_csv.h"
#include "storage/export_file.h"
#include "storage/wav_format.h"
#include "support/scratch_folder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <vector>

namespace {

class ReferenceFileTest : public ScratchFolderTest {};

// 4.98046875 is 255 x 5 / 256, the top code on a 5 V scale. The voltages are compared exactly, so
// the file must carry enough digits for each float: a value rounded to 4.98047 on the way would
// fail.
TEST_F(ReferenceFileTest, ASavedReferenceReadsBackAsItWas) {
    ReferenceTrace saved;
    saved.samplePeriodUs = 3.25;
    saved.volts = {0.0f, 1.5f, 4.98046875f, 2.0f};
    const auto file = m_folder / "reference.csv";
    ASSERT_TRUE(storage::SaveReferenceFile(file, saved).ok);
    std::string error;
    const auto loaded = storage::LoadReferenceFile(file, &error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->volts, saved.volts);
    EXPECT_NEAR(loaded->samplePeriodUs, 3.25, 1e-9);
}

TEST_F(ReferenceFileTest, ASweepsCsvExportLoadsInItsScale) {
    const std::vector<uint8_t> codes{0, 128, 255, 64};
    const auto file = m_folder / "sweep.csv";
    ASSERT_TRUE(storage::ExportSweepCsv(file, {codes, 2.5, 2.0, "demo signal"}).ok);
    std::string error;
    const auto loaded = storage::LoadReferenceFile(file, &error);
    ASSERT_TRUE(loaded) << error;
    ASSERT_EQ(loaded->volts.size(), 4u);
    // The correction of 2 stretches the 5 V range to 10 V: code 128 comes back as 128 x 10 / 256 =
    // 5 V, and 255 as about 9.961 V.
    for (std::size_t i = 0; i < codes.size(); ++i)
        EXPECT_NEAR(loaded->volts[i], codes[i] * 10.0 / 256.0, 1e-5) << i;
    EXPECT_NEAR(loaded->samplePeriodUs, 2.5, 1e-9);
}

TEST_F(ReferenceFileTest, OurWavRecordingLoadsInItsScaleAndRate) {
    storage::WavInfo info;
    info.sampleRate = 250000;
    info.voltsPerCode = 0.04;
    // A braced list keeps the leading zero byte, where a plain literal would end at it. The last
    // byte must be read as unsigned, giving 255 x 0.04 = 10.2 V and not a negative voltage.
    const std::string codes{'\x00', '\x10', '\x7f', '\xff'};
    const auto file = m_folder / "recording.wav";
    {
        // The inner scope closes the stream, so header and codes are written out before the file
        // is loaded.
        std::ofstream out(file, std::ios::binary);
        out << storage::BuildWavHeader(info, codes.size(), false) << codes;
    }
    std::string error;
    const auto loaded = storage::LoadReferenceFile(file, &error);
    ASSERT_TRUE(loaded) << error;
    ASSERT_EQ(loaded->volts.size(), 4u);
    EXPECT_NEAR(loaded->volts[1], 16 * 0.04, 1e-5);
    EXPECT_NEAR(loaded->volts[3], 255 * 0.04, 1e-4);
    EXPECT_NEAR(loaded->samplePeriodUs, 4.0, 1e-9);
}

TEST(ReferenceCsvTest, RefusesWhatIsNotASweep) {
    struct Case {
        const char* text;
        const char* why;
    };
    for (const Case& c :
         {Case{"a,b\n1,2\n", "header"}, Case{"Time (s),Voltage (V)\n0,1\nx,2\n", "line 3"},
          Case{"Time (s),Voltage (V)\n0,1\n", "fewer than two"},
          Case{"Time (s),Voltage (V)\n0,1\n0,2\n", "do not rise"}, Case{"", "fewer than two"}}) {
        std::string error;
        EXPECT_FALSE(storage::ParseReferenceCsv(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.text << ": " << error;
    }
}

} // namespace
