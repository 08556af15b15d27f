/*
 * Turns the document's sweep into a spectrum on screen without holding up the window. An update
 * request starts a zero-delay timer, whose Refresh copies the sweep and submits it to the worker;
 * the worker's signal is queued back to ShowResult, which takes the result and fills the labels
 * and the plot. Changing a choice or showing the dock calls Refresh directly. Job numbers tell
 * whether the newest request has been shown yet. The plot keeps the spectrum, and ShowPointer
 * reads levels from there.
 */
#include "frame/spectrum_dock.h"

#include "acquisition/scope_doc.h"
#include "frame/spectrum_source.h"
#include "frame/spectrum_worker.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSettings>
#include <QVBoxLayout>

namespace {

const QString kWindowKey = QStringLiteral("Spectrum/Window");
const QString kScaleKey = QStringLiteral("Spectrum/Scale");
const QString kAxisKey = QStringLiteral("Spectrum/LogFrequency");
const QString kLengthKey = QStringLiteral("Spectrum/FastLength");

// The clamp lets a saved index that is out of range still select an entry: 7 in a list of two
// becomes 1. The list must not be empty, or the upper bound would fall below the lower.
QComboBox* Choice(QWidget* parent, const char* name, const QStringList& items, int chosen) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromUtf8(name));
    box->addItems(items);
    box->setCurrentIndex(std::clamp(chosen, 0, static_cast<int>(items.size()) - 1));
    return box;
}

QLabel* Text(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

CSpectrumDock::CSpectrumDock(CScopeDoc* pDoc, QWidget* parent)
    : QDockWidget(QStringLiteral("Spectrum"), parent), m_pDoc(pDoc) {
    setObjectName(QStringLiteral("spectrumDock"));
    setAllowedAreas(Qt::AllDockWidgetAreas);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);

    const QSettings profile;
    auto* body = new QWidget(this);
    QStringList windows;
    int chosenWindow = 1; // Hann
    const QString savedWindow = profile.value(kWindowKey).toString();
    for (const analysis::SpectrumWindowInfo& info : analysis::SpectrumWindows()) {
        // The window is saved by name, not by position, so reordering the table keeps the user's
        // choice. The label is appended after this test, so the list's size is the index of the
        // current entry. With no match the preset index stands.
        if (savedWindow == QString::fromUtf8(info.name))
            chosenWindow = static_cast<int>(windows.size());
        windows << QString::fromUtf8(info.label);
    }
    m_window = Choice(body, "spectrumWindow", windows, chosenWindow);
    m_scale =
        Choice(body, "spectrumScale", {QStringLiteral("dBV (RMS)"), QStringLiteral("V (RMS)")},
               profile.value(kScaleKey, 0).toInt());
    m_axis = Choice(body, "spectrumAxis",
                    {QStringLiteral("Linear frequency"), QStringLiteral("Logarithmic frequency")},
                    profile.value(kAxisKey, false).toBool() ? 1 : 0);
    m_length = Choice(body, "spectrumLength",
                      {QStringLiteral("Whole sweep"), QStringLiteral("Fast length")},
                      profile.value(kLengthKey, false).toBool() ? 1 : 0);
    m_length->setToolTip(QStringLiteral("Fast length: the largest length at or under the sweep's "
                                        "whose prime factors are 2, 3, 5 and 7 only."));
    m_plot = new CSpectrumPlot(body);
    m_lengthText = Text(body, "spectrumLengthText");
    m_peakText = Text(body, "spectrumPeak");
    m_pointerText = Text(body, "spectrumPointer");

    auto* choices = new QGridLayout;
    choices->addWidget(new QLabel(QStringLiteral("Window"), body), 0, 0);
    choices->addWidget(m_window, 0, 1);
    choices->addWidget(new QLabel(QStringLiteral("Scale"), body), 0, 2);
    choices->addWidget(m_scale, 0, 3);
    choices->addWidget(new QLabel(QStringLiteral("Length"), body), 1, 0);
    choices->addWidget(m_length, 1, 1);
    choices->addWidget(new QLabel(QStringLiteral("Axis"), body), 1, 2);
    choices->addWidget(m_axis, 1, 3);
    auto* layout = new QVBoxLayout(body);
    layout->addLayout(choices);
    layout->addWidget(m_plot, 1);
    layout->addWidget(m_lengthText);
    layout->addWidget(m_peakText);
    layout->addWidget(m_pointerText);
    setWidget(body);

    // Connected only after the boxes are filled: ChoiceChanged ends in Refresh, which uses the
    // worker, and that is created further down.
    for (QComboBox* box : {m_window, m_scale, m_axis, m_length})
        connect(box, &QComboBox::currentIndexChanged, this, &CSpectrumDock::ChoiceChanged);
    m_plot->SetScale(Scale());
    m_plot->SetLogFrequency(m_axis->currentIndex() == 1);
    // The calls above report no pointer because no handler is set yet; ShowPointer below therefore
    // writes the first text itself.
    m_plot->SetPointerHandler([this](std::optional<std::size_t> bin) { ShowPointer(bin); });
    ShowPointer(std::nullopt);

    m_refresh.setSingleShot(true);
    m_refresh.setInterval(0);
    connect(&m_refresh, &QTimer::timeout, this, &CSpectrumDock::Refresh);
    // Queued, so that ShowResult runs from the event loop of the dock's thread, where widgets may
    // be touched, and not inside the worker's callback.
    connect(&m_ready, &SpectrumReadySignal::Ready, this, &CSpectrumDock::ShowResult,
            Qt::QueuedConnection);
    m_pWorker = std::make_unique<SpectrumWorker>([this] { emit m_ready.Ready(); });
    if (m_pDoc)
        m_pDoc->AddView(this);
}

// The document must outlive the dock, since its pointer is used once more here to take the view
// off.
CSpectrumDock::~CSpectrumDock() {
    if (m_pDoc)
        m_pDoc->RemoveView(this);
}

analysis::SpectrumWindow CSpectrumDock::Window() const {
    const auto windows = analysis::SpectrumWindows();
    // A combo box without a selection reports -1, which becomes the first window; the table must
    // hold at least one entry.
    const auto i = static_cast<std::size_t>(std::max(0, m_window->currentIndex()));
    return windows[std::min(i, windows.size() - 1)].window;
}

SpectrumScale CSpectrumDock::Scale() const {
    return m_scale->currentIndex() == 1 ? SpectrumScale::kVolts : SpectrumScale::kDbv;
}

void CSpectrumDock::OnUpdate(CDocumentView*, long) {
    // Requests that come while the dock is hidden are dropped; showEvent makes up for them with a
    // fresh copy.
    if (isVisible() && !m_refresh.isActive())
        m_refresh.start();
}

// Saves all four choices whichever box changed. The plot takes the scale and axis at once with the
// spectrum it has, while Refresh brings the new window or length and rewrites the peak text in the
// new unit.
void CSpectrumDock::ChoiceChanged() {
    QSettings profile;
    profile.setValue(kWindowKey, QString::fromUtf8(analysis::InfoOf(Window()).name));
    profile.setValue(kScaleKey, m_scale->currentIndex());
    profile.setValue(kAxisKey, m_axis->currentIndex() == 1);
    profile.setValue(kLengthKey, m_length->currentIndex() == 1);
    m_plot->SetScale(Scale());
    m_plot->SetLogFrequency(m_axis->currentIndex() == 1);
    Refresh();
}

void CSpectrumDock::Refresh() {
    // This copy already covers a pending timer request, so stopping the timer avoids computing the
    // same sweep twice.
    m_refresh.stop();
    if (!m_pDoc)
        return;
    const bool fast = m_length->currentIndex() == 1;
    m_nRequested = m_pWorker->Submit(CopySweepForSpectrum(
        *m_pDoc, Window(),
        fast ? analysis::SpectrumLength::kFastLength : analysis::SpectrumLength::kWholeSweep));
}

bool CSpectrumDock::Computing() const {
    // Relies on job numbers that grow: with jobs 4 and 5 requested, showing 4 still leaves this
    // true, and showing 5 ends it.
    return m_refresh.isActive() || m_nShown < m_nRequested;
}

void CSpectrumDock::ShowResult() {
    std::optional<SpectrumWorker::Result> result = m_pWorker->Take();
    // Nothing to take leaves the labels, the plot and the shown job as they are.
    if (!result)
        return;
    m_nShown = result->job;
    DocumentSpectrum& computed = result->spectrum;
    const analysis::Spectrum& s = computed.spectrum;
    if (s.rmsVolts.empty()) {
        m_lengthText->setText(computed.sweepLength < 2
                                  ? QStringLiteral("No spectrum: fewer than 2 samples in the sweep")
                                  : QStringLiteral("No spectrum: sample period not measured"));
        m_peakText->clear();
    } else {
        // A sweep of 1001 samples with the fast length gives a transform of 1000 (2, 2, 2, 5, 5,
        // 5) and the second text; a sweep of exactly 1000 reads as the whole sweep under either
        // choice.
        const QString which = s.transformLength == computed.sweepLength
                                  ? QStringLiteral("the whole sweep")
                                  : QStringLiteral("the fast length at or under the sweep's %1")
                                        .arg(computed.sweepLength);
        m_lengthText->setText(QStringLiteral("FFT of %1 samples (%2), bins of %3")
                                  .arg(s.transformLength)
                                  .arg(which, FrequencyText(s.binWidthHz)));
        const auto& peak = computed.peak;
        m_peakText->setText(
            peak ? QStringLiteral("Peak: %1 at %2")
                       .arg(FrequencyText(peak->frequencyHz), LevelText(peak->rmsVolts, Scale()))
                 : QString());
        // Moved only after the texts are built, because s refers to this same spectrum. The return
        // skips the call below that empties the plot.
        m_plot->SetSpectrum(std::move(computed.spectrum), peak);
        return;
    }
    m_plot->SetSpectrum({}, std::nullopt);
}

void CSpectrumDock::ShowPointer(std::optional<std::size_t> bin) {
    const analysis::Spectrum& s = m_plot->Spectrum();
    // The bin is checked against the spectrum the plot holds now, which may be shorter than an
    // earlier one or empty.
    if (!bin || *bin >= s.rmsVolts.size()) {
        m_pointerText->setText(QStringLiteral("Pointer: \u2014"));
        return;
    }
    m_pointerText->setText(QStringLiteral("Pointer: %1, %2")
                               .arg(FrequencyText(s.FrequencyOf(static_cast<double>(*bin))),
                                    LevelText(s.rmsVolts[*bin], Scale())));
}

void CSpectrumDock::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    // Updates were ignored while hidden, so the plot may hold an old sweep.
    Refresh();
}

void CSpectrumDock::closeEvent(QCloseEvent* event) {
    QDockWidget::closeEvent(event);
    // The handler runs only when the close really goes through, and may be unset.
    if (event->isAccepted() && m_closed)
        m_closed();
}
