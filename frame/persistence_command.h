#pragma once
// Tools > "Persistence..." (off, a fade time of 0.1 to 10 s, or infinite)
// and "Clear Persistence", over the view's persistence layer. Off at start:
// the picture is the plain one.

#include "display/persistence_layer.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class CMainFrame;
class CScopeView;

struct PersistenceSetting {
    bool on = false;
    std::optional<double> fadeSeconds; // nothing: infinite
    friend bool operator==(const PersistenceSetting&, const PersistenceSetting&) = default;
};

// The choices the dialog offers, "Off" first and "Infinite" last, and the
// setting of each; nothing for a text that is none of them.
QStringList PersistenceChoices();
std::optional<PersistenceSetting> ParsePersistenceChoice(const QString& choice);

class CPersistenceCommand : public QObject {
  public:
    CPersistenceCommand(CMainFrame& frame, CScopeView& view, std::function<double()> now);
    void OnPersistence();
    void OnClear();
    void Apply(const PersistenceSetting& setting);
    PersistenceLayer& Layer() { return *m_pLayer; }
    // The dialog's answer, one of PersistenceChoices() ("" to cancel); tests answer it.
    std::function<QString(const QString& current)> m_promptChoice;

  private:
    CMainFrame& m_frame;
    std::unique_ptr<PersistenceLayer> m_pLayer;
    QString m_current;
};

CPersistenceCommand* InstallPersistenceCommand(CMainFrame& frame, CScopeView& view,
                                               std::function<double()> now = SteadySeconds);
