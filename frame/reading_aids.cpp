/*
 * Keeps the spectrum dock and the grid in step with their checkable menu actions and the stored
 * profile. The constructor restores both from the profile; afterwards each command toggles the
 * current state through a Show method, which updates the display, the action and the profile
 * together.
 */
#include "frame/reading_aids.h"

#include "display/scope_view.h"
#include "frame/main_frame.h"
#include "frame/spectrum_dock.h"
#include "frame/trigger_status.h"
#include "resources/ids.h"

#include <QAction>
#include <QSettings>

CReadingAids::CReadingAids(CMainFrame& frame, CScopeDoc& doc, CScopeView& view)
    : QObject(&frame), m_frame(frame), m_view(view), m_pDock(new CSpectrumDock(&doc, &frame)),
      m_pStatus(InstallTriggerStatus(frame, doc)) {
    frame.addDockWidget(Qt::RightDockWidgetArea, m_pDock);
    m_pDock->hide();
    // Closing the dock itself takes the same path as the menu, so the check mark and the profile
    // follow.
    m_pDock->SetClosedHandler([this] { ShowSpectrum(false); });
    frame.Action(ids::ID_VIEW_SPECTRUM)->setCheckable(true);
    frame.Action(ids::ID_VIEW_GRID)->setCheckable(true);
    frame.SetCommandHandler(ids::ID_VIEW_SPECTRUM, [this] { OnSpectrum(); });
    frame.SetCommandHandler(ids::ID_VIEW_GRID, [this] { OnGrid(); });
    const QSettings profile;
    const bool spectrum = profile.value(QString::fromUtf8(kSpectrumKey), false).toBool();
    // Set directly, since ShowSpectrum would write the value just read back to the profile.
    m_pDock->setVisible(spectrum);
    frame.Action(ids::ID_VIEW_SPECTRUM)->setChecked(spectrum);
    const bool grid = profile.value(QString::fromUtf8(kGridKey), false).toBool();
    m_view.SetShowGrid(grid);
    frame.Action(ids::ID_VIEW_GRID)->setChecked(grid);
}

void CReadingAids::OnSpectrum() {
    // isHidden reports the dock's own state, so it stays right even while the frame is not on
    // screen.
    ShowSpectrum(m_pDock->isHidden());
}

void CReadingAids::ShowSpectrum(bool show) {
    m_pDock->setVisible(show);
    m_frame.Action(ids::ID_VIEW_SPECTRUM)->setChecked(show);
    QSettings().setValue(QString::fromUtf8(kSpectrumKey), show);
}

void CReadingAids::OnGrid() {
    ShowGrid(!m_view.ShowGrid());
}

void CReadingAids::ShowGrid(bool show) {
    m_view.SetShowGrid(show);
    m_frame.Action(ids::ID_VIEW_GRID)->setChecked(show);
    QSettings().setValue(QString::fromUtf8(kGridKey), show);
}

CReadingAids* InstallReadingAids(CMainFrame& frame, CScopeDoc& doc, CScopeView& view) {
    // Not leaked: the constructor passes the frame as QObject parent, which deletes it.
    return new CReadingAids(frame, doc, view);
}
