#include "FormStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

class FormStorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto s = FormStorage::openSettings();
        path = s->fileName();
        s->clear();
        s->sync();
    }

    // A window as a form makes it: storage restores at every showing.
    struct Window : QWidget {
        FormStorage storage{this, "TTestForm"};
        int percent = 100;
        QList<int> seen; // the percentages the setter received, in order
        Window()
        {
            storage.addStoredProperty(
                "Percent", [this] { return QVariant(percent); },
                [this](const QVariant &v) {
                    percent = v.toInt();
                    seen << percent;
                });
            resize(300, 200);
        }
    };

    std::unique_ptr<Window> showWindow()
    {
        auto w = std::make_unique<Window>();
        w->storage.restore();
        w->show();
        return w;
    }

    void writeFile(const QByteArray &bytes)
    {
        // The settings' folder is made with their first write: this one may come first.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QString path;
};

TEST_F(FormStorageTest, PlacementAndPropertiesRoundTrip)
{
    {
        auto w = showWindow();
        w->setGeometry(120, 90, 420, 310);
        w->percent = 42;
        w->storage.save();
    }
    auto w = showWindow();
    EXPECT_EQ(w->geometry(), QRect(120, 90, 420, 310));
    EXPECT_EQ(w->seen, QList<int>({42}));
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(FormStorageTest, MaximisedStateComesBack)
{
    {
        auto w = showWindow();
        w->setGeometry(50, 60, 400, 300);
        w->showMaximized();
        w->storage.save();
    }
    auto w = showWindow();
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
}

TEST_F(FormStorageTest, DamagedOrForeignFilesFallBackToDefaults)
{
    const QByteArray files[] = {
        QByteArray::fromRawData("\x00\xff\xfe garbage \x01\x02[[[", 17),
        QByteArray("[TTestForm]\nLeft=abc\nTop=\nWidth=1e9\nHeight=-5\nWindowState=7\nPercent=x\n"),
        QByteArray("[TTestForm]\nLeft=30000\nTop=30000\nWidth=400\nHeight=300\n"), // no such screen
        QByteArray("[TTestForm]\nLeft=-100000\nTop=10\nWidth=400\nHeight=300\n"),
    };
    for (const QByteArray &bytes : files) {
        writeFile(bytes);
        auto w = showWindow();
        EXPECT_EQ(w->size(), QSize(300, 200)) << bytes.constData();
        EXPECT_EQ(w->percent, 100);
        EXPECT_FALSE(w->windowState() & Qt::WindowMinimized);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_TRUE(screen.intersects(w->geometry()));
    }
}

TEST_F(FormStorageTest, GoodValuesSurviveBesideBadOnes)
{
    writeFile("[TTestForm]\nLeft=oops\nTop=10\nWidth=400\nHeight=300\nPercent=55\n");
    auto w = showWindow();
    EXPECT_EQ(w->percent, 55);
    EXPECT_EQ(w->size(), QSize(300, 200)); // an incomplete placement is dropped whole
}

TEST_F(FormStorageTest, MinimisedComesBackNormal)
{
    writeFile("[TTestForm]\nLeft=10\nTop=10\nWidth=400\nHeight=300\nWindowState=1\n");
    auto w = showWindow();
    EXPECT_FALSE(w->windowState() & Qt::WindowMinimized);
    EXPECT_EQ(w->size(), QSize(400, 300));
}

// A stored size below the window's minimum grows to it in place; one too small for any
// window is damage and the placement is dropped.
TEST_F(FormStorageTest, AStoredSizeBelowTheMinimumGrowsToIt)
{
    const QPoint at =
        QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(40, 50);
    const struct {
        QSize stored;
        QSize expected; // empty: the placement is dropped
    } cases[] = {
        {{200, 150}, {350, 250}}, {{500, 150}, {500, 250}}, {{200, 400}, {350, 400}},
        {{350, 250}, {350, 250}}, {{30, 400}, {}},          {{400, 20}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.stored.width() << " x " << c.stored.height());
        {
            // Through the settings, not the file: files of equal length written within the
            // same second look unchanged to their readers.
            const auto settings = FormStorage::openSettings();
            settings->beginGroup("TTestForm");
            settings->setValue("Left", at.x());
            settings->setValue("Top", at.y());
            settings->setValue("Width", c.stored.width());
            settings->setValue("Height", c.stored.height());
        }
        Window w;
        w.setMinimumSize(350, 250);
        w.storage.restore();
        w.show();
        if (c.expected.isEmpty()) {
            EXPECT_EQ(w.size(), QSize(350, 250));
            EXPECT_NE(w.pos(), at);
        } else {
            EXPECT_EQ(w.geometry(), QRect(at, c.expected));
        }
    }
}

} // namespace

namespace {

// Cut off at any byte, a stored file gives back only values that were stored whole or
// that read as valid values of their own: never a placement made of parts.
TEST_F(FormStorageTest, ATruncatedFileGivesBackNoPartsOfAPlacement)
{
    {
        auto w = showWindow();
        w->setGeometry(120, 90, 420, 310);
        w->percent = 42;
        w->storage.save();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    f.close();
    ASSERT_TRUE(whole.contains("Percent=42"));
    for (qsizetype n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(whole.left(n).constData());
        writeFile(whole.left(n));
        auto w = showWindow();
        EXPECT_TRUE(w->size() == QSize(300, 200) || w->geometry() == QRect(120, 90, 420, 310))
            << w->geometry().width() << " x " << w->geometry().height();
        // 4 is what is left of 42 cut after its first digit: a valid percentage.
        EXPECT_TRUE(w->percent == 100 || w->percent == 42 || w->percent == 4) << w->percent;
    }
}

// Each stored property is read back as the type of its value; a stored value that is not
// a valid value of that type is ignored, and the properties beside it are still restored.
TEST_F(FormStorageTest, ValuesOfTheWrongTypeAreIgnoredOneByOne)
{
    struct Case {
        const char *stored;
        QVariant initial;
        QVariant expected; // invalid: ignored, the property keeps its value
    };
    const Case cases[] = {
        {"12", 7, 12},
        {"abc", 7, {}},
        {"1.5", 7, {}},
        {"5000000000", 7, {}}, // beyond an int
        {"@Rect(1 2 3 4)", 7, {}},
        {"1, 2", 7, {}},
        {"", 7, {}},
        {"52.94", 100.0, 52.94},
        {"nan", 100.0, {}},
        {"inf", 100.0, {}},
        {"-inf", 100.0, {}},
        {"1e999", 100.0, {}},
        {"@ByteArray(\\x1\\x2)", 100.0, {}},
        {"true", false, true},
        {"0", true, false},
        {"yes", false, {}},
        {"2", false, {}},
        {"Bild", QString("vorher"), QString("Bild")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        writeFile(QByteArray("[TTestForm]\nValue=") + c.stored + "\nPercent=55\n");
        QWidget window;
        FormStorage storage(&window, "TTestForm");
        QVariant value = c.initial;
        int setterCalls = 0;
        storage.addStoredProperty(
            "Value", [&] { return value; },
            [&](const QVariant &v) {
                value = v;
                ++setterCalls;
            });
        int percent = 100;
        storage.addStoredProperty(
            "Percent", [&] { return QVariant(percent); },
            [&](const QVariant &v) { percent = v.toInt(); });
        storage.restore();
        EXPECT_EQ(percent, 55);
        if (c.expected.isValid()) {
            EXPECT_EQ(setterCalls, 1);
            EXPECT_EQ(value.toString(), c.expected.toString());
        } else {
            EXPECT_EQ(setterCalls, 0) << value.toString().toStdString();
        }
    }
}

} // namespace
