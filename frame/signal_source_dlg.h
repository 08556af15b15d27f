#pragma once
// CSignalSourceDlg: Tools -> "Signal source...". Lists every candidate the
// program looked at (the simulated converter, the ppdev devices, the bases the
// kernel lists, 0x378), the live one marked, with the reason beside any that
// cannot be used (those cannot be chosen) and a note beside a usable one that
// needs it ("ECR found at 0x77a", or "no ECR"). A port the system does not list (a card without its
// driver) can be named in the field below the list.

#include "acquisition/port_access.h"

#include <QDialog>
#include <optional>
#include <vector>

class QDialogButtonBox;
class QLineEdit;
class QListWidget;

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

    // One line of the list, as the user reads it.
    static QString LineText(const SourceOption& option, bool live);

  private:
    void UpdateOk();

    std::vector<SourceOption> m_options;
    QListWidget* m_list = nullptr;
    QLineEdit* m_other = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};
