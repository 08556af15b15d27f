#include "shell/scope_app.h"

#include "acquisition/port_access.h"
#include "acquisition/scope_doc.h"
#include "display/scope_view.h"
#include "frame/control_bar.h"
#include "frame/sweep_commands.h"
#include "resources/ids.h"
#include "resources/main_frame_resources.h"
#include "shell/about_dlg.h"
#include "shell/port_driver.h"
#include "tools/tool_dialogs.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QSettings>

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

PortAccessStep SystemPortAccessStep() {
    return [] {
        if (portdriver::PortDriverApi* api = portdriver::SystemPortDriverApi())
            portdriver::InstallPortDriverIfNeeded(*api);
        const PortAccessReport& report = GrantPortAccess();
        LiveSource source;
        source.bRealPort = report.source == PortSource::kLpt1;
        source.description = PortSourceName(report.source);
        source.hint = report.refusal;
        return source;
    };
}

CSingleDocTemplate::CSingleDocTemplate() = default;

CSingleDocTemplate::~CSingleDocTemplate() {
    m_pFrame.reset();
    m_pDoc.reset();
}

bool CSingleDocTemplate::OpenDocumentFile(const PortAccessStep& portAccess) {
    if (!m_pDoc) {
        m_pDoc = std::make_unique<CScopeDoc>();
        m_pFrame = std::make_unique<CMainFrame>(m_pDoc.get());
        m_pFrame->SetPortAccessStep(portAccess);
        m_pView = new CScopeView(m_pDoc.get());
        m_pFrame->SetView(m_pView);
        ConnectViewToFrame(*m_pView, *m_pFrame);
        InstallSweepCommands(*m_pFrame, *m_pDoc, *m_pView);
        m_pView->OnInitialUpdate();
    }
    if (!m_pDoc->OnNewDocument())
        return false;
    m_pFrame->show();
    return true;
}

CScopeApp::CScopeApp()
    : m_portAccessStep(SystemPortAccessStep()),
      m_promptOpenName([this] { return QFileDialog::getOpenFileName(MainFrame()); }),
      m_promptSaveName([this] {
          return QFileDialog::getSaveFileName(MainFrame(), QString(),
                                              QString::fromUtf8(kNewFileName));
      }) {}

CScopeApp::~CScopeApp() = default;

bool CScopeApp::InitInstance(const QStringList& arguments) {
    // The framework's profile: organisation and application name; no list of
    // recently used files is kept.
    QCoreApplication::setOrganizationName(QString::fromUtf8(kRegistryKey));
    QCoreApplication::setApplicationName(QString::fromUtf8(res::kAppTitle));
    QSettings profile;
    profile.value(QStringLiteral("Settings/PreviewPages"), 0);

    m_template = std::make_unique<CSingleDocTemplate>();
    // With no argument the shell command is "new document"; a file name opens
    // the one document, which reads nothing from any file.
    Q_UNUSED(arguments);
    if (!m_template->OpenDocumentFile(m_portAccessStep))
        return false;
    BindCommands();
    MainFrame()->show();
    MainFrame()->update();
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
    QFile file(name);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.close();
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
