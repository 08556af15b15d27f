/*
 * Drives a live CAboutDlg through Qt and judges it by what a user would see or trigger. The
 * fixture swaps the program's URL opener for one that records addresses, so a click on a line is
 * checked by what lands in that list and no browser or mail program starts. Child controls are
 * reached by their resource number, while the plain lines are found by their lack of a name or by
 * their text. The last test needs no dialog and checks the length of a built mail link.
 */
#include "resources/dialog_templates.h"
#include "resources/ids.h"
#include "shell/about_dlg.h"
#include "shell/open_url.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class AboutDlgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The handler captures this fixture, so it must not stay installed after the test; the
        // handler it replaces is kept for TearDown to put back.
        m_previous =
            SetOpenUrlHandler([this](const std::string& address) { m_opened.push_back(address); });
    }
    void TearDown() override { SetOpenUrlHandler(m_previous); }

    QWidget* Control(int id) {
        // Children carry "control" plus their number as object name, so id 7 looks for "control7";
        // the result is null when no child has that name.
        return m_dialog.findChild<QWidget*>(QStringLiteral("control%1").arg(id));
    }

    CAboutDlg m_dialog;
    std::vector<std::string> m_opened;

  private:
    OpenUrlHandler m_previous;
};

struct Link {
    int id;
    const char* address;
};

class AboutLinkTest : public AboutDlgTest, public ::testing::WithParamInterface<Link> {};

TEST_P(AboutLinkTest, ClickOpensItsAddressOnce) {
    QWidget* line = Control(GetParam().id);
    ASSERT_NE(line, nullptr);
    QTest::mouseClick(line, Qt::LeftButton);
    // Must be an ASSERT: with nothing recorded, reading m_opened[0] below would go past the end.
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0], GetParam().address);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, AboutLinkTest,
    ::testing::Values(
        Link{ids::IDC_HOME_PAGE, "http://www.zephtora.example.org"},
        Link{ids::IDC_MAIL_AUTHOR, "mailto:ansel.brook@zt.example?subject=Zephtora v1.3"},
        Link{ids::IDC_MAIL_VERSION13, "mailto:mira@zt.example?subject=Zephtora v1.3"},
        Link{ids::IDC_MAIL_NT_SUPPORT, "mailto:kai@zt.example?subject=Zephtora v1.3"}));

TEST_F(AboutDlgTest, MailLinesShowTheAddressTheyOpen) {
    const std::pair<int, const char*> lines[] = {
        {ids::IDC_MAIL_AUTHOR, res::kAuthorMail},
        {ids::IDC_MAIL_VERSION13, res::kVersion13Mail},
        {ids::IDC_MAIL_NT_SUPPORT, res::kNtSupportMail},
    };
    for (const auto& [id, address] : lines)
        EXPECT_EQ(qobject_cast<QLabel*>(Control(id))->text(),
                  QStringLiteral("e-mail: ") + QString::fromUtf8(address));
}

TEST_F(AboutDlgTest, PlainLinesDoNothing) {
    for (QLabel* label : m_dialog.findChildren<QLabel*>())
        if (label->objectName().isEmpty())
            QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(AboutDlgTest, HasItsCaptionAndClosesWithOk) {
    EXPECT_EQ(m_dialog.windowTitle(), QStringLiteral("About Zephtora"));
    // Shown first, because a dialog never shown would pass the visibility check below without OK
    // having closed it.
    m_dialog.show();
    qobject_cast<QPushButton*>(Control(ids::IDOK))->click();
    EXPECT_EQ(m_dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(m_dialog.isVisible());
}

TEST_F(AboutDlgTest, VersionLineNamesTheLicenceWithinOneLine) {
    QLabel* line = nullptr;
    for (QLabel* label : m_dialog.findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("Zephtora Version")))
            line = label;
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("Zephtora Version 1.3, GPL-3.0-or-later"));
    // Measures the text in the label's own font, so the result depends on the fonts of the machine
    // running the test.
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width())
        << "the whole line fits its box";
}

TEST_F(AboutDlgTest, IsAModalFrameWithCaptionAndSystemMenuOnly) {
    const Qt::WindowFlags flags = m_dialog.windowFlags();
    EXPECT_TRUE(m_dialog.isModal());
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << "only the hints asked for";
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
}

TEST(MailLink, StaysWithinItsBuffer) {
    // 300 characters go in and 199 come out: an overlong link is cut, and with a terminating null
    // it takes 200 bytes.
    const std::string longAddress(300, 'a');
    EXPECT_EQ(MailLink(longAddress.c_str()).size(), 199u);
}

} // namespace
