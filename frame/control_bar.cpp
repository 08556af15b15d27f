/*
 * Builds the control bar's widgets from its dialog template and gives access to them by control
 * id. The constructor fills the id table; Slider, Edit and Button cast what Control finds there,
 * so an unknown id and a control of another kind both give null. SetText and Text choose the call
 * by the widget's type.
 */
#include "frame/control_bar.h"

#include "frame/dialog_builder.h"
#include "resources/dialog_templates.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionFrame>

CControlBar::CControlBar(QWidget* parent) : QWidget(parent) {
    const res::DialogTemplate& bar = res::ControlBarTemplate();
    m_controls = BuildDialogControls(this, bar, true);
    // The height is fixed but the width is only a minimum, so the bar can stretch with the window.
    setFixedHeight(DialogSizeInPixels(bar).height());
    setMinimumWidth(DialogSizeInPixels(bar).width());
}

QSlider* CControlBar::Slider(int id) const {
    return qobject_cast<QSlider*>(Control(id));
}
QLineEdit* CControlBar::Edit(int id) const {
    return qobject_cast<QLineEdit*>(Control(id));
}
QPushButton* CControlBar::Button(int id) const {
    return qobject_cast<QPushButton*>(Control(id));
}

void CControlBar::SetText(int id, const QString& text) {
    QWidget* control = Control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(text);
        // Setting the text leaves the cursor at its end, which would scroll a long text to its
        // tail; moving it to 0 shows the beginning.
        edit->setCursorPosition(0);
        if (edit->isReadOnly())
            FitTextToBox(edit, text);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
    }
}

QString CControlBar::Text(int id) const {
    QWidget* control = Control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text();
    return {};
}

bool TextFitsEdit(const QLineEdit* edit, const QString& text) {
    // The same area QLineEdit draws its text in: the style's contents
    // rectangle less the text margins, the two-pixel side margins and the caret.
    constexpr int kSideMargin = 2;
    constexpr int kCaretWidth = 1;
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame()
                           ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                           : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents = edit->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                               .marginsRemoved(edit->textMargins());
    // A contents rectangle 60 pixels wide leaves 60 - 2 * 2 - 1 = 55 for the text. A text of
    // exactly that width still fits.
    const int width = contents.width() - 2 * kSideMargin - kCaretWidth;
    return edit->fontMetrics().horizontalAdvance(text) <= width;
}
