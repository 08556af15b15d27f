#pragma once
// The annotation table: one line per decoded annotation (Start, End,
// Decoder, Row, Text, times in seconds from the first sample on view); a
// click on a line hands its number to the owner, which moves the view there.

#include "decode/decode_sweep.h"

#include <QDockWidget>
#include <functional>
#include <vector>

class QLabel;
class QTableWidget;

class CDecodeDock : public QDockWidget {
  public:
    explicit CDecodeDock(QWidget* parent = nullptr);

    void ShowRows(const std::vector<decode::DecodedRow>& rows);
    // A line saying why there are no rows (the library's message), or none.
    void ShowStatus(const QString& status);
    void SetRowClickedHandler(std::function<void(int row)> handler) {
        m_clicked = std::move(handler);
    }
    void SetClosedHandler(std::function<void()> handler) { m_closed = std::move(handler); }

    QTableWidget* Table() const { return m_table; }
    QLabel* Status() const { return m_status; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QTableWidget* m_table;
    QLabel* m_status;
    std::function<void(int)> m_clicked;
    std::function<void()> m_closed;
};
