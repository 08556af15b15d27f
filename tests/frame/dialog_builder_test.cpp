/*
 * Checks that dialogs built from template data have the expected controls, positions, tool tips
 * and enough room for their texts. Template coordinates are in dialog units, which are converted
 * to pixels with base units taken from the dialog's font. The control bar gets tests of its own,
 * and a parameterised suite then builds the templates it is given under a bare parent widget.
 */
#include "frame/control_bar.h"
#include "frame/dialog_builder.h"
#include "resources/dialog_templates.h"
#include "resources/ids.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

namespace {

TEST(DialogUnits, ConvertWithTheFontsBaseUnits) {
    const DialogUnitBase base{6, 13};
    // Horizontal values are multiplied by 6 / 4 and vertical ones by 13 / 8, with fractions cut
    // off: 89 gives 133.5 and becomes 133, 7 gives 11.4 and becomes 11. Position and size are
    // converted separately, so the right edge is not rounded as a coordinate of its own.
    EXPECT_EQ(DialogUnitsToPixels(base, 8, 7, 89, 8), QRect(12, 11, 133, 13));
    EXPECT_EQ(DialogUnitsToPixels(base, 446, 41, 48, 12), QRect(669, 66, 72, 19));
}

TEST(ControlBar, PlacesEveryControlOfTemplate130InDialogUnits) {
    CControlBar bar;
    const DialogUnitBase base = DialogUnits(res::ControlBarTemplate());
    for (const res::DialogControl& control : res::ControlBarTemplate().controls) {
        // Controls without a positive id cannot be looked up by id, so they are left out here.
        if (control.id <= 0)
            continue;
        QWidget* widget = bar.Control(control.id);
        // Stops the test on a missing control, since the next check uses the pointer.
        ASSERT_NE(widget, nullptr) << control.id;
        EXPECT_EQ(widget->geometry(),
                  DialogUnitsToPixels(base, control.x, control.y, control.cx, control.cy))
            << control.id;
    }
    EXPECT_NE(bar.Slider(ids::IDC_TIMEBASE_SLIDER), nullptr);
    EXPECT_TRUE(bar.Edit(ids::IDC_TIMEBASE_READOUT)->isReadOnly());
    EXPECT_FALSE(bar.Edit(ids::IDC_SAMPLE_BUFFER)->isReadOnly());
}

TEST(ControlBar, CarriesTheToolTipsOfItsControls) {
    CControlBar bar;
    const std::pair<int, const char*> tips[] = {
        {ids::IDC_TIMEBASE_READOUT, "Time base resolution"},
        {ids::IDC_TIMEBASE_SLIDER, "Time base resolution"},
        {ids::IDC_YBASE_SLIDER, "Y (amplitude) resolution"},
        {ids::IDC_MOUSE_POSITION, "Mouse position"},
        {ids::IDC_YBASE_READOUT, "Y resolution"},
        {ids::IDC_CORRECTION_SLIDER,
         "Adjust amplitude of ADC input if you have a voltage divider on the input"},
        {ids::IDC_MAX_INPUT_READOUT, "Oscilloscope max input value"},
        {ids::IDC_DEFAULT_SLIDERS, "Set values of this sliders to default"},
    };
    for (const auto& [id, tip] : tips)
        EXPECT_EQ(bar.Control(id)->toolTip(), QString::fromUtf8(tip)) << id;
    // A control outside the table must have no tip, which would show tips being handed out too
    // widely.
    EXPECT_TRUE(bar.Control(ids::IDC_SAMPLE_BUFFER)->toolTip().isEmpty());
}

} // namespace

namespace {

// The parameter is a pointer, so the template is not copied and has to outlive the test run.
class TemplateTest : public ::testing::TestWithParam<const res::DialogTemplate*> {};

TEST_P(TemplateTest, EveryControlIsBuiltInsideTheDialog) {
    const res::DialogTemplate& dialog = *GetParam();
    QWidget parent;
    // The returned hash is keyed by id and its widgets are children of the parent, which deletes
    // them at the end of the test.
    const QHash<int, QWidget*> controls = BuildDialogControls(&parent, dialog);
    const QRect area(QPoint(0, 0), DialogSizeInPixels(dialog));
    int built = 0;
    for (const res::DialogControl& control : dialog.controls) {
        if (control.id > 0) {
            ASSERT_TRUE(controls.contains(control.id)) << dialog.id << "/" << control.id;
            // The test is on the top left corner, so a control may still reach beyond the right or
            // bottom edge without failing here.
            EXPECT_TRUE(area.contains(controls.value(control.id)->geometry().topLeft()))
                << dialog.id << "/" << control.id;
        }
        // Counts controls without an id too. They are missing from the hash but still have to
        // produce a widget.
        ++built;
    }
    // Looks at direct children alone, so widgets that a control creates inside itself do not upset
    // the count of one per template entry.
    EXPECT_EQ(parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), built);
}

TEST_P(TemplateTest, EveryTextFitsItsBoxInTheDialogFont) {
    const res::DialogTemplate& dialog = *GetParam();
    QWidget parent;
    BuildDialogControls(&parent, dialog);
    const QFont font = DialogFont(dialog);
    for (QLabel* label : parent.findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        const std::string text = label->text().toStdString();
        EXPECT_EQ(label->font(), font) << text << ": no line gets a font of its own";
        // The contents rectangle leaves out frame and margins, so it is the room the text really
        // has.
        const QRect box = label->contentsRect();
        // Measures with the same wrapping as the label. The box width sets where lines break, but
        // the result may grow beyond the box, and the two checks below detect that.
        const QRect needed =
            QFontMetrics(label->font())
                .boundingRect(QRect(QPoint(0, 0), box.size()),
                              label->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine,
                              label->text());
        EXPECT_LE(needed.width(), box.width()) << dialog.id << ": " << text;
        EXPECT_LE(needed.height(), box.height()) << dialog.id << ": " << text;
    }
    // Buttons do not wrap, so the width of the text on one line is compared with the full width of
    // the button.
    for (QPushButton* button : parent.findChildren<QPushButton*>())
        EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()), button->width())
            << dialog.id << ": " << button->text().toStdString();
}

// The addresses are taken when the tests are registered, before they run, so the template
// functions must return references to objects that persist.
INSTANTIATE_TEST_SUITE_P(Templates, TemplateTest,
                         ::testing::Values(&res::ControlBarTemplate(), &res::SpeedNoticeTemplate(),
                                           &res::PortTestTemplate(), &res::AdcTestTemplate(),
                                           &res::AboutBoxTemplate()));

} // namespace
