#pragma once
// CScopeApp: the application object. It prepares the profile settings, binds
// document, frame and view into one single-document template, processes the
// command line and shows the main window; afterwards it only routes the
// framework's file commands and Print Setup.

#include "acquisition/port_access.h"
#include "frame/main_frame.h"
#include "shell/command_line.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CRemoteControl;
class CScopeDoc;
class CScopeView;
class QPrinter;
class QWidget;

// Creates the one document, its frame and its view. The frame goes first, so
// that it stops the capture thread and saves the settings while the document
// still exists.
class CSingleDocTemplate {
  public:
    CSingleDocTemplate();
    ~CSingleDocTemplate();

    // Creates document, frame (with its bars) and view; false when any fails.
    bool OpenDocumentFile(const PortAccessStep& portAccess,
                          const ConfigurationUse& configuration = {});
    CScopeDoc* Document() const { return m_pDoc.get(); }
    CMainFrame* Frame() const { return m_pFrame.get(); }
    CScopeView* View() const { return m_pView; }

  private:
    std::unique_ptr<CScopeDoc> m_pDoc;
    std::unique_ptr<CMainFrame> m_pFrame;
    CScopeView* m_pView = nullptr; // owned by the frame
};

class CScopeApp {
  public:
    CScopeApp();
    ~CScopeApp();
    CScopeApp(const CScopeApp&) = delete;
    CScopeApp& operator=(const CScopeApp&) = delete;

    // The options the program was started with; set before InitInstance.
    void SetCommandLine(const CommandLineOptions& options) { m_commandLine = options; }
    const CommandLineOptions& CommandLine() const { return m_commandLine; }

    // Runs the start-up; false ends the program, with ExitStatus().
    bool InitInstance(const QStringList& arguments = {});
    // kExitFailure when the start-up refused the port asked for, else kExitOk.
    int ExitStatus() const { return m_nExitStatus; }

    CScopeDoc* Document() const { return m_template ? m_template->Document() : nullptr; }
    CMainFrame* MainFrame() const { return m_template ? m_template->Frame() : nullptr; }
    CScopeView* View() const { return m_template ? m_template->View() : nullptr; }
    // The SCPI server and Tools > "Remote control..."; owned by the frame.
    CRemoteControl* RemoteControl() const { return m_pRemoteControl; }

    // Command 57664: the About box, modal.
    void OnAppAbout();
    // Ctrl+N: re-initialises the one document; no field changes.
    void OnFileNew();
    // Ctrl+O: any file is accepted and nothing is read from it.
    void OnFileOpen();
    // Ctrl+S: asks for a name and writes an empty file (the document has no format).
    void OnFileSave();
    // Print Setup: the page set-up dialog on the application's one printer.
    void OnFilePrintSetup();
    // File Print and Print Preview: the view's, on the same printer, so they
    // start from the choices of Print Setup and of the last print.
    void OnFilePrint();
    void OnFilePrintPreview();
    // The application's one printer, made at first use at the printer's own
    // resolution.
    QPrinter& Printer();
    // Tools > Signal source...: the choice takes effect at once and is kept
    // in the profile for the next start.
    void OnSignalSource();

    // The start-up's port-access step, run before any window; tests put a
    // recording port behind it. The system's step ends the program when the
    // port named on the command line cannot be used.
    PortAccessStep m_portAccessStep;
    // The ports the program opens and lists; tests give a fake.
    PortSystem* m_pPortSystem = &SystemPorts();
    // Puts a source settled before the application object existed in place of
    // the start-up's port-access step (see SettleSourceThenDropPrivileges);
    // failure, when not empty, ends the start-up as the step's would.
    void UseSettledSource(const LiveSource& source, const std::string& failure);
    // The signal-source question: the choice, or none when cancelled.
    std::function<std::optional<SourceRequest>(const std::vector<SourceOption>&,
                                               const SourceRequest& live)>
        m_promptSignalSource;
    // The simulated signal the signal-source question chose (its dialog's
    // description); none leaves the live one. The prompt sets it.
    std::optional<QString> m_chosenSignal;
    // The file-name questions of Open and Save; an empty answer cancels.
    std::function<QString()> m_promptOpenName;
    std::function<QString()> m_promptSaveName;

  private:
    void BindCommands();
    void ReportPortFailure(const std::string& why);
    bool ChangeToChosenSource(const SourceRequest& chosen, const QString& signal);

    CommandLineOptions m_commandLine;
    int m_nExitStatus = kExitOk;
    std::string m_portFailure; // which port the command line named, and why it cannot be used
    std::unique_ptr<CSingleDocTemplate> m_template;
    std::unique_ptr<QPrinter> m_printer;
    CRemoteControl* m_pRemoteControl = nullptr;
};

// --listen: starts the SCPI server and says on standard error where it
// listens, with a warning when other machines can reach it. False (with the
// reason on standard error) when it cannot listen there.
bool StartCommandLineServer(CScopeApp& app, const QString& listen);
// The server the profile remembers, for a run with a window. Where it cannot
// listen (its port taken by another program) a note beside the window says
// so without holding the start-up; the server stays off until the user
// chooses again in Tools > "Remote control...", and the profile is kept.
void StartRememberedServer(CScopeApp& app);
// The names the profile is kept under (organisation and application), set
// before the first QSettings is made; InitInstance sets them too.
void SetProfileNames();
// The configuration file of the command line (--config, else zephtora.cfg in
// the working folder); a run without a window (a batch run, or a server where
// there is no display) only reads it.
ConfigurationUse ConfigurationUseFor(const CommandLineOptions& options, bool hasDisplay);

// The system's port access: on Windows NT the driver first, then the source
// the command line names, or the one kept in the profile, or the automatic
// order. A remembered port that cannot be used gives way to the simulated
// converter with a hint; a port named on the command line does not: failure
// then says which port and why, and nothing was opened.
LiveSource SystemPortAccess(const CommandLineOptions& options, PortSystem& system,
                            std::string& failure);
LiveSource ToLiveSource(const PortAccessReport& report);
