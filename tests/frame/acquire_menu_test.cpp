// The Acquire menu: the type chosen, its count asked for, the check mark and
// the profile that remembers them.

#include "frame/acquire_menu.h"
#include "frame_fixture.h"

#include "resources/ids.h"

#include <QAction>
#include <QSettings>

namespace {

// Runs the Acquire commands with the count question answered by a lambda, so no dialog opens. A
// test calls Install before it sends a command.
class AcquireMenuTest : public FrameFixture {
  protected:
    // The profile is moved under m_dir and emptied before a test starts, so neither the user's
    // settings nor an earlier test decides the defaults. Format and path must be set before the
    // first QSettings object, because setPath does not affect existing ones.
    void SetUp() override {
        FrameFixture::SetUp();
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
        QSettings().clear();
    }
    // An empty answer plays the user cancelling the question; a number plays that count being
    // entered.
    CAcquireMenu* Install(std::optional<uint32_t> answer) {
        CAcquireMenu* menu = InstallAcquireMenu(*m_frame, *m_doc);
        menu->m_askCount = [this, answer](const QString&, uint32_t value, uint32_t low,
                                          uint32_t high) {
            m_asked.push_back({value, low, high});
            return answer;
        };
        return menu;
    }
    bool Checked(int id) const { return m_frame->Action(id)->isChecked(); }
    // One entry per question asked, as offered value, lowest, highest.
    std::vector<std::array<uint32_t, 3>> m_asked;
};

} // namespace

TEST_F(AcquireMenuTest, NormalIsTheDefaultAndChecked) {
    Install(std::nullopt);
    EXPECT_EQ(m_doc->AcquireModeNow(), AcquireMode{});
    EXPECT_TRUE(Checked(ids::ID_ACQUIRE_NORMAL));
    EXPECT_FALSE(Checked(ids::ID_ACQUIRE_PEAK));
}

TEST_F(AcquireMenuTest, EachTypeAsksForItsCountAndIsRemembered) {
    Install(32u);
    m_frame->OnCommand(ids::ID_ACQUIRE_AVERAGE);
    EXPECT_EQ(m_doc->AcquireModeNow(), (AcquireMode{AcquireType::kAverage, 32}));
    EXPECT_TRUE(Checked(ids::ID_ACQUIRE_AVERAGE));
    EXPECT_FALSE(Checked(ids::ID_ACQUIRE_NORMAL));
    m_frame->OnCommand(ids::ID_ACQUIRE_PEAK);
    EXPECT_EQ(m_doc->AcquireModeNow(), (AcquireMode{AcquireType::kPeak, 32}));
    ASSERT_EQ(m_asked.size(), 2u);
    EXPECT_EQ(m_asked[0], (std::array<uint32_t, 3>{16, 2, 256}));
    // Peak detect is offered 16 although 32 was just entered for Average, so the average count
    // does not carry over to it.
    EXPECT_EQ(m_asked[1], (std::array<uint32_t, 3>{16, 2, 64}));

    // Nothing here saves explicitly: the commands themselves must have written the profile. The
    // average count of 32 is kept even though Peak was chosen last.
    CScopeDoc fresh;
    LoadAcquireMode(QSettings(), fresh);
    EXPECT_EQ(fresh.AcquireModeNow(), (AcquireMode{AcquireType::kPeak, 32}));
    EXPECT_EQ(fresh.m_nAverageCount.load(), 32u);
}

TEST_F(AcquireMenuTest, ACancelledCountChangesNothing) {
    Install(std::nullopt);
    m_frame->OnCommand(ids::ID_ACQUIRE_HIRES);
    EXPECT_EQ(m_doc->AcquireModeNow(), AcquireMode{});
    EXPECT_TRUE(Checked(ids::ID_ACQUIRE_NORMAL));
    EXPECT_FALSE(Checked(ids::ID_ACQUIRE_HIRES));
}

// The fallback is the default, not the nearest limit: an average count of 1000 gives 16, where
// clamping to the menu's range would give 256.
TEST_F(AcquireMenuTest, BadProfileValuesAreIgnored) {
    QSettings profile;
    profile.setValue(QStringLiteral("Acquire/Type"), 9);
    profile.setValue(QStringLiteral("Acquire/AverageCount"), 1000);
    profile.setValue(QStringLiteral("Acquire/ResolutionFactor"), 1);
    LoadAcquireMode(profile, *m_doc);
    EXPECT_EQ(m_doc->AcquireModeNow(), AcquireMode{});
    EXPECT_EQ(m_doc->m_nAverageCount.load(), 16u);
    EXPECT_EQ(m_doc->m_nResolutionFactor.load(), 16u);
}
