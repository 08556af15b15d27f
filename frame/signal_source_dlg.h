#pragma once
// CSignalSourceDlg: Tools -> "Signal source...". Lists every candidate the
// program looked at (the simulated converter, the ppdev devices, the bases the
// kernel lists, 0x378), the live one marked, with the reason beside any that
// cannot be used (those cannot be chosen) and a note beside a usable one that
// needs it ("ECR found at 0x77a", or "no ECR"). A port the system does not list (a card without its
// driver) can be named in the field below the list.
//
// Below them, the simulated converter's signal: a kind to start from
// (calibrator, sine, square, triangle, uart, wav) that fills the field with
// its parameters, and the field itself, checked as it is typed; OK waits for
// a description that reads.

#include "acquisition/port_access.h"

#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QVBoxLayout;

class CSignalSourceDlg : public QDialog {
    Q_OBJECT
  public:
    CSignalSourceDlg(std::vector<SourceOption> options, const SourceRequest& live,
                     QWidget* parent = nullptr);

    // The port named in the field, else the selected source; none when the
    // field names no port or nothing usable is selected.
    std::optional<SourceRequest> Chosen() const;
    QListWidget* List() const { return m_list; }
    QLineEdit* OtherPort() const { return m_other; }
    QDialogButtonBox* Buttons() const { return m_buttons; }

    // The simulated signal: shown as given, returned written in full
    // ("sine:freq=1000,vpp=4,offset=2.5"); a text that does not read comes
    // back as it stands (OK is off then).
    void SetSignal(const QString& signal);
    QString Signal() const;
    QComboBox* SignalKinds() const { return m_signalKinds; }
    QLineEdit* SignalField() const { return m_signal; }
    // Why the field does not read; empty when it does.
    QLabel* SignalProblem() const { return m_signalProblem; }
    QPushButton* BrowseButton() const { return m_browse; }
    // Where Browse... asks for a recording; tests answer it.
    std::function<QString()> m_promptRecording;

    // What a kind fills the field with: its defaults, a sample text for uart.
    static QString SignalTemplate(const QString& kind);

    // One line of the list, as the user reads it.
    static QString LineText(const SourceOption& option, bool live);

  private:
    void UpdateOk();
    void AddSignalRows(QVBoxLayout* layout);
    bool SignalReads() const;
    void CheckSignal();

    std::vector<SourceOption> m_options;
    QListWidget* m_list = nullptr;
    QLineEdit* m_other = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    QComboBox* m_signalKinds = nullptr;
    QLineEdit* m_signal = nullptr;
    QLabel* m_signalProblem = nullptr;
    QPushButton* m_browse = nullptr;
};
