#pragma once
// Process-wide settings, one instance each. The configuration file stores all
// but g_bConfigClean (and g_bSaveConfigOnExitStored, the option's value in the
// file). g_nWaitCycles is read by the capture thread at the start
// of each sweep while the user-interface thread may change it, hence atomic.

#include <atomic>
#include <cstdint>

extern std::atomic<uint16_t> g_nWaitCycles;  // strobe writes before each read; 1
extern uint8_t g_bMeasureSpeedAtStart;       // option "Measure speed at start"; 1
extern uint8_t g_bSaveConfigOnExit;          // option "Save config when exit"; 1
extern uint8_t g_bStartWithDemo;             // option "Start with demo signal"; 1
extern uint8_t g_bConfigClean;               // 1 right after a load or save; 0
extern uint8_t g_bSaveConfigOnExitStored;    // g_bSaveConfigOnExit as the file holds it; 1
extern uint16_t g_nTimeBasePos;              // time-base slider position; 0
extern uint16_t g_nYBasePos;                 // Y-base slider position; 0
extern uint16_t g_nCorrectionPos;            // input-correction slider position; 0

// Puts every setting above back to its program-start value (for tests).
void ResetProcessSettings();
