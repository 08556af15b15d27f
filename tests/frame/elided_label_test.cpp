// The label beside the menu bar: a text longer than its room loses its
// middle, not its end, and the whole text is the tool tip.

#include "frame/elided_label.h"
#include "frame_fixture.h"

#include <QMenuBar>

namespace {

const QString kLong = QStringLiteral(
    "Roll: recording to /home/someone/recordings/a-long-name.wav, 3 late at 10000/s");

TEST(ElidedLabel, LosesTheMiddleOfATextLongerThanItsRoom) {
    CElidedLabel label;
    label.setText(kLong);
    label.resize(label.sizeHint());
    EXPECT_EQ(label.ShownText(), kLong); // room enough: all of it
    label.resize(label.fontMetrics().horizontalAdvance(kLong) / 2, label.sizeHint().height());
    const QString shown = label.ShownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Roll: "))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("at 10000/s"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_LT(label.minimumSizeHint().width(), label.width()); // a layout may squeeze it
}

TEST(ElidedLabel, ToolTipIsTheWholeTextThenItsOwn) {
    CElidedLabel label;
    label.setText(kLong);
    EXPECT_EQ(label.FullToolTip(), kLong);
    label.setToolTip(QStringLiteral("How to grant access to the port"));
    EXPECT_EQ(label.FullToolTip(), kLong + QStringLiteral("\n\nHow to grant access to the port"));
}

TEST_F(FrameFixture, TheSourceLabelBesideTheMenusElidesInTheMiddle) {
    Start();
    auto* label = dynamic_cast<CElidedLabel*>(m_frame->SourceLabel());
    ASSERT_NE(label, nullptr);
    label->setText(kLong); // as the roll's status replaces the source
    label->resize(label->fontMetrics().horizontalAdvance(kLong) / 3, label->height());
    EXPECT_TRUE(label->ShownText().endsWith(QStringLiteral("at 10000/s")));
    EXPECT_TRUE(label->FullToolTip().startsWith(kLong));
}

} // namespace
