/*
 * Routes the platform layer's message boxes to modal Qt boxes once the handler is installed.
 */
#include "frame/qt_message_box.h"

#include "platform/message_box.h"

#include <QMessageBox>
#include <QWidget>

namespace {

QMessageBox::Icon IconFor(unsigned type) {
    // Only bits 4 to 7 select the icon; the other bits of the type play no part here.
    switch (type & 0xF0) {
    case platform::kMbIconHand:
        return QMessageBox::Critical;
    case platform::kMbIconQuestion:
        return QMessageBox::Question;
    case platform::kMbIconExclamation:
        return QMessageBox::Warning;
    case platform::kMbIconAsterisk:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int ShowQtMessageBox(void* owner, const std::string& text, const std::string& caption,
                     unsigned type) {
    QMessageBox box(IconFor(type), QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, static_cast<QWidget*>(owner));
    // Blocks until the box is closed. OK is its one button, so the answer is the same however it
    // closes.
    box.exec();
    return platform::kIdOk;
}

} // namespace

void InstallQtMessageBoxHandler() {
    platform::SetMessageBoxHandler(ShowQtMessageBox);
}
