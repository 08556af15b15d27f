// The sweep's CSV text.

#include "analysis/sweep_csv.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace {

using analysis::CsvSweep;

// Joins the pieces handed to the sink into one string; the sink returns true so that the writer
// carries on. The check is an EXPECT because an ASSERT returns without a value, which does not
// compile in a function that returns a string.
std::string CsvText(const CsvSweep& sweep) {
    std::string text;
    EXPECT_TRUE(analysis::WriteSweepCsv(
        [&text](std::string_view piece) {
            text.append(piece);
            return true;
        },
        sweep));
    return text;
}

// getline drops the newline and adds no empty entry after a final one, so a sweep of n samples
// gives n + 1 lines: the header, then sample i at index i + 1.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Holds both ends of the code range, 0 and 255, and the middle. Tests that pass wider samples
// beside these codes need five of them, and the expected rows follow this order.
const std::vector<uint8_t> kCodes = {0, 1, 128, 255, 77};

TEST(SweepCsv, HeaderThenOneRowPerSampleWithTimeAndVolts) {
    const auto lines = Lines(CsvText({kCodes, 2.5, 1.0, {}}));
    ASSERT_EQ(lines.size(), kCodes.size() + 1);
    EXPECT_EQ(lines[0], "Time (s),Voltage (V)");
    EXPECT_EQ(lines[1], "0,0");
    // One code is 5/256 V = 0.01953125 V, written here with six significant digits. The time is
    // the index times the period: 1 x 2.5 µs.
    EXPECT_EQ(lines[2], "2.5e-06,0.0195312");
    EXPECT_EQ(lines[3], "5e-06,2.5");
    EXPECT_EQ(lines[4], "7.5e-06,4.98047");
}

// An average or high resolution writes its wider samples: digits the 8-bit
// codes do not have.
TEST(SweepCsv, WideSamplesCarryTheirExtraDigits) {
    // The wide samples take the place of the codes in the voltage column. At index 2 the code 128
    // would give 2.5 V, while 127.8125 x 5/256 gives 2.4963379 V, now with eight significant
    // digits.
    const std::vector<float> values = {0.0f, 1.25f, 127.8125f, 255.0f, 77.5f};
    const auto lines = Lines(CsvText({kCodes, 2.5, 1.0, {}, values}));
    ASSERT_EQ(lines.size(), kCodes.size() + 1);
    EXPECT_EQ(lines[1], "0,0");
    EXPECT_EQ(lines[2], "2.5e-06,0.024414062");
    EXPECT_EQ(lines[3], "5e-06,2.4963379");
    EXPECT_EQ(lines[4], "7.5e-06,4.9804688");
    EXPECT_EQ(lines[5], "1e-05,1.5136719");
}

// Peak detect writes the lowest and the highest conversion of each sample,
// not one voltage between them: a glitch stays in the file.
TEST(SweepCsv, PeakPairsCarryBothExtremes) {
    // Two floats belong to one sample, the minimum first, so four floats make two rows. The codes
    // are the middles of the pairs, (0 + 20) / 2 = 10 and (1 + 255) / 2 = 128, and must not show
    // up in the text: the 20 is written as 20 x 5/256 = 0.390625 V.
    const std::vector<uint8_t> middles = {10, 128};
    const std::vector<float> pairs = {0.0f, 20.0f, 1.0f, 255.0f};
    const auto lines = Lines(CsvText({middles, 2.0, 1.0, {}, {}, pairs}));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Time (s),Minimum (V),Maximum (V)");
    EXPECT_EQ(lines[1], "0,0,0.390625");
    EXPECT_EQ(lines[2], "2e-06,0.01953125,4.9804688");
}

TEST(SweepCsv, ACommentGoesAboveTheHeader) {
    const auto lines = Lines(CsvText({kCodes, 1.0, 1.0, "Demo signal"}));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "# Demo signal");
    EXPECT_EQ(lines[1], "Time (s),Voltage (V)");
}

TEST(SweepCsv, RowsReadBackToTheSameIndexAndCode) {
    std::vector<uint8_t> codes(300'000);
    // The factor 7 is odd, so 256 samples in a row run through all the codes, and i / 256 shifts
    // the pattern by one for the next 256. Sample 0 has code 0 but sample 256 has code 1, so a row
    // displaced by 256 samples is noticed too.
    for (std::size_t i = 0; i < codes.size(); ++i)
        codes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    // Neither factor is a round number: the period is about 3.0914 µs and the correction about
    // 0.74, so times and volts need their digits to read back.
    const double periodUs = 3.0517578125f * 1.013f, correction = 0.02f * 37;
    const auto lines = Lines(CsvText({codes, periodUs, correction, {}}));
    ASSERT_EQ(lines.size(), codes.size() + 1);
    for (std::size_t i :
         {std::size_t{1}, std::size_t{999}, std::size_t{123'457}, codes.size() - 1}) {
        const std::string& row = lines[i + 1];
        const std::size_t comma = row.find(',');
        ASSERT_NE(comma, std::string::npos) << row;
        const double t = std::stod(row.substr(0, comma));
        const double v = std::stod(row.substr(comma + 1));
        // The allowed error is relative, 1e-8 of the time. At the last sample, 299,999, that is
        // 0.003 of a period, far below the half period at which the index would round to a
        // neighbour.
        EXPECT_NEAR(t, i * periodUs * 1e-6, i * periodUs * 1e-6 * 1e-8) << row;
        EXPECT_EQ(std::lround(t / (periodUs * 1e-6)), static_cast<long>(i)) << row;
        // Undoes volts = code x 5 x correction / 256. With a correction of 0.74 one code is about
        // 0.0145 V, so the written voltage may be off by almost half of that and still round to
        // its code.
        EXPECT_EQ(std::lround(v * 256 / (5 * correction)), codes[i]) << row;
    }
}

// A locale whose decimal point is a comma must not change the file.
TEST(SweepCsv, NumbersUseADotInACommaDecimalLocale) {
    // Written before any locale is changed, as the reference for the text written under the comma
    // locales.
    const std::string expected = CsvText({kCodes, 2.5, 0.7, {}});
    struct CommaPoint : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The new locale owns the facet and deletes it. Having a facet of its own leaves this locale
    // without a name, so the C locale is not reliably changed along with it and is set separately
    // below.
    const std::locale previousCpp =
        std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    // Copied into a string because a later setlocale call may overwrite the text that the returned
    // pointer refers to.
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    bool commaC = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "de_DE"}) {
        if (std::setlocale(LC_ALL, name) && *std::localeconv()->decimal_point == ',') {
            commaC = true;
            break;
        }
    }
    const std::string written = CsvText({kCodes, 2.5, 0.7, {}});
    // Both locales are process-wide, so they are put back before the checks; otherwise later tests
    // would run with a comma.
    std::setlocale(LC_ALL, previousC.c_str());
    std::locale::global(previousCpp);
    EXPECT_EQ(written, expected);
    EXPECT_NE(written.find("2.5e-06,"), std::string::npos) << written;
    // The skip comes after the checks, so a mismatch under the C++ locale still fails the test on
    // a machine without such a C locale.
    if (!commaC)
        GTEST_SKIP() << "no comma-decimal C locale installed; checked the C++ locale only";
}

// A sink that refuses stops the text there.
TEST(SweepCsv, ARefusedPieceStopsTheText) {
    std::vector<uint8_t> codes(100'000, 128);
    int pieces = 0;
    EXPECT_FALSE(analysis::WriteSweepCsv(
        [&pieces](std::string_view) {
            ++pieces;
            return false;
        },
        {codes, 1.0, 1.0, {}}));
    // The sink refused its first piece, and a count of 1 shows that it was not called again for
    // the rest of the 100,000 samples.
    EXPECT_EQ(pieces, 1);
}

} // namespace
