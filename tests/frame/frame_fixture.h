#pragma once
// A main frame on a fresh document, started against a recording port in a
// private working directory, with message boxes recorded instead of shown.

#include "acquisition/port.h"
#include "acquisition/scope_doc.h"
#include "acquisition/settings.h"
#include "frame/control_bar.h"
#include "frame/control_bar_values.h"
#include "frame/main_frame.h"
#include "platform/message_box.h"
#include "platform/priority.h"
#include "platform/recording_port.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

struct ShownBox {
    void* owner;
    std::string text;
    std::string caption;
    unsigned type;
};

class FrameFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetProcessSettings();
        g_bMeasureSpeedAtStart = 0;
        g_fLastTimeBase = 0.0f;
        g_strSampleBuffer.clear();
        g_nSampleCountEntry = 0;
        ASSERT_TRUE(m_dir.isValid());
        m_previousDir = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        m_previousBackend = GetPortBackend();
        m_previousHandler =
            platform::SetMessageBoxHandler([this](void* owner, const std::string& text,
                                                  const std::string& caption, unsigned type) {
                m_boxes.push_back({owner, text, caption, type});
                return platform::kIdOk;
            });
        m_doc = std::make_unique<CScopeDoc>();
        m_frame = std::make_unique<CMainFrame>(m_doc.get());
        // The recording port is installed only when the frame runs this step, so a test that wants
        // another backend has to set it afterwards.
        m_frame->SetPortAccessStep([this] {
            SetPortBackend(&m_port);
            return LiveSource{false, "recording port", ""};
        });
    }

    // The frame goes first because it holds a raw pointer to the document. The backend is restored
    // before m_port is destroyed with the members, and the handler last, so that boxes raised
    // while the frame closes are still recorded.
    void TearDown() override {
        m_frame.reset();
        m_doc.reset();
        SetPortBackend(m_previousBackend);
        platform::SetMessageBoxHandler(m_previousHandler);
        QDir::setCurrent(m_previousDir);
    }

    void Start() {
        m_frame->show();
        ASSERT_TRUE(m_frame->StartupDone());
    }
    QString Text(int id) const { return m_frame->ControlBar()->Text(id); }
    QString ConfigPath() const { return m_dir.filePath(QStringLiteral("zephtora.cfg")); }

    // Sweeps raise priorities; in tests that only gets recorded, never granted.
    platform::RecordingPriorityControl m_priorities;
    // Declared after m_priorities, which it refers to, and so destroyed before it.
    platform::ScopedPriorityControl m_scopedPriorities{m_priorities};
    QTemporaryDir m_dir;
    platform::RecordingPort m_port;
    std::vector<ShownBox> m_boxes;
    std::unique_ptr<CScopeDoc> m_doc;
    std::unique_ptr<CMainFrame> m_frame;

  private:
    QString m_previousDir;
    platform::PortBackend* m_previousBackend = nullptr;
    platform::MessageBoxHandler m_previousHandler;
};
