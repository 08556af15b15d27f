// The yardstick for the oscilloscope's own start-up: a bare Qt main window of
// the same kind and size (a menu bar with four menus, a tool bar of fourteen
// buttons, a status bar, an empty central widget) and nothing else.

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QToolBar>

namespace {

// A 16 x 15 button picture, drawn rather than loaded, as the program's are.
QIcon ButtonIcon(int index) {
    QPixmap pixmap(16, 15);
    pixmap.fill(Qt::lightGray);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawRect(2, 2, 11, 10);
    painter.drawLine(2, 12 - index % 8, 13, 2 + index % 8);
    return QIcon(pixmap);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare main window"));

    const char* menus[][5] = {
        {"&File", "&New", "&Open...", "&Print...", "E&xit"},
        {"&Edit", "&Undo", "Cu&t", "&Copy", "&Paste"},
        {"&View", "&Toolbar", "&Status Bar", "&Run", "&Hold"},
        {"&Help", "&About...", "&Index", "&Using Help", "&Tip"},
    };
    for (const auto& menu : menus) {
        QMenu* popup = window.menuBar()->addMenu(QString::fromUtf8(menu[0]));
        for (int i = 1; i < 5; ++i)
            popup->addAction(QString::fromUtf8(menu[i]));
    }

    QToolBar* toolBar = window.addToolBar(QStringLiteral("Toolbar"));
    toolBar->setIconSize(QSize(16, 15));
    for (int i = 0; i < 14; ++i) {
        if (i == 5 || i == 10)
            toolBar->addSeparator();
        QAction* action = toolBar->addAction(ButtonIcon(i), QStringLiteral("Button %1").arg(i));
        action->setCheckable(i >= 5 && i < 10);
    }

    window.statusBar()->showMessage(QStringLiteral("Ready"));
    window.setCentralWidget(new QWidget);
    window.resize(1000, 550);
    window.show();
    return QApplication::exec();
}
