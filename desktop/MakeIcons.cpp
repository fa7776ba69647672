// Paints the program's icon from its drawing into the sizes of the icon theme:
//   make_icons DRAWING.svg OUTPUT NAME SIZE...
// writes OUTPUT/SIZExSIZE/apps/NAME.png for each size.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    // Five entries are the least: the program's own name, DRAWING, OUTPUT, NAME and one size, so
    // the sizes start at index 4.
    if (args.size() < 5) {
        std::fputs("usage: make_icons DRAWING.svg OUTPUT NAME SIZE...\n", stderr);
        return 2;
    }
    QSvgRenderer drawing(args[1]);
    if (!drawing.isValid()) {
        std::fprintf(stderr, "make_icons: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    for (qsizetype i = 4; i < args.size(); ++i) {
        bool ok = false;
        const int size = args[i].toInt(&ok);
        // Each size is checked only when its turn comes, so icons already written for earlier
        // sizes stay on disk when a later one is refused.
        if (!ok || size < 1 || size > 1024) {
            std::fprintf(stderr, "make_icons: not a size: %s\n", qPrintable(args[i]));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The painter has to end before the image is converted and saved, hence the inner
            // block.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            drawing.render(&painter, QRectF(0, 0, size, size));
        }
        // One arg(size) fills both places of %2: size 48 gives OUTPUT/48x48/apps.
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args[2]).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(folder, args[3]);
        // mkpath also succeeds for a folder that exists, so a repeated run overwrites the icons.
        if (!QDir().mkpath(folder) ||
            !image.convertToFormat(QImage::Format_ARGB32).save(file, "PNG")) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
