/*
 * Keeps an accumulation store fed from inside the view's painting: turning on installs a function
 * that holds this object. A paint works out the frame, adds the document's samples if they differ
 * from the last ones added, then draws the store.
 */
#include "display/persistence_layer.h"

#include "acquisition/scope_doc.h"
#include "display/cdc.h"
#include "display/scope_view.h"

#include <chrono>

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

PersistenceLayer::PersistenceLayer(CScopeView& view, std::function<double()> now)
    : m_view(view), m_pViewAlive(&view), m_store(std::move(now)) {}

PersistenceLayer::~PersistenceLayer() {
    // The installed function holds this, so it has to leave the view before this object goes. A
    // view already deleted is not touched, as m_view would then dangle.
    if (m_bOn && m_pViewAlive)
        m_view.SetUnderTraceLayer(nullptr);
}

void PersistenceLayer::TurnOn(std::optional<double> fadeSeconds) {
    m_store.SetFadeSeconds(fadeSeconds);
    // With no last key the sweep now on screen counts as new and enters the emptied store again.
    m_added.reset();
    m_bOn = true;
    m_view.SetUnderTraceLayer(
        [this](CDC& dc, const TraceGeometry& geometry, const TriggerSettings& trigger,
               uint32_t sampleCount) { Paint(dc, geometry, trigger, sampleCount); });
}

void PersistenceLayer::TurnOff() {
    m_bOn = false;
    m_view.SetUnderTraceLayer(nullptr);
    m_store.Clear();
}

// m_added is kept, so the repaint does not bring the same sweep back.
void PersistenceLayer::Clear() {
    m_store.Clear();
    m_view.viewport()->update();
}

void PersistenceLayer::Paint(CDC& dc, const TraceGeometry& geometry, const TriggerSettings& trigger,
                             uint32_t sampleCount) {
    const PersistenceFrame frame{geometry, m_view.viewport()->width(),
                                 dc.IsPrinting() ? 0 : m_view.GetDeviceScrollPosition().x};
    CScopeDoc& doc = *m_view.GetDocument();
    if (!dc.IsPrinting() && doc.m_bShowTrace) {
        // A sweep not seen before joins the earlier ones, aligned as the
        // trace will draw it.
        const auto samples = doc.m_Samples.Lock();
        const Added shown{samples.generation(), samples.description().sourceStart, samples.first(),
                          samples.count()};
        // Without this test each repaint of the same samples would add another hit and look like
        // overlap. An empty m_added differs from any key.
        if (m_added != shown) {
            m_added = shown;
            const std::span<const uint8_t> buffer(samples.data(), SampleBuffer::kSize);
            const uint32_t start = FindTriggerStart(buffer, sampleCount, trigger);
            m_store.AddSweep(buffer, start, sampleCount, frame);
        }
    }
    m_store.Draw(dc, frame);
}
