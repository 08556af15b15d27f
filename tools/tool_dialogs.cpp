/*
 * Runs the two hardware test dialogs modally for the frame and supplies the notice they show when
 * the port source is the simulated converter.
 */
#include "tools/tool_dialogs.h"

#include "tools/adc_test_dlg.h"
#include "tools/port_test_dlg.h"

#include "frame/dialog_builder.h"

namespace {

// Each dialog lives for one modal run and is gone (timer stopped) before the
// frame goes on.
class ModalToolDialogs final : public HardwareToolDialogs {
  public:
    void RunPortTest() override {
        CPortTestDlg dialog;
        AddNoticeLine(dialog, ToolNotice(LivePortSource()));
        dialog.exec();
    }

    std::optional<int16_t> RunAdcTest(uint16_t waitCycles, float inputCorrection) override {
        CAdcTestDlg dialog;
        AddNoticeLine(dialog, ToolNotice(LivePortSource()));
        dialog.m_nWaitCycles = static_cast<int16_t>(waitCycles);
        dialog.m_fCorrection = inputCorrection;
        // Any result but Accepted becomes nullopt, so the caller can tell a cancelled run from a
        // chosen count.
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.m_nWaitCycles;
    }
};

} // namespace

// Both Run methods pass the result on without checking it, so with other sources AddNoticeLine
// receives an empty string.
QString ToolNotice(const PortAccessReport& live) {
    if (live.source != PortSource::kSimulatedConverter)
        return {};
    return QStringLiteral("Simulated converter, no port connected");
}

std::shared_ptr<HardwareToolDialogs> CreateToolDialogs() {
    return std::make_shared<ModalToolDialogs>();
}
