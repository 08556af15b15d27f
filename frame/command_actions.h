#pragma once
// One QAction per command id, shared by menu 128, toolbar 128 and the
// accelerator table 128, so that every way to give a command meets on one id.

#include <QHash>
#include <QObject>

class QAction;
class QActionGroup;
class QKeyEvent;
class QMainWindow;
class QToolBar;

class CommandActions : public QObject {
    Q_OBJECT
  public:
    // Builds the menu bar, the toolbar and the shortcuts on window.
    explicit CommandActions(QMainWindow* window);

    QAction* Action(int id) const { return m_actions.value(id); }
    QList<int> Ids() const { return m_actions.keys(); }
    QToolBar* ToolBar() const { return m_toolBar; }

  signals:
    void commandTriggered(int id);

  protected:
    // Accelerators act before the control with the focus sees the key, as a
    // message loop that translates them first would have it.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool IsEnabledAccelerator(const QKeyEvent& key) const;
    // Whether the key types text into the widget (a plain letter or digit
    // in a text field), which keeps it from a plain-letter accelerator.
    static bool TypesText(const QWidget& widget, const QKeyEvent& key);
    QAction* ActionFor(int id, QWidget* owner);
    void BuildMenu(QMainWindow* window);
    void BuildToolBar(QMainWindow* window);
    void BindAccelerators(QMainWindow* window);

    QHash<int, QAction*> m_actions;
    QHash<int, QActionGroup*> m_groups;
    QToolBar* m_toolBar = nullptr;
    QMainWindow* m_window = nullptr;
    QList<int> m_acceleratorIds;
};
