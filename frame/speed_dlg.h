#pragma once
// CSpeedDlg: the "Measure speed PC" notice (template 141), on screen while the
// sampling speed is measured. The measurement keeps the user-interface thread
// busy, so the notice is painted before it starts.

#include <QDialog>

class CSpeedDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CSpeedDlg(QWidget* parent = nullptr);

    // Shows the notice centred on the screen and returns once it is painted.
    void ShowNow();
};

// Makes the speed measurement show a CSpeedDlg while it runs.
void InstallSpeedNotice();
