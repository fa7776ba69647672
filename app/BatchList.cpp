/*
 * Turns the list's text into rows, each either a pair with resolved paths and a model or an error
 * that says what is wrong with it. The first line that is not blank settles the separator for the
 * whole text and is dropped if it names the columns. Later lines are split with that separator and
 * checked one by one, so a bad row does not stop the others.
 */
#include "BatchList.h"

#include "CsvText.h"
#include "FitCheck.h"

#include <QDir>

#include <optional>

namespace BatchList {

namespace {

// Case and surrounding blanks do not matter: "Bild1; BILD2" passes. One differing name makes the
// line an ordinary row. The size check also keeps the index inside kNames.
bool isHeader(const QList<QByteArray> &fields)
{
    static const QByteArray kNames[] = {"bild1", "bild2", "modell"};
    if (fields.size() < 2 || fields.size() > 3)
        return false;
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].trimmed().toLower() != kNames[i])
            return false;
    return true;
}

// A path may itself hold commas; semicolons are the rarer sign of a spreadsheet's list.
char separatorOf(QByteArrayView firstLine)
{
    // "a,b.png;c.png" splits into two fields here and gives the semicolon; "a.png,b.png" stays one
    // field and gives the comma, as does a line that cannot be split.
    const std::optional<QList<QByteArray>> bySemicolon = CsvText::fields(firstLine, ';');
    return bySemicolon && bySemicolon->size() >= 2 ? ';' : ',';
}

// An empty name stays empty, as joining it to the folder would give the folder itself. Cleaning
// makes "x/../a.png" and "a.png" the same path, and so the same pair for BatchStore.
QString resolved(const QString &given, const QDir &folder)
{
    return given.isEmpty() ? given : QDir::cleanPath(folder.absoluteFilePath(given));
}

Row rowOf(QByteArrayView line, int number, char separator, const QDir &folder,
          CommandLine::ModelChoice fallback)
{
    Row row;
    row.line = number;
    row.model = fallback;
    row.modelName = nameOf(fallback);
    const std::optional<QList<QByteArray>> fields = CsvText::fields(line, separator);
    if (!fields) {
        row.error =
            QStringLiteral("Zeile %1: Ein Anführungszeichen wird nicht geschlossen.").arg(number);
        return row;
    }
    QStringList texts;
    for (const QByteArray &f : *fields)
        texts << QString::fromUtf8(f).trimmed();
    // Filled in before the checks, with empty text for a missing value, so that a rejected row can
    // still be named in the output.
    row.given1 = texts.value(0);
    row.given2 = texts.value(1);
    if (texts.size() < 2 || texts.size() > 3) {
        row.error = QStringLiteral("Zeile %1: 2 oder 3 Werte erwartet (bild1, bild2, wahlweise "
                                   "modell), gefunden %2.")
                        .arg(number)
                        .arg(texts.size());
        return row;
    }
    if (row.given1.isEmpty() || row.given2.isEmpty()) {
        row.error =
            QStringLiteral("Zeile %1: Es fehlt %2.")
                .arg(number)
                .arg(row.given1.isEmpty() ? QStringLiteral("bild1") : QStringLiteral("bild2"));
        return row;
    }
    // An empty third value leaves the fallback in place, just like a missing one.
    if (texts.size() == 3 && !texts[2].isEmpty()) {
        const std::optional<CommandLine::ModelChoice> named =
            CommandLine::modelFromName(texts[2].toLower());
        if (!named) {
            row.error = QStringLiteral("Zeile %1: Unbekanntes Modell „%2“: erlaubt sind rotation, "
                                       "stauchung, beide und auto.")
                            .arg(number)
                            .arg(texts[2]);
            return row;
        }
        row.model = *named;
        // Taken from the choice and not from the list's text, so "Auto" and "auto" give the same
        // stored name.
        row.modelName = nameOf(*named);
    }
    row.path1 = resolved(row.given1, folder);
    row.path2 = resolved(row.given2, folder);
    return row;
}

} // namespace

// chooseModel wins: the model beside it is not looked at.
QString nameOf(CommandLine::ModelChoice choice)
{
    return choice.chooseModel ? QStringLiteral("auto") : ControlPoints::commandName(choice.model);
}

Result<std::vector<Row>> parse(const QByteArray &text, const QString &folder,
                               CommandLine::ModelChoice fallback)
{
    const Result<QByteArray> utf8 = CsvText::toUtf8(text);
    if (!utf8)
        return Failure{utf8.error()};
    const QDir dir(folder);
    CsvText::Lines lines(utf8.value());
    std::optional<char> separator;
    std::vector<Row> rows;
    QByteArrayView line;
    while (lines.next(line)) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (!separator) {
            separator = separatorOf(line);
            const std::optional<QList<QByteArray>> fields = CsvText::fields(line, *separator);
            if (fields && isHeader(*fields))
                continue;
        }
        rows.push_back(rowOf(line, lines.number(), *separator, dir, fallback));
    }
    return rows;
}

} // namespace BatchList
