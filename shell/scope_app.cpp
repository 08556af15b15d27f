#include "shell/scope_app.h"

#include "acquisition/port_access.h"
#include "acquisition/scope_doc.h"
#include "display/scope_view.h"
#include "frame/acquire_menu.h"
#include "frame/autoset_command.h"
#include "frame/control_bar.h"
#include "frame/persistence_command.h"
#include "frame/reading_aids.h"
#include "frame/reference_command.h"
#include "frame/session_export.h"
#include "frame/signal_source_dlg.h"
#include "frame/source_setting.h"
#include "frame/sweep_commands.h"
#include "frame/trigger_options.h"
#include "frame/window_decoding.h"
#include "platform/message_box.h"
#include "remote/remote_control.h"
#include "resources/ids.h"
#include "resources/main_frame_resources.h"
#include "shell/about_dlg.h"
#include "shell/port_driver.h"
#include "shell/print_into_file.h"
#include "storage/atomic_file.h"
#include "storage/export_file.h"
#include "storage/signal_input.h"
#include "tools/tool_dialogs.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QSettings>
#include <cstdio>

namespace {

constexpr const char* kRegistryKey = "Local AppWizard-Generated Applications";
// New-file base name from the document template string.
constexpr const char* kNewFileName = "Zephto";

// The view writes the mouse position into the control bar and pages on the
// frame's arrow accelerators.
void ConnectViewToFrame(CScopeView& view, CMainFrame& frame) {
    CControlBar* bar = frame.ControlBar();
    view.SetPositionTextSink(
        [bar](const QString& text) { bar->SetText(ids::IDC_MOUSE_POSITION, text); });
    frame.SetCommandHandler(ids::ID_PAGE_LEFT, [&view] { view.OnPageLeft(); });
    frame.SetCommandHandler(ids::ID_PAGE_RIGHT, [&view] { view.OnPageRight(); });
    frame.SetCommandHandler(ids::ID_PAGE_UP, [&view] { view.OnPageUp(); });
    frame.SetCommandHandler(ids::ID_PAGE_DOWN, [&view] { view.OnPageDown(); });
}

} // namespace

void SetProfileNames() {
    QCoreApplication::setOrganizationName(QString::fromUtf8(kRegistryKey));
    QCoreApplication::setApplicationName(QString::fromUtf8(res::kAppTitle));
}

LiveSource ToLiveSource(const PortAccessReport& report) {
    LiveSource source;
    source.bRealPort = report.source != PortSource::kSimulatedConverter;
    source.description = report.description;
    source.hint = report.refusal;
    return source;
}

namespace {

// The simulated converter's signal: the command line's, else (without
// --simulate) the one chosen last time in the window. One that cannot be
// used any more (a recording gone) leaves the calibrator and a word why.
std::string ChooseSimulatedSignal(const CommandLineOptions& options) {
    QString text = options.signal;
    if (text.isEmpty() && !options.bSimulate) {
        QSettings profile;
        text = LoadSignalSetting(profile);
    }
    std::string why;
    const std::optional<platform::SimulatedSignal> signal =
        storage::LoadSignal(text.isEmpty() ? std::string("calibrator") : text.toStdString(), &why);
    platform::SetSimulatedSignal(signal.value_or(platform::SimulatedSignal{}));
    if (signal)
        return {};
    return "The simulated signal chosen last time cannot be used:\n" + why +
           "\n\nThe simulated converter shows its calibrator; Tools > Signal source... "
           "chooses another signal.";
}

// A word for the user joined to another.
std::string Joined(std::string first, const std::string& second) {
    if (first.empty() || second.empty())
        return first + second;
    return first + "\n\n" + second;
}

} // namespace

LiveSource SystemPortAccess(const CommandLineOptions& options, PortSystem& system,
                            std::string& failure) {
    if (portdriver::PortDriverApi* api = portdriver::SystemPortDriverApi())
        portdriver::InstallPortDriverIfNeeded(*api);
    if (!options.port.isEmpty()) {
        std::string why;
        const auto request = ParsePortName(options.port.toStdString(), &why);
        if (!request) {
            failure = "--port: " + why;
            return {};
        }
        const PortAccessReport report = GrantPortAccess(*request, system);
        failure = report.failure;
        return ToLiveSource(report);
    }
    const std::string signalHint = ChooseSimulatedSignal(options);
    if (options.bSimulate)
        return ToLiveSource(GrantPortAccess(SourceRequest::Simulated(), system));
    QSettings profile;
    const SourceRequest remembered = LoadSourceSetting(profile);
    if (remembered.kind == SourceRequest::Kind::kAutomatic) {
        LiveSource source = ToLiveSource(GrantPortAccess({}, system));
        if (!source.bRealPort)
            source.hint = Joined(source.hint, signalHint);
        return source;
    }
    const PortAccessReport report = GrantPortAccess(remembered, system);
    if (!report.Failed()) {
        LiveSource source = ToLiveSource(report);
        if (!source.bRealPort)
            source.hint = Joined(source.hint, signalHint);
        return source;
    }
    // The card may have gone since the choice was made: say so, and go on.
    LiveSource source = ToLiveSource(GrantPortAccess(SourceRequest::Simulated(), system));
    source.hint = "The signal source chosen last time cannot be used:\n" + report.failure +
                  "\n\nZephtora runs on its simulated converter; Tools > Signal source... "
                  "chooses another.";
    source.hint = Joined(source.hint, signalHint);
    return source;
}

ConfigurationUse ConfigurationUseFor(const CommandLineOptions& options, bool hasDisplay) {
    ConfigurationUse use;
    if (!options.configFile.isEmpty())
        use.file = std::filesystem::path(options.configFile.toStdU16String());
    // A server without a display is a run without a window like a batch run.
    const bool windowless = options.IsBatchRun() || options.IsServerRun(hasDisplay);
    use.bWriteAtExit = !windowless;
    use.bDefaultSlidersWithoutFile = windowless;
    return use;
}

namespace {

// File Print into a PDF file: through the atomic writer, and a failure is said.
bool PrintIntoFileOrSayWhy(QPrinter& printer, const std::function<bool()>& print) {
    const PrintIntoFileOutcome outcome = PrintIntoFile(printer, print);
    // The dialog has been answered: a print that did not happen failed.
    if (!outcome.printed)
        platform::AfxMessageBox(
            storage::CouldNotWrite(printer.outputFileName().toStdString(), outcome.error),
            platform::kMbIconExclamation);
    return outcome.printed;
}

} // namespace

CSingleDocTemplate::CSingleDocTemplate() = default;

CSingleDocTemplate::~CSingleDocTemplate() {
    m_pFrame.reset();
    m_pDoc.reset();
}

bool CSingleDocTemplate::OpenDocumentFile(const PortAccessStep& portAccess,
                                          const ConfigurationUse& configuration) {
    if (!m_pDoc) {
        m_pDoc = std::make_unique<CScopeDoc>();
        m_pFrame = std::make_unique<CMainFrame>(m_pDoc.get());
        m_pFrame->SetPortAccessStep(portAccess);
        m_pFrame->SetConfigurationUse(configuration);
        m_pView = new CScopeView(m_pDoc.get());
        m_pView->m_printIntoFile = PrintIntoFileOrSayWhy;
        m_pFrame->SetView(m_pView);
        ConnectViewToFrame(*m_pView, *m_pFrame);
        InstallSweepCommands(*m_pFrame, *m_pDoc, *m_pView);
        InstallSessionExport(*m_pFrame, *m_pDoc);
        InstallReadingAids(*m_pFrame, *m_pDoc, *m_pView);
        InstallTriggerOptions(*m_pFrame, *m_pDoc);
        InstallAcquireMenu(*m_pFrame, *m_pDoc);
        InstallAutosetCommand(*m_pFrame, *m_pDoc, *m_pView);
        InstallReferenceCommand(*m_pFrame, *m_pDoc, *m_pView);
        InstallPersistenceCommand(*m_pFrame, *m_pView);
        InstallWindowDecoding(*m_pFrame, *m_pDoc, *m_pView);
        m_pView->OnInitialUpdate();
    }
    if (!m_pDoc->OnNewDocument())
        return false;
    m_pFrame->show();
    return true;
}

CScopeApp::CScopeApp()
    : m_portAccessStep(
          [this] { return SystemPortAccess(m_commandLine, *m_pPortSystem, m_portFailure); }),
      m_promptSignalSource([this](const std::vector<SourceOption>& options,
                                  const SourceRequest& live) -> std::optional<SourceRequest> {
          CSignalSourceDlg dialog(options, live, MainFrame());
          QSettings profile;
          dialog.SetSignal(LoadSignalSetting(profile));
          if (dialog.exec() != QDialog::Accepted)
              return std::nullopt;
          m_chosenSignal = dialog.Signal();
          return dialog.Chosen();
      }),
      m_promptOpenName([this] { return QFileDialog::getOpenFileName(MainFrame()); }),
      m_promptSaveName([this] {
          return QFileDialog::getSaveFileName(MainFrame(), QString(),
                                              QString::fromUtf8(kNewFileName));
      }) {}

CScopeApp::~CScopeApp() = default;

void CScopeApp::UseSettledSource(const LiveSource& source, const std::string& failure) {
    m_portAccessStep = [this, source, failure] {
        m_portFailure = failure;
        return source;
    };
}

bool CScopeApp::InitInstance(const QStringList& arguments) {
    // The framework's profile: organisation and application name; no list of
    // recently used files is kept.
    SetProfileNames();
    QSettings profile;
    profile.value(QStringLiteral("Settings/PreviewPages"), 0);

    // The signal source is settled before any window opens: a port asked for
    // by name that cannot be used ends the program.
    m_portFailure.clear();
    const LiveSource source = m_portAccessStep ? m_portAccessStep() : LiveSource{};
    if (!m_portFailure.empty()) {
        ReportPortFailure(m_portFailure);
        return false;
    }

    m_template = std::make_unique<CSingleDocTemplate>();
    // With no argument the shell command is "new document"; a file name is a
    // recording, opened once the start-up has run (below).
    Q_UNUSED(arguments);
    if (!m_template->OpenDocumentFile([source] { return source; },
                                      ConfigurationUseFor(m_commandLine, HasDisplay())))
        return false;
    BindCommands();
    MainFrame()->show();
    MainFrame()->update();
    // The first show ran the start-up; the recording comes after it, as
    // File > Open Recording would bring it. A file it cannot show gets that
    // command's box, and the scope goes on live.
    if (!m_commandLine.openRecording.isEmpty() && !m_commandLine.IsBatchRun())
        MainFrame()->OpenRecording(m_commandLine.openRecording);
    return true;
}

void CScopeApp::BindCommands() {
    CMainFrame* frame = MainFrame();
    frame->SetCommandHandler(ids::ID_FILE_NEW, [this] { OnFileNew(); });
    frame->SetCommandHandler(ids::ID_FILE_OPEN, [this] { OnFileOpen(); });
    frame->SetCommandHandler(ids::ID_FILE_SAVE, [this] { OnFileSave(); });
    frame->SetCommandHandler(ids::ID_FILE_PRINT_SETUP, [this] { OnFilePrintSetup(); });
    frame->SetCommandHandler(ids::ID_FILE_PRINT, [this] { OnFilePrint(); });
    frame->SetCommandHandler(ids::ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
    frame->SetCommandHandler(ids::ID_APP_ABOUT, [this] { OnAppAbout(); });
    frame->SetToolDialogs(CreateToolDialogs());
    frame->SetCommandHandler(ids::ID_SIGNAL_SOURCE, [this] { OnSignalSource(); });
    m_pRemoteControl = InstallRemoteControl(*frame, *Document());
}

void CScopeApp::ReportPortFailure(const std::string& why) {
    m_nExitStatus = kExitFailure;
    std::fprintf(stderr, "zephtora: %s\n", why.c_str());
    // Nothing may wait for a click where no one can see it.
    if (HasDisplay() && !m_commandLine.IsBatchRun())
        platform::ShowMessageBox(nullptr, why, platform::kAppName, platform::kMbIconHand);
}

void CScopeApp::OnSignalSource() {
    CMainFrame* frame = MainFrame();
    if (!frame)
        return;
    const SourceRequest live = LivePortSource().live;
    m_chosenSignal.reset();
    const auto chosen = m_promptSignalSource(ListSourceOptions(*m_pPortSystem, live), live);
    if (!chosen)
        return;
    QSettings profile;
    const QString signal = m_chosenSignal.value_or(LoadSignalSetting(profile));
    if (!ChangeToChosenSource(*chosen, signal))
        return;
    SaveSourceSetting(profile, *chosen);
    if (m_chosenSignal)
        SaveSignalSetting(profile, *m_chosenSignal);
}

// The source chosen made live, unless it is so already; for the simulated
// converter that includes its signal. False when it could not be.
bool CScopeApp::ChangeToChosenSource(const SourceRequest& chosen, const QString& signal) {
    const bool simulated = chosen.kind == SourceRequest::Kind::kSimulated;
    const bool signalChanges = simulated && storage::ChosenSignalText(signal.toStdString()) !=
                                                platform::SimulatedSignalText();
    if (chosen == LivePortSource().live && !signalChanges)
        return true;
    return MainFrame()->ChangeSignalSource([&](LiveSource& source, std::string& why) {
        if (simulated) {
            const auto loaded = storage::LoadSignal(signal.toStdString(), &why);
            if (!loaded)
                return false;
            platform::SetSimulatedSignal(*loaded);
        }
        const PortAccessReport report = GrantPortAccess(chosen, *m_pPortSystem);
        source = ToLiveSource(report);
        why = report.failure;
        return !report.Failed();
    });
}

void CScopeApp::OnAppAbout() {
    CAboutDlg about(MainFrame());
    about.exec();
}

void CScopeApp::OnFileNew() {
    if (CScopeDoc* doc = Document())
        doc->OnNewDocument();
}

void CScopeApp::OnFileOpen() {
    // Whatever the file holds, the document has no format to read it with.
    m_promptOpenName();
}

void CScopeApp::OnFileSave() {
    const QString name = m_promptSaveName();
    if (name.isEmpty())
        return;
    // An empty file, through the same writer as every other file.
    std::string reason;
    if (!storage::WriteFileAtomically(std::filesystem::path(name.toStdU16String()), {}, &reason))
        platform::AfxMessageBox(storage::CouldNotWrite(name.toStdString(), reason),
                                platform::kMbIconExclamation);
}

QPrinter& CScopeApp::Printer() {
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

void CScopeApp::OnFilePrintSetup() {
    QPageSetupDialog dialog(&Printer(), MainFrame());
    dialog.exec();
}

void CScopeApp::OnFilePrint() {
    if (CScopeView* view = View())
        view->OnFilePrint(Printer());
}

void CScopeApp::OnFilePrintPreview() {
    if (CScopeView* view = View())
        view->OnFilePrintPreview(Printer());
}
