// The information dialog: names the product and its maker, with the copyright year of
// the program's start and a button that opens the maker's web site.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

class QFrame;
class QLabel;
class QPushButton;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    // Controls, named as in the window designer.
    QFrame *Panel1;
    QLabel *ProgramIcon;
    QLabel *ProductName;
    QLabel *Copyright;
    QLabel *Comments;
    QPushButton *BitBtn1;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QPushButton *BitBtnXP1;

    // Event handlers.
    void FormCreate(QObject *sender);
    void BitBtnXP1Click(QObject *sender);

private:
    void createControls();
};

extern TAboutBox *AboutBox;

// The caption with the first "XXXX" replaced by the year; without one, the year goes in
// front of the whole caption.
QString InsertYear(const QString &caption, int year);

// The maker's web site address: a setting of the program (section "TAboutBox", key
// "WebSite"), with a default.
QString WebSiteAddress();
// The address as a web address to open: only absolute http and https addresses with a
// host; anything else gives an empty address, so that nothing else reaches the desktop.
QUrl WebSiteUrl(const QString &address);
