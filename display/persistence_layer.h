#pragma once
// Persistence on a view: while on, every sweep the view paints for the first
// time is added to the accumulation (display/persistence.h), and the layer is
// drawn beneath the trace on the screen, in Export Picture and in print. Off
// (the default), the view has no layer and paints as it always did.

#include "display/persistence.h"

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
    Persistence m_store;
    bool m_bOn = false;
    std::optional<uint64_t> m_addedGeneration;
};

// The steady clock in seconds.
double SteadySeconds();
