// Test runner for widget tests: a QApplication on Qt's offscreen platform, settings in
// Qt's test location, so that no test touches the user's own.
#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Motivo"));
    QApplication::setOrganizationName(QStringLiteral("Zelvano"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
