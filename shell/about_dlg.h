#pragma once
// CAboutDlg: the About box (template 100). Its home-page line and three mail
// lines open the address through ShellOpen; nothing else in it acts.

#include <QDialog>
#include <string>

class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // The click handlers of the four link lines (STN_CLICKED).
    void OnClickedHomePage();
    void OnClickedMail(int controlId);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// "mailto:<address>?subject=Zephtora v1.3", unescaped, at most 199 characters.
std::string MailLink(const char* address);
