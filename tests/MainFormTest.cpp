/*
 * Runs the main window under Google Test and checks what a user would see: layout, start pictures,
 * captions, zoom, blinking, dialogs, saving and error boxes. A test that needs start pictures
 * writes them first, because they load on the first show. It then works the controls and compares
 * render count, pixel buffers, canvas and recorded messages with their earlier state. Modal
 * dialogs hold up the click that opens them, so their answers are queued on timers beforehand. The
 * windows are globals such as MainForm, so a second set is created after the first is destroyed.
 */
#include "AboutBoxUnit.h"
#include "AssistentFUnit.h"
#include "CompareView.h"
#include "GdiPlus.h"
#include "HandlerGuard.h"
#include "MainPanel.h"
#include "MainUnit.h"
#include "MainWindowFixture.h"
#include "MeterLink.h"
#include "PaintBox.h"
#include "PrintFUnit.h"
#include "RandFUnit.h"
#include "SpinEdit.h"
#include "Windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

TEST_F(MainWindow, ControlsSitWhereTheLayoutPutsThem)
{
    // No start pictures are written here, so the window holds the blank pictures on which the
    // scroll ranges below depend.
    start();
    // The parts in the table add up to this size: 644 for the scroll box and 17 for the vertical
    // bar make 661, and 193 for the panel, 277 and 17 make 487. The paint box is 4 pixels smaller
    // than its scroll box each way.
    EXPECT_EQ(MainForm->size(), QSize(661, 487));
    EXPECT_EQ(MainForm->windowTitle(), "Zelvano Motivo 1.0");
    EXPECT_EQ(MainForm->PaintBox1->size(), QSize(640, 273));
    const struct {
        const char *name;
        QRect rect;
        const char *caption;
    } controls[] = {
        {"OpenPictureBtn", {8, 8, 121, 33}, "Bild 1 öffnen..."},
        {"Bild2OffnenBtn", {136, 8, 121, 33}, "Bild 2 öffnen..."},
        {"OverlapBtn", {264, 8, 233, 33}, "Bilder deckungsgleich überlagern..."},
        {"BildSpeichernBtn", {504, 8, 121, 33}, "Bild speichern..."},
        {"PrinterSetupBtn", {384, 48, 161, 33}, "Drucker einrichten..."},
        {"PrintBtn", {552, 48, 97, 33}, "Drucken..."},
        {"AboutBtn", {552, 88, 97, 33}, "Über..."},
        {"OverLapBtn2",
         {264, 120, 385, 33},
         "Bilder deckungsgleich überlagern ohne Rotation/mit Stauchung Y..."},
        {"EinAusblendenCheck",
         {16, 144, 241, 17},
         "Bild aller X Millisekunden ein- und ausblenden:"},
        {"zoomed", {109, 48, 84, 21}, nullptr},
        {"Zoomed2", {109, 72, 84, 21}, nullptr},
        {"TransEd", {109, 96, 84, 21}, nullptr},
        {"StauchYEd", {109, 120, 84, 21}, nullptr},
        {"MilliSekEd", {109, 168, 84, 21}, nullptr},
        {"XmoveEd", {293, 48, 84, 21}, nullptr},
        {"YMoveEd", {293, 72, 84, 21}, nullptr},
        {"WinkelEd", {293, 96, 84, 21}, nullptr},
        {"Panel1", {0, 0, 661, 193}, nullptr},
        {"ScrollBar2", {644, 193, 17, 277}, nullptr},
        {"ScrollBar1", {0, 470, 644, 17}, nullptr},
        {"ScrollBox1", {0, 193, 644, 277}, nullptr},
    };
    for (const auto &c : controls) {
        auto *w = MainForm->findChild<QWidget *>(c.name);
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(w->geometry(), c.rect) << c.name;
        if (c.caption) {
            // The cast gives null for anything that is not a button, so a row may carry a caption
            // only if its control is a push button or a check box.
            const QString text = qobject_cast<QAbstractButton *>(w)->text();
            EXPECT_EQ(text, QString::fromUtf8(c.caption));
        }
    }
    const struct {
        SpinEdit *edit;
        const char *label;
        const char *text;
        const char *start;
    } spins[] = {
        {MainForm->Panel1->zoomed, "Label1", "Globaler Zoom:", "100"},
        {MainForm->Panel1->Zoomed2, "Label2", "Zoom Bild 2:", nullptr},
        {MainForm->Panel1->TransEd, "Label3", "Transparenz in %:", "50"},
        {MainForm->Panel1->StauchYEd, "Label7", "Stauchung Y:", nullptr},
        {MainForm->Panel1->MilliSekEd, "Label8", "Millisekunden:", "100"},
        {MainForm->Panel1->XmoveEd, "Label4", "X-Verschiebung:", "0"},
        {MainForm->Panel1->YMoveEd, "Label5", "Y-Verschiebung:", "0"},
        {MainForm->Panel1->WinkelEd, "Label6", "Winkel:", nullptr},
    };
    for (const auto &s : spins) {
        auto *label = MainForm->findChild<QLabel *>(s.label);
        ASSERT_NE(label, nullptr) << s.label;
        EXPECT_EQ(label->text(), QString::fromUtf8(s.text));
        // The buddy ties the label to its edit for keyboard access, and also proves that the label
        // text belongs to this control and not to its neighbour.
        EXPECT_EQ(label->buddy(), s.edit);
        // A null start text skips the comparison of the text. Zoomed2 and WinkelEd are compared as
        // numbers after the loop, so the way they write their decimals does not matter.
        if (s.start) {
            EXPECT_EQ(s.edit->text(), s.start) << s.label;
        }
    }
    EXPECT_DOUBLE_EQ(double(MainForm->Panel1->Zoomed2->value()), 100);
    EXPECT_DOUBLE_EQ(double(MainForm->Panel1->WinkelEd->value()), 0);
    // The blank 320 x 320 picture at 100 %, with a view's room each way; a page is a view.
    EXPECT_EQ(MainForm->ScrollBar1->minimum(), -640);
    // The range runs from minus one view width to the drawn picture width: -640 to 320 at 100 %.
    // The vertical bar starts at minus the view height, -273, by the same rule.
    EXPECT_EQ(MainForm->ScrollBar1->maximum(), 320);
    EXPECT_EQ(MainForm->ScrollBar1->pageStep(), 640);
    EXPECT_EQ(MainForm->ScrollBar2->minimum(), -273);
    EXPECT_EQ(MainForm->ScrollBar2->singleStep(), 10);
    EXPECT_EQ(MainForm->ScrollBar2->pageStep(), 273);
    EXPECT_FALSE(MainForm->Timer1->isActive());
}

TEST_F(MainWindow, WindowsAreCreatedOnceInTheirOrder)
{
    start();
    ASSERT_TRUE(AssistentForm && PrintForm && AboutBox && RandForm);
    EXPECT_EQ(AssistentForm->parent(), MainForm);
    EXPECT_EQ(RandForm->windowTitle(), "Rand um Bild 1 bei der Ausgabe");
    EXPECT_EQ(PrintForm->windowTitle(), "Bild drucken...");
    const QObjectList children = MainForm->children();
    // Qt appends a child to its parent's list when it is created, so a rising index means creation
    // order. indexOf gives -1 for a stranger, which would pass as the smallest index; the parent
    // check on AssistentForm above rules that out.
    EXPECT_LT(children.indexOf(AssistentForm), children.indexOf(PrintForm));
    EXPECT_LT(children.indexOf(PrintForm), children.indexOf(AboutBox));
    EXPECT_LT(children.indexOf(AboutBox), children.indexOf(RandForm));
}

TEST_F(MainWindow, AFirstStartIsCentredAndAStoredPlacementWins)
{
    start();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Within a few pixels: odd sizes and the frame round the centre.
    EXPECT_LE((MainForm->geometry().center() - screen.center()).manhattanLength(), 8);
    // A spot near the top left corner is far from the centre, so the second start cannot reach it
    // by centring again.
    MainForm->move(screen.topLeft() + QPoint(30, 40));
    MainForm->close();
    // The window objects have to go before the next start, so that the position can come back only
    // from what was stored at closing and not from a window still alive.
    Windows::destroy();

    start(); // the placement stored at closing comes back
    EXPECT_EQ(MainForm->pos(), screen.topLeft() + QPoint(30, 40));
}

TEST_F(MainWindow, FirstShowLoadsTheStartPicturesOnceAndFitsTheZoom)
{
    // The sizes are chosen so that the two directions ask for different zooms, which shows that
    // the smaller one is taken.
    writeStartPicture("bild1.jpg", 1000, 500, Qt::red);
    writeStartPicture("bild2.jpg", 300, 200, Qt::blue);
    start();
    EXPECT_TRUE(messages.isEmpty()) << texts().join("; ").toStdString();
    EXPECT_EQ(MainForm->di.width(), 1000);
    EXPECT_EQ(MainForm->di.height(), 500);
    EXPECT_EQ(MainForm->di0.width(), 300);
    // Across, 64000 / 1000 gives 64; down, 27300 / 500 gives 54.6, which integer division cuts to
    // 54. The smaller value lets the whole picture fit.
    EXPECT_EQ(MainForm->Panel1->zoomed->text(), "54"); // min(640 * 100 / 1000, 273 * 100 / 500)

    const int renders = MainForm->renderCount();
    // The address of the pixel buffer stands for the identity of the loaded picture: a second load
    // on showing again would put another buffer in its place and add a render.
    const BYTE *pixels = MainForm->di.record().poi;
    MainForm->hide();
    MainForm->show();
    EXPECT_EQ(MainForm->di.record().poi, pixels);
    EXPECT_EQ(MainForm->renderCount(), renders);
}

TEST_F(MainWindow, TheCaptionNamesTheLoadedPictureFiles)
{
    writeStartPicture("bild1.jpg", 100, 50, Qt::red);
    start(); // bild2.jpg is missing: picture 2 stays blank
    // A dash takes the place of a picture that has no file, so the order of the two names stays
    // readable.
    EXPECT_EQ(MainForm->windowTitle(), "Zelvano Motivo 1.0 \u2013 bild1.jpg / \u2013");
    writeStartPicture("zweites Bild.jpg", 30, 20, Qt::blue);
    MainForm->LadeBild2(dir.filePath("zweites Bild.jpg"));
    EXPECT_EQ(MainForm->windowTitle(), "Zelvano Motivo 1.0 \u2013 bild1.jpg / zweites Bild.jpg");
    MainForm->LadeBild(dir.filePath("fehlt.jpg")); // a failed load keeps the names
    EXPECT_EQ(MainForm->windowTitle(), "Zelvano Motivo 1.0 \u2013 bild1.jpg / zweites Bild.jpg");
}

TEST_F(MainWindow, StartFilesNamedOnTheCommandLineReplaceTheStartPictures)
{
    writeStartPicture("bild1.jpg", 1000, 500, Qt::red);
    writeStartPicture("bild2.jpg", 300, 200, Qt::blue);
    ASSERT_TRUE(QDir(dir.path()).mkdir("named"));
    writeStartPicture("named/eins.jpg", 200, 100, Qt::green);
    writeStartPicture("named/zwei.jpg", 60, 40, Qt::yellow);
    const QString eins = dir.filePath("named/eins.jpg");
    const QString zwei = dir.filePath("named/zwei.jpg");
    const struct {
        const char *name;
        QStringList files;
        QSize picture1;
        QSize picture2;
        int failedLoads;
    } cases[] = {
        {"none: the working directory's", {}, {1000, 500}, {300, 200}, 0},
        {"two", {eins, zwei}, {200, 100}, {60, 40}, 0},
        {"relative to the working directory",
         {"named/zwei.jpg", "bild1.jpg"},
         {60, 40},
         {1000, 500},
         0},
        {"one: picture 2 stays blank", {eins}, {200, 100}, {320, 320}, 0},
        {"picture 1 missing", {dir.filePath("fehlt.jpg"), zwei}, {320, 320}, {60, 40}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // The windows are created by hand here instead of through start(), because startFiles must
        // be set after the form exists and before its first show reads it.
        Windows::create();
        MainForm->startFiles = c.files;
        MainForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm));
        EXPECT_EQ(QSize(MainForm->di.width(), MainForm->di.height()), c.picture1);
        EXPECT_EQ(QSize(MainForm->di0.width(), MainForm->di0.height()), c.picture2);
        EXPECT_EQ(texts().count("Konnte das Bild nicht laden."), c.failedLoads);
        // The total equals the failed loads, so no other message may appear. With one file named,
        // picture 2 is left blank without a load being tried, hence no message in that case.
        EXPECT_EQ(messages.size(), c.failedLoads) << texts().join("; ").toStdString();
        // The zoom fits picture 1 once it is loaded.
        if (c.failedLoads == 0) {
            // For 200 x 100 the candidates are 320 and 273, giving 273; for 60 x 40 they are 1066
            // and 682, giving 682.
            EXPECT_EQ(MainForm->Panel1->zoomed->text(),
                      QString::number(
                          qMin(640 * 100 / c.picture1.width(), 273 * 100 / c.picture1.height())));
        }
        // Clears the globals, so that the next row gets a form that has not been shown and loads
        // its start files anew.
        Windows::destroy();
    }
}

TEST_F(MainWindow, StartPicturesLoadTogetherAndAreToldInTheirOrder)
{
    // Both decoded at once; a failure of either is told as a load one after the other
    // tells it: picture 1 first, each message naming its file and its reason.
    writeStartPicture("gut1.jpg", 400, 200, Qt::red);
    writeStartPicture("gut2.jpg", 120, 80, Qt::blue);
    // The name promises a JPEG but the content is plain text, so the file opens and its decoding
    // fails. That gives another reason in the message than a file that does not exist.
    QFile text(dir.filePath("kaputt.jpg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Dies ist kein Bild.\n");
    text.close();
    const QString good1 = dir.filePath("gut1.jpg"), good2 = dir.filePath("gut2.jpg");
    const QString broken = dir.filePath("kaputt.jpg"), missing = dir.filePath("fehlt.jpg");
    const QString unreadable = QStringLiteral("Das Format der Datei wird nicht gelesen.");
    const QString absent = QStringLiteral("Die Datei gibt es nicht.");
    const struct {
        const char *name;
        QStringList files;
        QStringList details; // what the messages name, in their order
        QSize picture1, picture2;
        const char *title;
    } cases[] = {
        {"both load", {good1, good2}, {}, {400, 200}, {120, 80}, "gut1.jpg / gut2.jpg"},
        {"picture 1 fails",
         {broken, good2},
         {"kaputt.jpg\n" + unreadable},
         {320, 320},
         {120, 80},
         "\u2013 / gut2.jpg"},
        {"picture 2 fails",
         {good1, missing},
         {"fehlt.jpg\n" + absent},
         {400, 200},
         {320, 320},
         "gut1.jpg / \u2013"},
        {"both fail",
         {missing, broken},
         {"fehlt.jpg\n" + absent, "kaputt.jpg\n" + unreadable},
         {320, 320},
         {320, 320},
         "Zelvano Motivo 1.0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        Windows::create();
        MainForm->startFiles = c.files;
        // Runs while the pictures are decoded: the window's events go on meanwhile, under
        // the busy pointer.
        std::optional<Qt::CursorShape> pointerWhileLoading;
        // The shot needs a turn of the event loop, and the test itself gives none before the
        // check. If the load blocked the loop, the optional would still be empty and the
        // comparison with the wait cursor would fail.
        QTimer::singleShot(0, MainForm, [&] {
            const QCursor *cursor = QApplication::overrideCursor();
            pointerWhileLoading = cursor ? cursor->shape() : Qt::ArrowCursor;
        });
        MainForm->show();
        EXPECT_EQ(pointerWhileLoading, Qt::WaitCursor);
        // A null override cursor means that each pointer set during the load was taken back, after
        // failed loads as well.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // This must stop the test on a mismatch, since the loop below uses the message index to
        // read the expected details.
        ASSERT_EQ(messages.size(), c.details.size()) << texts().join("; ").toStdString();
        for (int i = 0; i < messages.size(); ++i) {
            EXPECT_EQ(messages[i].text, "Konnte das Bild nicht laden.");
            EXPECT_TRUE(messages[i].details.contains(c.details[i]))
                << i << ": " << messages[i].details.toStdString();
        }
        EXPECT_EQ(QSize(MainForm->di.width(), MainForm->di.height()), c.picture1);
        EXPECT_EQ(QSize(MainForm->di0.width(), MainForm->di0.height()), c.picture2);
        EXPECT_TRUE(MainForm->windowTitle().endsWith(QString::fromUtf8(c.title)))
            << MainForm->windowTitle().toStdString();
        Windows::destroy();
    }
}

TEST_F(MainWindow, MissingStartPicturesLeaveTheBlankPictures)
{
    start();
    EXPECT_EQ(texts(),
              QStringList({"Konnte das Bild nicht laden.", "Konnte das Bild nicht laden."}));
    EXPECT_TRUE(messages[0].caption.isEmpty());
    EXPECT_EQ(messages[0].type, MB_OK);
    EXPECT_EQ(MainForm->Panel1->zoomed->text(), "100");
    for (const dib *d : {&MainForm->di.record(), &MainForm->di0.record()}) {
        // A wrong width must end the test here, because the byte offsets below rest on the size.
        ASSERT_EQ(DibWidth(*d), 320);
        EXPECT_EQ(DibHeight(*d), 320);
        EXPECT_EQ(DibBitCount(*d), 24);
        EXPECT_EQ(d->poi[0], 255);
        // 320 pixels of 3 bytes make rows of 960 bytes, already a multiple of four. The last byte
        // of the last row is therefore picture data and not padding, and both ends of the buffer
        // must be white.
        EXPECT_EQ(d->poi[320 * d->bytew - 1], 255);
    }
}

TEST_F(MainWindow, AFailedLoadKeepsThePictureAndTheControls)
{
    writeStartPicture("bild1.jpg", 200, 100, Qt::red);
    writeStartPicture("bild2.jpg", 200, 100, Qt::red);
    start();
    const BYTE *pixels = MainForm->di.record().poi;
    // 77 differs from the 273 that fitting a 200 x 100 picture gives, so a refit after the failed
    // load would show. The render count is taken afterwards because setting the value renders too.
    MainForm->Panel1->zoomed->setValue(77);
    const int renders = MainForm->renderCount();
    MainForm->LadeBild(dir.filePath("nothing-here.jpg"));
    MainForm->LadeBild2(dir.filePath("nothing-here.jpg"));
    // Both start pictures exist, so these two messages come from the two loads above and not from
    // the start.
    EXPECT_EQ(texts().count("Konnte das Bild nicht laden."), 2);
    EXPECT_EQ(MainForm->di.record().poi, pixels);
    EXPECT_EQ(MainForm->Panel1->zoomed->text(), "77");
    EXPECT_EQ(MainForm->renderCount(), renders);
}

TEST_F(MainWindow, LoadingPicture2KeepsEveryControlAndRenders)
{
    start();
    writeStartPicture("other.png", 50, 40, Qt::green);
    // Both values differ from their start values, so a reset by the load would be noticed. Picture
    // 1 decides the fitted zoom, which is why loading picture 2 leaves it alone.
    MainForm->Panel1->zoomed->setValue(33);
    MainForm->Panel1->WinkelEd->setValue(12.5L);
    const int renders = MainForm->renderCount();
    MainForm->LadeBild2(dir.filePath("other.png"));
    EXPECT_EQ(MainForm->di0.width(), 50);
    EXPECT_EQ(MainForm->Panel1->zoomed->text(), "33");
    EXPECT_DOUBLE_EQ(double(MainForm->Panel1->WinkelEd->value()), 12.5);
    EXPECT_EQ(MainForm->renderCount(), renders + 1);
}

TEST_F(MainWindow, AHugePictureGetsZoomOne)
{
    start();
    // 65000 x 30000 claimed: too large to load; a picture over 100 times the view that
    // does load is one of 64100 x 100 (ratio 0 across).
    QImage wide(64100, 3, QImage::Format_Grayscale8);
    wide.fill(0);
    ASSERT_TRUE(wide.save(dir.filePath("wide.png")));
    MainForm->LadeBild(dir.filePath("wide.png"));
    // Across, 64000 / 64100 is 0 in integer division, and down, 27300 / 3 is 9100. The smaller, 0,
    // is raised to 1, as nothing could be drawn at zoom 0.
    EXPECT_EQ(MainForm->Panel1->zoomed->text(), "1");
}

TEST_F(MainWindow, TypingRendersOncePerKeystrokeAndLeavingClamps)
{
    start();
    const int renders = MainForm->renderCount();
    typeInto(MainForm->Panel1->zoomed, "150");
    // The intermediate values 1, 15 and 150 are each drawn as they are typed.
    EXPECT_EQ(MainForm->renderCount(), renders + 3);
    typeInto(MainForm->Panel1->zoomed, "50000");
    // A value above the limit stands while the edit has the focus, so that typing is not
    // disturbed; moving the focus away cuts it to 30000.
    EXPECT_DOUBLE_EQ(double(MainForm->Panel1->zoomed->value()), 50000);
    MainForm->Panel1->Zoomed2->setFocus();
    EXPECT_EQ(MainForm->Panel1->zoomed->text(), "30000");
}

TEST_F(MainWindow, ScrollBarsRender)
{
    start();
    const int renders = MainForm->renderCount();
    MainForm->ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    MainForm->ScrollBar2->setValue(-40);
    // One single step is 10, starting from 0. Each bar causes one render, whether it is moved by
    // an action or by a direct value.
    EXPECT_EQ(MainForm->ScrollBar1->value(), 10);
    EXPECT_EQ(MainForm->renderCount(), renders + 2);
}

TEST_F(MainWindow, BlinkingTogglesPicture2AndFollowsTheInterval)
{
    start();
    QTest::mouseClick(MainForm->Panel1->EinAusblendenCheck, Qt::LeftButton);
    ASSERT_TRUE(MainForm->Panel1->EinAusblendenCheck->isChecked());
    EXPECT_TRUE(MainForm->Timer1->isActive());
    // The interval is taken from the start value of MilliSekEd, 100.
    EXPECT_EQ(MainForm->Timer1->interval(), 100);

    const int renders = MainForm->renderCount();
    // qWaitFor runs the event loop, without which the timer could not fire. The two waits see
    // picture 2 hidden and then shown again, so at least two renders follow; slow machines may fit
    // in more ticks, hence the lower bound.
    EXPECT_TRUE(QTest::qWaitFor([] { return MainForm->notshowbild2(); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([] { return !MainForm->notshowbild2(); }, 2000));
    EXPECT_GE(MainForm->renderCount(), renders + 2);
    EXPECT_TRUE(MainForm->Timer1->isActive());

    // A new interval takes effect while the blinking runs, without ticking the check box again.
    MainForm->Panel1->MilliSekEd->setValue(250);
    EXPECT_EQ(MainForm->Timer1->interval(), 250);
    EXPECT_TRUE(MainForm->Timer1->isActive());

    // Zero and negative intervals stop the timer but leave the box ticked, so that typing a
    // positive number afterwards starts it again by itself.
    typeInto(MainForm->Panel1->MilliSekEd, "0");
    EXPECT_FALSE(MainForm->Timer1->isActive());
    typeInto(MainForm->Panel1->MilliSekEd, "-20");
    EXPECT_FALSE(MainForm->Timer1->isActive());
    typeInto(MainForm->Panel1->MilliSekEd, "30");
    EXPECT_TRUE(MainForm->Timer1->isActive());
    EXPECT_EQ(MainForm->Timer1->interval(), 30);
}

TEST_F(MainWindow, CancelledOpenDialogChangesNothing)
{
    start();
    const int renders = MainForm->renderCount();
    const BYTE *pixels = MainForm->di.record().poi;
    // click() does not return until the dialog is closed, so the rejection has to be queued before
    // it.
    QTimer::singleShot(50, [] { MainForm->OpenDialog1->reject(); });
    MainForm->Panel1->OpenPictureBtn->click();
    EXPECT_EQ(MainForm->renderCount(), renders);
    EXPECT_EQ(MainForm->di.record().poi, pixels);
    EXPECT_TRUE(MainForm->OpenDialog1->nameFilters().first().startsWith("Alle Bilder ("));
}

TEST_F(MainWindow, OpenDialogLoadsTheChosenPicture)
{
    start();
    writeStartPicture("chosen.jpg", 640, 546, Qt::yellow);
    // Types the file's full name into the dialog and confirms it, as a user does.
    QTimer::singleShot(50, [this] {
        // This is the object name of the line edit inside Qt's own file dialog. A native platform
        // dialog has no such child, so the test depends on the Qt one being used.
        auto *name = MainForm->OpenDialog1->findChild<QLineEdit *>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(dir.filePath("chosen.jpg"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    MainForm->Panel1->OpenPictureBtn->click();
    EXPECT_EQ(MainForm->di.width(), 640);
    // Across, 64000 / 640 gives 100; down, 27300 / 546 gives exactly 50, which is the smaller.
    EXPECT_EQ(MainForm->Panel1->zoomed->text(), "50");
}

TEST_F(MainWindow, AnErrorInAHandlerEndsItAndShowsTheErrorBox)
{
    start();
    messages.clear();
    bool after = false;
    QPushButton button;
    connectHandler(&button, &QPushButton::clicked, MainForm, &TMainForm::PaintBox1Paint);
    QObject::connect(&button, &QPushButton::clicked, [&] {
        // guarded() catches the exception inside the slot, since Qt does not support exceptions
        // passing through its signal delivery. What follows the throw is skipped, as the flag
        // shows.
        guarded([&] {
            throw std::runtime_error(
                "(GDI+ Error) One of the arguments passed to the method was not valid");
            after = true;
        });
    });
    button.click();
    EXPECT_FALSE(after);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last().text,
              "(GDI+ Error) One of the arguments passed to the method was not valid");
    EXPECT_EQ(messages.last().caption, QCoreApplication::applicationName());
    // The mask compares just the bits of the error box, so further flags in the type do not
    // matter.
    EXPECT_EQ(messages.last().type & kErrorBoxType, kErrorBoxType);
    button.click(); // the program goes on
    // Two clicks give two messages in all, so the paint handler connected to the same button adds
    // none.
    EXPECT_EQ(messages.size(), 2);
}

} // namespace

namespace {

// Adds access to the painted pixels for the tests that judge the picture itself and not just
// counters and texts. Coordinates are those of the paint box, from its top left corner.
class MainWindowView : public MainWindow {
protected:
    QRgb viewPixel(int x, int y) const { return MainForm->PaintBox1->canvas().pixel(x, y); }
};

TEST_F(MainWindowView, ZeroZoomTypedRendersAtZoomOne)
{
    writeStartPicture("bild1.jpg", 400, 200, Qt::blue);
    start();
    const int renders = MainForm->renderCount();
    // Zero is replaced at once during typing, unlike a value that is too large, which waits for
    // the focus to leave. Writing 1 back changes the control again and so renders a second time.
    typeInto(MainForm->Panel1->zoomed, "0");
    EXPECT_EQ(MainForm->Panel1->zoomed->text(), "1");
    EXPECT_GE(MainForm->renderCount(), renders + 2); // the guard's nested render
    EXPECT_EQ(MainForm->bit.size(), MainForm->PaintBox1->size());
}

TEST_F(MainWindowView, TheViewShowsTheCompositeAndFollowsTheScrollBars)
{
    writeStartPicture("bild1.jpg", 100, 50, Qt::blue);
    writeStartPicture("bild2.jpg", 10, 10, Qt::red);
    start();
    // Fitting 100 x 50 would give zoom 546. At 100 a picture pixel is a view pixel, so picture 1
    // covers x from 0 to 99 and the points at 50 and 150 lie inside and outside it.
    MainForm->Panel1->zoomed->setValue(100);
    MainForm->Panel1->TransEd->setValue(100);
    // The colours are compared with some room because JPEG does not keep them exactly. The
    // background does not come from a file and must be pure white.
    EXPECT_GT(qBlue(viewPixel(50, 25)), 240);
    EXPECT_LT(qRed(viewPixel(50, 25)), 10);
    EXPECT_EQ(viewPixel(150, 25), qRgb(255, 255, 255));
    MainForm->ScrollBar1->setValue(-100);
    EXPECT_LT(qRed(viewPixel(150, 25)), 10); // picture 1 moved 100 pixels to the right
    EXPECT_EQ(viewPixel(50, 25), qRgb(255, 255, 255));
}

TEST_F(MainWindowView, AGraphicsFailureKeepsThePreviousViewAndShowsTheError)
{
    writeStartPicture("bild1.jpg", 300, 200, Qt::blue);
    start();
    messages.clear();
    // The copy holds its own pixels, so that painting into the canvas later cannot change what it
    // is compared with.
    const QImage before = MainForm->PaintBox1->canvas().copy();
    // Arms one failure for the named GDI+ call. The later render at 10 goes through without being
    // armed again, which the unchanged message count confirms.
    GdiPlus::failNext("GdipDrawImageRectRect", InvalidParameter);
    MainForm->Panel1->TransEd->setValue(0); // renders, and the drawing of picture 2 fails
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text,
              "(GDI+ Error) One of the arguments passed to the method was not valid");
    EXPECT_EQ(messages[0].type & kErrorBoxType, kErrorBoxType);
    EXPECT_EQ(MainForm->PaintBox1->canvas(), before);
    EXPECT_EQ(MainForm->Panel1->TransEd->text(), "0"); // the value written before the error stays
    MainForm->Panel1->TransEd->setValue(10);           // the program goes on
    EXPECT_EQ(messages.size(), 1);
    EXPECT_NE(MainForm->PaintBox1->canvas(), before);
}

TEST_F(MainWindowView, SavingWritesTheExportCompositeWithItsMargins)
{
    writeStartPicture("bild1.jpg", 200, 100, Qt::blue);
    start();
    // At zoom 100 the exported picture keeps its 200 x 100 pixels, so the margins can be read
    // directly from the saved size.
    MainForm->Panel1->zoomed->setValue(100);
    MainForm->Panel1->TransEd->setValue(100); // picture 2 invisible
    RandForm->RandLEd->setValue(10);
    RandForm->RandOEd->setValue(20);
    RandForm->RandREd->setValue(30);
    RandForm->RandUEd->setValue(40);
    const QString target = dir.filePath("ergebnis");
    // Two windows follow each other within one click: first the margins, then the file name. Both
    // answers are queued before the click, the second late enough for the save dialog to be open
    // by then.
    QTimer::singleShot(50, [] { RandForm->BitBtn1->click(); });
    QTimer::singleShot(300, [&] {
        auto *name = MainForm->SaveDialog1->findChild<QLineEdit *>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(target);
        QTest::keyClick(name, Qt::Key_Return);
    });
    const int renders = MainForm->renderCount();
    MainForm->Panel1->BildSpeichernBtn->click();
    // The click may return before the file is written, so the test waits for the save before it
    // reads the result.
    ASSERT_TRUE(waitForSave());
    EXPECT_FALSE(MainForm->paintforexport);
    EXPECT_EQ(MainForm->bit.size(), MainForm->PaintBox1->size()); // the view untouched
    EXPECT_GE(MainForm->renderCount(), renders + 1);
    // The name was typed without an extension, and the program adds .bmp to it.
    const QImage saved(target + ".bmp");
    ASSERT_FALSE(saved.isNull()) << texts().join("; ").toStdString();
    // The width is 10 + 200 + 30 and the height 20 + 100 + 40. Picture 1 therefore starts at (10,
    // 20): the point (5, 5) lies in the white margin and (12, 22) just inside the picture.
    EXPECT_EQ(saved.size(), QSize(240, 160));
    EXPECT_EQ(saved.pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_GT(qBlue(saved.pixel(12, 22)), 200);
    EXPECT_LT(qRed(saved.pixel(12, 22)), 60);
}

TEST_F(MainWindowView, ATooLargeExportIsRefusedWithAMessage)
{
    start();
    messages.clear();
    MainForm->Panel1->zoomed->setValue(30000); // 96000 x 96000 pixels
    // Just the margin window gets an answer. The refusal has to come before the save dialog, which
    // nothing here would close.
    QTimer::singleShot(50, [] { RandForm->BitBtn1->click(); });
    MainForm->Panel1->BildSpeichernBtn->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.contains("zu groß")) << messages[0].text.toStdString();
    // A refused export must also put the flag back and leave the view bitmap at its own size, or
    // later renders would go on as exports.
    EXPECT_FALSE(MainForm->paintforexport);
    EXPECT_EQ(MainForm->bit.size(), MainForm->PaintBox1->size());
}

} // namespace

namespace {

TEST_F(MainWindowView, Picture2ReducedFarIsDrawnAgainFromItsLevelsOnceTheyAreMade)
{
    // One-pixel black and white columns, drawn at about a tenth (not a round one, where
    // every sample would fall between a black and a white column alike): from the
    // picture's own pixels they show as bands, from its levels as an even grey. No input
    // follows the load: the window draws again by itself once the levels are made.
    QImage columns(2000, 1500, QImage::Format_RGB32);
    for (int y = 0; y < columns.height(); ++y)
        for (int x = 0; x < columns.width(); ++x)
            columns.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    // PNG keeps the columns exactly; a lossy format would blur them and soften the bands the test
    // looks for.
    ASSERT_TRUE(columns.save(dir.filePath("columns.png"), "PNG"));
    writeStartPicture("bild1.jpg", 400, 300, Qt::white);
    writeStartPicture("bild2.jpg", 40, 30, Qt::white);
    start();
    // At transparency 0 picture 2 covers picture 1, so the greys measured come from picture 2
    // alone.
    MainForm->Panel1->TransEd->setValue(0);
    MainForm->Panel1->zoomed->setValue(10);
    // The zooms multiply: 0.10 times 1.073 draws 2000 x 1500 at about 214 x 160. The area checked
    // below ends at x 204 and y 149, which keeps it clear of the blended edges.
    MainForm->Panel1->Zoomed2->setValue(107.3);
    const int renders = MainForm->renderCount();
    MainForm->LadeBild2(dir.filePath("columns.png"));
    // Equal parts of 0 and 255 average to about 128. One pixel more than 16 away is enough to
    // count as a band and end the scan.
    const auto evenGrey = [this] {
        for (int y = 10; y < 150; ++y)
            for (int x = 10; x < 205; ++x)
                if (std::abs(qGreen(viewPixel(x, y)) - 128) > 16)
                    return false;
        return true;
    };
    // This has to come straight after the load, before the test gives the event loop a turn in
    // which the render from the levels could happen.
    EXPECT_FALSE(evenGrey()); // the load's render, from the picture itself
    EXPECT_TRUE(QTest::qWaitFor(evenGrey, 10000));
    EXPECT_GE(MainForm->renderCount(), renders + 2); // the load's render, then the levels'
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace
