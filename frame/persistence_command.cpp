/*
 * Lets the user choose how long earlier sweeps stay visible and hands the choice to the
 * persistence layer. One table holds both texts and settings: the dialog's list is built from it,
 * and the chosen text is looked up in it again. A cancelled dialog gives an empty text, which
 * matches no entry and changes nothing.
 */
#include "frame/persistence_command.h"

#include "frame/main_frame.h"
#include "resources/ids.h"

#include <QInputDialog>

namespace {

struct Choice {
    const char* text;
    PersistenceSetting setting;
};

// Two entries have no fade time, and the flag tells them apart: false is Off, true is Infinite.
// Off must stay first, as the constructor takes the first text as the current choice.
const Choice kChoices[] = {
    {"Off", {false, std::nullopt}}, {"0.1 s", {true, 0.1}}, {"0.2 s", {true, 0.2}},
    {"0.5 s", {true, 0.5}},         {"1 s", {true, 1.0}},   {"2 s", {true, 2.0}},
    {"5 s", {true, 5.0}},           {"10 s", {true, 10.0}}, {"Infinite", {true, std::nullopt}},
};

} // namespace

QStringList PersistenceChoices() {
    QStringList texts;
    for (const Choice& c : kChoices)
        texts << QString::fromUtf8(c.text);
    return texts;
}

// Needs the exact text: "0.5 s" gives a fade of 0.5, while "0.5s" gives nullopt.
std::optional<PersistenceSetting> ParsePersistenceChoice(const QString& choice) {
    for (const Choice& c : kChoices)
        if (choice == QString::fromUtf8(c.text))
            return c.setting;
    return std::nullopt;
}

CPersistenceCommand::CPersistenceCommand(CMainFrame& frame, CScopeView& view,
                                         std::function<double()> now)
    : QObject(&frame), m_frame(frame),
      m_pLayer(std::make_unique<PersistenceLayer>(view, std::move(now))),
      m_current(PersistenceChoices().front()) {
    m_promptChoice = [this](const QString& current) {
        bool ok = false;
        const QStringList choices = PersistenceChoices();
        // The list opens at the current choice; a text not in it has index -1, which is raised to
        // 0.
        const QString chosen = QInputDialog::getItem(
            &m_frame, QStringLiteral("Persistence"), QStringLiteral("Earlier sweeps fade over:"),
            choices, std::max<int>(0, static_cast<int>(choices.indexOf(current))), false, &ok);
        return ok ? chosen : QString();
    };
    frame.SetCommandHandler(ids::ID_PERSISTENCE, [this] { OnPersistence(); });
    frame.SetCommandHandler(ids::ID_PERSISTENCE_CLEAR, [this] { OnClear(); });
}

void CPersistenceCommand::OnPersistence() {
    const QString chosen = m_promptChoice(m_current);
    if (const auto setting = ParsePersistenceChoice(chosen)) {
        m_current = chosen;
        Apply(*setting);
    }
}

// Leaves m_current alone; OnPersistence sets it.
void CPersistenceCommand::Apply(const PersistenceSetting& setting) {
    if (setting.on)
        m_pLayer->TurnOn(setting.fadeSeconds);
    else
        m_pLayer->TurnOff();
}

void CPersistenceCommand::OnClear() {
    m_pLayer->Clear();
}

// The frame is the QObject parent and deletes the command, so the caller must not.
CPersistenceCommand* InstallPersistenceCommand(CMainFrame& frame, CScopeView& view,
                                               std::function<double()> now) {
    return new CPersistenceCommand(frame, view, std::move(now));
}
