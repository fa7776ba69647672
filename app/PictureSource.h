// Which file a picture came from, as far as telling pictures apart needs: its path, size
// and last change. The same file loaded again, unchanged, gives an equal source; another
// file, or the same one changed, a different one.
#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QString>

struct PictureSource {
    QString path; // absolute, links resolved; empty while no file is loaded
    qint64 size = -1;
    QDateTime modified;

    static PictureSource of(const QString &file)
    {
        const QFileInfo info(file);
        const QString canonical = info.canonicalFilePath(); // one name for links and ".."
        return {canonical.isEmpty() ? info.absoluteFilePath() : canonical, info.size(),
                info.lastModified()};
    }
    bool loaded() const { return !path.isEmpty(); }
    bool operator==(const PictureSource &) const = default;
};
