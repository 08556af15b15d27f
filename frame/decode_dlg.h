#pragma once
// Tools > "Decode...": the decoders the one logic channel can feed (from the
// library's metadata), the chosen one's options built from the library's
// descriptions (a list where the values are listed, else a field holding
// the default), a decoder stacked on it where the library offers one with
// its own options built the same way, and the threshold in volts
// ("LOW,HIGH"; empty: automatic).

#include "decode/decode_library.h"

#include <QDialog>
#include <QStringList>
#include <vector>

class QComboBox;
class QFormLayout;
class QGroupBox;
class QLineEdit;
class QWidget;

class CDecodeDialog : public QDialog {
  public:
    // stages, threshold: the choice to start from ("uart:baudrate=9600").
    CDecodeDialog(std::vector<decode::DecoderInfo> installed, const QStringList& stages,
                  const QString& threshold, QWidget* parent = nullptr);

    // The stack as "NAME[:option=value,...]" texts, first stage first.
    QStringList Stages() const;
    QString Threshold() const;

    QComboBox* DecoderChoice() const { return m_decoder; }
    QComboBox* StackChoice() const { return m_stack; }
    QLineEdit* ThresholdField() const { return m_threshold; }
    // The option's editor (a QComboBox or a QLineEdit); null when none.
    QWidget* OptionEditor(const QString& id) const;
    // The same for the stacked decoder's options.
    QWidget* StackedOptionEditor(const QString& id) const;

    // One decoder's option editors, in the order of its options.
    using Editors = std::vector<std::pair<QString, QWidget*>>;

  private:
    void ShowDecoder(const QStringList& initialOptions);
    void ShowStacked(const QStringList& initialOptions);
    const decode::DecoderInfo* Chosen() const;
    const decode::DecoderInfo* Stacked() const;

    std::vector<decode::DecoderInfo> m_installed;
    std::vector<decode::DecoderInfo> m_first;
    QComboBox* m_decoder;
    QComboBox* m_stack;
    QLineEdit* m_threshold;
    QFormLayout* m_options;
    Editors m_editors;
    std::vector<decode::DecoderInfo> m_after; // what the stack list offers, after "(none)"
    QGroupBox* m_stackedBox;
    QFormLayout* m_stackedOptions;
    Editors m_stackedEditors;
};
