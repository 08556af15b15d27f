#pragma once
// CScopeApp: the application object. It prepares the profile settings, binds
// document, frame and view into one single-document template, processes the
// command line and shows the main window; afterwards it only routes the
// framework's file commands and Print Setup.

#include "frame/main_frame.h"
#include "shell/command_line.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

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
    bool OpenDocumentFile(const PortAccessStep& portAccess);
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

    // Runs the start-up; false ends the program.
    bool InitInstance(const QStringList& arguments = {});

    CScopeDoc* Document() const { return m_template ? m_template->Document() : nullptr; }
    CMainFrame* MainFrame() const { return m_template ? m_template->Frame() : nullptr; }
    CScopeView* View() const { return m_template ? m_template->View() : nullptr; }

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

    // The start-up's port-access step; tests put a recording port behind it.
    PortAccessStep m_portAccessStep;
    // The file-name questions of Open and Save; an empty answer cancels.
    std::function<QString()> m_promptOpenName;
    std::function<QString()> m_promptSaveName;

  private:
    void BindCommands();

    CommandLineOptions m_commandLine;
    std::unique_ptr<CSingleDocTemplate> m_template;
    std::unique_ptr<QPrinter> m_printer;
};

// The system's port access: on Windows NT the driver first, then the grant
// that chooses LPT1 or the simulated converter.
PortAccessStep SystemPortAccessStep();
