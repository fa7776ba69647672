// Test runner for widget tests: a QApplication on Qt's offscreen platform, with settings in
// a folder of this process's own, so that no test touches the user's settings and test
// processes that run at the same time do not read each other's.
#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Motivo"));
    QApplication::setOrganizationName(QStringLiteral("Zelvano"));
    QTemporaryDir settings;
    if (settings.isValid()) {
        for (auto format : {QSettings::IniFormat, QSettings::NativeFormat})
            QSettings::setPath(format, QSettings::UserScope, settings.path());
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
