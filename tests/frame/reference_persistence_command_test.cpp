// Tools > Save as Reference / Load Reference... / Clear Reference and
// Persistence... / Clear Persistence in the window: the reference is what was
// on view, or a file (a sweep's CSV export; a file that is neither is
// refused with a box); it appears in Export Picture and its legend; the
// persistence choices turn the layer on with their fade time, or off.

#include "frame/persistence_command.h"
#include "frame/picture_legend.h"
#include "frame/reference_command.h"
#include "frame_fixture.h"

#include "acquisition/on_view.h"
#include "display/reference_layer.h"
#include "display/scope_view.h"
#include "resources/ids.h"
#include "storage/export_file.h"

#include <QCoreApplication>
#include <QImage>
#include <QStandardPaths>
#include <fstream>

namespace {

// Each test gets a real scope view inside the frame with both commands installed on it. The test
// keeps plain pointers to the view and the commands and never deletes them.
class ReferenceCommandTest : public FrameFixture {
  protected:
    void SetUp() override {
        // Test mode sends Qt's standard paths to test folders instead of the user's own. It has to
        // be on before the frame and the commands are set up, and TearDown turns it off only after
        // the frame is gone.
        QStandardPaths::setTestModeEnabled(true);
        FrameFixture::SetUp();
        m_doc->m_nDemoMode = 0;
        m_doc->m_nTriggerMode = 0;
        m_doc->m_bShowTrace = 1;
        m_view = new CScopeView(m_doc.get());
        m_frame->SetView(m_view);
        m_reference = InstallReferenceCommand(*m_frame, *m_doc, *m_view);
        m_persistence = InstallPersistenceCommand(*m_frame, *m_view, [this] { return m_now; });
        Start();
        m_frame->OnCommand(ids::ID_HOLD);
    }
    void TearDown() override {
        FrameFixture::TearDown();
        QStandardPaths::setTestModeEnabled(false);
    }

    // A ramp of codes at 2 us per sample.
    void PublishRamp(uint32_t count) {
        m_doc->m_nSampleCount = count;
        m_doc->m_fSamplePeriod = 2.0f;
        // Codes run from 20 to 219 and repeat every 200 samples, so they fit in a byte: sample 7
        // is 27 and sample 200 is 20 again. Sixteen codes beyond count are filled as well.
        for (uint32_t i = 0; i < count + 16; ++i)
            m_doc->m_Samples.CaptureBuffer()[i] = static_cast<uint8_t>(20 + i % 200);
        // The buffer is filled and the trigger state set before Publish hands the sweep over; only
        // then are the views told.
        m_doc->m_Samples.SetCaptureTrigger(SweepTrigger::kFired);
        m_doc->m_Samples.Publish(count, 2.0f);
        m_doc->UpdateAllViews(nullptr, 0);
        m_view->viewport()->grab(); // painted once, as on screen
    }
    int ReferencePixels(const QImage& picture) const {
        int n = 0;
        // Only exact matches count, so a pixel blended with its background is left out.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                n += picture.pixel(x, y) == ReferenceColour().rgb();
        return n;
    }

    CScopeView* m_view = nullptr;
    CReferenceCommand* m_reference = nullptr;
    CPersistenceCommand* m_persistence = nullptr;
    // The clock that the persistence command reads through its callback; it stays at zero in these
    // tests.
    double m_now = 0.0;
};

TEST_F(ReferenceCommandTest, SaveTakesWhatIsOnViewAndClearRemovesIt) {
    PublishRamp(3000);
    m_frame->OnCommand(ids::ID_REFERENCE_SAVE);
    const ReferenceTrace* reference = m_view->Reference();
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(reference->volts.size(), 3000u);
    // Sample 7 was published as code 20 + 7 = 27, so the reference holds volts after input
    // correction, not raw codes.
    EXPECT_FLOAT_EQ(reference->volts[7], static_cast<float>(27 * VoltsPerCodeForInputCorrection(
                                                                     m_doc->m_fInputCorrection)));
    EXPECT_DOUBLE_EQ(reference->samplePeriodUs, 2.0);
    EXPECT_TRUE(QFile::exists(m_reference->SavedFile()));
    // Loaded again later from where it was saved.
    m_frame->OnCommand(ids::ID_REFERENCE_CLEAR);
    EXPECT_EQ(m_view->Reference(), nullptr);
    // The prompt's answer replaces a file dialog. Clearing took the reference off the view but
    // left the saved file, so the same path brings back all 3000 samples.
    m_reference->m_promptLoad = [this] { return m_reference->SavedFile(); };
    m_frame->OnCommand(ids::ID_REFERENCE_LOAD);
    ASSERT_NE(m_view->Reference(), nullptr);
    EXPECT_EQ(m_view->Reference()->volts.size(), 3000u);
}

TEST_F(ReferenceCommandTest, ALoadedExportShowsInTheExportedPictureAndItsLegend) {
    PublishRamp(3000);
    const std::vector<uint8_t> codes(3000, 100);
    const QString csv = m_dir.filePath(QStringLiteral("flat.csv"));
    // The file comes from the program's own CSV exporter, so the load is tried on the format the
    // program itself writes.
    ASSERT_TRUE(storage::ExportSweepCsv(csv.toStdString(), {codes, 2.0, 1.0, {}}).ok);
    m_reference->m_promptLoad = [csv] { return csv; };
    m_frame->OnCommand(ids::ID_REFERENCE_LOAD);
    ASSERT_NE(m_view->Reference(), nullptr);
    // The label is the bare file name, without its folder.
    EXPECT_EQ(m_view->Reference()->label, "flat.csv");

    const QString png = m_dir.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(ExportPictureWithLegendPng(*m_view, QString(), png).ok);
    const QImage picture(png);
    // The flat reference at code 100 across the view, under the ramp.
    EXPECT_GT(ReferencePixels(picture), m_view->viewport()->width() / 2);
    LegendFacts facts;
    facts.reference = QStringLiteral("flat.csv");
    EXPECT_TRUE(LegendTexts(facts).contains(QStringLiteral("Reference: flat.csv")));
    EXPECT_FALSE(LegendTexts(LegendFacts{}).join(QString()).contains(QStringLiteral("Reference")));
}

TEST_F(ReferenceCommandTest, AFileThatIsNoSweepIsRefusedAndTheReferenceStays) {
    PublishRamp(3000);
    m_frame->OnCommand(ids::ID_REFERENCE_SAVE);
    // Kept as a pointer: the same address after the refused load shows that the reference was not
    // replaced.
    const ReferenceTrace* before = m_view->Reference();
    const QString bad = m_dir.filePath(QStringLiteral("notes.txt"));
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // load reads it.
    std::ofstream(bad.toStdString()) << "hello\n";
    m_reference->m_promptLoad = [bad] { return bad; };
    m_frame->OnCommand(ids::ID_REFERENCE_LOAD);
    EXPECT_EQ(m_view->Reference(), before);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].text.find("notes.txt"), std::string::npos) << m_boxes[0].text;
}

TEST_F(ReferenceCommandTest, PersistenceChoicesTurnTheLayerOnWithTheirFadeOrOff) {
    EXPECT_FALSE(m_persistence->Layer().On()); // off at start
    struct Case {
        QString choice;
        bool on;
        std::optional<double> fade;
    };
    // The order matters, as one layer goes through all the cases. The cancelled choice must keep
    // what Infinite set, and Off must leave the 10 s fade of the case before it.
    for (const Case& c :
         {Case{QStringLiteral("0.5 s"), true, 0.5},
          Case{QStringLiteral("Infinite"), true, std::nullopt},
          Case{QString(), true, std::nullopt}, // cancelled: as it was
          Case{QStringLiteral("10 s"), true, 10.0}, Case{QStringLiteral("Off"), false, 10.0}}) {
        m_persistence->m_promptChoice = [&c](const QString&) { return c.choice; };
        m_frame->OnCommand(ids::ID_PERSISTENCE);
        EXPECT_EQ(m_persistence->Layer().On(), c.on) << c.choice.toStdString();
        EXPECT_EQ(m_persistence->Layer().Store().FadeSeconds(), c.fade) << c.choice.toStdString();
    }
    EXPECT_EQ(PersistenceChoices().size(), 9);
    // A well-formed time is not enough: 3 s gives an empty result, not the nearest choice.
    EXPECT_FALSE(ParsePersistenceChoice(QStringLiteral("3 s")));
}

} // namespace
