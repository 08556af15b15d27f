/*
 * Builds a modal dialog from the previous request, runs it and reads the widgets back into a new
 * request. A box's index in the array is its measurement's row number, both when ticking from the
 * old plan and when collecting the new one. Each change of the file name or of a measurement's box
 * decides again whether OK can be pressed, so an accepted dialog has both.
 */
#include "frame/log_dialog.h"

#include "analysis/measurements.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

std::optional<MeasurementLogRequest> RunLogDialog(QWidget* parent,
                                                  const MeasurementLogRequest& previous) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Log measurements"));
    auto* form = new QFormLayout;

    auto* file = new QLineEdit(previous.file, &dialog);
    auto* browse = new QPushButton(QStringLiteral("Browse..."), &dialog);
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&] {
        const QString chosen =
            QFileDialog::getSaveFileName(&dialog, QStringLiteral("Log measurements"), file->text(),
                                         QStringLiteral("CSV files (*.csv);;All files (*)"));
        // Empty when the file dialog is cancelled: the name already typed stays. Otherwise setText
        // fires textChanged, which runs the check below.
        if (!chosen.isEmpty())
            file->setText(chosen);
    });
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(file, 1);
    fileRow->addWidget(browse);
    form->addRow(QStringLiteral("File:"), fileRow);

    auto* interval = new QDoubleSpinBox(&dialog);
    // The range comes before the value: a spin box clamps to its present maximum, 99.99 by
    // default, so 3600 s would be cut to that.
    interval->setRange(0.05, 86400.0);
    interval->setDecimals(2);
    interval->setSuffix(QStringLiteral(" s"));
    interval->setValue(previous.intervalSeconds);
    form->addRow(QStringLiteral("Interval:"), interval);

    auto* which = new QVBoxLayout;
    // Called on empty input, since only the row names are used.
    const auto rows = analysis::MeasurementRows({});
    std::array<QCheckBox*, analysis::kMeasurementCount> boxes{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        boxes[i] = new QCheckBox(QString::fromUtf8(rows[i].name), &dialog);
        // Ticked when the old plan lists this row number: rows {0, 2} tick the first and third
        // boxes.
        boxes[i]->setChecked(std::find(previous.plan.rows.begin(), previous.plan.rows.end(), i) !=
                             previous.plan.rows.end());
        which->addWidget(boxes[i]);
    }
    form->addRow(QStringLiteral("Measurements:"), which);
    auto* minimum = new QCheckBox(QStringLiteral("Minimum of each interval"), &dialog);
    auto* maximum = new QCheckBox(QStringLiteral("Maximum of each interval"), &dialog);
    minimum->setChecked(previous.plan.minimum);
    maximum->setChecked(previous.plan.maximum);
    form->addRow(QString(), minimum);
    form->addRow(QString(), maximum);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // A log needs a file and at least one measurement.
    const auto check = [&] {
        const bool any =
            std::any_of(boxes.begin(), boxes.end(), [](QCheckBox* b) { return b->isChecked(); });
        buttons->button(QDialogButtonBox::Ok)->setEnabled(any && !file->text().trimmed().isEmpty());
    };
    for (QCheckBox* box : boxes)
        QObject::connect(box, &QCheckBox::toggled, &dialog, check);
    QObject::connect(file, &QLineEdit::textChanged, &dialog, check);
    // The boxes and the file name were filled before their signals were connected, so the first
    // state of OK has to be set by a direct call.
    check();

    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    MeasurementLogRequest request;
    request.file = file->text().trimmed();
    request.intervalSeconds = interval->value();
    request.plan.rows.clear();
    // Row numbers come out ascending and without duplicates, whatever order the old plan had.
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i]->isChecked())
            request.plan.rows.push_back(i);
    }
    request.plan.minimum = minimum->isChecked();
    request.plan.maximum = maximum->isChecked();
    return request;
}
