#include "CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>

namespace CommandLine {

namespace {

struct OptionText {
    QStringList names;
    QString description;
};

const OptionText kHelp{{QStringLiteral("h"), QStringLiteral("help")},
                       QStringLiteral("Zeigt diese Hilfe an.")};
const OptionText kVersion{{QStringLiteral("v"), QStringLiteral("version")},
                          QStringLiteral("Zeigt die Version an.")};

QString programName(const QStringList &arguments)
{
    const QString name =
        arguments.isEmpty() ? QString() : QFileInfo(arguments.constFirst()).fileName();
    return name.isEmpty() ? QStringLiteral("motivo") : name;
}

QString usageLine(const QString &program)
{
    return QStringLiteral("Aufruf: %1 [OPTIONEN] [BILD1 [BILD2]]\n").arg(program);
}

// "  -h, --help" padded to the column where the descriptions start.
QString optionLine(const OptionText &option)
{
    QStringList shown;
    for (const QString &name : option.names)
        shown << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    return QStringLiteral("  %1%2\n")
        .arg(shown.join(QStringLiteral(", ")), -15)
        .arg(option.description);
}

QString helpText(const QString &program)
{
    QString text = usageLine(program);
    text += QStringLiteral(
        "Legt zwei Bilder übereinander, damit man sie mit dem Auge vergleichen kann.\n"
        "\n"
        "Optionen:\n");
    text += optionLine(kHelp);
    text += optionLine(kVersion);
    text +=
        QStringLiteral("\n"
                       "Argumente:\n"
                       "  BILD1          Bild 1, die Grundlage.\n"
                       "  BILD2          Bild 2, das über Bild 1 gelegt wird.\n"
                       "\n"
                       "Ohne Bilder lädt Motivo bild1.jpg und bild2.jpg aus dem aktuellen Ordner;\n"
                       "mit nur einem Bild bleibt Bild 2 leer.\n");
    return text;
}

Outcome usageError(const QString &program, const QString &what)
{
    Outcome o;
    o.action = Outcome::Exit;
    o.exitCode = kUsageError;
    o.text = QStringLiteral("%1: %2\n").arg(program, what) + usageLine(program) +
             QStringLiteral("Mehr dazu: %1 --help\n").arg(program);
    return o;
}

Outcome printAndEnd(const QString &text)
{
    Outcome o;
    o.action = Outcome::Exit;
    o.text = text;
    return o;
}

} // namespace

QString versionNumber()
{
    return QStringLiteral(MOTIVO_VERSION);
}

QString versionText()
{
    return QStringLiteral("Zelvano Motivo ") + versionNumber();
}

Outcome parse(const QStringList &arguments)
{
    const QString program = programName(arguments);
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const QCommandLineOption help(kHelp.names, kHelp.description);
    const QCommandLineOption version(kVersion.names, kVersion.description);
    parser.addOption(help);
    parser.addOption(version);

    // The parser wants the program's name in front; an empty list still has one.
    QStringList withProgram = arguments;
    if (withProgram.isEmpty())
        withProgram << program;
    if (!parser.parse(withProgram)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            const QString &name = unknown.constFirst();
            return usageError(program, QStringLiteral("Unbekannte Option „%1%2“.")
                                           .arg(name.size() == 1 ? "-" : "--", name));
        }
        // The only other failure: a value given to an option that takes none.
        return usageError(program, QStringLiteral("Die Optionen -h und -v nehmen keinen Wert."));
    }
    if (parser.isSet(help))
        return printAndEnd(helpText(program));
    if (parser.isSet(version))
        return printAndEnd(versionText() + QLatin1Char('\n'));

    const QStringList files = parser.positionalArguments();
    if (files.size() > 2) {
        return usageError(program,
                          QStringLiteral("Höchstens zwei Bilder, BILD1 und BILD2; genannt sind %1.")
                              .arg(files.size()));
    }
    Outcome o;
    o.files = files;
    return o;
}

} // namespace CommandLine
