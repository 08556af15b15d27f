#include "frame/control_bar.h"

#include "frame/dialog_builder.h"
#include "resources/dialog_templates.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

CControlBar::CControlBar(QWidget* parent) : QWidget(parent) {
    const res::DialogTemplate& bar = res::ControlBarTemplate();
    m_controls = BuildDialogControls(this, bar, true);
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
