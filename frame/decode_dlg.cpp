/*
 * Lets the user choose a decoder, a second one stacked on it, their options and a threshold, and
 * returns the choice as stage texts. Choosing a decoder rebuilds its option editors and refills
 * the stack list; choosing in the stack list rebuilds the second set of editors. List positions
 * serve as indexes into m_first and m_after, so lists and vectors must keep the same order. Stages
 * reads the widgets at the time of the call.
 */
#include "frame/decode_dlg.h"

#include "decode/decoder_catalogue.h"
#include "decode/decoder_stage.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

// The options a stage text gives, as "key=value" texts.
QStringList OptionsOf(const QString& stageText) {
    // The reason for a failed parse is dropped: such a stage just yields no options, and the
    // editors then start from their defaults.
    std::string why;
    const std::optional<decode::DecoderStage> stage =
        decode::ParseDecoderStage(stageText.toStdString(), why);
    QStringList options;
    if (stage)
        for (const auto& [key, value] : stage->options)
            options << Text(key + "=" + value);
    return options;
}

QString DecoderOf(const QString& stageText) {
    // The id is what stands before the first colon; a text without a colon is returned whole.
    return stageText.section(QLatin1Char(':'), 0, 0);
}

QWidget* MakeEditor(const decode::DecoderOption& option, const QString& value) {
    if (option.values.empty()) {
        auto* field = new QLineEdit(value);
        field->setPlaceholderText(Text(option.defaultValue));
        return field;
    }
    auto* list = new QComboBox;
    for (const std::string& allowed : option.values)
        list->addItem(Text(allowed));
    // findText answers -1 for a value that is not in the list; max turns that into 0, the first
    // allowed value.
    list->setCurrentIndex(std::max(0, list->findText(value)));
    return list;
}

QString EditorValue(const QWidget* editor) {
    if (const auto* list = qobject_cast<const QComboBox*>(editor))
        return list->currentText();
    // MakeEditor creates only combo boxes and line edits, so what is not the former can be cast to
    // the latter without a check. A new kind of editor needs its own branch here.
    return static_cast<const QLineEdit*>(editor)->text().trimmed();
}

// Puts an editor for each of decoder's options (none: no decoder) into
// form, each holding its value in initialOptions, else its default.
void FillOptions(QFormLayout& form, CDecodeDialog::Editors& editors,
                 const decode::DecoderInfo* decoder, const QStringList& initialOptions) {
    // removeRow also deletes the row's widgets, so the pointers in editors are stale from here
    // until the list is cleared below.
    while (form.rowCount() > 0)
        form.removeRow(0);
    editors.clear();
    if (!decoder)
        return;
    for (const decode::DecoderOption& option : decoder->options) {
        const QString id = Text(option.id);
        QString value = Text(option.defaultValue);
        // The loop does not stop at a match, so the last of several values for one option wins.
        // Taking everything after the first '=' keeps further ones: "key=a=b" gives "a=b".
        for (const QString& given : initialOptions)
            if (given.section(QLatin1Char('='), 0, 0) == id)
                value = given.section(QLatin1Char('='), 1);
        QWidget* editor = MakeEditor(option, value);
        editor->setObjectName(id);
        editor->setToolTip(Text(option.desc));
        form.addRow(Text(option.desc.empty() ? option.id : option.desc) + QLatin1Char(':'), editor);
        // One entry is added per option in the decoder's order; StageText depends on this when it
        // pairs editors[i] with options[i].
        editors.emplace_back(id, editor);
    }
}

// The stage text of decoder with the options its editors hold. Only those
// that differ from their defaults: the stage reads as the user changed it,
// and a default the library changes stays its own.
QString StageText(const decode::DecoderInfo& decoder, const CDecodeDialog::Editors& editors) {
    decode::DecoderStage stage{decoder.id, {}};
    for (std::size_t i = 0; i < editors.size(); ++i) {
        const std::string value = EditorValue(editors[i].second).toStdString();
        // An empty field counts as the default, which its placeholder shows. With a default of 8,
        // an editor holding 8 adds nothing and one holding 7 adds the option.
        if (!value.empty() && value != decoder.options[i].defaultValue)
            stage.options.emplace_back(decoder.options[i].id, value);
    }
    return Text(decode::FormatDecoderStage(stage));
}

QWidget* FindEditor(const CDecodeDialog::Editors& editors, const QString& id) {
    for (const auto& [key, editor] : editors)
        if (key == id)
            return editor;
    return nullptr;
}

} // namespace

// The decoders for the first list are taken from m_installed, because installed has been moved
// from by then. This needs m_installed to be declared before m_first, as members are initialised
// in the order of their declaration.
CDecodeDialog::CDecodeDialog(std::vector<decode::DecoderInfo> installed, const QStringList& stages,
                             const QString& threshold, QWidget* parent)
    : QDialog(parent), m_installed(std::move(installed)),
      m_first(decode::FirstStageDecoders(m_installed)), m_decoder(new QComboBox),
      m_stack(new QComboBox), m_threshold(new QLineEdit(threshold)), m_options(nullptr),
      m_stackedBox(new QGroupBox(QStringLiteral("Options of the stacked decoder"))),
      m_stackedOptions(new QFormLayout(m_stackedBox)) {
    setWindowTitle(QStringLiteral("Decode"));
    auto* layout = new QVBoxLayout(this);
    auto* choice = new QFormLayout;
    for (const decode::DecoderInfo& decoder : m_first)
        m_decoder->addItem(Text(decoder.id + " - " + decoder.longname), Text(decoder.id));
    choice->addRow(QStringLiteral("Decoder:"), m_decoder);
    choice->addRow(QStringLiteral("Stacked on it:"), m_stack);
    m_threshold->setPlaceholderText(QStringLiteral("automatic"));
    choice->addRow(QStringLiteral("Threshold (V, low,high):"), m_threshold);
    layout->addLayout(choice);
    auto* box = new QGroupBox(QStringLiteral("Options"));
    m_options = new QFormLayout(box);
    layout->addWidget(box);
    layout->addWidget(m_stackedBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    const QString first = stages.isEmpty() ? QStringLiteral("uart") : DecoderOf(stages.front());
    // If the wanted decoder is not in the list, findData gives -1 and the first entry is chosen
    // instead.
    m_decoder->setCurrentIndex(std::max(0, m_decoder->findData(first)));
    // Must run before the stacked decoder is selected, because it fills the list that the
    // selection searches.
    ShowDecoder(stages.isEmpty() ? QStringList() : OptionsOf(stages.front()));
    if (stages.size() > 1)
        m_stack->setCurrentIndex(std::max(0, m_stack->findData(DecoderOf(stages[1]))));
    ShowStacked(stages.size() > 1 ? OptionsOf(stages[1]) : QStringList());
    // Connected only after the initial choice is in place; earlier, the index changes above would
    // run these handlers as well. A change by the user passes no options, so the newly chosen
    // decoder starts from its defaults.
    connect(m_decoder, &QComboBox::currentIndexChanged, this, [this] { ShowDecoder({}); });
    connect(m_stack, &QComboBox::currentIndexChanged, this, [this] { ShowStacked({}); });
}

// Null when the list is empty, that is, when there is no decoder to start with.
const decode::DecoderInfo* CDecodeDialog::Chosen() const {
    const int index = m_decoder->currentIndex();
    return index < 0 ? nullptr : &m_first[static_cast<std::size_t>(index)];
}

// The pointer leads into m_after, which ShowDecoder replaces, so it must not be kept across a
// change of the first decoder.
const decode::DecoderInfo* CDecodeDialog::Stacked() const {
    // Index 0 is "(none)"; while the list is refilled it may run ahead of m_after.
    const int index = m_stack->currentIndex() - 1;
    return index < 0 || static_cast<std::size_t>(index) >= m_after.size()
               ? nullptr
               : &m_after[static_cast<std::size_t>(index)];
}

void CDecodeDialog::ShowDecoder(const QStringList& initialOptions) {
    const decode::DecoderInfo* decoder = Chosen();
    FillOptions(*m_options, m_editors, decoder, initialOptions);
    m_after =
        decoder ? decode::DecodersAfter(m_installed, *decoder) : std::vector<decode::DecoderInfo>();
    // Clearing the list and adding its first entry change the current index. Once the constructor
    // has connected the signal, ShowStacked runs on these changes, finds no stacked decoder and
    // removes the old one's editors.
    m_stack->clear();
    m_stack->addItem(QStringLiteral("(none)"), QString());
    for (const decode::DecoderInfo& upper : m_after)
        m_stack->addItem(Text(upper.id + " - " + upper.longname), Text(upper.id));
}

void CDecodeDialog::ShowStacked(const QStringList& initialOptions) {
    FillOptions(*m_stackedOptions, m_stackedEditors, Stacked(), initialOptions);
    // The box is hidden both when nothing is stacked and when the stacked decoder has no options.
    m_stackedBox->setVisible(!m_stackedEditors.empty());
}

QWidget* CDecodeDialog::OptionEditor(const QString& id) const {
    return FindEditor(m_editors, id);
}

QWidget* CDecodeDialog::StackedOptionEditor(const QString& id) const {
    return FindEditor(m_stackedEditors, id);
}

// The first decoder comes first and the stacked one second, the order in which the constructor
// takes them. Without a decoder the list is empty.
QStringList CDecodeDialog::Stages() const {
    const decode::DecoderInfo* decoder = Chosen();
    if (!decoder)
        return {};
    QStringList stages{StageText(*decoder, m_editors)};
    if (const decode::DecoderInfo* upper = Stacked())
        stages << StageText(*upper, m_stackedEditors);
    return stages;
}

// An empty result corresponds to the "automatic" placeholder of the field.
QString CDecodeDialog::Threshold() const {
    return m_threshold->text().trimmed();
}
