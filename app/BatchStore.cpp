/*
 * Keeps one JSON file and, for an aligned pair, one picture per pair in a folder, under names
 * computed from the row alone, so no index is needed to find them again. Call prepare() once
 * before saving. The JSON file marks the pair as done, which is why the picture has to be written
 * before save().
 */
#include "BatchStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace BatchStore {

Status Store::prepare() const
{
    if (!QDir().mkpath(m_folder))
        return Failure{
            QStringLiteral("Der Ausgabeordner „%1“ lässt sich nicht anlegen.").arg(m_folder)};
    return {};
}

// The order of the pictures counts, so a swapped pair gets another name. Only paths and model go
// into the hash, not the files' contents. "b.v2.jpg" gives "b.v2-" and ten hex digits.
QString Store::name(const BatchList::Row &row) const
{
    const QByteArray identity =
        (QFileInfo(row.path1).absoluteFilePath() + QLatin1Char('\n') +
         QFileInfo(row.path2).absoluteFilePath() + QLatin1Char('\n') + row.modelName)
            .toUtf8();
    const QByteArray hash =
        QCryptographicHash::hash(identity, QCryptographicHash::Sha1).toHex().left(10);
    return QFileInfo(row.path2).completeBaseName() + QLatin1Char('-') + QString::fromLatin1(hash);
}

QString Store::picturePath(const BatchList::Row &row) const
{
    return QDir(m_folder).filePath(name(row) + QStringLiteral(".png"));
}

QString Store::resultPath(const BatchList::Row &row) const
{
    return QDir(m_folder).filePath(name(row) + QStringLiteral(".json"));
}

// An unreadable or broken file counts as not done, so the pair is computed again. A line with
// "error" needs no picture, since none was written for it.
std::optional<QJsonObject> Store::stored(const BatchList::Row &row) const
{
    QFile file(resultPath(row));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject line = doc.object();
    if (!line.contains(QStringLiteral("error")) && !QFileInfo::exists(picturePath(row)))
        return std::nullopt;
    return line;
}

// QSaveFile writes to a temporary file and puts it in place at commit(). A failed open or write
// skips the commit, and an earlier result stays as it was.
Status Store::save(const BatchList::Row &row, const QJsonObject &line) const
{
    QSaveFile file(resultPath(row));
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return Failure{QStringLiteral("Das Ergebnis „%1“ lässt sich nicht schreiben: %2")
                           .arg(resultPath(row), file.errorString())};
    return {};
}

} // namespace BatchStore
