#pragma once
// A one-line label that, when it is narrower than its text, leaves out the
// middle ("Roll: 1000 sam…to log.wav") instead of cutting the end off, and
// shows the whole text as its tool tip, above any tool tip of its own. The
// menu bar's source label is one: the roll's and a recording's status are
// longer than the space beside the menus.

#include <QLabel>
#include <QString>

class CElidedLabel : public QLabel {
  public:
    explicit CElidedLabel(QWidget* parent = nullptr);

    // The text as drawn at the present width.
    QString ShownText() const;
    // What the tool tip shows: the whole text, then the label's own tool tip.
    QString FullToolTip() const;

    // Narrow enough for the menus beside it; as wide as the text when there is room.
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};
