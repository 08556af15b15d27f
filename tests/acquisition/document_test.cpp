/*
 * Pins the values that a newly built document and the process-wide settings start from, so a
 * changed default fails here first. The document cases each build their own CScopeDoc, while the
 * settings case works on globals and resets them first, because other tests in the same process
 * may have changed them.
 */
#include "acquisition/scope_doc.h"
#include "acquisition/settings.h"

#include <gtest/gtest.h>

TEST(ScopeDoc, NewDocumentHoldsTheInitialValues) {
    CScopeDoc doc;
    EXPECT_EQ(doc.m_nTriggerMode, 1);
    EXPECT_EQ(doc.m_nTriggerSlope, 1);
    EXPECT_EQ(doc.m_nTriggerLevel, 26);
    EXPECT_EQ(doc.m_nSampleCount, 6000u);
    EXPECT_EQ(doc.m_fTimeBase, 1.0f);
    EXPECT_EQ(doc.m_fYCorrection, 1.0f);
    EXPECT_EQ(doc.m_fInputCorrection, 1.0f);
    EXPECT_EQ(doc.m_nCursor1, 409);
    EXPECT_EQ(doc.m_nCursor2, 82);
    EXPECT_EQ(doc.m_nCursor3, 0);
    EXPECT_EQ(doc.m_nDemoMode, 1);
    EXPECT_EQ(doc.m_bShowTrace, 0);
    EXPECT_EQ(doc.m_nScrollWidth, 6000u);
    EXPECT_EQ(doc.m_bScrollSizeDirty, 1);
    EXPECT_EQ(doc.m_bHighPriorityClass, 0);
    EXPECT_EQ(doc.m_pCaptureThread, nullptr);
}

TEST(ScopeDoc, EventsStartInTheirStatesAndIdleIsSignalled) {
    CScopeDoc doc;
    using platform::WaitForSingleObject;
    // A timeout of 0 makes each wait a poll: an event that is not signalled gives kWaitTimeout at
    // once instead of blocking the test.
    EXPECT_EQ(WaitForSingleObject(doc.m_hStartEvent, 0), platform::kWaitTimeout);
    EXPECT_EQ(WaitForSingleObject(doc.m_hStopEvent, 0), platform::kWaitTimeout);
    EXPECT_EQ(WaitForSingleObject(doc.m_hExitedEvent, 0), platform::kWaitTimeout);
    // manual reset: a tool waiting before any sweep never blocks, twice in a row
    EXPECT_EQ(WaitForSingleObject(doc.m_hIdleEvent, 0), platform::kWaitObject0);
    EXPECT_EQ(WaitForSingleObject(doc.m_hIdleEvent, 0), platform::kWaitObject0);
}

TEST(ScopeDoc, OnNewDocumentChangesNoField) {
    CScopeDoc doc;
    // These values differ from the initial 409, 6000 and 1, so a reset to the defaults inside
    // OnNewDocument would show.
    doc.m_nCursor1 = 5;
    doc.m_nSampleCount = 123;
    doc.m_nDemoMode = 0;
    EXPECT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.m_nCursor1, 5);
    EXPECT_EQ(doc.m_nSampleCount, 123u);
    EXPECT_EQ(doc.m_nDemoMode, 0);
}

TEST(ProcessSettings, StartValues) {
    ResetProcessSettings();
    EXPECT_EQ(g_nWaitCycles, 1);
    EXPECT_EQ(g_bMeasureSpeedAtStart, 1);
    EXPECT_EQ(g_bSaveConfigOnExit, 1);
    EXPECT_EQ(g_bStartWithDemo, 1);
    EXPECT_EQ(g_bConfigClean, 0);
    EXPECT_EQ(g_nTimeBasePos, 0);
    EXPECT_EQ(g_nYBasePos, 0);
    EXPECT_EQ(g_nCorrectionPos, 0);
}
