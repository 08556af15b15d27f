/*
 * Builds a dock holding a status line above a read-only table, and refills the table from the
 * decoded rows it is given. Table row i is rows[i] of the last ShowRows call, so the number passed
 * to the click handler indexes that same vector. Rows and status are set independently: filling
 * one leaves the other as it was.
 */
#include "frame/decode_dock.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Leaving Qt::ItemIsEditable out of the flags stops a double click from opening an editor. The
// table owns the item once setItem has it.
QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// Nine significant digits, trailing zeros dropped: 0.0025 shows as "0.0025", while 0.00001 turns
// to exponent form, "1e-05".
QString Seconds(double seconds) {
    return QString::number(seconds, 'g', 9);
}

} // namespace

CDecodeDock::CDecodeDock(QWidget* parent)
    : QDockWidget(QStringLiteral("Decoded annotations"), parent), m_table(new QTableWidget),
      m_status(new QLabel) {
    // QMainWindow saves and restores dock positions by object name, so changing it loses a stored
    // layout.
    setObjectName(QStringLiteral("DecodedAnnotations"));
    m_table->setColumnCount(5);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Start"), QStringLiteral("End"),
                                        QStringLiteral("Decoder"), QStringLiteral("Row"),
                                        QStringLiteral("Text")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    // The handler is tested at click time, so it may be set, replaced or left empty after
    // construction.
    connect(m_table, &QTableWidget::cellClicked, this, [this](int row, int) {
        if (m_clicked)
            m_clicked(row);
    });
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_status);
    layout->addWidget(m_table);
    m_status->hide();
    setWidget(body);
}

void CDecodeDock::ShowRows(const std::vector<decode::DecodedRow>& rows) {
    m_table->setUpdatesEnabled(false);
    // Shrinking deletes the surplus rows with their items; in the rows that stay, setItem deletes
    // the item it replaces.
    m_table->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const decode::DecodedRow& row = rows[static_cast<std::size_t>(i)];
        m_table->setItem(i, 0, Cell(Seconds(row.startSeconds)));
        m_table->setItem(i, 1, Cell(Seconds(row.endSeconds)));
        m_table->setItem(i, 2, Cell(QString::fromStdString(row.decoder)));
        m_table->setItem(i, 3, Cell(QString::fromStdString(row.row)));
        m_table->setItem(i, 4, Cell(QString::fromStdString(row.text)));
    }
    m_table->setUpdatesEnabled(true);
}

void CDecodeDock::ShowStatus(const QString& status) {
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());
}

// The base class handles the event before the owner hears of it. A plain hide() sends no close
// event and so does not reach the handler.
void CDecodeDock::closeEvent(QCloseEvent* event) {
    QDockWidget::closeEvent(event);
    if (m_closed)
        m_closed();
}
