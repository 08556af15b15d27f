#pragma once
// The strip at the bottom of the main window, built from dialog template 130:
// three sliders, their read-outs, the sampling-period and sample-buffer
// fields, the "default" button and the mouse-position field. The frame owns
// the handlers; this class only gives access to the controls.

#include <QHash>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QSlider;

class CControlBar : public QWidget {
    Q_OBJECT
  public:
    explicit CControlBar(QWidget* parent = nullptr);

    QSlider* Slider(int id) const;
    QLineEdit* Edit(int id) const;
    QPushButton* Button(int id) const;
    QWidget* Control(int id) const { return m_controls.value(id); }

    // SetWindowText / GetWindowText of a control.
    void SetText(int id, const QString& text);
    QString Text(int id) const;

  private:
    QHash<int, QWidget*> m_controls;
};

// Whether text fits the visible width of a field that does not scroll.
bool TextFitsEdit(const QLineEdit* edit, const QString& text);
