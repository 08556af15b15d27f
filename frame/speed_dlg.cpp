#include "frame/speed_dlg.h"

#include "acquisition/speed.h"
#include "frame/dialog_builder.h"
#include "resources/dialog_templates.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

CSpeedDlg::CSpeedDlg(QWidget* parent) : QDialog(parent) {
    const res::DialogTemplate& notice = res::SpeedNoticeTemplate();
    setWindowTitle(QString::fromUtf8(notice.caption));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setModal(false);
    BuildDialogControls(this, notice);
    setFixedSize(DialogSizeInPixels(notice));
}

void CSpeedDlg::ShowNow() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    show();
    raise();
    // Give the window system a moment to map the notice, then paint it; the
    // wait is bounded so a platform that never exposes it cannot hold us up.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 500 && !(windowHandle() && windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

namespace {

class SpeedDlgNotice final : public SpeedNotice {
  public:
    void Show() override { m_dialog.ShowNow(); }
    void Close() override { m_dialog.close(); }

  private:
    CSpeedDlg m_dialog;
};

} // namespace

void InstallSpeedNotice() {
    SetSpeedNoticeFactory(
        []() -> std::unique_ptr<SpeedNotice> { return std::make_unique<SpeedDlgNotice>(); });
}
