// Files that fail the program: saving where nothing can be written ends in a message and
// leaves an existing file as it was; start pictures that are folders, empty, pipes or
// unreadable are failed loads like any other.
#include "CompareView.h"
#include "GlobalMemory.h"
#include "MainPanel.h"
#include "MainUnit.h"
#include "MainWindowFixture.h"
#include "MessageBox.h"
#include "MeterLink.h"
#include "PaintBox.h"
#include "PictureFixtures.h"
#include "RandFUnit.h"
#include "SpinEdit.h"
#include "Windows.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kSaveFailed[] = "Das Bild konnte nicht gespeichert werden:";
constexpr char kLoadFailed[] = "Konnte das Bild nicht laden.";
// Set in the child process that saves under a file size limit: the folder to save into.
constexpr char kLimitedSaveDir[] = "MOTIVO_LIMITED_SAVE_DIR";

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

class FileFailure : public MainWindow {
protected:
    void writePicture(const QString &path, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(path, "PNG"));
    }

    // Runs the save command as a user does: the margins dialog confirmed, the file name
    // typed into the save dialog, an overwrite confirmed. True when the save dialog came.
    bool saveAs(const QString &fileName)
    {
        bool named = false;
        QTimer driver;
        driver.setInterval(10);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal == RandForm) {
                RandForm->BitBtn1->click();
            } else if (modal == MainForm->SaveDialog1 && !named) {
                named = true;
                auto *name = MainForm->SaveDialog1->findChild<QLineEdit *>("fileNameEdit");
                name->setText(fileName);
                // Outside this tick: the overwrite question that may follow runs a loop of
                // its own, in which this timer has to tick again.
                QTimer::singleShot(0, name, [name] { QTest::keyClick(name, Qt::Key_Return); });
            } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                box->button(QMessageBox::Yes)->click(); // replace the existing file
            }
        });
        driver.start();
        MainForm->Panel1->BildSpeichernBtn->click();
        waitForSave();
        return named;
    }
};

TEST_F(FileFailure, SavingIntoAMissingFolderEndsInAMessage)
{
    start();
    messages.clear();
    const QString target = dir.filePath("nowhere/deeper/ergebnis.bmp");
    ASSERT_TRUE(saveAs(target));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.startsWith(kSaveFailed)) << messages[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(QDir(dir.filePath("nowhere")).exists());
    // The program goes on: the view is rendered again.
    EXPECT_FALSE(MainForm->paintforexport);
    EXPECT_EQ(MainForm->bit.size(), MainForm->PaintBox1->size());
}

TEST_F(FileFailure, SavingIntoAReadOnlyFolderKeepsTheOldFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders; the file size limit test covers "
                        "the failing write";
    start();
    messages.clear();
    const QString folder = dir.filePath("locked");
    ASSERT_TRUE(QDir(dir.path()).mkdir("locked"));
    const QString existing = folder + "/ergebnis.bmp";
    ASSERT_TRUE(writeFile(existing, "the old picture"));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool named = saveAs(existing);
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(named);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.startsWith(kSaveFailed)) << messages[0].text.toStdString();
    EXPECT_EQ(readAll(existing), "the old picture");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList("ergebnis.bmp"));
}

// Runs only as the child of the test below, with the file size limit in force.
TEST_F(FileFailure, ChildSavesBeyondTheFileSizeLimit)
{
    const QString folder = qEnvironmentVariable(kLimitedSaveDir);
    if (folder.isEmpty())
        GTEST_SKIP() << "run by SavingBeyondTheFileSizeLimitKeepsTheOldFile";
    writePicture(dir.filePath("bild1.jpg"), QSize(400, 300)); // 360000 bytes as BMP
    start();
    messages.clear();
    ASSERT_TRUE(saveAs(folder + "/ergebnis.bmp"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.startsWith(kSaveFailed)) << messages[0].text.toStdString();
}

// A disk that fills up while the picture is written, as an ordinary user can have it: the
// file size limit of a child process, whose writes then fail (the limit's signal ignored).
TEST_F(FileFailure, SavingBeyondTheFileSizeLimitKeepsTheOldFile)
{
    if (qEnvironmentVariableIsSet(kLimitedSaveDir))
        GTEST_SKIP();
    const QString existing = dir.filePath("ergebnis.bmp");
    ASSERT_TRUE(writeFile(existing, "the old picture"));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kLimitedSaveDir, dir.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.setChildProcessModifier([] {
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_IGN);
    });
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=FileFailure.ChildSavesBeyondTheFileSizeLimit"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_EQ(readAll(existing), "the old picture");
    // No half-written temporary file is left beside it.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left.filter("ergebnis"), QStringList("ergebnis.bmp"));
}

// How a start picture can fail to be a picture file.
struct BadFile {
    const char *kind;
    std::function<bool(const QString &path)> make;
    bool needsNonRoot;
};

const BadFile kBadFiles[] = {
    {"folder", [](const QString &p) { return QDir().mkdir(p); }, false},
    {"empty file", [](const QString &p) { return writeFile(p, QByteArray()); }, false},
    {"named pipe",
     [](const QString &p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }, false},
    {"unreadable file",
     [](const QString &p) {
         QImage image(10, 10, QImage::Format_RGB32);
         image.fill(Qt::red);
         return image.save(p, "JPEG") && QFile::setPermissions(p, QFileDevice::Permissions());
     },
     true},
};

TEST_F(FileFailure, StartPicturesThatAreNoPictureFilesAreFailedLoads)
{
    for (const BadFile &bad : kBadFiles) {
        SCOPED_TRACE(bad.kind);
        if (bad.needsNonRoot && ::geteuid() == 0)
            continue; // root reads every file
        QTemporaryDir work;
        ASSERT_TRUE(QDir::setCurrent(work.path()));
        ASSERT_TRUE(bad.make(work.filePath("bild1.jpg")));
        ASSERT_TRUE(bad.make(work.filePath("bild2.jpg")));
        messages.clear();
        const std::size_t liveBlocks = GlobalMemory::stats().liveBlocks;
        start();
        EXPECT_EQ(texts(), QStringList({kLoadFailed, kLoadFailed}));
        // The blank pictures stand, and nothing was kept of the failed loads.
        for (const dib *d : {&MainForm->di.record(), &MainForm->di0.record()}) {
            EXPECT_EQ(DibWidth(*d), 320);
            EXPECT_EQ(DibHeight(*d), 320);
        }
        EXPECT_EQ(GlobalMemory::stats().liveBlocks, liveBlocks + 2);
        EXPECT_EQ(MainForm->Panel1->zoomed->text(), "100");

        // Once a picture has loaded, the same file leaves it and the zoom as they are.
        writePicture(work.filePath("good.png"), QSize(200, 100));
        MainForm->LadeBild(work.filePath("good.png"));
        const BYTE *pixels = MainForm->di.record().poi;
        const QString zoom = MainForm->Panel1->zoomed->text();
        messages.clear();
        MainForm->LadeBild(work.filePath("bild1.jpg"));
        MainForm->LadeBild2(work.filePath("bild2.jpg"));
        EXPECT_EQ(texts(), QStringList({kLoadFailed, kLoadFailed}));
        EXPECT_EQ(MainForm->di.record().poi, pixels);
        EXPECT_EQ(MainForm->Panel1->zoomed->text(), zoom);
        Windows::destroy();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
    }
}

// The failure box keeps its one text; its details name the file and say why, in German.
TEST_F(FileFailure, EachFailedLoadNamesTheFileAndTheReasonInTheDetails)
{
    const QByteArray jpeg = PictureFixtures::encode(PictureFixtures::quadrants(), "jpeg", 90);
    QByteArray damaged = PictureFixtures::encode(PictureFixtures::quadrants(), "png");
    for (qsizetype i = damaged.size() / 2; i < damaged.size() / 2 + 16; ++i)
        damaged[i] = char(~damaged[i]); // compressed rows that no longer match their checksum
    const struct {
        const char *kind;
        std::function<bool(const QString &path)> make;
        const char *reason;
    } cases[] = {
        {"missing", [](const QString &) { return true; }, "Die Datei gibt es nicht."},
        {"folder", [](const QString &p) { return QDir().mkdir(p); }, "keine gewöhnliche Datei"},
        {"empty", [](const QString &p) { return writeFile(p, {}); }, "Die Datei ist leer."},
        {"text", [](const QString &p) { return writeFile(p, "kein Bild\n"); },
         "Das Format der Datei wird nicht gelesen. Gelesen werden JPEG"},
        {"truncated", [&](const QString &p) { return writeFile(p, jpeg.left(jpeg.size() - 30)); },
         "Die Datei ist unvollständig"},
        {"damaged", [&](const QString &p) { return writeFile(p, damaged); },
         "Die Datei ist beschädigt"},
        {"too large",
         [](const QString &p) { return writeFile(p, PictureFixtures::pngClaimingSize(70000, 10)); },
         "Das Bild ist mit 70000 × 10 Pixeln zu groß. Gelesen werden Bilder bis 120 Millionen "
         "Pixel und 65535 Pixel je Seite."},
    };
    start();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const QString path = dir.filePath(QStringLiteral("fehler-%1.jpg").arg(c.kind));
        ASSERT_TRUE(c.make(path));
        messages.clear();
        MainForm->LadeBild(path);
        ASSERT_EQ(recorder.messages.size(), 1);
        const Message &m = recorder.messages[0];
        EXPECT_EQ(m.text, kLoadFailed);
        EXPECT_EQ(m.type, MB_OK);
        EXPECT_TRUE(m.details.startsWith(QStringLiteral("Datei: ") + path))
            << m.details.toStdString();
        EXPECT_TRUE(m.details.contains(QString::fromUtf8(c.reason))) << m.details.toStdString();
    }
}

} // namespace
