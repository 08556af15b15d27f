/*
 * Lets the user choose a source from a list or by typing a port name, and describe the signal the
 * simulated converter reads. Chosen and Signal give the two answers. A typed port takes precedence
 * over the list, and the signal's text field is the one record of the signal, with the kind box
 * following it. Changes to either part lead to UpdateOk, which enables OK only when there is a
 * source and the signal text can be parsed.
 */
#include "frame/signal_source_dlg.h"

#include "platform/signal_description.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CSignalSourceDlg::CSignalSourceDlg(std::vector<SourceOption> options, const SourceRequest& live,
                                   QWidget* parent)
    : QDialog(parent), m_options(std::move(options)) {
    setWindowTitle(QStringLiteral("Signal source"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("Where the trace comes from. The choice takes effect "
                                           "at once and is kept for the next start. A ppdev "
                                           "device (/dev/parportN, group lp) needs no privilege; "
                                           "direct I/O needs root when the program starts (sudo "
                                           "zephtora --port 0x378), and it then works as you. "
                                           "A direct-I/O port says whether an ECR was found."),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);

    m_list = new QListWidget(this);
    for (std::size_t i = 0; i < m_options.size(); ++i) {
        const SourceOption& option = m_options[i];
        const bool isLive = option.request == live;
        auto* item = new QListWidgetItem(LineText(option, isLive), m_list);
        // The row keeps its index into m_options, by which Chosen finds the request again; the
        // text shown is never parsed.
        item->setData(Qt::UserRole, static_cast<int>(i));
        // An unusable source stays in the list with its reason, but cannot be selected.
        if (!option.unusable.empty()) {
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            item->setToolTip(QString::fromStdString(option.unusable));
        }
        if (isLive)
            m_list->setCurrentItem(item);
    }
    // Sized from the rows' text, so it has to follow the loop that fills the list.
    m_list->setMinimumWidth(m_list->sizeHintForColumn(0) + 2 * m_list->frameWidth() + 24);
    layout->addWidget(m_list);

    m_other = new QLineEdit(this);
    m_other->setPlaceholderText(QStringLiteral("/dev/parport1 or 0xdc00"));
    auto* otherRow = new QFormLayout;
    otherRow->addRow(QStringLiteral("Other port:"), m_other);
    layout->addLayout(otherRow);
    // Creates the signal widgets that UpdateOk and CheckSignal read, so it must come before the
    // first call of either.
    AddSignalRows(layout);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected after the list is filled and the buttons exist: setting the live row above would
    // otherwise reach UpdateOk while m_buttons was not yet set.
    connect(m_list, &QListWidget::currentItemChanged, this, [this] { UpdateOk(); });
    // Clicking a row empties a port typed earlier, since Chosen would otherwise go on preferring
    // the typed one.
    connect(m_list, &QListWidget::itemClicked, m_other, &QLineEdit::clear);
    connect(m_other, &QLineEdit::textChanged, this, [this](const QString& named) {
        // A port named here is the choice: the list shows none.
        if (!named.trimmed().isEmpty())
            m_list->clearSelection();
        UpdateOk();
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
        if (Chosen())
            accept();
    });
    // Sets the first state of the problem text, the kind box and OK, once all their widgets exist.
    CheckSignal();
}

// Builds a row from the description, its state and a note. A usable option with a note ends in
// "usable; note", the live one in "(live)" and then the note after a dash. An unusable one shows
// its reason, and its note is left out.
QString CSignalSourceDlg::LineText(const SourceOption& option, bool live) {
    QString line = QString::fromStdString(option.description);
    if (live)
        line += QStringLiteral("  (live)");
    if (!option.unusable.empty())
        line += QStringLiteral("  \u2014 cannot be used: %1")
                    .arg(QString::fromStdString(option.unusable));
    else if (!live)
        line += QStringLiteral("  \u2014 usable");
    if (option.unusable.empty() && !option.note.empty())
        line += (live ? QStringLiteral("  \u2014 %1") : QStringLiteral("; %1"))
                    .arg(QString::fromStdString(option.note));
    return line;
}

std::optional<SourceRequest> CSignalSourceDlg::Chosen() const {
    const QString other = m_other->text().trimmed();
    // Typed text decides alone: if it does not name a port, the selected row is not used in its
    // place.
    if (!other.isEmpty())
        return ParsePortName(other.toStdString());
    const QListWidgetItem* item = m_list->currentItem();
    // Clearing the selection leaves the current item in place, so being current is not enough.
    // After a port is typed and deleted again, the old row is still current but not selected, and
    // nothing is chosen.
    if (!item || !item->isSelected() || !(item->flags() & Qt::ItemIsEnabled))
        return std::nullopt;
    const int index = item->data(Qt::UserRole).toInt();
    if (index < 0 || static_cast<std::size_t>(index) >= m_options.size())
        return std::nullopt;
    return m_options[static_cast<std::size_t>(index)].request;
}

void CSignalSourceDlg::UpdateOk() {
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(Chosen().has_value() && SignalReads());
}

namespace {

// The order is also that of the kind box: CheckSignal uses an index into this list as the box's
// row.
const QStringList kSignalKinds = {"calibrator", "sine", "square", "triangle", "uart", "wav"};

// The kind a description starts with ("sine" of "sine:freq=50").
QString KindOf(const QString& signal) {
    // Text without a colon is a kind as a whole, so "calibrator" gives "calibrator".
    return signal.section(QLatin1Char(':'), 0, 0).trimmed();
}

} // namespace

void CSignalSourceDlg::AddSignalRows(QVBoxLayout* layout) {
    auto* text = new QLabel(QStringLiteral("The simulated converter's input: the calibrator, a "
                                           "sine, square or triangle wave, a UART text, or a WAV "
                                           "recording replayed; add noise=V (RMS) and seed=N to "
                                           "any of them. Kept for the next start."),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    m_signalKinds = new QComboBox(this);
    m_signalKinds->addItems(kSignalKinds);
    // The starting text is set before textChanged is connected below, so CheckSignal does not run
    // before the constructor has made the buttons.
    m_signal = new QLineEdit(QStringLiteral("calibrator"), this);
    m_browse = new QPushButton(QStringLiteral("Browse..."), this);
    auto* row = new QHBoxLayout;
    row->addWidget(m_signalKinds);
    row->addWidget(m_signal, 1);
    row->addWidget(m_browse);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Simulated signal:"), row);
    layout->addLayout(form);
    m_signalProblem = new QLabel(this);
    m_signalProblem->setWordWrap(true);
    layout->addWidget(m_signalProblem);

    m_promptRecording = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Recording to replay"), QString(),
                                            QStringLiteral("WAV recordings (*.wav)"));
    };
    // The activated signal comes only from the user's choice, not from setCurrentIndex. When
    // CheckSignal moves the box to follow the text, this handler therefore stays quiet and does
    // not replace what is being typed.
    connect(m_signalKinds, &QComboBox::activated, this, [this] {
        const QString kind = m_signalKinds->currentText();
        // Picking the kind already in the text keeps its parameters: "sine:freq=50" survives
        // choosing sine again.
        if (KindOf(m_signal->text()) != kind)
            m_signal->setText(SignalTemplate(kind));
    });
    connect(m_browse, &QPushButton::clicked, this, [this] {
        const QString file = m_promptRecording ? m_promptRecording() : QString();
        // Changing the text runs CheckSignal, which also moves the kind box to wav.
        if (!file.isEmpty())
            m_signal->setText(QStringLiteral("wav:") + file);
    });
    connect(m_signal, &QLineEdit::textChanged, this, [this] { CheckSignal(); });
}

QString CSignalSourceDlg::SignalTemplate(const QString& kind) {
    if (kind == QStringLiteral("uart"))
        return QStringLiteral("uart:text=Hello,baud=9600");
    // Only the prefix, to be followed by a file name from Browse or the keyboard.
    if (kind == QStringLiteral("wav"))
        return QStringLiteral("wav:");
    // The bare kind is parsed and written back, so the field shows the description in the parser's
    // own form; a kind that does not parse is shown as its name.
    const auto described = platform::ParseSignalDescription(kind.toStdString());
    return described ? QString::fromStdString(platform::SignalDescriptionText(*described)) : kind;
}

void CSignalSourceDlg::SetSignal(const QString& signal) {
    m_signal->setText(signal.trimmed().isEmpty() ? QStringLiteral("calibrator") : signal);
    // Called here as well because setText emits no textChanged when the text stays the same.
    CheckSignal();
}

QString CSignalSourceDlg::Signal() const {
    const auto described =
        platform::ParseSignalDescription(m_signal->text().trimmed().toStdString());
    // A readable description is returned in its standard form, an unreadable one just as typed.
    return described ? QString::fromStdString(platform::SignalDescriptionText(*described))
                     : m_signal->text();
}

bool CSignalSourceDlg::SignalReads() const {
    return platform::ParseSignalDescription(m_signal->text().trimmed().toStdString()).has_value();
}

void CSignalSourceDlg::CheckSignal() {
    std::string why;
    const bool reads =
        platform::ParseSignalDescription(m_signal->text().trimmed().toStdString(), &why)
            .has_value();
    m_signalProblem->setText(reads ? QString() : QString::fromStdString(why));
    // A half-typed kind such as "sin" is not in the list and gives -1, which leaves the box on its
    // last kind.
    const int kind = kSignalKinds.indexOf(KindOf(m_signal->text()));
    if (kind >= 0)
        m_signalKinds->setCurrentIndex(kind);
    // The signal text is half of the condition for OK, so each check of it ends here.
    UpdateOk();
}
