// The output folder of `motivo --stapel`: for each pair, picture 2 aligned (<name>.png) and
// the pair's JSON line (<name>.json), so that a rerun skips the pairs already done. <name>
// is bild2's base name and a short hash of both absolute paths and the model: stable from
// run to run, and different for different pairs.
#pragma once

#include "BatchList.h"
#include "Result.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace BatchStore {

class Store {
public:
    explicit Store(const QString &folder) : m_folder(folder) {}

    // Creates the folder when it is missing.
    Status prepare() const;

    QString name(const BatchList::Row &row) const;
    QString picturePath(const BatchList::Row &row) const;
    QString resultPath(const BatchList::Row &row) const;

    // The stored line of a finished pair: its result file is readable and, where the pair
    // was aligned, its picture is there. Nothing when the pair is still to be done.
    std::optional<QJsonObject> stored(const BatchList::Row &row) const;

    // Stores the pair's line whole or not at all.
    Status save(const BatchList::Row &row, const QJsonObject &line) const;

private:
    QString m_folder;
};

} // namespace BatchStore
