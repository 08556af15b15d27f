#pragma once
// Protocol decoding in the window: Tools > "Decode..." and "Decoding off",
// Tools > "Decoded annotations" (the table dock) and File > "Export
// Decoded...". While decoding is on, every sweep put on view (live, the
// roll's part on view, a recording's) is copied and decoded on a worker
// thread; the result goes under the trace and into the table. The choice is
// remembered in the profile, but decoding starts off with each run, so the
// decoder library is loaded only when the user asks for it.

#include "acquisition/document.h"
#include "frame/decode_worker.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CDecodeDialog;
class CDecodeDock;
class CMainFrame;
class CScopeDoc;
class CScopeView;

class CWindowDecoding : public QObject, public CDocumentView {
    Q_OBJECT
  public:
    // Adds the dock and binds the commands; the frame owns the result.
    CWindowDecoding(CMainFrame& frame, CScopeDoc& doc, CScopeView& view);
    ~CWindowDecoding() override;

    void OnDecode();
    // Checks the stack with the library and turns decoding on for what is
    // on view; false (with a box saying why) when it is refused.
    bool TurnOn(const QStringList& stages, const QString& threshold);
    void TurnOff();
    bool On() const { return m_request.has_value(); }
    void OnDecodedTable();
    void ShowTable(bool show);
    void OnExportDecoded();

    // A sweep came or the view moved: decoded at the next turn of the loop.
    void OnUpdate(CDocumentView* sender, long hint) override;
    // Hands a copy of what is on view to the worker now.
    void DecodeOnViewNow();

    // The window's newest result for this stack (as texts), if it decodes it.
    std::shared_ptr<const WindowDecodeResult>
    LatestFor(const std::vector<std::string>& stages) const;
    std::shared_ptr<const WindowDecodeResult> Shown() const { return m_shown; }

    CDecodeDock* Dock() const { return m_pDock; }
    DecodeWorker& Worker() { return m_worker; }

    // The dialog's run: true for OK. Tests fill it in themselves.
    std::function<bool(CDecodeDialog&)> m_runDialog;
    // The file to export into ("" cancels); tests answer it.
    std::function<QString()> m_promptExportName;

    static constexpr const char* kStagesKey = "Decode/Stages";
    static constexpr const char* kThresholdKey = "Decode/Threshold";
    static constexpr const char* kTableKey = "Decode/ShowTable";

  private:
    void OnResult();
    void ShowRowInView(int row);
    void SayUnavailable(const std::string& why);
    void Say(const std::string& text);

    CMainFrame& m_frame;
    CScopeDoc& m_doc;
    CScopeView& m_view;
    CDecodeDock* m_pDock;
    DecodeWorker m_worker;
    QTimer m_refresh;
    std::optional<decode::DecodeRequest> m_request;
    QStringList m_stages;
    std::shared_ptr<const WindowDecodeResult> m_shown;
};

CWindowDecoding* InstallWindowDecoding(CMainFrame& frame, CScopeDoc& doc, CScopeView& view);
