#include "frame/main_frame.h"

#include "acquisition/capture.h"
#include "acquisition/scope_doc.h"
#include "acquisition/settings.h"
#include "frame/command_actions.h"
#include "frame/config_file.h"
#include "frame/control_bar.h"
#include "frame/elided_label.h"
#include "frame/toolbar_icons.h"
#include "resources/ids.h"
#include "resources/main_frame_resources.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <algorithm>

namespace {

// How long, after a show, the frame looks for the window manager's decorations.
constexpr int kDecorationCheckMs = 50;
constexpr int kDecorationChecks = 40;

} // namespace

CMainFrame::CMainFrame(CScopeDoc* pActiveDoc, QWidget* parent)
    : QMainWindow(parent), m_pActiveDoc(pActiveDoc) {
    setWindowTitle(QString::fromUtf8(res::kAppTitle));
    setWindowIcon(ApplicationIcon());
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CMainFrame::OnTimer);
    connect(this, &CMainFrame::SweepDonePosted, this, &CMainFrame::OnSweepDone,
            Qt::QueuedConnection);
    connect(this, &CMainFrame::RollEndedPosted, this, &CMainFrame::OnRollEnded,
            Qt::QueuedConnection);
    connect(
        this, &CMainFrame::PortFailurePosted, this,
        [this](const QString& what) {
            if (!m_bShutDown)
                OnPortFailure(what.toStdString());
        },
        Qt::QueuedConnection);
    CreateBars();

    using namespace ids;
    m_handlers = {
        {ID_RUN, [this] { OnRun(); }},
        {ID_HOLD, [this] { OnHold(); }},
        {ID_ONE_RECORD, [this] { OnOneRecord(); }},
        {ID_TRIGGER_OFF, [this] { OnTriggerMode(0); }},
        {ID_TRIGGER_SOFTWARE, [this] { OnTriggerMode(1); }},
        {ID_TRIGGER_HARDWARE, [this] { OnTriggerMode(2); }},
        {ID_SLOPE_RISING, [this] { OnTriggerSlope(1); }},
        {ID_SLOPE_FALLING, [this] { OnTriggerSlope(0); }},
        {ID_TIMEBASE_LEFT, [this] { OnStepSlider(IDC_TIMEBASE_SLIDER, -1); }},
        {ID_TIMEBASE_RIGHT, [this] { OnStepSlider(IDC_TIMEBASE_SLIDER, +1); }},
        {ID_YBASE_UP, [this] { OnStepSlider(IDC_YBASE_SLIDER, +1); }},
        {ID_YBASE_DOWN, [this] { OnStepSlider(IDC_YBASE_SLIDER, -1); }},
        {ID_SAVE_CONFIG, [this] { OnSaveConfiguration(); }},
        {ID_OPTION_SAVE_ON_EXIT, [] { OnToggleOption(ID_OPTION_SAVE_ON_EXIT); }},
        {ID_OPTION_START_DEMO, [] { OnToggleOption(ID_OPTION_START_DEMO); }},
        {ID_OPTION_MEASURE_SPEED, [] { OnToggleOption(ID_OPTION_MEASURE_SPEED); }},
        {ID_VIEW_TOOLBAR, [this] { ToolBar()->setVisible(!ToolBar()->isVisible()); }},
        {ID_APP_EXIT, [this] { close(); }},
    };
    m_handlers[ID_ROLL] = [this] { OnRoll(); };
    m_handlers[ID_FILE_OPEN_RECORDING] = [this] { OnOpenRecording(); };
    m_handlers[ID_MEASURE_SPEED_AGAIN] = [this] { OnMeasureSpeedAgain(); };
    UpdateCommandUI();
}

CMainFrame::~CMainFrame() {
    ShutDown();
}

void CMainFrame::CreateBars() {
    m_actions = new CommandActions(this);
    connect(m_actions, &CommandActions::commandTriggered, this, &CMainFrame::OnCommand);
    for (int id : {ids::ID_VIEW_TOOLBAR, ids::ID_OPTION_SAVE_ON_EXIT, ids::ID_OPTION_START_DEMO,
                   ids::ID_OPTION_MEASURE_SPEED})
        Action(id)->setCheckable(true);
    connect(ToolBar(), &QToolBar::visibilityChanged, this, [this] { UpdateCommandUI(); });

    // The control bar sits at the bottom, below the view, and is not dockable.
    m_controlBar = new CControlBar;
    auto* bottom = new QDockWidget(this);
    bottom->setObjectName(QStringLiteral("controlBar%1").arg(ids::IDD_CONTROLBAR));
    bottom->setTitleBarWidget(new QWidget(bottom));
    bottom->setFeatures(QDockWidget::NoDockWidgetFeatures);
    bottom->setWidget(m_controlBar);
    addDockWidget(Qt::BottomDockWidgetArea, bottom);
    ConnectControlBar();

    // Elided in the middle where the menus leave too little room.
    m_sourceLabel = new CElidedLabel(this);
    m_sourceLabel->setObjectName(QStringLiteral("liveSource"));
    m_sourceLabel->setContentsMargins(8, 0, 8, 0);
    menuBar()->setCornerWidget(m_sourceLabel, Qt::TopRightCorner);
}

void CMainFrame::SetView(QWidget* view) {
    setCentralWidget(view);
}

void CMainFrame::SetCommandHandler(int id, std::function<void()> handler) {
    m_handlers[id] = std::move(handler);
    UpdateCommandUI();
}

QAction* CMainFrame::Action(int id) const {
    return m_actions->Action(id);
}
QToolBar* CMainFrame::ToolBar() const {
    return m_actions->ToolBar();
}

void CMainFrame::OnCommand(int id) {
    const auto handler = m_handlers.find(id);
    if (handler != m_handlers.end() && handler->second)
        handler->second();
    UpdateCommandUI();
}

void CMainFrame::UpdateCommandUI() {
    using namespace ids;
    for (int id : m_actions->Ids()) {
        const auto handler = m_handlers.find(id);
        Action(id)->setEnabled(handler != m_handlers.end() && handler->second);
    }
    if (m_pActiveDoc) {
        const int mode = m_pActiveDoc->m_nTriggerMode;
        Action(ID_TRIGGER_OFF)->setChecked(mode == 0);
        Action(ID_TRIGGER_SOFTWARE)->setChecked(mode == 1);
        Action(ID_TRIGGER_HARDWARE)->setChecked(mode == 2);
        const bool software = mode == 1;
        const bool rising = m_pActiveDoc->m_nTriggerSlope != 0;
        Action(ID_SLOPE_RISING)->setEnabled(software);
        Action(ID_SLOPE_FALLING)->setEnabled(software);
        Action(ID_SLOPE_RISING)->setChecked(software && rising);
        Action(ID_SLOPE_FALLING)->setChecked(software && !rising);
    }
    // Triggers do not apply while the signal rolls or a recording is shown.
    if (m_nRunState == RunState::kRolling || RecordingOpen()) {
        for (int id : {ID_TRIGGER_OFF, ID_TRIGGER_SOFTWARE, ID_TRIGGER_HARDWARE, ID_SLOPE_RISING,
                       ID_SLOPE_FALLING})
            Action(id)->setEnabled(false);
    }
    // The roll has the port; the measurement would have to end it.
    if (m_nRunState == RunState::kRolling)
        Action(ID_MEASURE_SPEED_AGAIN)->setEnabled(false);
    Action(ID_RUN)->setEnabled(m_nRunState != RunState::kRunning);
    Action(ID_HOLD)->setEnabled(m_nRunState != RunState::kHeld);
    Action(ID_VIEW_TOOLBAR)->setChecked(!ToolBar()->isHidden());
    for (int id : {ID_OPTION_SAVE_ON_EXIT, ID_OPTION_START_DEMO, ID_OPTION_MEASURE_SPEED})
        Action(id)->setChecked(IsOptionChecked(id));
}

void CMainFrame::SizeAndCentre() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const int cx = static_cast<uint16_t>(screen->size().width());
    const int cy = static_cast<uint16_t>(screen->size().height());
    const int w = std::min(cx, 1000);
    const int h = std::min(cy, 550);
    // w x h is the outer size, title bar and borders included, where the
    // window system has told them already; the client area sits inside.
    const QMargins frame = FrameMargins();
    m_frameMarginsUsed = frame;
    m_bOuterSizeFinal = !frame.isNull() || !isVisible();
    const int x = cx / 2 - w / 2;
    const int y = cy / 2 - h / 2;
    setGeometry(x + frame.left(), y + frame.top(), std::max(1, w - frame.left() - frame.right()),
                std::max(1, h - frame.top() - frame.bottom()));
}

QMargins CMainFrame::FrameMargins() const {
    // Asked of the window itself: the widget's own frame geometry follows
    // only with the next move or resize.
    if (const QWindow* window = windowHandle())
        return window->frameMargins();
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

void CMainFrame::WatchForDecorations(int checksLeft) {
    // A window manager adds its title bar and borders only after the first
    // show and may report them without any move or resize of the window, so
    // look again for a short while until they are known.
    if (m_bOuterSizeFinal || checksLeft <= 0)
        return;
    QTimer::singleShot(kDecorationCheckMs, this, [this, checksLeft] {
        CorrectOuterSize();
        WatchForDecorations(checksLeft - 1);
    });
}

void CMainFrame::CorrectOuterSize() {
    // Until the decorations are known, the sizing above took the inner size
    // for the outer one.
    if (m_bOuterSizeFinal || !isVisible() || isMaximized() || isFullScreen())
        return;
    const QMargins frame = FrameMargins();
    if (frame.isNull() || frame == m_frameMarginsUsed)
        return;
    SizeAndCentre();
    m_bOuterSizeFinal = true;
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    SizeAndCentre();
    WatchForDecorations(kDecorationChecks);
    // The start-up is written for one show; a second one must not start a
    // second capture thread on the same document.
    if (!m_bStartupDone) {
        m_bStartupDone = true;
        RunStartup();
    }
}

bool CMainFrame::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
        event->type() == QEvent::WindowActivate)
        CorrectOuterSize();
    return handled;
}

void CMainFrame::PostSweepDone() {
    // A queued signal: the event that crosses to the user-interface thread is
    // made by Qt, not by us, and carries nothing; the sweep itself crosses
    // under the sample buffer's lock.
    emit SweepDonePosted();
}

void CMainFrame::PostPortFailure(const std::string& what) {
    emit PortFailurePosted(QString::fromStdString(what));
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        ShutDown();
}

void CMainFrame::ShutDown() {
    if (m_bShutDown)
        return;
    m_bShutDown = true;
    m_timer.stop();
    LeaveRoll();
    LeaveRecording();
    // Before the start-up there is nothing to save and no thread to stop.
    if (!m_pActiveDoc || !m_bStartupDone)
        return;
    // The field would commit on losing the focus, but only after this save.
    CommitPendingSampleBuffer();
    if (m_configUse.bWriteAtExit && IsConfigurationDueAtExit())
        SaveConfiguration(*m_pActiveDoc, m_configUse.file);
    // The buffer goes with the document: the thread must have left before.
    StopCaptureThread(*m_pActiveDoc);
    m_pActiveDoc->m_hNotifyWnd = nullptr;
}
