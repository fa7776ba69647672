// A session: what the main window needs to pick up a comparison where it was left, as a
// JSON file (".motivo"): both pictures' files with their sizes and checksums, the seven
// values, the compare mode, the blinking, the control points with their model, and where
// the view stood. Plain values and pure functions over them, apart from the file reading
// and writing at the end; no widgets.
//
// The format is versioned. A reader takes what it knows: unknown keys are ignored and a
// missing optional key keeps its default, so that later versions can add to it; a file
// of a newer version than this reader is refused.
#pragma once

#include "Background.h"
#include "OverlayRenderer.h"
#include "Result.h"

#include <QByteArray>
#include <QDir>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

namespace SessionFile {

inline constexpr int kVersion = 1;
// Larger files are refused before they are parsed: a session is a few kilobytes, and the
// control points at most about a megabyte.
inline constexpr qint64 kMaxBytes = 2 << 20;
// Control points and their coordinates as the control-point file allows them.
inline constexpr int kMaxPairs = 10000;
inline constexpr double kMaxCoordinate = 1e7;
// The shift and the scroll position, either way, in pixels; the angle in degrees.
inline constexpr double kMaxShift = 1e7;
inline constexpr double kMaxAngle = 1e6;
// A picture's side in pixels.
inline constexpr int kMaxSide = 1 << 20;

// A picture's file as the session knows it.
struct PictureRef {
    QString path;      // absolute; empty when the window showed no file for this picture
    QSize size;        // in pixels
    QByteArray sha256; // of the file's bytes, lower-case hex; empty when not known
    // Set by fromJson: the path as written relative to the session's folder, empty when
    // none was written.
    QString relativePath;
    // A file is named for this picture.
    bool loaded() const { return !path.isEmpty() || !relativePath.isEmpty(); }
    // The same file, size and content; how the file was written down does not count.
    bool operator==(const PictureRef &o) const
    {
        return path == o.path && size == o.size && sha256 == o.sha256;
    }
};

// The seven values as the main window's fields hold them, and whether picture 2 is
// mirrored (left and right exchanged, top and bottom).
struct Values {
    double zoom = 100, zoom2 = 100, transparency = 50, compression = 100, xMove = 0, yMove = 0,
           angle = 0;
    bool mirrorX = false, mirrorY = false;
    bool operator==(const Values &) const = default;
};

// A control-point pair, in pixels of picture 1 and picture 2.
struct Pair {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool checkPoint = false; // left out of the fit
    bool automatic = false;  // found by the automatic search
    bool operator==(const Pair &) const = default;
};

// The model the control points are fitted with, in the order of the dialog's choices.
enum class Model { Rotation, Compression, RotationCompression };

struct Session {
    PictureRef picture1, picture2;
    Values values;
    Overlay::CompareMode mode = Overlay::CompareMode::Blend;
    double splitFraction = 0.5;
    bool blinking = false;
    double blinkInterval = 100; // milliseconds
    std::vector<Pair> pairs;
    Model model = Model::Rotation;
    QPoint scroll;
    bool operator==(const Session &) const = default;
};

// The JSON text of `s`; the pictures' paths are also written relative to `sessionDir`,
// the folder the file goes to, so that a folder moved as a whole still opens.
QByteArray toJson(const Session &s, const QDir &sessionDir);
// Reads a session written by toJson or a later version that kept the format's meaning.
// Every number is checked for its range; anything wrong fails with a German text that
// says what. The pictures' paths are taken as written: see resolve().
Result<Session> fromJson(const QByteArray &json);

// Where the picture's file is now: the path relative to the session's folder when a file
// is there, else the absolute path when a file is there, else empty.
QString resolve(const PictureRef &picture, const QDir &sessionDir);

// A file that can be read as a picture's file: it exists and is a regular file, not a
// folder or a device.
Status checkPictureFile(const QString &path);

// SHA-256 of the file's bytes, lower-case hex; reads in blocks and stops when cancelled.
Result<QByteArray> checksum(const QString &path, const Background::CancelToken &token = {});

// The checksums of several files at the same time, each on a runner of its own, in the
// order of the names; the calling thread waits as loadPictures() does (ParallelLoad.h),
// painting but taking no input.
std::vector<Result<QByteArray>> checksums(const QStringList &paths);

// Written whole or not at all.
Status save(const Session &s, const QString &fileName);
// Reads and parses the file; refuses folders, devices and files larger than kMaxBytes
// before reading them.
Result<Session> load(const QString &fileName);

} // namespace SessionFile
