/*
 * Builds the About box from its template and turns clicks on four of its labels into opened links.
 * The labels have no click signal, so the dialog filters their events, reads the control id from
 * the widget's name and passes it to the home page or mail handler. The controls must be built
 * before the icon, the filters and the licence text can be applied.
 */
#include "shell/about_dlg.h"

#include "frame/dialog_builder.h"
#include "frame/toolbar_icons.h"
#include "resources/dialog_templates.h"
#include "resources/ids.h"
#include "shell/open_url.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <cstdio>

namespace {

// The title line names the licence too; the longer text still fits the
// template's box (a test measures it).
void AddLicenceToVersionLine(QDialog& box) {
    // Finds the line by its text. The longer text still matches the prefix, so a second call would
    // append the licence again.
    for (QLabel* label : box.findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("Zephtora Version ")))
            label->setText(label->text() + QStringLiteral(", GPL-3.0-or-later"));
}

} // namespace

// The fixed parts take 29 characters, so an address of up to 170 fits. A longer one loses the end
// of the subject first.
std::string MailLink(const char* address) {
    char buffer[200];
    std::snprintf(buffer, sizeof buffer, "mailto:%s?subject=%s", address, res::kMailSubject);
    return buffer;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setModal(true);
    const QHash<int, QWidget*> controls = BuildModalFrameDialog(*this, res::AboutBoxTemplate());
    // The label without text is the icon's place, and the picture is made to its size.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->text().isEmpty())
            label->setPixmap(ApplicationIcon().pixmap(label->size()));
    // An id absent from the template yields a null pointer here, so template 100 must keep all
    // four.
    for (int id : {ids::IDC_HOME_PAGE, ids::IDC_MAIL_AUTHOR, ids::IDC_MAIL_VERSION13,
                   ids::IDC_MAIL_NT_SUPPORT})
        controls.value(id)->installEventFilter(this);
    auto* ok = qobject_cast<QPushButton*>(controls.value(ids::IDOK));
    AddLicenceToVersionLine(*this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

bool CAboutDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // "control1030" gives 1030, the home page. A name without a number gives 0, which
        // OnClickedMail ignores.
        const int id = watched->objectName().mid(QStringLiteral("control").size()).toInt();
        if (id == ids::IDC_HOME_PAGE)
            OnClickedHomePage();
        else
            OnClickedMail(id);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CAboutDlg::OnClickedHomePage() {
    ShellOpen(res::kHomePageUrl);
}

void CAboutDlg::OnClickedMail(int controlId) {
    switch (controlId) {
    case ids::IDC_MAIL_AUTHOR:
        ShellOpen(MailLink(res::kAuthorMail));
        break;
    case ids::IDC_MAIL_VERSION13:
        ShellOpen(MailLink(res::kVersion13Mail));
        break;
    case ids::IDC_MAIL_NT_SUPPORT:
        ShellOpen(MailLink(res::kNtSupportMail));
        break;
    default:
        break;
    }
}
