/*
 * Turns the list of command-line words into one Outcome: either a text to print with an exit code,
 * or an action with its files, values and model. The words pass through stages in a fixed order:
 * the toolkit's options are dropped, mistyped options are refused, the three modes that accept
 * negative numbers are read by hand, and the remainder goes to QCommandLineParser. The first
 * mistake found ends the reading with a usage error. Typed numbers are checked against the rules
 * of the main window's fields, and heldValues applies the same rules to values that were not
 * typed. No picture, list or session is opened here, so only the words themselves are judged.
 */
#include "CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace CommandLine {

namespace {

// The names stand without dashes, and the long name must come last: longOption compares only the
// last one. optionLine shows them in the order given and adds the dashes by length, one for a
// single letter and two otherwise.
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
                        QStringLiteral("Mit --align, --stapel: rotation, stauchung, beide, auto.")};

const OptionText kRefine{
    {QStringLiteral("refine")},
    QStringLiteral("Feinabgleich ohne Fenster von gegebenen Werten aus (siehe unten).")};
const OptionText kApply{
    {QStringLiteral("apply")},
    QStringLiteral("Schreibt Bild 2 ausgerichtet in eine Datei (siehe unten).")};
const OptionText kChanges{
    {QStringLiteral("aenderungen")},
    QStringLiteral("Findet, was sich zwischen den Bildern geändert hat (siehe unten).")};
const OptionText kBatch{{QStringLiteral("stapel")},
                        QStringLiteral("Richtet die Bildpaare einer Liste aus (siehe unten).")};
const OptionText kTransform{{QStringLiteral("transform")},
                            QStringLiteral("Die Transformation als JSON-Datei (siehe unten).")};
const OptionText kOutput{
    {QStringLiteral("ausgabe")},
    QStringLiteral("Bild 2 ausgerichtet in der Größe von Bild 1 (siehe unten).")};
const OptionText kDifference{{QStringLiteral("differenz")},
                             QStringLiteral("Das Differenzbild von Bild 1 und Bild 2.")};
const OptionText kOutputFolder{
    {QStringLiteral("ausgabe-ordner")},
    QStringLiteral("Mit --stapel: der Ordner für Bilder und Ergebnisse.")};

// The program's long options, and whether each takes a value.
struct LongOption {
    // Points at one of the constants above, so the table and the help share the same names.
    const OptionText *text;
    // Must agree with how the option is read further down. mistypedOption refuses "--name=value"
    // for an entry with false here, before any other reading sees the word.
    bool takesValue;
};
// mistypedOption knows long options only through this table. An option missing here still works in
// the parser, but loses the hints about dashes, capitals and unwanted values. The three modes read
// by hand are listed too, although the parser never gets them.
const LongOption kLongOptions[] = {
    {&kHelp, false},      {&kVersion, false},         {&kAlign, false},
    {&kRefine, false},    {&kApply, false},           {&kChanges, false},
    {&kBatch, true},      {&kWithoutRotation, false}, {&kWithCompression, false},
    {&kModel, true},      {&kTransform, true},        {&kOutput, true},
    {&kDifference, true}, {&kOutputFolder, true}};

// The long option named `name` (without dashes), or none.
const LongOption *longOption(const QString &name)
{
    // The size test keeps single letters out, so "-h" is never taken for a long name written with
    // one dash. An empty name, as from "--=x", also finds nothing.
    for (const LongOption &o : kLongOptions)
        if (o.text->names.constLast() == name && name.size() > 1)
            return &o;
    return nullptr;
}

// The toolkit's own options, which the application takes out of the arguments when the
// window starts, with one dash or two. They are left out here, so that the reading is final
// before anything needs a display.
struct ToolkitOption {
    const char *name;
    // True when the value may stand in the next word, which is then dropped together with the
    // option.
    bool takesValue;
};
constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"qwindowgeometry", true}, {"geometry", true},
    {"qwindowtitle", true},    {"title", true},
    {"qwindowicon", true},     {"icon", true},
    {"display", true},         {"name", true},
    {"session", true},         {"style", true},
    {"stylesheet", true},      {"visual", true},
    {"qmljsdebugger", false},  {"reverse", false},
    {"widgetcount", false},    {"nograb", false},
    {"dograb", false},         {"sync", false},
    {"testability", false}};

// Returns the words without the toolkit's options and their values: from "motivo -style fusion
// a.jpg" only "motivo a.jpg" remains. The first word is kept unexamined as the program's name, and
// an empty list stays empty.
QStringList withoutToolkitOptions(const QStringList &arguments)
{
    QStringList kept = arguments.mid(0, 1);
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &word = arguments[i];
        // From a lone "--" on, everything is a file name, so a file called "-style" survives. The
        // "--" itself is kept because the later stages need it too.
        if (word == QStringLiteral("--")) {
            kept << arguments.mid(i);
            break;
        }
        // A lone "-" does not count as dashed; it must stay, since --stapel accepts it as the name
        // of its list.
        const bool dashed = word.startsWith(QLatin1Char('-')) && word.size() > 1;
        // For a word without a dash this cuts off its first letter. That has no effect, because
        // the table is compared only when `dashed` holds.
        const QString named = word.mid(word.startsWith(QStringLiteral("--")) ? 2 : 1);
        const QString name = named.section(QLatin1Char('='), 0, 0);
        const ToolkitOption *option = nullptr;
        for (const ToolkitOption &o : kToolkitOptions)
            if (dashed && name == QLatin1String(o.name))
                option = &o;
        if (!option) {
            kept << word;
            continue;
        }
        // "-style fusion" spends two words, "-style=fusion" just one. When the option is the last
        // word, the extra step merely ends the loop.
        if (option->takesValue && !named.contains(QLatin1Char('=')))
            ++i;
    }
    return kept;
}

// The mistakes that the parser would report vaguely or not at all: a value given to an
// option that takes none, a long option with one dash or in capitals, and an option after
// "--", where it would be taken for a file's name. Empty when there is none of them.
QString mistypedOption(const QStringList &arguments)
{
    // Once set it stays set: a second "--" changes nothing, and every later word is a file name
    // unless it spells a known long option.
    bool afterOptions = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &word = arguments[i];
        if (word == QStringLiteral("--")) {
            afterOptions = true;
            continue;
        }
        const bool twoDashes = word.startsWith(QStringLiteral("--"));
        // The letter test lets negative numbers such as "-30" through, and the length test lets
        // "-h" and a lone "-" through. Without them the values of --refine could be taken for
        // options.
        const bool oneDash = !twoDashes && word.size() > 2 && word.startsWith(QLatin1Char('-')) &&
                             word.at(1).isLetter();
        if (!twoDashes && !oneDash)
            continue;
        const QString named = word.mid(twoDashes ? 2 : 1);
        const QString name = named.section(QLatin1Char('='), 0, 0);
        const QString longName = QStringLiteral("--") + name;
        // Only a known long option is refused here. Other words with dashes may well be names of
        // files, which is what "--" is for.
        if (afterOptions) {
            if (twoDashes && longOption(name))
                return QStringLiteral("„%1“ steht nach „--“ und wäre damit ein Dateiname; "
                                      "Optionen gehören vor die Bilder und vor „--“.")
                    .arg(word);
            continue;
        }
        // "-align" would otherwise be split into the short options a, l, i, g and n, and the
        // message would name a letter the user never meant. A word such as "-hv" matches no long
        // name and goes on to the parser.
        if (oneDash && longOption(name))
            return QStringLiteral("Unbekannte Option „%1“: lange Optionen beginnen mit zwei "
                                  "Strichen, gemeint ist wohl „%2“.")
                .arg(word, longName);
        if (!twoDashes)
            continue;
        // The equals sign alone is enough for a refusal, so "--align=" fails like "--align=1". A
        // name that is unknown in lower case as well passes on, to be reported by whichever
        // reading comes next.
        if (const LongOption *option = longOption(name)) {
            if (!option->takesValue && named.contains(QLatin1Char('=')))
                return QStringLiteral("Die Option „%1“ nimmt keinen Wert („%2“).")
                    .arg(longName, word);
        } else if (longOption(name.toLower())) {
            return QStringLiteral("Unbekannte Option „%1“: Optionen werden klein geschrieben, "
                                  "gemeint ist wohl „--%2“.")
                .arg(longName, name.toLower());
        }
    }
    return {};
}

// Only the last part of the path is used: "/usr/bin/motivo" gives "motivo". An empty list or an
// empty first word gives the fixed name, so messages always have one.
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
    // Both forms start the description after 17 characters: two spaces and 15 for the names. "-h,
    // --help" has 10 characters and is padded by 5; "--ohne-rotation" has exactly 15, which would
    // leave no gap, so it gets its own line.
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

// Builds the whole help from the option table and fixed paragraphs. The one arg call at the end
// fills every %1 of the long literal with the program's name, so that literal must not hold a
// percent sign followed by a digit for any other purpose.
QString helpText(const QString &program)
{
    QString text = usageLine(program);
    text += QStringLiteral(
        "Legt zwei Bilder übereinander, damit man sie mit dem Auge vergleichen kann.\n"
        "\n"
        "Optionen:\n");
    // This sequence is the order on the screen and does not come from kLongOptions. A new option
    // needs its constant, its entry in that table, a line here and the code that reads it.
    text += optionLine(kHelp);
    text += optionLine(kVersion);
    text += optionLine(kAlign);
    text += optionLine(kRefine);
    text += optionLine(kApply);
    text += optionLine(kChanges);
    text += optionLine(kBatch);
    text += optionLine(kWithoutRotation);
    text += optionLine(kWithCompression);
    text += optionLine(kModel);
    text += optionLine(kTransform);
    text += optionLine(kOutput);
    text += optionLine(kDifference);
    text += optionLine(kOutputFolder);
    text +=
        QStringLiteral("\n"
                       "Argumente:\n"
                       "  BILD1          Bild 1, die Grundlage.\n"
                       "  BILD2          Bild 2, das über Bild 1 gelegt wird.\n"
                       "  SITZUNG.motivo Eine gespeicherte Sitzung, allein genannt: beide Bilder,\n"
                       "                 die Werte, die Passpunkte und die Ansicht.\n"
                       "\n"
                       "Ohne Bilder lädt Motivo bild1.jpg und bild2.jpg aus dem aktuellen Ordner;\n"
                       "mit nur einem Bild bleibt Bild 2 leer.\n");
    text += QStringLiteral(
                "\n"
                "Ausrichten ohne Fenster:\n"
                "  %1 --align [--ohne-rotation | --mit-stauchung | --modell MODELL]\n"
                "        [--transform DATEI] [--ausgabe DATEI] [--differenz DATEI] BILD1 BILD2\n"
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
                "        [--transform DATEI] [--ausgabe DATEI] [--differenz DATEI]\n"
                "misst von den gegebenen Werten aus, wie weit Bild 2 noch neben Bild 1 liegt,\n"
                "korrigiert in bis zu fünf Runden und gibt dasselbe JSON-Objekt aus; rms ist\n"
                "der verbleibende Versatz, pairs die Zahl der verglichenen Stellen. Ende mit 0\n"
                "bei Erfolg, mit 1, wenn sich nichts messen lässt, und mit 2 bei einem falschen\n"
                "Aufruf.\n"
                "\n"
                "Mit --transform schreiben --align und --refine die gefundene Transformation\n"
                "als JSON-Datei: die Matrix von Pixeln von Bild 2 zu Pixeln von Bild 1, die\n"
                "Werte und beide Bilder. Mit --ausgabe schreiben sie Bild 2 ausgerichtet: in\n"
                "der Größe von Bild 1, durchsichtig, wo Bild 2 nicht hinreicht; mit --differenz\n"
                "das Differenzbild. Lässt sich eine dieser Dateien nicht schreiben, endet der\n"
                "Aufruf mit 3.\n"
                "\n"
                "Ausgerichtet schreiben ohne Fenster:\n"
                "  %1 --apply BILD1 BILD2 (--transform DATEI | ZOOMED2 STAUCHY WINKEL XMOVE\n"
                "        YMOVE) --ausgabe DATEI [--differenz DATEI]\n"
                "legt Bild 2 mit den Werten der Transformationsdatei oder den gegebenen Werten\n"
                "auf Bild 1 und schreibt es wie --ausgabe. Ende mit 0 bei Erfolg, mit 2 bei\n"
                "einem falschen Aufruf oder einer Datei, die sich nicht lesen lässt, und mit 3,\n"
                "wenn sich die Ausgabe nicht schreiben lässt.\n"
                "\n"
                "Änderungen finden ohne Fenster:\n"
                "  %1 --aenderungen BILD1 BILD2 [ZOOMED2 STAUCHY WINKEL XMOVE YMOVE]\n"
                "        [--ausgabe DATEI]\n"
                "legt Bild 2 mit den gegebenen Werten auf Bild 1 (ohne Werte richtet es Bild 2\n"
                "erst aus wie --align), gleicht die Helligkeit jedes Farbkanals an und sucht die\n"
                "Stellen, an denen sich die Bilder stärker unterscheiden als ihr eigenes\n"
                "Rauschen. Gibt ein JSON-Objekt aus: die Werte, die Helligkeitsanpassung\n"
                "brightness, das Rauschen noise in Graustufen und die Bereiche regions als\n"
                "Liste von x, y, w, h in Pixeln von Bild 1 und score (Größe mal Kontrast),\n"
                "der auffälligste zuerst. Mit --ausgabe schreibt es das Differenzbild mit den\n"
                "Bereichen gelb umrandet. Ende mit 0 bei Erfolg (auch ohne Bereich), mit 1,\n"
                "wenn sich die Bilder nicht ausrichten lassen oder zu wenig überdecken, mit 2\n"
                "bei einem falschen Aufruf oder einem Bild, das sich nicht laden lässt, und\n"
                "mit 3, wenn sich die Ausgabe nicht schreiben lässt.\n"
                "\n"
                "Viele Bildpaare:\n"
                "  %1 --stapel LISTE.csv [--modell MODELL] [--ausgabe-ordner ORDNER]\n"
                "richtet jedes Paar der Liste aus (Spalten bild1, bild2 und wahlweise modell;\n"
                "relative Pfade gelten vom Ordner der Liste aus, - liest die Liste von der\n"
                "Standardeingabe) und gibt je Paar eine JSON-Zeile aus: das Objekt von --align\n"
                "mit bild1 und bild2, bei einem Fehlschlag mit dem Grund in error. Die Paare\n"
                "laufen auf allen Kernen; der Fortschritt steht auf der Standardfehlerausgabe.\n"
                "Mit --ausgabe-ordner kommen das ausgerichtete Bild 2 und das Ergebnis jedes\n"
                "Paares in den Ordner, und ein neuer Aufruf überspringt die fertigen Paare.\n"
                "Ende mit 0, auch wenn einzelne Paare fehlschlagen, mit 2 bei einem falschen\n"
                "Aufruf oder einer Liste, die sich nicht lesen lässt, und mit 3, wenn sich der\n"
                "Ausgabeordner nicht anlegen lässt.\n")
                .arg(program);
    return text;
}

// Every refused call ends here, so all of them show the reason, the usage line and the pointer to
// the help. Program and reason go in with a single arg call: a "%1" or "%2" inside a file name
// quoted in the reason is then left as it is.
Outcome usageError(const QString &program, const QString &what)
{
    Outcome o;
    o.action = Outcome::Exit;
    o.exitCode = kUsageError;
    o.text = QStringLiteral("%1: %2\n").arg(program, what) + usageLine(program) +
             QStringLiteral("Mehr dazu: %1 --help\n").arg(program);
    return o;
}

// For texts the user asked for. The exit code stays the one a new Outcome carries.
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
    // The name as the help writes it, used in messages only.
    const char *name;
    // How the main window's field rounds and how many decimals it has; held and halfStep work from
    // it.
    SpinValue rules;
    // Both bounds belong to the range and are compared with the value before it is rounded.
    Extended min, max;
};

// 2147483647. The lower bound is its negative, so the range is symmetric and -2147483648, though
// it fits in 32 bits, is refused.
constexpr Extended kMaxShift = std::numeric_limits<std::int32_t>::max();
// With two decimals this is 100000000 hundredths, far below the 2^53 up to which a double counts
// whole numbers exactly.
constexpr Extended kMaxAngle = 1e6;

// The order is that of the words on the command line and of the members of ControlPoints::Values.
// readValues and heldValues pair fields and values by index alone, so a change of order here has
// to be made in both of them as well.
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
    // Sixteen digits keep the largest bounds in plain notation: the shift limit reads 2147483647
    // and not a rounded power of ten. The sign is set by hand as a true minus, hence the absolute
    // value.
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
    // An integer field gives 0.5; one with two decimals gives 10^-2 / 2 = 0.005.
    return rules.type == SpinValue::Type::Integer ? Extended(0.5)
                                                  : std::pow(Extended(10), -rules.decimals) / 2;
}

// The value as the field holds it; refused when the field cannot hold it, rather than
// turned into another.
Result<Extended> holdValue(const RefineField &field, Extended value)
{
    // The test for finite values must be there for NaN, which is neither below the minimum nor
    // above the maximum and would pass both comparisons.
    if (!std::isfinite(value) || value < field.min || value > field.max)
        return Failure{outside(field)};
    // With two decimals 1.234 becomes 1.23; the difference of 0.004 is within 0.005 and is
    // accepted. The tiny factor leaves room for floating-point error when a value lies exactly
    // between two steps. Written as a negated "<=", the test also refuses a difference that is
    // NaN.
    const Extended held = field.rules.held(value);
    // Within the bounds the field keeps the value, rounded; a guard against saturation.
    if (!(std::abs(held - value) <= halfStep(field.rules) * Extended(1 + 1e-9)))
        return Failure{outside(field)};
    return held;
}

// The value typed as `given`; refused when it is no number or one the field cannot hold.
Result<Extended> readValue(const RefineField &field, const QString &given)
{
    // Accepts the decimal comma: "1,5" is read as 1.5. Thousands separators are not supported, so
    // "1.234,5" turns into "1.234.5" and is refused as no number. The message quotes the word as
    // it was typed.
    QString text = given.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return Failure{
            QStringLiteral("%1 „%2“ ist keine Zahl. ").arg(QLatin1String(field.name), given) +
            outside(field)};
    return holdValue(field, Extended(value));
}

// The five values that follow the two pictures of --refine and --apply, as the fields hold
// them.
Result<ControlPoints::Values> readValues(const QStringList &given)
{
    // `given` must hold at least five words, because they are read by index without a check. The
    // callers make sure of it by counting seven positional words before they cut off the two
    // pictures. The first bad value from the left decides the message.
    const std::array<RefineField, 5> fields = refineFields();
    Extended read[5];
    for (int i = 0; i < 5; ++i) {
        const Result<Extended> value = readValue(fields[i], given[i]);
        if (!value)
            return Failure{value.error()};
        read[i] = value.value();
    }
    return ControlPoints::Values{read[0], read[1], read[2], read[3], read[4]};
}

// A call of --refine, --apply or --aenderungen, read by hand: shifts and angles are often
// negative, and "-3" would read as an option. Words that begin with two dashes are options; the
// others, in their order, the pictures and values.
struct HandRead {
    // Pictures first, then the values, still as typed and not yet counted; how many are right
    // depends on the mode.
    QStringList positional;
    // Empty means that the option was not named. This is unambiguous because readByHand refuses an
    // empty file name.
    QString transform, output, difference;
};

// Expects the words after the program's name with the mode itself removed; `mode` serves only the
// message. "a.jpg b.jpg 100 100 0 -3 5 --ausgabe=x.png" yields seven positional words, "-3" among
// them, and x.png as output. Options may stand anywhere between the others, and when one is
// repeated the last file name counts.
Result<HandRead> readByHand(const QStringList &rest, const QString &mode)
{
    HandRead r;
    // All three options are accepted for every mode here; a mode that does not allow one of them
    // has to refuse it afterwards, as parseChanges does. The pointers lead into `r`, so a file
    // name is written straight to its place.
    const std::pair<QString, QString *> valued[] = {{QStringLiteral("--transform"), &r.transform},
                                                    {QStringLiteral("--ausgabe"), &r.output},
                                                    {QStringLiteral("--differenz"), &r.difference}};
    bool onlyPositional = false;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QString &word = rest[i];
        if (onlyPositional || !word.startsWith(QStringLiteral("--"))) {
            r.positional << word;
            continue;
        }
        if (word == QStringLiteral("--")) {
            onlyPositional = true;
            continue;
        }
        // The first equals sign separates, so the file name may contain more of them:
        // "--ausgabe=a=b.png" names "a=b.png".
        const qsizetype equals = word.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? word : word.left(equals);
        QString *target = nullptr;
        for (const auto &[option, field] : valued)
            if (name == option)
                target = field;
        if (!target)
            return Failure{QStringLiteral("Unbekannte Option „%1“ zu %2.").arg(name, mode)};
        if (equals >= 0) {
            *target = word.mid(equals + 1);
        } else if (i + 1 < rest.size()) {
            *target = rest[++i];
        } else {
            return Failure{QStringLiteral("%1 braucht einen Dateinamen.").arg(name)};
        }
        // Catches both "--ausgabe=" and an empty word after the option. Without it the option
        // would look as if it had not been given.
        if (target->isEmpty())
            return Failure{QStringLiteral("%1 braucht einen Dateinamen.").arg(name)};
    }
    return r;
}

// `--refine BILD1 BILD2 ZOOMED2 STAUCHY WINKEL XMOVE YMOVE [--transform DATEI]
// [--ausgabe DATEI] [--differenz DATEI]`.
Outcome parseRefine(const QString &program, const QStringList &rest)
{
    const Result<HandRead> read = readByHand(rest, QStringLiteral("--refine"));
    if (!read)
        return usageError(program, read.error());
    // Seven is two pictures and five values. The count has to come before readValues, which relies
    // on it. A stray word with one dash is counted too, since only two dashes mark an option here.
    if (read->positional.size() != 7) {
        return usageError(program, QStringLiteral("--refine braucht BILD1 BILD2 ZOOMED2 STAUCHY "
                                                  "WINKEL XMOVE YMOVE; genannt sind %1 Angaben.")
                                       .arg(read->positional.size()));
    }
    const Result<ControlPoints::Values> values = readValues(read->positional.mid(2));
    if (!values)
        return usageError(program, values.error());
    Outcome o;
    o.action = Outcome::Refine;
    o.files = read->positional.mid(0, 2);
    o.start = values.value();
    // Here the transformation file is one to be written; in parseApply the same member names the
    // file to be read.
    o.transformFile = read->transform;
    o.outputFile = read->output;
    o.differenceFile = read->difference;
    return o;
}

// `--apply BILD1 BILD2 (--transform DATEI | ZOOMED2 STAUCHY WINKEL XMOVE YMOVE)
// --ausgabe DATEI [--differenz DATEI]`.
Outcome parseApply(const QString &program, const QStringList &rest)
{
    const Result<HandRead> read = readByHand(rest, QStringLiteral("--apply"));
    if (!read)
        return usageError(program, read.error());
    const qsizetype given = read->positional.size();
    // Decides where the values come from: a named file means exactly two positional words, no file
    // means seven. Values and a file together are refused, so neither silently overrides the
    // other.
    const bool fromFile = !read->transform.isEmpty();
    if (fromFile && given != 2) {
        return usageError(program, QStringLiteral("--apply mit --transform braucht BILD1 und "
                                                  "BILD2 und keine Werte; genannt sind %1 Angaben.")
                                       .arg(given));
    }
    if (!fromFile && given != 7) {
        return usageError(program,
                          QStringLiteral("--apply braucht BILD1 BILD2 und --transform DATEI oder "
                                         "ZOOMED2 STAUCHY WINKEL XMOVE YMOVE; genannt sind %1 "
                                         "Angaben.")
                              .arg(given));
    }
    // Writing the aligned picture is the purpose of --apply, so the output is required here,
    // whereas --refine and --align also deliver their values as text.
    if (read->output.isEmpty())
        return usageError(program, QStringLiteral("--apply braucht --ausgabe DATEI."));
    Outcome o;
    o.action = Outcome::Apply;
    o.files = read->positional.mid(0, 2);
    // With a transformation file `start` is left untouched; the values are then to be taken from
    // that file, which is not opened during parsing.
    if (!fromFile) {
        const Result<ControlPoints::Values> values = readValues(read->positional.mid(2));
        if (!values)
            return usageError(program, values.error());
        o.start = values.value();
    }
    o.transformFile = read->transform;
    o.outputFile = read->output;
    o.differenceFile = read->difference;
    return o;
}

// `--aenderungen BILD1 BILD2 [ZOOMED2 STAUCHY WINKEL XMOVE YMOVE] [--ausgabe DATEI]`.
Outcome parseChanges(const QString &program, const QStringList &rest)
{
    const Result<HandRead> read = readByHand(rest, QStringLiteral("--aenderungen"));
    if (!read)
        return usageError(program, read.error());
    // readByHand has accepted these two options, so they are turned down here. The marked
    // difference goes to --ausgabe in this mode.
    if (!read->transform.isEmpty() || !read->difference.isEmpty())
        return usageError(program, QStringLiteral("--aenderungen nimmt nur --ausgabe DATEI; das "
                                                  "Differenzbild ist die Ausgabe."));
    const qsizetype given = read->positional.size();
    // The values come all together or not at all; three to six or more than seven words are
    // refused, as a missing value could not be told from a shifted one.
    if (given != 2 && given != 7) {
        return usageError(program, QStringLiteral("--aenderungen braucht BILD1 BILD2 und "
                                                  "wahlweise ZOOMED2 STAUCHY WINKEL XMOVE YMOVE; "
                                                  "genannt sind %1 Angaben.")
                                       .arg(given));
    }
    Outcome o;
    o.action = Outcome::Changes;
    o.files = read->positional.mid(0, 2);
    if (given == 7) {
        const Result<ControlPoints::Values> values = readValues(read->positional.mid(2));
        if (!values)
            return usageError(program, values.error());
        o.start = values.value();
        // Tells values typed by the user from the untouched `start`. Without it the command could
        // not know whether it has to align the pictures first.
        o.valuesGiven = true;
    }
    o.outputFile = read->output;
    return o;
}

// Where --refine, --apply or --aenderungen stands among the arguments (before a lone "--"), or -1.
qsizetype handReadMode(const QStringList &arguments)
{
    // Compares whole words, so "--refine=x" is not found; mistypedOption has refused that form
    // before. The search starts behind the program's name, which makes every hit greater than 0
    // and lets the callers test for that.
    for (qsizetype i = 1; i < arguments.size() && arguments[i] != QStringLiteral("--"); ++i)
        if (arguments[i] == QStringLiteral("--refine") ||
            arguments[i] == QStringLiteral("--apply") ||
            arguments[i] == QStringLiteral("--aenderungen"))
            return i;
    return -1;
}

} // namespace

// Brings values that are already numbers to what the fields can hold, by the same bounds and
// rounding as typed ones. It fails with the message for the first value that does not fit instead
// of clamping it.
Result<ControlPoints::Values> heldValues(const ControlPoints::Values &values)
{
    const std::array<RefineField, 5> fields = refineFields();
    // Must keep the order of refineFields, as must the braces in the return below.
    const Extended given[5] = {values.zoom2, values.compression, values.angle, values.xMove,
                               values.yMove};
    Extended held[5];
    for (int i = 0; i < 5; ++i) {
        const Result<Extended> value = holdValue(fields[i], given[i]);
        if (!value)
            return Failure{value.error()};
        held[i] = value.value();
    }
    return ControlPoints::Values{held[0], held[1], held[2], held[3], held[4]};
}

// Ignores case and surrounding spaces, so " Beide " is accepted. The second member is true for
// "auto" alone, which carries Rotation along as its model. An unknown or empty name gives nothing,
// which parse uses both to refuse a wrong name and to notice that none was given.
std::optional<ModelChoice> modelFromName(const QString &name)
{
    const QString n = name.trimmed().toLower();
    if (n == QStringLiteral("rotation"))
        return ModelChoice{ControlPoints::Model::Rotation, false};
    if (n == QStringLiteral("stauchung"))
        return ModelChoice{ControlPoints::Model::Compression, false};
    if (n == QStringLiteral("beide"))
        return ModelChoice{ControlPoints::Model::RotationCompression, false};
    if (n == QStringLiteral("auto"))
        return ModelChoice{ControlPoints::Model::Rotation, true};
    return std::nullopt;
}

QString versionNumber()
{
    // The macro has to expand to a string literal, because QStringLiteral works on nothing else.
    return QStringLiteral(MOTIVO_VERSION);
}

QString versionText()
{
    return QStringLiteral("Zelvano Motivo ") + versionNumber();
}

// Ends the text with exactly one added line break if it has none. An empty text stays empty, so no
// blank line is printed for it.
Outcome ending(int exitCode, const QString &text)
{
    Outcome o;
    o.action = Outcome::Exit;
    o.exitCode = exitCode;
    o.text = text.isEmpty() || text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n');
    return o;
}

Outcome parse(const QStringList &given)
{
    const QString program = programName(given);
    const QStringList arguments = withoutToolkitOptions(given);
    // Runs before the reading by hand, which knows nothing of single dashes or capitals: "-refine"
    // would not be recognised as a mode there and would end in a misleading message.
    if (const QString mistake = mistypedOption(arguments); !mistake.isEmpty())
        return usageError(program, mistake);
    // Position `at` counts the program's name and `rest` does not, hence the minus one: in "motivo
    // a.jpg --refine b.jpg" it is 2, and index 1 of `rest` is removed. The mode may therefore
    // stand anywhere before a lone "--".
    if (const qsizetype at = handReadMode(arguments); at > 0) {
        QStringList rest = arguments.mid(1);
        rest.removeAt(at - 1);
        // The program's name is put back in front because the search skips the first word. A
        // second hit means two modes, or the same one twice; both are refused.
        if (handReadMode(QStringList{program} + rest) > 0)
            return usageError(
                program, QStringLiteral("--refine, --apply und --aenderungen schließen einander "
                                        "aus."));
        if (arguments[at] == QStringLiteral("--refine"))
            return parseRefine(program, rest);
        if (arguments[at] == QStringLiteral("--apply"))
            return parseApply(program, rest);
        return parseChanges(program, rest);
    }
    QCommandLineParser parser;
    // Words with one dash are read as grouped short options, so "-hv" means -h and -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const QCommandLineOption help(kHelp.names, kHelp.description);
    const QCommandLineOption version(kVersion.names, kVersion.description);
    const QCommandLineOption align(kAlign.names, kAlign.description);
    const QCommandLineOption withoutRotation(kWithoutRotation.names, kWithoutRotation.description);
    const QCommandLineOption withCompression(kWithCompression.names, kWithCompression.description);
    // The third argument, a name for the value, is what makes QCommandLineOption expect one. The
    // options above have none and are plain switches, in line with kLongOptions.
    const QCommandLineOption modelOption(kModel.names, kModel.description,
                                         QStringLiteral("MODELL"));
    const QCommandLineOption batch(kBatch.names, kBatch.description, QStringLiteral("LISTE"));
    const QCommandLineOption transform(kTransform.names, kTransform.description,
                                       QStringLiteral("DATEI"));
    const QCommandLineOption output(kOutput.names, kOutput.description, QStringLiteral("DATEI"));
    const QCommandLineOption difference(kDifference.names, kDifference.description,
                                        QStringLiteral("DATEI"));
    const QCommandLineOption outputFolder(kOutputFolder.names, kOutputFolder.description,
                                          QStringLiteral("ORDNER"));
    // --refine, --apply and --aenderungen are not added, since calls with them have already
    // returned. Every other option must be in this list, or the parser reports it as unknown.
    for (const QCommandLineOption &option :
         {help, version, align, withoutRotation, withCompression, modelOption, batch, transform,
          output, difference, outputFolder})
        parser.addOption(option);

    // The parser wants the program's name in front; an empty list still has one.
    QStringList withProgram = arguments;
    // Reached with an empty list only when the caller passed no words at all; the result is then
    // the same as for a call without arguments.
    if (withProgram.isEmpty())
        withProgram << program;
    // parse reports a failure to its caller, while process would print its own message and end the
    // program. This keeps the wording and the exit code in usageError's hands.
    if (!parser.parse(withProgram)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            const QString &name = unknown.constFirst();
            return usageError(program, QStringLiteral("Unbekannte Option „%1%2“.")
                                           .arg(name.size() == 1 ? "-" : "--", name));
        }
        // The other failures: a value missing or given where none belongs.
        const QString &last = withProgram.constLast();
        // An option that takes a value swallows whatever word follows, so a value can be missing
        // only at the very end. That is why looking at the last word is enough to name the option.
        if (last == QStringLiteral("--modell"))
            return usageError(program, QStringLiteral("--modell braucht einen Namen: rotation, "
                                                      "stauchung, beide oder auto."));
        if (last == QStringLiteral("--stapel"))
            return usageError(program, QStringLiteral("--stapel braucht eine Liste."));
        if (last == QStringLiteral("--ausgabe-ordner"))
            return usageError(program, QStringLiteral("--ausgabe-ordner braucht einen Ordner."));
        for (const char *named : {"--transform", "--ausgabe", "--differenz"})
            if (last == QLatin1String(named))
                return usageError(program,
                                  QStringLiteral("%1 braucht einen Dateinamen.").arg(last));
        return usageError(program, QStringLiteral("Die Optionen nehmen keinen Wert."));
    }
    // Help and version come before all checks on combinations and numbers of pictures: "--align
    // --help" shows the help although no picture is named. With both given, help wins.
    if (parser.isSet(help))
        return printAndEnd(helpText(program));
    if (parser.isSet(version))
        return printAndEnd(versionText() + QLatin1Char('\n'));

    const QStringList files = parser.positionalArguments();
    const bool modelNamed =
        parser.isSet(withoutRotation) || parser.isSet(withCompression) || parser.isSet(modelOption);
    if (parser.isSet(align) && parser.isSet(batch))
        return usageError(program, QStringLiteral("--align und --stapel schließen einander aus."));
    if (parser.isSet(align) || parser.isSet(batch)) {
        // Each switch counts as 1, so a sum above 1 means that at least two ways of naming the
        // model were mixed.
        if (int(parser.isSet(withoutRotation)) + int(parser.isSet(withCompression)) +
                int(parser.isSet(modelOption)) >
            1) {
            return usageError(program, QStringLiteral("--ohne-rotation, --mit-stauchung und "
                                                      "--modell schließen einander aus."));
        }
        // Empty when --modell was not given; the lookup further down then finds nothing. The
        // message for a wrong name quotes the value as typed, not this lower-case form.
        const QString named = parser.value(modelOption).trimmed().toLower();
        if (parser.isSet(modelOption) && !modelFromName(named)) {
            return usageError(program, QStringLiteral("Unbekanntes Modell „%1“: erlaubt sind "
                                                      "rotation, stauchung, beide und auto.")
                                           .arg(parser.value(modelOption)));
        }
        Outcome o;
        if (parser.isSet(align)) {
            if (files.size() != 2) {
                return usageError(
                    program, QStringLiteral("--align braucht genau zwei Bilder, BILD1 und BILD2; "
                                            "genannt sind %1.")
                                 .arg(files.size()));
            }
            if (parser.isSet(outputFolder))
                return usageError(
                    program, QStringLiteral("--ausgabe-ordner gilt nur zusammen mit --stapel."));
            o.action = Outcome::Align;
            o.files = files;
            o.transformFile = parser.value(transform);
            o.outputFile = parser.value(output);
            o.differenceFile = parser.value(difference);
            // An unset option and "--ausgabe=" both yield an empty value. Only isSet tells them
            // apart, and without this test the call would run and quietly write no file.
            for (const QCommandLineOption *given : {&transform, &output, &difference})
                if (parser.isSet(*given) && parser.value(*given).isEmpty())
                    return usageError(program, QStringLiteral("--%1 braucht einen Dateinamen.")
                                                   .arg(given->names().constFirst()));
        } else {
            if (!files.isEmpty()) {
                return usageError(program, QStringLiteral("--stapel nimmt die Bilder aus der "
                                                          "Liste, nicht „%1“.")
                                               .arg(files.constFirst()));
            }
            // These options each name one file, which cannot serve a whole list of pairs; the
            // folder takes their place.
            if (parser.isSet(transform) || parser.isSet(output) || parser.isSet(difference))
                return usageError(program,
                                  QStringLiteral("Mit --stapel gilt --ausgabe-ordner statt "
                                                 "--transform, --ausgabe und --differenz."));
            if (parser.value(batch).isEmpty())
                return usageError(program, QStringLiteral("--stapel braucht eine Liste."));
            o.action = Outcome::Batch;
            // Just the name is stored, including "-" for standard input; reading the list is left
            // to whoever carries out the batch.
            o.listFile = parser.value(batch);
            o.outputFolder = parser.value(outputFolder);
        }
        // At most one of the three was given, so the order of the branches does not matter. With
        // none of them, model and chooseModel keep what a new Outcome holds.
        if (parser.isSet(withoutRotation))
            o.model = ControlPoints::Model::Compression;
        else if (parser.isSet(withCompression))
            o.model = ControlPoints::Model::RotationCompression;
        else if (const std::optional<ModelChoice> choice = modelFromName(named))
            o.model = choice->model, o.chooseModel = choice->chooseModel;
        return o;
    }
    // Reached only without --align and --stapel, whose branch has returned. Options that would
    // have no effect are refused from here on instead of being ignored.
    if (modelNamed) {
        return usageError(program,
                          QStringLiteral("--ohne-rotation, --mit-stauchung und --modell "
                                         "gelten nur zusammen mit --align oder --stapel."));
    }
    // The loop runs over addresses so that the message can recognise --ausgabe by comparing
    // pointers. --aenderungen is added for that option alone, as it accepts none of the other
    // three.
    for (const QCommandLineOption *given : {&transform, &output, &difference, &outputFolder})
        if (parser.isSet(*given))
            return usageError(
                program,
                QStringLiteral("--%1 gilt nur zusammen mit --align, --refine, "
                               "--apply%2 oder --stapel.")
                    .arg(given->names().constFirst(),
                         given == &output ? QStringLiteral(", --aenderungen") : QString()));
    if (files.size() > 2) {
        return usageError(program,
                          QStringLiteral("Höchstens zwei Bilder, BILD1 und BILD2; genannt sind %1.")
                              .arg(files.size()));
    }
    // Judges by the ending only and ignores case, so "Alt.MOTIVO" is a session as well. Whether
    // the file exists or can be read is not looked at.
    const auto isSession = [](const QString &f) {
        return f.endsWith(QStringLiteral(".motivo"), Qt::CaseInsensitive);
    };
    Outcome o;
    // A session brings its own pictures, so `files` stays empty and sessionFile alone is set. The
    // action is not touched and remains that of a new Outcome, as in the plain call below.
    if (files.size() == 1 && isSession(files.constFirst())) {
        o.sessionFile = files.constFirst();
        return o;
    }
    // After the branch above a match here means two names with a session among them, which leaves
    // unclear whose pictures count.
    if (std::any_of(files.begin(), files.end(), isSession))
        return usageError(program,
                          QStringLiteral("Eine Sitzung wird allein genannt, ohne Bilder."));
    // Zero, one or two names, in the order picture 1, picture 2. Choosing default pictures for an
    // empty list is not done here.
    o.files = files;
    return o;
}

} // namespace CommandLine
