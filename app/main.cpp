// Program start.
#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Motivo"));
    QApplication::setOrganizationName(QStringLiteral("Zelvano"));
    QLabel window(QStringLiteral("Zelvano Motivo 1.0"));
    window.setWindowTitle(QStringLiteral("Zelvano Motivo 1.0"));
    window.resize(661, 487);
    window.show();
    return app.exec();
}
