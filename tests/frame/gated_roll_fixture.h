#pragma once
// A window whose roll takes the simulated calibrator at 10,000 samples/s on
// the converter's virtual clock, held at a gate the test opens (GatedPacer),
// with 4000 samples (0.4 s of the roll) on view.

#include "frame_fixture.h"
#include "on_view_sources.h"
#include "platform/simulated_converter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <memory>
#include <optional>

class GatedRollFixture : public FrameFixture {
  protected:
    static constexpr uint32_t kRate = 10'000;
    static constexpr uint32_t kWindow = 4000;

    // Once the frame has started: the converter as the port, and the roll's
    // pacer and rate as the roll command asks for them.
    void UseGatedRoll() {
        SetPortBackend(m_pConverter.get());
        m_doc->m_nSampleCount = kWindow;
        m_frame->m_makeRollPacer = [this] {
            m_pPacer = std::make_shared<GatedPacer>(m_pClock);
            return m_pPacer;
        };
        m_frame->m_promptRoll = [](uint32_t) {
            RollRequest request;
            request.rateHz = kRate;
            return std::optional<RollRequest>(request);
        };
    }
    // The gate is opened before the roll is left: a roll waiting there does
    // not look at its stop request.
    void TearDown() override {
        if (m_pPacer)
            m_pPacer->OpenTo(-1);
        if (m_frame)
            m_frame->LeaveRoll();
        FrameFixture::TearDown();
    }
    // The roll let go on to seconds, and its newest samples on view (within
    // a block of 20 ms).
    void RollOnTo(double seconds) {
        m_pPacer->OpenTo(seconds);
        const uint64_t due = static_cast<uint64_t>(seconds * kRate) - kRate / 50;
        QElapsedTimer clock;
        clock.start();
        while (ShownEnd() < due && clock.elapsed() < 120'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_GE(ShownEnd(), due);
    }
    // Where the samples on view end in the source's count.
    uint64_t ShownEnd() {
        auto samples = m_doc->m_Samples.Lock();
        return samples.description().sourceStart + samples.description().count;
    }

    std::shared_ptr<platform::VirtualBusClock> m_pClock =
        std::make_shared<platform::VirtualBusClock>();
    std::unique_ptr<platform::SimulatedConverter> m_pConverter =
        platform::CreateCalibratedConverter(m_pClock);
    std::shared_ptr<GatedPacer> m_pPacer;
};
