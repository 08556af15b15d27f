#pragma once
// Persistence on a view: while on, every sweep the view paints for the first
// time (a new live sweep, or new samples of the roll or a recording) is added to the accumulation
// (display/persistence.h), and the layer is drawn beneath the trace on the screen, in Export
// Picture and in print. Off (the default), the view has no layer and paints as it always did.

#include "display/persistence.h"

#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>

class CScopeView;

class PersistenceLayer {
  public:
    // now: seconds on a steady clock; tests give a virtual one.
    PersistenceLayer(CScopeView& view, std::function<double()> now);
    ~PersistenceLayer();

    // On with a fade time (nothing: infinite), or off.
    void TurnOn(std::optional<double> fadeSeconds);
    void TurnOff();
    bool On() const { return m_bOn; }
    void Clear();
    const Persistence& Store() const { return m_store; }

  private:
    void Paint(CDC& dc, const TraceGeometry& geometry, const TriggerSettings& trigger,
               uint32_t sampleCount);
    CScopeView& m_view;
    // The view may be deleted first (a frame deletes its children in the
    // order they came, the view before the commands installed on it).
    QPointer<CScopeView> m_pViewAlive;
    Persistence m_store;
    bool m_bOn = false;
    // What the last sweep added was: the roll and a recording rewrite the
    // buffer in place (no new sweep), so their place in the source counts.
    struct Added {
        uint64_t generation = 0;
        uint64_t sourceStart = 0;
        uint32_t first = 0;
        uint32_t count = 0;
        bool operator==(const Added&) const = default;
    };
    std::optional<Added> m_added;
};

// The steady clock in seconds.
double SteadySeconds();
