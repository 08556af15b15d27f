/*
 * Runs a modal dialog for the rate, recording file and duration of a roll, filled in from the
 * previous request, and turns the accepted fields into a new request. The dialog lives on the
 * stack and owns its widgets, and the handlers may capture locals by reference because they run
 * only while this function does. An unticked box becomes an empty file name or zero seconds, the
 * request's values for no recording and no limit.
 */
#include "frame/roll_dlg.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <cmath>

std::optional<RollRequest> RunRollDialog(QWidget* parent, uint32_t maximumRate,
                                         const RollRequest& previous) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Roll"));
    auto* form = new QFormLayout(&dialog);

    auto* rate = new QSpinBox(&dialog);
    rate->setObjectName(QStringLiteral("rollRate"));
    // The range must be set before the value: a spin box starts with a maximum of 99 and would cut
    // a larger rate down to it.
    rate->setRange(1, static_cast<int>(std::min<uint32_t>(maximumRate, 10'000'000)));
    // A rate above today's maximum is lowered to it: 50000 asked before with a maximum of 20000
    // shows 20000.
    rate->setValue(static_cast<int>(std::min(previous.rateHz, maximumRate)));
    rate->setSuffix(QStringLiteral(" /s"));
    form->addRow(QStringLiteral("Sample rate:"), rate);

    auto* record = new QCheckBox(QStringLiteral("Record to file"), &dialog);
    record->setObjectName(QStringLiteral("rollRecord"));
    auto* file = new QLineEdit(previous.recordFile, &dialog);
    file->setObjectName(QStringLiteral("rollFile"));
    auto* browse = new QPushButton(QStringLiteral("Browse..."), &dialog);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(file);
    fileRow->addWidget(browse);
    record->setChecked(!previous.recordFile.isEmpty());
    form->addRow(record);
    form->addRow(QStringLiteral("File:"), fileRow);
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&] {
        const QString name =
            QFileDialog::getSaveFileName(&dialog, QStringLiteral("Record to file"), file->text(),
                                         QStringLiteral("WAV recordings (*.wav)"));
        // Choosing a file also ticks the box; cancelling leaves both the name and the box alone.
        if (!name.isEmpty()) {
            file->setText(name);
            record->setChecked(true);
        }
    });

    auto* limited = new QCheckBox(QStringLiteral("Stop after"), &dialog);
    limited->setObjectName(QStringLiteral("rollLimited"));
    auto* seconds = new QDoubleSpinBox(&dialog);
    seconds->setObjectName(QStringLiteral("rollSeconds"));
    // The minimum of 0.1 keeps a ticked limit from ever reading as 0, which would mean no limit.
    seconds->setRange(0.1, 1e7);
    seconds->setDecimals(1);
    seconds->setSuffix(QStringLiteral(" s"));
    // Without a previous limit the field offers 60 s, which counts only once the box is ticked.
    seconds->setValue(previous.seconds > 0 ? previous.seconds : 60.0);
    limited->setChecked(previous.seconds > 0);
    auto* durationRow = new QHBoxLayout;
    durationRow->addWidget(limited);
    durationRow->addWidget(seconds);
    form->addRow(QStringLiteral("Duration:"), durationRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // A recording needs a name; the box stays open until it has one.
        if (record->isChecked() && file->text().trimmed().isEmpty()) {
            file->setFocus();
            return;
        }
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    RollRequest request;
    request.rateHz = static_cast<uint32_t>(rate->value());
    if (record->isChecked())
        request.recordFile = file->text().trimmed();
    request.seconds = limited->isChecked() ? seconds->value() : 0.0;
    return request;
}
