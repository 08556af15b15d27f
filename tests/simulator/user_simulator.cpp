// The user simulator: the real frame, view and control bar on the offscreen
// platform, the capture thread on the simulated converter, driven by a seeded
// random sequence of user actions. After every action it checks what must
// always hold; at the end the frame closes and the configuration file it
// wrote is read back.
//
//   zt_user_simulator [--seed N] [--actions N]
//
// The number of actions defaults to ZT_SIMULATOR_ACTIONS from the
// environment, else 2000. The seed comes first and every action is printed as
// it happens, so a failure shows the whole list, and `--seed N --actions M`
// repeats the run.

#include "acquisition/port.h"
#include "acquisition/scope_doc.h"
#include "acquisition/settings.h"
#include "display/annotations.h"
#include "display/scope_view.h"
#include "display/trace.h"
#include "frame/command_actions.h"
#include "frame/config_file.h"
#include "frame/control_bar.h"
#include "frame/control_bar_values.h"
#include "frame/main_frame.h"
#include "frame/qt_message_box.h"
#include "platform/bus_clock.h"
#include "platform/event.h"
#include "platform/priority.h"
#include "platform/simulated_converter.h"
#include "resources/ids.h"
#include "shell/scope_app.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// How long the capture thread may take to become idle after Hold, and a
// requested sweep to appear. Generous: sanitizer builds run many times slower.
constexpr int kIdleBoundMs = 60000;
// The window sizes the simulator sets (outer frame, in pixels).
constexpr int kMinFrameWidth = 320, kMaxFrameWidth = 1400;
constexpr int kMinFrameHeight = 260, kMaxFrameHeight = 1000;

struct Failure {
    std::string what;
};

class Simulator {
  public:
    explicit Simulator(unsigned seed) : m_rng(seed) {}

    CScopeApp& App() { return *m_app; }
    CMainFrame& Frame() { return *m_app->MainFrame(); }
    CScopeView& View() { return *m_app->View(); }
    CScopeDoc& Doc() { return *m_app->Document(); }

    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    bool Chance(int percent) { return Uniform(0, 99) < percent; }
    template <typename T> const T& Pick(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(Uniform(0, static_cast<int>(items.size()) - 1))];
    }

    void Start();
    void Finish();
    void CheckInvariants();
    // Lets queued events, paints, timers and sweep notices run.
    void Settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    void WaitForIdle(const char* after);
    // The action list goes out as it happens, so that even a run a sanitizer
    // ends shows what led there.
    void Note(const std::string& text) {
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    }
    [[noreturn]] void Fail(const std::string& what) { throw Failure{what}; }

    // The lowest and highest height a line dragged inside the view can take,
    // over the window sizes this simulator sets.
    void WidenReachable(int viewHeight);
    int m_nLowestReachable = 0;
    int m_nHighestReachable = 0;

  private:
    void MeasureReachableHeights();
    void CloseModalDialogs();

    std::mt19937 m_rng;
    QTemporaryDir m_dir;
    platform::RecordingPriorityControl m_priorities;
    platform::ScopedPriorityControl m_scopedPriorities{m_priorities};
    std::unique_ptr<platform::SimulatedConverter> m_converter;
    std::unique_ptr<CScopeApp> m_app;
    QTimer m_modalCloser;
};

void Simulator::Start() {
    if (!m_dir.isValid())
        Fail("no temporary directory");
    QDir::setCurrent(m_dir.path());
    ResetProcessSettings();
    g_bMeasureSpeedAtStart = 0; // no file yet: the option keeps this value
    InstallQtMessageBoxHandler();
    // Every modal dialog, whichever command opened it, is closed again.
    m_modalCloser.setInterval(15);
    QObject::connect(&m_modalCloser, &QTimer::timeout, [this] { CloseModalDialogs(); });
    m_modalCloser.start();

    m_converter =
        platform::CreateCalibratedConverter(std::make_shared<platform::VirtualBusClock>());
    m_app = std::make_unique<CScopeApp>();
    m_app->m_portAccessStep = [this] {
        SetPortBackend(m_converter.get());
        return LiveSource{false, "simulated converter", ""};
    };
    if (!m_app->InitInstance())
        Fail("the start-up failed");
    Frame().activateWindow();
    MeasureReachableHeights();
    Settle();
}

void Simulator::CloseModalDialogs() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    const QString title = modal->windowTitle();
    Note("  closed modal " + std::string(modal->metaObject()->className()) + " \"" +
         title.toStdString() + "\"");
    if (!modal->close()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->hide();
    }
}

void Simulator::MeasureReachableHeights() {
    const QSize original = Frame().size();
    const bool toolbar = Frame().ToolBar()->isVisible();
    // The view's height follows the window's, the bars' layout its width, and
    // the toolbar can be hidden (View menu).
    std::vector<int> heights;
    for (const bool showToolbar : {true, false}) {
        Frame().ToolBar()->setVisible(showToolbar);
        for (const int w : {kMinFrameWidth, kMaxFrameWidth, original.width()}) {
            for (const int h : {kMinFrameHeight, kMaxFrameHeight, original.height()}) {
                Frame().resize(w, h);
                QCoreApplication::processEvents();
                heights.push_back(View().viewport()->height());
            }
        }
    }
    Frame().ToolBar()->setVisible(toolbar);
    // Over the view a logical y runs from 0 to the larger of the client
    // height and the scroll height; a height is client height - 10 - y.
    m_nLowestReachable = INT_MAX;
    m_nHighestReachable = INT_MIN;
    for (const int h : heights)
        WidenReachable(h);
    Frame().resize(original);
    QCoreApplication::processEvents();
}

void Simulator::WaitForIdle(const char* after) {
    QElapsedTimer clock;
    clock.start();
    while (platform::WaitForSingleObject(Doc().m_hIdleEvent, 10) != platform::kWaitObject0) {
        QCoreApplication::processEvents();
        if (clock.elapsed() > kIdleBoundMs)
            Fail(std::string("the capture thread is not idle ") + after);
    }
}

void Simulator::WidenReachable(int viewHeight) {
    m_nLowestReachable =
        std::min(m_nLowestReachable, viewHeight - 9 - std::max(viewHeight, kScrollHeight));
    m_nHighestReachable = std::max(m_nHighestReachable, viewHeight - kBaselineOffset);
}

void Simulator::CheckInvariants() {
    // The docks (measurements, spectrum) take room of their own: a view
    // height seen now is one a line can be taken at, whatever the frame's
    // sizes gave at the start.
    WidenReachable(View().viewport()->height());
    const CScopeDoc& doc = Doc();
    const uint32_t count = doc.m_nSampleCount;
    if (count > kMaxConfigSampleCount)
        Fail("sample count " + std::to_string(count) + " beyond 1,000,000");
    const int32_t mode = doc.m_nTriggerMode;
    if (mode < 0 || mode > 2)
        Fail("trigger mode " + std::to_string(mode));
    struct Line {
        const char* name;
        int32_t height;
    };
    for (const Line& line :
         {Line{"cursor 1", doc.m_nCursor1}, Line{"cursor 2", doc.m_nCursor2},
          Line{"zero line", doc.m_nCursor3}, Line{"trigger level", doc.m_nTriggerLevel.load()}}) {
        if (line.height < m_nLowestReachable || line.height > m_nHighestReachable)
            Fail(std::string(line.name) + " at height " + std::to_string(line.height) +
                 " can no longer be taken (reachable " + std::to_string(m_nLowestReachable) + ".." +
                 std::to_string(m_nHighestReachable) + ")");
    }
    if (const uint32_t published = Doc().m_Samples.Lock().count();
        published > kMaxConfigSampleCount)
        Fail("published sweep of " + std::to_string(published) + " samples");
}

void Simulator::Finish() {
    // The exit commits a length still being typed before it saves; so does
    // the expectation.
    Frame().CommitPendingSampleBuffer();
    // Changed settings with the option on, or the option switched off in
    // this run (the file must learn that once more).
    const bool due = IsConfigurationDueAtExit();
    const ConfigRecord expected = CollectConfiguration(Doc());
    QFile file(QString::fromLatin1(kConfigFileName));
    const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    Note("exit");
    Frame().OnCommand(ids::ID_APP_EXIT);
    Settle();
    if (Frame().isVisible())
        Fail("the frame did not close");
    if (!due) {
        // Nothing to save, or the user asked for no save at exit: the file on
        // disk stays whatever the last save or load left.
        const QByteArray after = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        if (after != before)
            Fail("the configuration file changed at an exit that should not write it");
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        Fail("no configuration file written at exit");
    const QByteArray bytes = file.readAll();
    if (bytes.size() != static_cast<qsizetype>(kConfigFileSize))
        Fail("configuration file of " + std::to_string(bytes.size()) + " bytes");
    ConfigRecord loaded;
    DecodeConfiguration(
        std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), kConfigFileSize), loaded);
    const ConfigBytes read = EncodeConfiguration(loaded);
    const ConfigBytes wanted = EncodeConfiguration(expected);
    if (read != wanted) {
        std::string where;
        for (std::size_t i = 0; i < read.size(); ++i) {
            if (read[i] != wanted[i])
                where += " byte " + std::to_string(i) + ": " + std::to_string(read[i]) +
                         " instead of " + std::to_string(wanted[i]) + ";";
        }
        Fail("the configuration file read back differs from the settings at exit:" + where);
    }
}

// ---- Actions ---------------------------------------------------------------

using ActionFn = std::function<std::string(Simulator&)>;

struct ActionKind {
    const char* name;
    int weight;
    ActionFn run;
};

std::string CommandName(int id) {
    return "command " + std::to_string(id);
}

// Every command of the menu, toolbar and accelerator table, Exit aside (the
// end of the run is the exit). Commands added later are picked up as they are.
std::string RunAnyCommand(Simulator& sim) {
    auto* actions = sim.Frame().findChild<CommandActions*>();
    if (!actions)
        sim.Fail("the frame has no command actions");
    QList<int> ids = actions->Ids();
    ids.removeAll(ids::ID_APP_EXIT);
    std::sort(ids.begin(), ids.end());
    if (ids.isEmpty())
        return "no command";
    const int id = ids[sim.Uniform(0, static_cast<int>(ids.size()) - 1)];
    QAction* action = actions->Action(id);
    const std::string text = CommandName(id) + " \"" + action->text().toStdString() + "\"" +
                             (action->isEnabled() ? "" : " (greyed)");
    sim.Note("  " + text);
    action->trigger();
    return {};
}

std::string PressAccelerator(Simulator& sim) {
    auto* actions = sim.Frame().findChild<CommandActions*>();
    std::vector<QKeySequence> keys;
    for (int id : actions->Ids()) {
        if (id == ids::ID_APP_EXIT)
            continue;
        for (const QKeySequence& key : actions->Action(id)->shortcuts())
            keys.push_back(key);
    }
    if (keys.empty())
        return "no accelerator";
    const QKeySequence key = sim.Pick(keys);
    sim.Note("  accelerator " + key.toString().toStdString());
    QTest::keySequence(&sim.Frame(), key);
    return {};
}

std::string RunControlBurst(Simulator& sim) {
    static const std::vector<int> commands{ids::ID_RUN, ids::ID_HOLD, ids::ID_ONE_RECORD};
    std::string text = "run control:";
    const int n = sim.Uniform(1, 6);
    for (int i = 0; i < n; ++i) {
        const int id = sim.Pick(commands);
        text += QStringLiteral(" %1").arg(id).toStdString();
        sim.Frame().OnCommand(id);
        if (sim.Chance(50))
            QCoreApplication::processEvents();
    }
    return text;
}

// Hold, then the thread must come to rest; One record then publishes exactly
// one sweep of the length it was asked for.
std::string HoldThenOneRecord(Simulator& sim) {
    sim.Frame().OnCommand(ids::ID_HOLD);
    sim.WaitForIdle("after Hold");
    sim.Settle();
    const uint64_t before = sim.Doc().m_Samples.Lock().generation();
    const uint32_t count = sim.Doc().m_nSampleCount;
    sim.Note("  hold, idle, one record of " + std::to_string(count) + " samples");
    sim.Frame().OnCommand(ids::ID_ONE_RECORD);
    QElapsedTimer clock;
    clock.start();
    while (count > 0 && sim.Doc().m_Samples.Lock().generation() == before) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (clock.elapsed() > kIdleBoundMs)
            sim.Fail("One record published no sweep");
    }
    sim.WaitForIdle("after One record");
    const auto published = sim.Doc().m_Samples.Lock();
    if (count > 0 && published.count() != count)
        sim.Fail("sweep published with " + std::to_string(published.count()) +
                 " samples, captured with " + std::to_string(count));
    if (count == 0 && published.generation() != before)
        sim.Fail("an empty sweep was published");
    return {};
}

std::string TriggerChange(Simulator& sim) {
    static const std::vector<int> commands{ids::ID_TRIGGER_OFF, ids::ID_TRIGGER_SOFTWARE,
                                           ids::ID_TRIGGER_HARDWARE, ids::ID_SLOPE_RISING,
                                           ids::ID_SLOPE_FALLING};
    const int id = sim.Pick(commands);
    if (sim.Chance(50))
        sim.Frame().OnCommand(ids::ID_RUN); // mid-sweep
    sim.Frame().OnCommand(id);
    return "trigger " + std::to_string(id);
}

QSlider* PickSlider(Simulator& sim, int& id) {
    static const std::vector<int> sliders{ids::IDC_TIMEBASE_SLIDER, ids::IDC_YBASE_SLIDER,
                                          ids::IDC_CORRECTION_SLIDER};
    id = sim.Pick(sliders);
    return sim.Frame().ControlBar()->Slider(id);
}

std::string SliderKey(Simulator& sim) {
    static const std::vector<std::pair<Qt::Key, const char*>> keys{
        {Qt::Key_Left, "Left"}, {Qt::Key_Right, "Right"}, {Qt::Key_Up, "Up"},
        {Qt::Key_Down, "Down"}, {Qt::Key_PageUp, "PgUp"}, {Qt::Key_PageDown, "PgDn"},
        {Qt::Key_Home, "Home"}, {Qt::Key_End, "End"}};
    int id = 0;
    QSlider* slider = PickSlider(sim, id);
    const auto& key = sim.Pick(keys);
    const int times = sim.Uniform(1, 4);
    for (int i = 0; i < times; ++i)
        QTest::keyClick(slider, key.first);
    return "slider " + std::to_string(id) + " key " + key.second + " x" + std::to_string(times);
}

std::string SliderValue(Simulator& sim) {
    int id = 0;
    QSlider* slider = PickSlider(sim, id);
    const int value = sim.Chance(80) ? sim.Uniform(slider->minimum(), slider->maximum())
                                     : sim.Uniform(-100000, 100000);
    if (sim.Chance(50)) {
        slider->setValue(value);
        return "slider " + std::to_string(id) + " value " + std::to_string(value);
    }
    sim.Frame().SetSliderPos(id, value);
    return "slider " + std::to_string(id) + " position " + std::to_string(value);
}

std::string TypeSampleCount(Simulator& sim) {
    static const std::vector<QString> texts{
        QStringLiteral("6000"),    QStringLiteral("1"),
        QStringLiteral("0"),       QStringLiteral("1000000"),
        QStringLiteral("1000001"), QStringLiteral("99999999999"),
        QStringLiteral("-5"),      QStringLiteral("-2147483648"),
        QStringLiteral("abc"),     QStringLiteral(""),
        QStringLiteral("12x4"),    QStringLiteral("\u00B5\u00E4\u4E2D"),
        QStringLiteral(" 42 "),    QStringLiteral("4294967296"),
        QStringLiteral("+77")};
    QLineEdit* edit = sim.Frame().ControlBar()->Edit(ids::IDC_SAMPLE_BUFFER);
    QString text = sim.Chance(70) ? sim.Pick(texts) : QString::number(sim.Uniform(0, 300000));
    const bool enter = sim.Chance(60);
    edit->setFocus();
    edit->selectAll();
    if (sim.Chance(50)) {
        // Key by key, as typed; the test library's key helpers know ASCII only.
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &release);
        }
    } else {
        edit->setText(text);
    }
    if (enter)
        QTest::keyClick(edit, Qt::Key_Return);
    else
        sim.View().setFocus(); // leaving the field commits it too
    return "sample count \"" + text.toStdString() + "\"" + (enter ? " Enter" : " leave");
}

Qt::MouseButton PickButton(Simulator& sim) {
    static const std::vector<Qt::MouseButton> buttons{
        Qt::LeftButton,   Qt::LeftButton, Qt::LeftButton,   Qt::RightButton,
        Qt::MiddleButton, Qt::BackButton, Qt::ForwardButton};
    return sim.Pick(buttons);
}

Qt::KeyboardModifiers PickModifiers(Simulator& sim) {
    if (sim.Chance(75))
        return Qt::NoModifier;
    static const std::vector<Qt::KeyboardModifiers> mods{Qt::ShiftModifier, Qt::ControlModifier,
                                                         Qt::ShiftModifier | Qt::ControlModifier,
                                                         Qt::AltModifier};
    return sim.Pick(mods);
}

QPoint PickPoint(Simulator& sim) {
    const QWidget* vp = sim.View().viewport();
    if (sim.Chance(75))
        return {sim.Uniform(0, vp->width() - 1), sim.Uniform(0, vp->height() - 1)};
    return {sim.Uniform(-400, vp->width() + 400), sim.Uniform(-400, vp->height() + 400)};
}

void SendMouse(Simulator& sim, QEvent::Type type, QPoint p, Qt::MouseButton button,
               Qt::MouseButtons held, Qt::KeyboardModifiers mods) {
    QWidget* vp = sim.View().viewport();
    QMouseEvent event(type, QPointF(p), QPointF(vp->mapToGlobal(p)), button, held, mods);
    QApplication::sendEvent(vp, &event);
}

std::string Point(QPoint p) {
    return QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y()).toStdString();
}

// A press, some moves and a release, anywhere, with any button.
std::string MouseGesture(Simulator& sim) {
    const Qt::MouseButton button = PickButton(sim);
    const Qt::KeyboardModifiers mods = PickModifiers(sim);
    QPoint p = PickPoint(sim);
    std::string text = "mouse button " + std::to_string(int(button)) + " mods " +
                       std::to_string(int(mods)) + " press " + Point(p);
    SendMouse(sim, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, mods);
    SendMouse(sim, QEvent::MouseButtonPress, p, button, button, mods);
    const int moves = sim.Uniform(0, 5);
    for (int i = 0; i < moves; ++i) {
        p = PickPoint(sim);
        text += " move " + Point(p);
        SendMouse(sim, QEvent::MouseMove, p, Qt::NoButton, button, mods);
    }
    if (sim.Chance(90)) {
        text += " release";
        SendMouse(sim, QEvent::MouseButtonRelease, p, button, Qt::NoButton, mods);
    }
    return text;
}

// The pointer onto one of the lines, then a left drag to anywhere.
std::string DragLine(Simulator& sim) {
    CScopeDoc& doc = sim.Doc();
    struct Line {
        const char* name;
        int32_t height;
        int maxX;
    };
    const int W = sim.View().viewport()->width();
    const std::vector<Line> lines{{"cursor 1", doc.m_nCursor1, W - 1},
                                  {"cursor 2", doc.m_nCursor2, W - 1},
                                  {"zero line", doc.m_nCursor3, W - 1},
                                  {"trigger", doc.m_nTriggerLevel.load(), 70}};
    const Line& line = sim.Pick(lines);
    const CPoint scroll = sim.View().GetDeviceScrollPosition();
    const int H = sim.View().viewport()->height();
    // The line's client y at the current scroll position; may lie off the view.
    const int y = HeightToY(line.height, H) - scroll.y;
    QPoint p{sim.Uniform(0, std::max(0, std::min(line.maxX, W - 1))), y};
    std::string text = std::string("drag ") + line.name + " from " + Point(p);
    SendMouse(sim, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    SendMouse(sim, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    const int moves = sim.Uniform(1, 4);
    for (int i = 0; i < moves; ++i) {
        p = PickPoint(sim);
        text += " to " + Point(p);
        SendMouse(sim, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    }
    SendMouse(sim, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    return text;
}

std::string Resize(Simulator& sim) {
    const int w = sim.Uniform(kMinFrameWidth, kMaxFrameWidth);
    const int h = sim.Uniform(kMinFrameHeight, kMaxFrameHeight);
    sim.Frame().resize(w, h);
    return "resize " + std::to_string(w) + "x" + std::to_string(h);
}

std::string PagingKey(Simulator& sim) {
    static const std::vector<std::pair<Qt::Key, const char*>> keys{{Qt::Key_Left, "Left"},
                                                                   {Qt::Key_Right, "Right"},
                                                                   {Qt::Key_Up, "Up"},
                                                                   {Qt::Key_Down, "Down"}};
    const auto& key = sim.Pick(keys);
    QTest::keyClick(sim.View().viewport(), key.first);
    return std::string("view key ") + key.second;
}

std::string LetTimePass(Simulator& sim) {
    const int ms = sim.Uniform(1, 60);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return "events for " + std::to_string(ms) + " ms";
}

// What a user does, with how often. A new command needs no entry here when it
// has an action on the frame (RunAnyCommand finds it); a new kind of input
// gets one line.
const std::vector<ActionKind>& ActionTable() {
    static const std::vector<ActionKind> table{
        {"command", 12, RunAnyCommand},
        {"accelerator", 5, PressAccelerator},
        {"run control", 8, RunControlBurst},
        {"hold then one record", 2, HoldThenOneRecord},
        {"trigger change", 6, TriggerChange},
        {"slider key", 6, SliderKey},
        {"slider value", 6, SliderValue},
        {"sample count", 6, TypeSampleCount},
        {"mouse gesture", 12, MouseGesture},
        {"line drag", 10, DragLine},
        {"resize", 3, Resize},
        {"paging key", 4, PagingKey},
        {"time", 3, LetTimePass},
    };
    return table;
}

const ActionKind& PickAction(Simulator& sim) {
    int total = 0;
    for (const ActionKind& kind : ActionTable())
        total += kind.weight;
    int r = sim.Uniform(0, total - 1);
    for (const ActionKind& kind : ActionTable()) {
        if (r < kind.weight)
            return kind;
        r -= kind.weight;
    }
    return ActionTable().back();
}

struct Options {
    unsigned seed = 1;
    int actions = 2000;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    if (const char* env = std::getenv("ZT_SIMULATOR_ACTIONS"); env && *env)
        options.actions = std::atoi(env);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--seed" || arg == "--actions") && i + 1 < argc) {
            const long value = std::strtol(argv[++i], nullptr, 10);
            if (arg == "--seed")
                options.seed = static_cast<unsigned>(value);
            else
                options.actions = static_cast<int>(value);
        } else {
            std::fprintf(stderr, "usage: %s [--seed N] [--actions N]\n", argv[0]);
            return std::nullopt;
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options)
        return 2;
    // A profile of its own: a seed repeats whatever the user's profile holds
    // (docks, grid, remote control), and what the run toggles stays here.
    QTemporaryDir profile;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
    std::printf("user simulator: seed %u, %d actions\n", options->seed, options->actions);
    std::fflush(stdout);
    QElapsedTimer clock;
    clock.start();
    Simulator sim(options->seed);
    try {
        sim.Start();
        sim.CheckInvariants();
        for (int i = 0; i < options->actions; ++i) {
            const ActionKind& kind = PickAction(sim);
            sim.Note(std::to_string(i) + ": " + kind.name);
            if (const std::string text = kind.run(sim); !text.empty())
                sim.Note("  " + text);
            sim.Settle();
            sim.CheckInvariants();
        }
        sim.Finish();
    } catch (const Failure& failure) {
        std::printf("FAILED: %s\nseed %u; repeat with --seed %u --actions %d (actions above)\n",
                    failure.what.c_str(), options->seed, options->seed, options->actions);
        std::printf("0 passed, 1 failed\n");
        return 1;
    }
    std::printf("user simulator: seed %u, %d actions in %.1f s\n1 passed, 0 failed\n",
                options->seed, options->actions, clock.elapsed() / 1000.0);
    return 0;
}
