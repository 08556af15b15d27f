/*
 * Draws a label's text shortened in the middle to fit its present width. The stored text stays
 * whole: painting elides it afresh each time, and the tool tip event reads it in full.
 */
#include "frame/elided_label.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

CElidedLabel::CElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QString CElidedLabel::ShownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

QString CElidedLabel::FullToolTip() const {
    if (toolTip().isEmpty())
        return text();
    if (text().isEmpty())
        return toolTip();
    return text() + QStringLiteral("\n\n") + toolTip();
}

QSize CElidedLabel::minimumSizeHint() const {
    const QSize full = QLabel::minimumSizeHint();
    const QMargins margins = contentsMargins();
    // QLabel's own width would be the whole text's and leave nothing to elide. With side margins
    // of 8 and an ellipsis 10 wide this asks for 8 + 8 + 40 = 56.
    const int ellipsis = fontMetrics().horizontalAdvance(QStringLiteral("\u2026"));
    return {margins.left() + margins.right() + ellipsis * 4, full.height()};
}

void CElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), option.palette, isEnabled(),
                          ShownText(), foregroundRole());
}

bool CElidedLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const QString tip = FullToolTip();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
        // Handled here, so that QLabel does not go on to show the bare toolTip().
        return true;
    }
    return QLabel::event(event);
}
