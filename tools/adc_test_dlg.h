#pragma once
// CAdcTestDlg: the "Test A/D converter" dialog (template 140). Every 300 ms it
// converts once with the wait-cycle count of its slider (1..50) and shows the
// input voltage in large digits. OK hands the count back through the data
// exchange; Cancel changes nothing.

#include <QDialog>
#include <QFont>
#include <QHash>
#include <QTimer>
#include <cstdint>

class CAdcTestDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CAdcTestDlg(QWidget* parent = nullptr);
    ~CAdcTestDlg() override;

    // Filled by the caller before the dialog runs; m_nWaitCycles holds the
    // chosen count after OK.
    int16_t m_nWaitCycles = 0;
    float m_fCorrection = 0.0f;

    // The show step: timer, font, slider range and position.
    void OnShowWindow();
    // The slider has moved (or painted): the count and its read-out follow it.
    void OnSliderDraw();
    // One timed conversion and its voltage (the timer's tick).
    void OnTimer();
    void OnDestroy();

    const QTimer& Timer() const { return m_timer; }
    QWidget* Control(int id) const { return m_controls.value(id); }

    void accept() override;
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // Towards the controls (save false) or back into the members (save true):
    // edit 131 with the count, edit 1027 with the factor.
    void DoDataExchange(bool save);

    QHash<int, QWidget*> m_controls;
    QFont m_fontBig;
    unsigned m_nTimerId = 0;
    QTimer m_timer;
    bool m_bShown = false;
};
