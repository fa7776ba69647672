// Sessions in the main window: "Sitzung speichern..." collects the window's work (the
// pictures' files, the seven values, the mode, the blinking, the control points, where the
// view stands) into a session file; "Sitzung öffnen..." and the recent sessions put it back
// as one undo step, after telling which picture's file is missing or changed and offering
// to look for it. The session's name is shown in the caption, with a star while its work
// has changed, and a changed session asks before it is left.
#pragma once

#include "Picture.h"
#include "PictureSource.h"
#include "Result.h"
#include "SessionFile.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>
#include <vector>

class CompareView;
class ControlPointDialog;
class OverlayState;
class QAction;
class QFileDialog;
class QMenu;
class QWidget;
class UndoHistory;

class SessionLink : public QObject {
    Q_OBJECT
public:
    // What the link reaches of the window besides its state.
    struct Window {
        const Picture &picture1, &picture2;
        const PictureSource &source1, &source2;
        // The control-point dialog; made first when `make` is set, else null while none
        // was made.
        std::function<ControlPointDialog *(bool make)> pointDialog;
        // Puts pictures in place as one change: picture i + 1 from `files[i]` with
        // `loaded[i]`, which holds a picture; an empty name makes it blank.
        std::function<void(const QStringList &files, std::vector<Result<Picture>> &loaded)>
            showPictures;
    };

    // The recent sessions kept, newest first.
    static constexpr int kRecentCount = 8;

    SessionLink(OverlayState &state, UndoHistory &history, CompareView &view, Window window,
                QWidget *parent);

    QAction *saveSessionAction;    // "Sitzung speichern...", Ctrl+S
    QAction *openSessionAction;    // "Sitzung öffnen...", Ctrl+O
    QAction *recentSessionsAction; // "Zuletzt geöffnete Sitzungen", with recentMenu
    QMenu *recentMenu;
    QFileDialog *SessionDialog; // the session file, to save or to open
    QFileDialog *PictureDialog; // a picture of the session looked for

    // The window's work as a session now; the pictures' checksums as far as known.
    SessionFile::Session current() const;
    // The session file saved or opened last; empty while there is none.
    QString fileName() const { return m_fileName; }
    // The work has changed since the session was saved or opened. Where the view is
    // scrolled to is no change.
    bool modified() const;
    // The session's name for the caption, with "*" when modified; empty without one.
    QString captionName() const;
    QStringList recentSessions() const { return m_recent; }

    // Writes the session to `fileName`; false, after telling why, when it cannot.
    bool save(const QString &fileName);
    // Opens a session, after asking about a modified one; false when it was not opened
    // (the window is then as it was).
    bool open(const QString &fileName);
    // The commands: the file asked in the dialog.
    void saveAs();
    void chooseAndOpen();
    // Whether the session may be left: asks "Speichern / Verwerfen / Abbrechen" when it is
    // modified and saves when told to.
    bool mayClose();
    // The window's work changed in a way its state does not say (a picture from another
    // file): the caption's mark follows.
    void workChanged();

signals:
    // The session's name or its modified mark changed.
    void captionChanged();

private:
    // open() once the work may be left.
    bool openAsked(const QString &fileName);
    QString lookFor(int picture, const QString &question, const QDir &start);
    void apply(const SessionFile::Session &s, const QStringList &files,
               std::vector<Result<Picture>> &loaded);
    void opened(const QString &fileName);
    void remember(const QString &fileName);
    void forget(const QString &fileName);
    void storeRecent() const;
    void fillRecentMenu();

    OverlayState &m_state;
    UndoHistory &m_history;
    Window m_window;
    QWidget *m_parent;
    QString m_fileName;
    SessionFile::Session m_saved;
    bool m_modified = false;
    QStringList m_recent;
    // The checksums of the files as they were when loaded, by their source.
    struct Known {
        PictureSource source;
        QByteArray sha256;
    };
    QHash<QString, Known> m_checksums;
};
