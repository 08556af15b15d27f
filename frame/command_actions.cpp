/*
 * Builds one QAction per command id from the resource tables and shares it between menu, toolbar
 * and shortcuts, so its enabled and checked state is the same wherever the command is given. The
 * constructor fills the menu first, then the toolbar, then the accelerators; all three get their
 * actions from ActionFor, which reuses one already made for the id. A triggered action ends in
 * commandTriggered with that id. An application-wide event filter decides for each key that
 * matches an accelerator whether the shortcut or the focused control receives it.
 */
#include "frame/command_actions.h"

#include "frame/toolbar_icons.h"
#include "resources/ids.h"
#include "resources/main_frame_resources.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolBar>

namespace {

QKeyCombination KeyOf(const res::Accelerator& accelerator) {
    Qt::KeyboardModifiers modifiers;
    if (accelerator.modifiers & res::kCtrl)
        modifiers |= Qt::ControlModifier;
    if (accelerator.modifiers & res::kShift)
        modifiers |= Qt::ShiftModifier;
    if (accelerator.modifiers & res::kAlt)
        modifiers |= Qt::AltModifier;
    Qt::Key key = Qt::Key_unknown;
    switch (accelerator.key) {
    case res::Key::Left:
        key = Qt::Key_Left;
        break;
    case res::Key::Right:
        key = Qt::Key_Right;
        break;
    case res::Key::Up:
        key = Qt::Key_Up;
        break;
    case res::Key::Down:
        key = Qt::Key_Down;
        break;
    case res::Key::Insert:
        key = Qt::Key_Insert;
        break;
    case res::Key::Delete:
        key = Qt::Key_Delete;
        break;
    case res::Key::Backspace:
        key = Qt::Key_Backspace;
        break;
    case res::Key::F6:
        key = Qt::Key_F6;
        break;
    case res::Key::Letter:
        // Qt's letter keys are consecutive, so the offset from 'A' is enough: 'C' gives Qt::Key_A
        // + 2, which is Qt::Key_C. The table's letter has to be upper case for this to hold.
        key = static_cast<Qt::Key>(Qt::Key_A + (accelerator.letter - 'A'));
        break;
    }
    return QKeyCombination(modifiers, key);
}

} // namespace

CommandActions::CommandActions(QMainWindow* window) : QObject(window), m_window(window) {
    BuildMenu(window);
    BuildToolBar(window);
    BindAccelerators(window);
    // The key goes to the focus widget first, whatever it is in the window,
    // so only the application sees every one of them.
    QCoreApplication::instance()->installEventFilter(this);
}

// Qt sends ShortcutOverride to the focus widget before it looks for a matching shortcut; a widget
// that accepts it gets the key as an ordinary key press. Returning true with the event ignored
// keeps the widget from accepting it, so the shortcut fires.
bool CommandActions::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* widget = qobject_cast<QWidget*>(watched);
        const auto& key = *static_cast<QKeyEvent*>(event);
        // The window test leaves the keys of dialogs and other top-level windows alone, since the
        // filter sees events of the whole application.
        if (widget && widget->window() == m_window && !TypesText(*widget, key) &&
            IsEnabledAccelerator(key)) {
            // Not accepted by anyone: the shortcut, not the control, takes it.
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool CommandActions::TypesText(const QWidget& widget, const QKeyEvent& key) {
    // A plain letter (Autoset's A) is the field's to type, not a command.
    const bool plainText =
        !key.text().isEmpty() && key.text().at(0).isLetterOrNumber() &&
        !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // Shift is not among the modifiers tested above, so Shift+A still counts as typing, while
    // Ctrl+A does not and may reach an accelerator.
    return plainText && (qobject_cast<const QLineEdit*>(&widget) ||
                         qobject_cast<const QAbstractSpinBox*>(&widget) ||
                         qobject_cast<const QTextEdit*>(&widget) ||
                         qobject_cast<const QPlainTextEdit*>(&widget));
}

bool CommandActions::IsEnabledAccelerator(const QKeyEvent& key) const {
    // KeyOf never sets the keypad modifier, so it is removed here; otherwise an arrow key on the
    // numeric keypad would not compare equal to its shortcut.
    const QKeySequence pressed(
        QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, static_cast<Qt::Key>(key.key())));
    for (int id : m_acceleratorIds) {
        // BindAccelerators has made an action for each id in this list before the filter is
        // installed, so the pointer is not null.
        const QAction* action = Action(id);
        // A greyed command leaves the key to the control (copy and paste in a field).
        if (action->isEnabled() && action->shortcuts().contains(pressed))
            return true;
    }
    return false;
}

// The first call for an id creates the action and fixes its owner; later calls return the same
// object and ignore owner.
QAction* CommandActions::ActionFor(int id, QWidget* owner) {
    if (QAction* existing = m_actions.value(id))
        return existing;
    auto* action = new QAction(owner);
    action->setData(id);
    const QString tip = QString::fromUtf8(res::ToolTipText(id));
    if (!tip.isEmpty())
        action->setToolTip(tip);
    connect(action, &QAction::triggered, this, [this, id] { emit commandTriggered(id); });
    m_actions.insert(id, action);
    return action;
}

void CommandActions::BuildMenu(QMainWindow* window) {
    QMenu* popup = nullptr;
    for (const res::MenuItem& item : res::MainMenu()) {
        if (item.popup) {
            popup = window->menuBar()->addMenu(QString::fromUtf8(item.text));
        } else if (item.id == 0) {
            // The table is flat: entries belong to the last popup row before them, so a popup row
            // has to come first.
            popup->addSeparator();
        } else {
            QAction* action = ActionFor(item.id, window);
            action->setText(QString::fromUtf8(item.text));
            popup->addAction(action);
        }
    }
}

void CommandActions::BuildToolBar(QMainWindow* window) {
    m_toolBar = new QToolBar(window);
    // QMainWindow recognises toolbars by object name when it saves and restores its layout, so the
    // name must stay the same between runs.
    m_toolBar->setObjectName(QStringLiteral("toolBar%1").arg(ids::IDR_MAINFRAME));
    m_toolBar->setIconSize(QSize(res::kToolbarButtonWidth, res::kToolbarButtonHeight));
    m_toolBar->setMovable(true);
    m_toolBar->setFloatable(true);
    for (const res::ToolbarSlot& slot : res::MainToolbar()) {
        if (slot.id == 0) {
            m_toolBar->addSeparator();
            continue;
        }
        QAction* action = ActionFor(slot.id, window);
        action->setIcon(ToolbarIcon(slot.id));
        action->setIconVisibleInMenu(false); // the pictures belong to the toolbar
        // A command that is also in the menu keeps the text BuildMenu gave it; this is why the
        // menu is built first.
        if (action->text().isEmpty())
            action->setText(QString::fromUtf8(res::ToolTipText(slot.id)));
        if (slot.checkGroup != 0) {
            // The reference points into the hash, where a new group number starts as null, so
            // creating the group here also stores it. A QActionGroup is exclusive by default:
            // checking one button unchecks the others of its group.
            QActionGroup*& group = m_groups[slot.checkGroup];
            if (!group)
                group = new QActionGroup(this);
            action->setCheckable(true);
            group->addAction(action);
        }
        m_toolBar->addAction(action);
    }
    window->addToolBar(Qt::TopToolBarArea, m_toolBar);
}

void CommandActions::BindAccelerators(QMainWindow* window) {
    // The keys are gathered per id first because setShortcuts replaces the whole list; setting
    // them one by one would leave a command with two keys only the last. The separate order list
    // keeps the table's order, which a QHash does not.
    QHash<int, QList<QKeySequence>> keys;
    QList<int> order;
    for (const res::Accelerator& accelerator : res::MainAccelerators()) {
        if (!keys.contains(accelerator.id))
            order.append(accelerator.id);
        keys[accelerator.id].append(QKeySequence(KeyOf(accelerator)));
    }
    m_acceleratorIds = order;
    for (int id : order) {
        QAction* action = ActionFor(id, window);
        action->setShortcuts(keys.value(id));
        action->setShortcutContext(Qt::WindowShortcut);
        // Accelerators work with or without a menu entry or button.
        window->addAction(action);
    }
}
