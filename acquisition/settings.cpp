/*
 * Defines the process-wide settings and a reset that assigns the same start values one by one, so
 * a changed default must be changed in both places.
 */
#include "acquisition/settings.h"

std::atomic<uint16_t> g_nWaitCycles{1};
uint8_t g_bMeasureSpeedAtStart = 1;
uint8_t g_bSaveConfigOnExit = 1;
uint8_t g_bStartWithDemo = 1;
uint8_t g_bConfigClean = 0;
uint8_t g_bSaveConfigOnExitStored = 1;
uint16_t g_nTimeBasePos = 0;
uint16_t g_nYBasePos = 0;
uint16_t g_nCorrectionPos = 0;

void ResetProcessSettings() {
    g_nWaitCycles = 1;
    g_bMeasureSpeedAtStart = 1;
    g_bSaveConfigOnExit = 1;
    g_bStartWithDemo = 1;
    g_bConfigClean = 0;
    g_bSaveConfigOnExitStored = 1;
    g_nTimeBasePos = 0;
    g_nYBasePos = 0;
    g_nCorrectionPos = 0;
}
