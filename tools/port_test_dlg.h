#pragma once
// CPortTestDlg: the "LPT1 test" dialog (template 136). It shows the port test's
// reading in large red digits, the wiring instruction and picture for it, and
// polls the port every 500 ms until it is closed; OK, Esc and the close box
// all just close it.

#include "tools/port_test.h"

#include <QDialog>
#include <QFont>
#include <QHash>
#include <QTimer>

class QLabel;
class QLineEdit;

class CPortTestDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CPortTestDlg(QWidget* parent = nullptr);
    ~CPortTestDlg() override;

    // The show step: fonts, the port prepared and read, instruction, timer.
    void OnShowWindow();
    // One poll of the port (the timer's tick).
    void OnTimer();
    // Stops polling and lets the fonts and the picture go.
    void OnDestroy();

    const QTimer& Timer() const { return m_timer; }
    QWidget* Control(int id) const { return m_controls.value(id); }
    const PortTestLogic& Logic() const { return m_logic; }

    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // Edit 131 receives the reading as an unsigned decimal.
    void DoDataExchange();
    void SetRedText(QWidget* control);

    PortTestLogic m_logic;
    QHash<int, QWidget*> m_controls;
    QFont m_fontBig;
    QFont m_fontLabel;
    unsigned m_nTimerId = 2;
    QTimer m_timer;
    bool m_bShown = false;
};
