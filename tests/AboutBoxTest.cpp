/*
 * Checks the about box from its helper functions up to the dialog as the program shows it.
 * InsertYear and WebSiteUrl are called directly with tables of input and wanted output. The dialog
 * tests go through the AboutDialog fixture, which stores the web site setting before the windows
 * are created, then shows the box and clicks its buttons. Addresses passed to the desktop end in a
 * UrlRecorder registered as URL handler, so a test can compare what was opened with what the
 * button displays.
 */
#include "AboutBoxUnit.h"
#include "CompareView.h"
#include "FormStorage.h"
#include "MainPanel.h"
#include "MainUnit.h"
#include "MainWindowFixture.h"
#include "MeterLink.h"
#include "Windows.h"

#include <QApplication>
#include <QDate>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

// Stands in for the web browser: records every address the desktop is asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this slot by its name, the string "open" given in
    // recordOpenedAddresses, so renaming it here alone would break the recording.
    void open(const QUrl &url) { opened << url; }
};

namespace {

TEST(InsertYear, ReplacesTheFirstPlaceholderOrGoesInFront)
{
    const struct {
        const char *caption;
        int year;
        const char *want;
    } cases[] = {
        {"© XXXX Zelvano", 2031, "© 2031 Zelvano"},
        {"XXXX bis XXXX", 2031, "2031 bis XXXX"}, // only the first
        {"© Zelvano", 2031, "2031© Zelvano"},     // none: in front, no space
        {"", 2031, "2031"},
        {"xxxx", 2031, "2031xxxx"},     // the placeholder is case-sensitive
        {"XXXXX", 2031, "2031X"},       // four letters go
        {"XXX", 2031, "2031XXX"},       // three are no placeholder
        {"Jahr XXXX", 987, "Jahr 987"}, // no leading zeros
    };
    // EXPECT lets the remaining rows run after a failure, and the caption printed with it tells
    // which row failed. The literals are decoded as UTF-8 because © takes more than one byte.
    for (const auto &c : cases)
        EXPECT_EQ(InsertYear(QString::fromUtf8(c.caption), c.year), QString::fromUtf8(c.want))
            << c.caption;
}

TEST(WebSiteUrl, OnlyWebAddressesWithAHostAreOpened)
{
    const struct {
        const char *address;
        const char *want; // empty: refused
    } cases[] = {
        {"https://www.zelvano.example", "https://www.zelvano.example"},
        {"http://zelvano.example/programme?a=1&b=2", "http://zelvano.example/programme?a=1&b=2"},
        {"  https://zelvano.example/  ", "https://zelvano.example/"},
        {"HTTPS://zelvano.example", "https://zelvano.example"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"mailto:info@zelvano.example", ""},
        {"ftp://zelvano.example", ""},
        {"smb://server/share", ""},
        {"https://", ""},
        {"www.zelvano.example", ""}, // no scheme: a relative name
        {"/usr/bin/xterm", ""},
        {"-https://zelvano.example", ""},
        {"https://zelvano example", ""},
        {"", ""},
    };
    // A refused address comes back as an empty QUrl, whose toString() is empty, so refusals and
    // accepted addresses share one comparison. Accepted ones are compared in normalised form:
    // outer blanks gone and the scheme in lower case.
    for (const auto &c : cases)
        EXPECT_EQ(WebSiteUrl(QString::fromUtf8(c.address)).toString(), QString::fromUtf8(c.want))
            << c.address;
}

// The windows as the program makes them, with the web site setting given and the
// desktop's opening of addresses recorded.
class AboutDialog : public MainWindow {
protected:
    // URL handlers are registered for the whole process and point at this fixture's recorder, so
    // they are removed before it is destroyed. Tests that registered none pass through here too,
    // which does nothing for them.
    void TearDown() override
    {
        for (const char *scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        MainWindow::TearDown();
    }

    // Makes the windows without showing the main window.
    void createWindows(const QString *webSite = nullptr)
    {
        // A null pointer leaves the setting untouched, while a pointer to an empty string stores
        // an empty address; the two are different cases.
        if (webSite)
            FormStorage::openSettings()->setValue("TAboutBox/WebSite", *webSite);
        Windows::create();
    }

    // Schemes the box must refuse are registered as well, so an address let through by mistake
    // shows up in the recorder.
    void recordOpenedAddresses()
    {
        for (const char *scheme : kSchemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &browser, "open");
    }

    // Needed before any click on the box. A failed ASSERT in here leaves only this helper, not the
    // test that called it.
    void showAbout()
    {
        AboutBox->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(AboutBox));
    }

    // Registering and removing both walk this list, so a scheme added here is covered by both.
    static constexpr const char *kSchemes[] = {"http",       "https", "file",
                                               "javascript", "ftp",   "mailto"};
    UrlRecorder browser;
};

TEST_F(AboutDialog, ControlsSitWhereTheLayoutPutsThem)
{
    createWindows();
    EXPECT_EQ(AboutBox->windowTitle(), "Info");
    EXPECT_EQ(AboutBox->size(), QSize(664, 453));
    // Equal minimum and maximum sizes mean that the user cannot resize the box.
    EXPECT_EQ(AboutBox->minimumSize(), AboutBox->maximumSize());
    EXPECT_FALSE(AboutBox->windowFlags() & Qt::WindowMinMaxButtonsHint);
    // Positions are relative to the parent named in the row, so a control moved to another parent
    // would need new coordinates.
    const struct {
        const char *name;
        const char *parent;
        QRect rect;
    } controls[] = {
        {"Panel1", "AboutBox", {8, 8, 649, 385}},     {"ProgramIcon", "Panel1", {16, 40, 306, 322}},
        {"ProductName", "Panel1", {8, 8, 406, 29}},   {"Copyright", "Panel1", {336, 40, 208, 13}},
        {"Comments", "Panel1", {336, 56, 257, 33}},   {"Label1", "Panel1", {336, 96, 283, 13}},
        {"Label2", "Panel1", {336, 112, 238, 13}},    {"Label3", "Panel1", {336, 128, 238, 121}},
        {"BitBtnXP1", "Panel1", {336, 240, 169, 25}}, {"BitBtn1", "AboutBox", {241, 404, 181, 37}},
    };
    for (const auto &c : controls) {
        auto *w = AboutBox->findChild<QWidget *>(c.name);
        // ASSERT rather than EXPECT, since the next lines dereference the pointer.
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(w->parentWidget()->objectName(), c.parent) << c.name;
        EXPECT_EQ(w->geometry(), c.rect) << c.name;
    }
    EXPECT_EQ(AboutBox->Panel1->palette().color(QPalette::Window), QColor(240, 202, 166));
    EXPECT_TRUE(AboutBox->Panel1->autoFillBackground());
    EXPECT_TRUE(AboutBox->ProductName->text().contains("Zelvano"));
    EXPECT_TRUE(AboutBox->ProductName->font().bold());
    EXPECT_EQ(AboutBox->ProductName->font().pixelSize(), 24);
    EXPECT_TRUE(AboutBox->Label1->font().bold());
    EXPECT_TRUE(AboutBox->Comments->wordWrap());
    EXPECT_TRUE(AboutBox->Label3->wordWrap());
    for (QLabel *l : {AboutBox->Comments, AboutBox->Label1, AboutBox->Label2, AboutBox->Label3})
        EXPECT_FALSE(l->text().isEmpty()) << l->objectName().toStdString();

    // The program picture: of its own size, stretched to the control.
    EXPECT_TRUE(AboutBox->ProgramIcon->hasScaledContents());
    EXPECT_EQ(AboutBox->ProgramIcon->pixmap().size(), QSize(306, 322));

    EXPECT_EQ(AboutBox->BitBtnXP1->text(), "https://www.zelvano.example");
    EXPECT_EQ(AboutBox->BitBtn1->text(), "OK");
    EXPECT_TRUE(AboutBox->BitBtn1->isDefault());
    // The focus chain also holds widgets that take no focus, such as labels; skipping them gives
    // the control the Tab key reaches next.
    QWidget *afterWebButton = AboutBox->BitBtnXP1->nextInFocusChain();
    while (afterWebButton->focusPolicy() == Qt::NoFocus)
        afterWebButton = afterWebButton->nextInFocusChain();
    EXPECT_EQ(afterWebButton, AboutBox->BitBtn1);
}

TEST_F(AboutDialog, TheCopyrightYearIsTheYearOfTheStartAndStays)
{
    createWindows();
    const QString year = QString::number(QDate::currentDate().year());
    const QString caption = AboutBox->Copyright->text();
    EXPECT_TRUE(caption.contains(year)) << caption.toStdString();
    EXPECT_FALSE(caption.contains("XXXX"));
    EXPECT_EQ(caption, InsertYear(QStringLiteral("\u00A9 XXXX Zelvano"), year.toInt()));
    // Shown twice because a second insertion would be visible: "© 2031 Zelvano" has no placeholder
    // left, so the year would go in front, as "2031© 2031 Zelvano".
    for (int i = 0; i < 2; ++i) {
        showAbout();
        QTest::mouseClick(AboutBox->BitBtn1, Qt::LeftButton);
        EXPECT_FALSE(AboutBox->isVisible());
        EXPECT_EQ(AboutBox->result(), QDialog::Accepted);
        EXPECT_EQ(AboutBox->Copyright->text(), caption);
    }
}

// A button reads a single & as a shortcut mark, so the caption doubles it while the opened address
// keeps one. Refused addresses are still displayed but open nothing.
TEST_F(AboutDialog, TheWebButtonOpensTheAddressItShows)
{
    const struct {
        const char *setting;
        const char *caption;
        const char *opened; // nothing when empty
    } cases[] = {
        {"https://www.zelvano.example", "https://www.zelvano.example",
         "https://www.zelvano.example"},
        {"http://zelvano.example/?a=1&b=2", "http://zelvano.example/?a=1&&b=2",
         "http://zelvano.example/?a=1&b=2"},
        {"file:///etc/passwd", "file:///etc/passwd", ""},
        {"javascript:alert(1)", "javascript:alert(1)", ""},
        {"mailto:info@zelvano.example", "mailto:info@zelvano.example", ""},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        // Each round builds the windows anew, so that the box is created with that round's
        // setting.
        Windows::destroy();
        // The recorder outlives the round, so earlier addresses would otherwise be counted again.
        browser.opened.clear();
        const QString setting = QString::fromUtf8(c.setting);
        createWindows(&setting);
        recordOpenedAddresses();
        showAbout();
        EXPECT_EQ(AboutBox->BitBtnXP1->text(), QString::fromUtf8(c.caption));
        QTest::mouseClick(AboutBox->BitBtnXP1, Qt::LeftButton);
        // Tests the first character: an empty string stands for no opening at all.
        if (*c.opened) {
            EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(QString::fromUtf8(c.opened))});
        } else {
            EXPECT_TRUE(browser.opened.isEmpty());
        }
        // Opening or refusing an address neither closes the box nor raises a message.
        EXPECT_TRUE(AboutBox->isVisible());
        EXPECT_TRUE(messages.isEmpty());
    }
}

TEST_F(AboutDialog, WithoutABrowserNothingIsReported)
{
    createWindows();
    showAbout();
    // No handler and no browser on this platform: the desktop cannot open the address.
    QTest::mouseClick(AboutBox->BitBtnXP1, Qt::LeftButton);
    EXPECT_TRUE(AboutBox->isVisible());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(AboutDialog, TheMainWindowsInfoButtonShowsItModally)
{
    start();
    messages.clear(); // the start pictures are missing
    bool shownModally = false;
    // Set before the click, because a modal box holds the click until it is closed. The timer
    // fires inside the box's own event loop, looks at the active modal widget and closes it;
    // without it the test would hang.
    QTimer::singleShot(100, [&] {
        shownModally = QApplication::activeModalWidget() == AboutBox;
        AboutBox->close(); // the close box
    });
    QTest::mouseClick(MainForm->Panel1->AboutBtn, Qt::LeftButton);
    EXPECT_TRUE(shownModally);
    // Closing the window counts as rejection, unlike the OK button, which accepts.
    EXPECT_EQ(AboutBox->result(), QDialog::Rejected);
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace

#include "AboutBoxTest.moc"
