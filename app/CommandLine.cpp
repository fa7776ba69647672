#include "CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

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
const OptionText kAlign{
    {QStringLiteral("align")},
    QStringLiteral("Richtet Bild 2 ohne Fenster auf Bild 1 aus (siehe unten).")};
const OptionText kWithoutRotation{{QStringLiteral("ohne-rotation")},
                                  QStringLiteral("Mit --align: ohne Drehung, mit Stauchung Y.")};
const OptionText kWithCompression{{QStringLiteral("mit-stauchung")},
                                  QStringLiteral("Mit --align: mit Drehung und Stauchung Y.")};

const OptionText kModel{{QStringLiteral("modell")},
                        QStringLiteral("Mit --align: rotation, stauchung, beide oder auto.")};

const OptionText kRefine{
    {QStringLiteral("refine")},
    QStringLiteral("Feinabgleich ohne Fenster von gegebenen Werten aus (siehe unten).")};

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

// "  -h, --help" padded to the column where the descriptions start; a name too long for
// it stands on a line of its own.
QString optionLine(const OptionText &option)
{
    constexpr int kColumn = 15;
    QStringList shown;
    for (const QString &name : option.names)
        shown << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    const QString names = shown.join(QStringLiteral(", "));
    if (names.size() >= kColumn)
        return QStringLiteral("  %1\n  %2%3\n")
            .arg(names, QString(kColumn, QLatin1Char(' ')), option.description);
    return QStringLiteral("  %1%2\n").arg(names, -kColumn).arg(option.description);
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
    text += optionLine(kAlign);
    text += optionLine(kRefine);
    text += optionLine(kWithoutRotation);
    text += optionLine(kWithCompression);
    text += optionLine(kModel);
    text +=
        QStringLiteral("\n"
                       "Argumente:\n"
                       "  BILD1          Bild 1, die Grundlage.\n"
                       "  BILD2          Bild 2, das über Bild 1 gelegt wird.\n"
                       "\n"
                       "Ohne Bilder lädt Motivo bild1.jpg und bild2.jpg aus dem aktuellen Ordner;\n"
                       "mit nur einem Bild bleibt Bild 2 leer.\n");
    text += QStringLiteral(
                "\n"
                "Ausrichten ohne Fenster:\n"
                "  %1 --align [--ohne-rotation | --mit-stauchung | --modell MODELL] BILD1 BILD2\n"
                "sucht übereinstimmende Punkte in beiden Bildern, passt Bild 2 daran an und\n"
                "gibt die Werte als ein JSON-Objekt aus: Zoomed2, StauchYEd, WinkelEd, XmoveEd\n"
                "und YMoveEd wie in den Feldern des Hauptfensters; dazu, in Pixeln von Bild 1,\n"
                "den mittleren Fehler rms und den größten largest über die Überlappung, wie die\n"
                "gemessenen Paare ihn zeigen, die Zahl der Paare pairs, den Anteil der\n"
                "Überlappung, den sie abdecken, coverage, den mittleren Fehler jedes Modells\n"
                "models, das Modell model und Warnungen warnings. Ohne Angabe gilt das Modell\n"
                "mit Rotation; --modell auto wählt das, das die Paare am besten erklärt. Ende\n"
                "mit 0 bei Erfolg (auch mit Warnungen), mit 1, wenn sich die Bilder nicht\n"
                "ausrichten lassen oder nur ein anderes Modell passt (mit dem Grund), und mit 2\n"
                "bei einem falschen Aufruf oder einem Bild, das sich nicht laden lässt.\n"
                "\n"
                "Feinabgleich ohne Fenster:\n"
                "  %1 --refine BILD1 BILD2 ZOOMED2 STAUCHY WINKEL XMOVE YMOVE\n"
                "misst von den gegebenen Werten aus, wie weit Bild 2 noch neben Bild 1 liegt,\n"
                "korrigiert in bis zu fünf Runden und gibt dasselbe JSON-Objekt aus; rms ist\n"
                "der verbleibende Versatz, pairs die Zahl der verglichenen Stellen. Ende mit 0\n"
                "bei Erfolg, mit 1, wenn sich nichts messen lässt, und mit 2 bei einem falschen\n"
                "Aufruf.\n")
                .arg(program);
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

// A value that --refine reads, and the values it accepts: the field's own range, or where
// the field has none, what the view's geometry holds (the shifts, whole pixels in 32 bits)
// and, for the angle, a bound well within where a double keeps its two decimals exact.
struct RefineField {
    const char *name;
    SpinValue rules;
    Extended min, max;
};

constexpr Extended kMaxShift = std::numeric_limits<std::int32_t>::max();
constexpr Extended kMaxAngle = 1e6;

std::array<RefineField, 5> refineFields()
{
    const ControlPoints::Rules r = ControlPoints::mainWindowRules();
    const auto ranged = [](const char *name, const SpinValue &rules) {
        return RefineField{name, rules, rules.minValue, rules.maxValue};
    };
    return {ranged("ZOOMED2", r.zoom2), ranged("STAUCHY", r.compression),
            RefineField{"WINKEL", r.angle, -kMaxAngle, kMaxAngle},
            RefineField{"XMOVE", r.xMove, -kMaxShift, kMaxShift},
            RefineField{"YMOVE", r.yMove, -kMaxShift, kMaxShift}};
}

// A bound as the messages write it, with a minus sign.
QString bound(Extended v)
{
    const QString digits = QString::number(double(std::abs(v)), 'g', 16);
    return v < 0 ? QStringLiteral("−") + digits : digits;
}

QString outside(const RefineField &field)
{
    return QStringLiteral("%1 muss zwischen %2 und %3 liegen.")
        .arg(QLatin1String(field.name), bound(field.min), bound(field.max));
}

// Half of the smallest step the field holds: what its rounding may move a value.
Extended halfStep(const SpinValue &rules)
{
    return rules.type == SpinValue::Type::Integer ? Extended(0.5)
                                                  : std::pow(Extended(10), -rules.decimals) / 2;
}

// The value as the field holds it; refused when it is no number or one the field cannot
// hold, rather than turned into another.
Result<Extended> readValue(const RefineField &field, const QString &given)
{
    QString text = given.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return Failure{
            QStringLiteral("%1 „%2“ ist keine Zahl. ").arg(QLatin1String(field.name), given) +
            outside(field)};
    if (value < field.min || value > field.max)
        return Failure{outside(field)};
    const Extended held = field.rules.held(Extended(value));
    // Within the bounds the field keeps the value, rounded; a guard against saturation.
    if (!(std::abs(held - Extended(value)) <= halfStep(field.rules) * Extended(1 + 1e-9)))
        return Failure{outside(field)};
    return held;
}

// `--refine BILD1 BILD2 ZOOMED2 STAUCHY WINKEL XMOVE YMOVE`, read by hand: shifts and angles
// are often negative, and "-3" would read as an option.
Outcome parseRefine(const QString &program, const QStringList &rest)
{
    if (rest.size() != 7) {
        return usageError(program, QStringLiteral("--refine braucht BILD1 BILD2 ZOOMED2 STAUCHY "
                                                  "WINKEL XMOVE YMOVE; genannt sind %1 Angaben.")
                                       .arg(rest.size()));
    }
    const std::array<RefineField, 5> fields = refineFields();
    Extended read[5];
    for (int i = 0; i < 5; ++i) {
        const Result<Extended> value = readValue(fields[i], rest[2 + i]);
        if (!value)
            return usageError(program, value.error());
        read[i] = value.value();
    }
    Outcome o;
    o.action = Outcome::Refine;
    o.files = rest.mid(0, 2);
    o.start = {read[0], read[1], read[2], read[3], read[4]};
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
    if (arguments.size() > 1 && arguments[1] == QStringLiteral("--refine"))
        return parseRefine(program, arguments.mid(2));
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const QCommandLineOption help(kHelp.names, kHelp.description);
    const QCommandLineOption version(kVersion.names, kVersion.description);
    const QCommandLineOption align(kAlign.names, kAlign.description);
    const QCommandLineOption withoutRotation(kWithoutRotation.names, kWithoutRotation.description);
    const QCommandLineOption withCompression(kWithCompression.names, kWithCompression.description);
    const QCommandLineOption modelOption(kModel.names, kModel.description,
                                         QStringLiteral("MODELL"));
    for (const QCommandLineOption &option :
         {help, version, align, withoutRotation, withCompression, modelOption})
        parser.addOption(option);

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
        // The other failures: a value missing or given where none belongs.
        if (withProgram.constLast() == QStringLiteral("--modell"))
            return usageError(program, QStringLiteral("--modell braucht einen Namen: rotation, "
                                                      "stauchung, beide oder auto."));
        return usageError(program, QStringLiteral("Die Optionen nehmen keinen Wert."));
    }
    if (parser.isSet(help))
        return printAndEnd(helpText(program));
    if (parser.isSet(version))
        return printAndEnd(versionText() + QLatin1Char('\n'));

    const QStringList files = parser.positionalArguments();
    const bool modelNamed =
        parser.isSet(withoutRotation) || parser.isSet(withCompression) || parser.isSet(modelOption);
    if (parser.isSet(align)) {
        if (int(parser.isSet(withoutRotation)) + int(parser.isSet(withCompression)) +
                int(parser.isSet(modelOption)) >
            1) {
            return usageError(program, QStringLiteral("--ohne-rotation, --mit-stauchung und "
                                                      "--modell schließen einander aus."));
        }
        const QString named = parser.value(modelOption).trimmed().toLower();
        static const QStringList kNames = {QStringLiteral("rotation"), QStringLiteral("stauchung"),
                                           QStringLiteral("beide"), QStringLiteral("auto")};
        if (parser.isSet(modelOption) && !kNames.contains(named)) {
            return usageError(program, QStringLiteral("Unbekanntes Modell „%1“: erlaubt sind "
                                                      "rotation, stauchung, beide und auto.")
                                           .arg(parser.value(modelOption)));
        }
        if (files.size() != 2) {
            return usageError(program,
                              QStringLiteral("--align braucht genau zwei Bilder, BILD1 und BILD2; "
                                             "genannt sind %1.")
                                  .arg(files.size()));
        }
        Outcome o;
        o.action = Outcome::Align;
        o.files = files;
        o.model = parser.isSet(withoutRotation) || named == QStringLiteral("stauchung")
                      ? ControlPoints::Model::Compression
                  : parser.isSet(withCompression) || named == QStringLiteral("beide")
                      ? ControlPoints::Model::RotationCompression
                      : ControlPoints::Model::Rotation;
        o.chooseModel = named == QStringLiteral("auto");
        return o;
    }
    if (modelNamed) {
        return usageError(program, QStringLiteral("--ohne-rotation, --mit-stauchung und --modell "
                                                  "gelten nur zusammen mit --align."));
    }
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
