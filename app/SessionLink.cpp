/*
 * Moves the window's work into session files and back. current() gathers it from the state, the
 * pictures and the control-point dialog; save() adds missing checksums, writes the file and keeps
 * what it wrote in m_saved, which modified() compares with the work of the moment. Opening goes
 * through stages that may each end it (unsaved work, reading, finding the pictures, checksums,
 * decoding), and only after them does apply() touch the window. Saving and opening both end in
 * opened(), which needs m_saved set before it and renews the name, the mark and the recent list.
 */
#include "SessionLink.h"

#include "BusyCursor.h"
#include "CompareView.h"
#include "ControlPointDialog.h"
#include "FileFilter.h"
#include "FormStorage.h"
#include "HandlerGuard.h"
#include "ImageLibrary.h"
#include "Messages.h"
#include "OverlayState.h"
#include "ParallelLoad.h"
#include "UndoHistory.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QWidget>

namespace {

// current() and apply() turn one enumeration into the other through int, so the numbers must
// agree; renumbering either stops the build instead of opening sessions with another model.
static_assert(int(SessionFile::Model::Rotation) == int(ControlPoints::Model::Rotation) &&
              int(SessionFile::Model::Compression) == int(ControlPoints::Model::Compression) &&
              int(SessionFile::Model::RotationCompression) ==
                  int(ControlPoints::Model::RotationCompression));

const QString kSettingsGroup = QStringLiteral("Sessions");
const QString kRecentKey = QStringLiteral("Recent");

// For texts only: paths that are stored, compared or opened keep Qt's form with "/".
QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString sizeText(QSize size)
{
    return QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
}

// The work of two sessions is the same: all but where the view is scrolled to.
bool sameWork(SessionFile::Session a, SessionFile::Session b)
{
    // The parameters are copies, so blanking both scroll positions leaves the caller's sessions as
    // they are.
    a.scroll = b.scroll = {};
    return a == b;
}

void cannotOpen(const QString &fileName, const QString &why)
{
    // Both texts go in with one arg() call: a file name that itself contains "%2" is then not
    // taken for a placeholder.
    showMessage(
        QStringLiteral("Die Sitzung konnte nicht geöffnet werden."), MessageKind::Plain,
        QStringLiteral("Datei: %1\n%2").arg(shown(QFileInfo(fileName).absoluteFilePath()), why));
}

} // namespace

// The window's pictures and sources are held by reference and read anew at each current(), so they
// must outlive the link. `parent` must not be null: the actions are added to it.
SessionLink::SessionLink(OverlayState &state, UndoHistory &history, CompareView &view,
                         Window window, QWidget *parent)
    : QObject(parent), m_state(state), m_history(history), m_window(std::move(window)),
      m_parent(parent)
{
    const auto command = [&](const char *name, const QString &text, const QKeySequence &keys,
                             auto run) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(keys);
        // Anywhere in the window, as the view's own commands.
        a->setShortcutContext(Qt::WindowShortcut);
        // A shortcut works only for an action that belongs to a widget; being a child of the link
        // is not enough.
        parent->addAction(a);
        // `run` is copied into the connection, as it is called long after this constructor and its
        // locals are gone.
        connect(a, &QAction::triggered, this, [run] { guarded(run); });
        return a;
    };
    openSessionAction = command("openSessionAction", QStringLiteral("Sitzung öffnen..."),
                                QKeySequence(Qt::CTRL | Qt::Key_O), [this] { chooseAndOpen(); });
    saveSessionAction = command("saveSessionAction", QStringLiteral("Sitzung speichern..."),
                                QKeySequence(Qt::CTRL | Qt::Key_S), [this] { saveAs(); });
    openSessionAction->setToolTip(
        QStringLiteral("Eine gespeicherte Sitzung öffnen: beide Bilder, die Werte, die "
                       "Passpunkte und die Ansicht."));
    saveSessionAction->setToolTip(
        QStringLiteral("Beide Bilder, die Werte, die Passpunkte und die Ansicht als Sitzung "
                       "speichern."));
    recentMenu = new QMenu(QStringLiteral("Zuletzt geöffnete Sitzungen"), parent);
    recentMenu->setObjectName(QStringLiteral("recentSessionsMenu"));
    recentSessionsAction = recentMenu->menuAction();
    recentSessionsAction->setObjectName(QStringLiteral("recentSessionsAction"));

    // The sessions, a group of their own in the view's menu.
    auto *separator = new QAction(this);
    separator->setSeparator(true);
    view.addMenuAction(separator);
    view.addMenuAction(openSessionAction);
    view.addMenuAction(saveSessionAction);
    view.addMenuAction(recentSessionsAction);

    const QString filter = QStringLiteral("Motivo-Sitzungen (*.motivo)");
    // One dialog serves both saving and opening, so saveAs() and chooseAndOpen() set its title,
    // accept mode and file mode before each use.
    SessionDialog = new QFileDialog(parent);
    SessionDialog->setObjectName(QStringLiteral("SessionDialog"));
    SessionDialog->setNameFilters({filter, QStringLiteral("Alle Dateien (*)")});
    SessionDialog->setDefaultSuffix(QStringLiteral("motivo"));
    PictureDialog = new QFileDialog(parent);
    PictureDialog->setObjectName(QStringLiteral("SessionPictureDialog"));
    PictureDialog->setFileMode(QFileDialog::ExistingFile);
    PictureDialog->setAcceptMode(QFileDialog::AcceptOpen);
    PictureDialog->setNameFilter(FileFilter::toQtFilter(QString::fromUtf8(PxOpenFilter())));

    const auto settings = FormStorage::openSettings();
    // The stored list is not taken as it stands: empty names, repeated ones and those past
    // kRecentCount are dropped, the order is kept.
    for (const QString &f :
         settings->value(kSettingsGroup + QLatin1Char('/') + kRecentKey).toStringList())
        if (!f.isEmpty() && !m_recent.contains(f) && m_recent.size() < kRecentCount)
            m_recent << f;
    fillRecentMenu();

    // Scrolling, the blink's phase and the view's size are no work: a pan drag or a blink
    // does not collect the session anew.
    connect(&m_state, &OverlayState::changed, this, [this](OverlayState::Changes what) {
        const OverlayState::Changes view = OverlayState::ScrollChanged |
                                           OverlayState::HiddenChanged |
                                           OverlayState::ViewSizeChanged;
        // Only a change with nothing but these three flags is passed over; one that scrolls and
        // also changes something else has a bit left and is looked at.
        if (what.toInt() & ~view.toInt())
            guarded([this] { workChanged(); });
    });
}

// Runs at nearly each change of the state, so it reads no file: a checksum not yet in m_checksums
// stays empty until save() fills it in.
SessionFile::Session SessionLink::current() const
{
    SessionFile::Session s;
    for (auto [ref, source, picture] :
         {std::tuple{&s.picture1, &m_window.source1, &m_window.picture1},
          std::tuple{&s.picture2, &m_window.source2, &m_window.picture2}}) {
        if (!source->loaded())
            continue;
        ref->path = source->path;
        ref->size = QSize(picture->width(), picture->height());
        // Found by path, but valid only when size and last change agree too. A file changed on
        // disk and loaded again under the same path thus doesn't get its old checksum.
        const auto known = m_checksums.constFind(source->path);
        if (known != m_checksums.cend() && known->source == *source)
            ref->sha256 = known->sha256;
    }
    const OverlayState::Parameters &p = m_state.parameters();
    // These go in by position, in the order of the members of `values`; two doubles swapped here
    // would still compile. apply() reads them back by name.
    s.values = {double(p.zoom),        double(p.zoom2), double(p.transparency),
                double(p.compression), double(p.xMove), double(p.yMove),
                double(p.angle),       p.mirrorX,       p.mirrorY};
    s.mode = m_state.mode();
    s.splitFraction = m_state.splitFraction();
    s.blinking = m_state.blinking();
    s.blinkInterval = double(m_state.value(OverlayState::Value::BlinkInterval));
    s.scroll = m_state.scroll();
    // Asks without making the dialog, so that collecting the work never creates one; while there
    // is none, the pairs stay empty and the model keeps its default.
    if (const ControlPointDialog *d = m_window.pointDialog(false)) {
        for (const ControlPointDialog::Entry &e : d->entries())
            if (e.complete())
                s.pairs.push_back({e.p1->x, e.p1->y, e.p2->x, e.p2->y, e.checkPoint, e.automatic});
        s.model = SessionFile::Model(int(d->model()));
    }
    return s;
}

bool SessionLink::modified() const
{
    // Without a session file nothing counts as modified, so mayClose() asks nothing then. The
    // comparison is made afresh; m_modified is only the result last announced.
    return !m_fileName.isEmpty() && !sameWork(current(), m_saved);
}

QString SessionLink::captionName() const
{
    if (m_fileName.isEmpty())
        return {};
    // Uses the mark kept by workChanged() and opened() instead of comparing again. Only the last
    // suffix goes: "haus.alt.motivo" gives "haus.alt", or "haus.alt*" when modified.
    return QFileInfo(m_fileName).completeBaseName() +
           (m_modified ? QStringLiteral("*") : QString());
}

void SessionLink::workChanged()
{
    const bool now = modified();
    // Signals only when the mark flips. It flips back as well: work returned to what was saved
    // loses its star.
    if (now == m_modified)
        return;
    m_modified = now;
    emit captionChanged();
}

bool SessionLink::save(const QString &fileName)
{
    // Collected once: this same session is written and then becomes m_saved. On failure the file
    // name, m_saved and the mark stay as they were.
    SessionFile::Session s = current();
    const auto cannotSave = [&](const QString &why) {
        showMessage(QStringLiteral("Die Sitzung konnte nicht gespeichert werden."),
                    MessageKind::Plain, QStringLiteral("Datei: %1\n%2").arg(shown(fileName), why));
        return false;
    };
    // The checksums of the files not yet known, read off this thread.
    QStringList unknown;
    for (const SessionFile::PictureRef *ref : {&s.picture1, &s.picture2})
        if (ref->loaded() && ref->sha256.isEmpty())
            unknown << ref->path;
    std::vector<Result<QByteArray>> sums;
    {
        // The block ends the busy cursor before cannotSave() may show a message.
        const BusyCursor busy;
        sums = SessionFile::checksums(unknown);
    }
    // `sums` has results only for the files in `unknown`, so `next` moves on only for those, and
    // the test below must match the one that filled the list. With picture 1 known and picture 2
    // not, sums[0] belongs to picture 2.
    std::size_t next = 0;
    for (auto [ref, source] :
         {std::pair{&s.picture1, &m_window.source1}, std::pair{&s.picture2, &m_window.source2}}) {
        if (!ref->loaded() || !ref->sha256.isEmpty())
            continue;
        Result<QByteArray> &sum = sums[next++];
        if (!sum)
            return cannotSave(QStringLiteral("Die Datei %1 lässt sich nicht lesen: %2")
                                  .arg(shown(ref->path), sum.error()));
        ref->sha256 = sum.value();
        // Remembered so that current() gives the checksum just written too; otherwise it would
        // lack one that m_saved has. The next save need not read the file again.
        m_checksums.insert(source->path, {*source, sum.value()});
    }
    if (const Status written = SessionFile::save(s, fileName); !written)
        return cannotSave(written.error());
    m_saved = s;
    opened(fileName);
    return true;
}

void SessionLink::saveAs()
{
    SessionDialog->setWindowTitle(QStringLiteral("Sitzung speichern"));
    SessionDialog->setAcceptMode(QFileDialog::AcceptSave);
    SessionDialog->setFileMode(QFileDialog::AnyFile);
    // Proposes the session's own file, else a name beside picture 1: "/fotos/haus.v2.jpg" gives
    // "/fotos/haus.v2.motivo".
    if (!m_fileName.isEmpty())
        SessionDialog->selectFile(m_fileName);
    else if (m_window.source1.loaded())
        SessionDialog->selectFile(
            QFileInfo(m_window.source1.path)
                .dir()
                .filePath(QFileInfo(m_window.source1.path).completeBaseName() +
                          QStringLiteral(".motivo")));
    if (SessionDialog->exec() != QDialog::Accepted || SessionDialog->selectedFiles().isEmpty())
        return;
    save(SessionDialog->selectedFiles().constFirst());
}

void SessionLink::chooseAndOpen()
{
    // Asked before the file: whether the work may be left decides whether to look at all.
    if (!mayClose())
        return;
    SessionDialog->setWindowTitle(QStringLiteral("Sitzung öffnen"));
    SessionDialog->setAcceptMode(QFileDialog::AcceptOpen);
    SessionDialog->setFileMode(QFileDialog::ExistingFile);
    if (!m_fileName.isEmpty())
        SessionDialog->setDirectory(QFileInfo(m_fileName).absolutePath());
    SessionDialog->selectFile(QString());
    if (SessionDialog->exec() != QDialog::Accepted || SessionDialog->selectedFiles().isEmpty())
        return;
    // Not open(), which would ask about the modified session a second time.
    openAsked(SessionDialog->selectedFiles().constFirst());
}

bool SessionLink::mayClose()
{
    if (!modified())
        return true;
    switch (askSaveDiscardCancel(
        QStringLiteral("Die Sitzung „%1“ wurde seit dem Speichern geändert. Die Änderungen "
                       "speichern?")
            .arg(QFileInfo(m_fileName).fileName()))) {
    case UnsavedChoice::Save:
        // A failed save counts as staying, so work that could not be written is not left.
        return save(m_fileName);
    case UnsavedChoice::Discard:
        // Only answers the question: m_saved and the mark are untouched, so if the opening then
        // fails, the work is still marked as changed.
        return true;
    case UnsavedChoice::Cancel:
        break;
    }
    return false;
}

// Empty both for "Nein" and for a cancelled dialog. openAsked() takes that in two ways: a missing
// picture ends the opening, a changed one is used as it is.
QString SessionLink::lookFor(int picture, const QString &question, const QDir &start)
{
    if (!askYesNo(question))
        return {};
    PictureDialog->setWindowTitle(QStringLiteral("Bild %1 der Sitzung suchen").arg(picture));
    PictureDialog->setDirectory(start);
    if (PictureDialog->exec() != QDialog::Accepted || PictureDialog->selectedFiles().isEmpty())
        return {};
    return PictureDialog->selectedFiles().constFirst();
}

bool SessionLink::open(const QString &fileName)
{
    return mayClose() && openAsked(fileName);
}

bool SessionLink::openAsked(const QString &fileName)
{
    const Result<SessionFile::Session> read = SessionFile::load(fileName);
    if (!read) {
        cannotOpen(fileName, read.error());
        // Only a file that is gone leaves the recent list; one that exists but cannot be read
        // stays.
        if (!QFileInfo::exists(fileName))
            forget(fileName);
        return false;
    }
    // Refers into `read`, as `refs` does, so `read` has to live until apply() is done.
    const SessionFile::Session &s = read.value();
    const QDir sessionDir = QFileInfo(fileName).absoluteDir();
    const SessionFile::PictureRef *refs[] = {&s.picture1, &s.picture2};

    // Where the pictures' files are now, each looked for when it is missing.
    QStringList files(2);
    for (int i = 0; i < 2; ++i) {
        const SessionFile::PictureRef &ref = *refs[i];
        if (!ref.loaded())
            continue;
        QString path = SessionFile::resolve(ref, sessionDir);
        if (path.isEmpty()) {
            path = lookFor(i + 1,
                           QStringLiteral("Bild %1 der Sitzung fehlt:\n%2\n\nDie Datei suchen?")
                               .arg(i + 1)
                               .arg(shown(ref.path.isEmpty() ? ref.relativePath : ref.path)),
                           sessionDir);
            if (path.isEmpty())
                return false;
        }
        // Checks a picked file as well as one found by resolve().
        if (const Status usable = SessionFile::checkPictureFile(path); !usable) {
            cannotOpen(
                fileName,
                QStringLiteral("Bild %1: %2\n%3").arg(i + 1).arg(shown(path), usable.error()));
            return false;
        }
        files[i] = path;
    }

    // Whether a file changed since the session was saved: by its checksum, read off this
    // thread. A changed file may be replaced by another one.
    std::vector<QByteArray> sums(2);
    for (int i = 0; i < 2; ++i) {
        if (files[i].isEmpty())
            continue;
        // A replacement goes through the same test: with checksum A recorded and B found, a picked
        // file with C is asked about again. The loop ends on a match, when none was recorded, or
        // when no other file is picked. Each round sets the checksum first, so `sums` fits the
        // file finally used.
        for (;;) {
            std::vector<Result<QByteArray>> sum;
            {
                const BusyCursor busy;
                sum = SessionFile::checksums({files[i]});
            }
            if (!sum[0]) {
                cannotOpen(fileName, QStringLiteral("Bild %1: %2\n%3")
                                         .arg(i + 1)
                                         .arg(shown(files[i]), sum[0].error()));
                return false;
            }
            sums[std::size_t(i)] = sum[0].value();
            if (refs[i]->sha256.isEmpty() || refs[i]->sha256 == sums[std::size_t(i)])
                break;
            const QString other = lookFor(
                i + 1,
                QStringLiteral("Bild %1 hat sich seit dem Speichern der Sitzung geändert:\n%2\n\n"
                               "Eine andere Datei dafür suchen? Mit „Nein“ öffnet sich die "
                               "Sitzung mit der geänderten Datei.")
                    .arg(i + 1)
                    .arg(shown(files[i])),
                QFileInfo(files[i]).absoluteDir());
            if (other.isEmpty())
                break;
            if (const Status usable = SessionFile::checkPictureFile(other); !usable) {
                cannotOpen(
                    fileName,
                    QStringLiteral("Bild %1: %2\n%3").arg(i + 1).arg(shown(other), usable.error()));
                return false;
            }
            files[i] = other;
        }
    }

    // Both pictures at the same time; nothing changes unless both load.
    QStringList named;
    for (const QString &f : files)
        if (!f.isEmpty())
            named << f;
    std::vector<Result<Picture>> decoded;
    {
        const BusyCursor busy;
        decoded = loadPictures(named);
    }
    std::vector<Result<Picture>> loaded;
    // `decoded` has no gaps, `files` may: with picture 2 alone, decoded[0] belongs to files[1].
    // `next` counts the decoded ones.
    for (int i = 0, next = 0; i < 2; ++i) {
        if (files[i].isEmpty()) {
            // Keeps the positions, so that loaded[i] goes with files[i]; showPictures() goes by
            // the empty name and makes this picture blank.
            loaded.emplace_back(Failure{});
            continue;
        }
        Result<Picture> &picture = decoded[std::size_t(next++)];
        if (!picture) {
            cannotOpen(fileName, QStringLiteral("Bild %1 lässt sich nicht laden: %2\n%3")
                                     .arg(i + 1)
                                     .arg(shown(files[i]), picture.error()));
            return false;
        }
        const QSize size(picture->width(), picture->height());
        if (size != refs[i]->size &&
            !askYesNo(QStringLiteral("Bild %1 hat %2 Pixel, beim Speichern der Sitzung waren es "
                                     "%3:\n%4\n\nDie Sitzung trotzdem öffnen?")
                          .arg(i + 1)
                          .arg(sizeText(size), sizeText(refs[i]->size), shown(files[i]))))
            return false;
        loaded.push_back(std::move(picture));
    }

    apply(s, files, loaded);
    for (int i = 0; i < 2; ++i) {
        if (files[i].isEmpty())
            continue;
        // The key must be the path as PictureSource writes it, with links resolved, since
        // current() looks up by that; files[i] may be spelled otherwise.
        const PictureSource source = PictureSource::of(files[i]);
        m_checksums.insert(source.path, {source, sums[std::size_t(i)]});
    }
    // Taken from the window and not from `s`: a picture may have been found elsewhere or replaced,
    // and the state may keep a value differently than the file gave it. Comparing with `s` could
    // show a star at once. It comes after the checksums, which current() picks up.
    m_saved = current();
    opened(fileName);
    return true;
}

void SessionLink::apply(const SessionFile::Session &s, const QStringList &files,
                        std::vector<Result<Picture>> &loaded)
{
    using V = OverlayState::Value;
    // All within one step, so a single undo brings back the work from before the opening.
    m_history.step([&] {
        const OverlayState::Batch batch(m_state);
        m_window.showPictures(files, loaded);
        // The pairs after the pictures, which drop those of the pictures before.
        ControlPointDialog *d =
            m_window.pointDialog(!s.pairs.empty() || s.model != SessionFile::Model::Rotation);
        // A dialog made earlier comes back even when none is asked for; its pairs are then
        // replaced by an empty list, so none of the former work stay.
        if (d) {
            d->setModel(ControlPoints::Model(int(s.model)));
            std::vector<ControlPoints::Pair> pairs;
            for (const SessionFile::Pair &p : s.pairs)
                pairs.push_back({{p.x1, p.y1}, {p.x2, p.y2}, p.checkPoint, p.automatic});
            d->setPairs(pairs);
        }
        // The values last: an open dialog has just written its fit.
        const std::pair<V, double> values[] = {
            {V::Zoom, s.values.zoom},
            {V::Zoom2, s.values.zoom2},
            {V::Transparency, s.values.transparency},
            {V::Compression, s.values.compression},
            {V::XMove, s.values.xMove},
            {V::YMove, s.values.yMove},
            {V::Angle, s.values.angle},
            {V::BlinkInterval, s.blinkInterval},
        };
        for (const auto &[v, value] : values)
            m_state.setValue(v, value);
        m_state.setMirrored(s.values.mirrorX, s.values.mirrorY);
        m_state.setMode(s.mode);
        m_state.setSplitFraction(s.splitFraction);
        m_state.setBlinking(s.blinking);
        // The blink's phase is not part of a session, so picture 2 starts out visible.
        m_state.setPicture2Hidden(false);
        m_state.setScroll(s.scroll);
    });
}

void SessionLink::opened(const QString &fileName)
{
    m_fileName = QFileInfo(fileName).absoluteFilePath();
    // Set without comparing, as both callers have just set m_saved to the present work. The signal
    // goes out even under the same name, since a star may have gone.
    m_modified = false;
    remember(m_fileName);
    emit captionChanged();
}

void SessionLink::remember(const QString &fileName)
{
    // Names are compared as text, so they must come in absolute, as opened() passes them. With
    // eight listed, reopening the fifth only moves it to the top; a new one pushes out the oldest.
    m_recent.removeAll(fileName);
    m_recent.prepend(fileName);
    while (m_recent.size() > kRecentCount)
        m_recent.removeLast();
    storeRecent();
    fillRecentMenu();
}

void SessionLink::forget(const QString &fileName)
{
    // Made absolute as in opened(), or the entry would not be found. When nothing was removed,
    // settings and menu are left alone.
    if (m_recent.removeAll(QFileInfo(fileName).absoluteFilePath()) == 0)
        return;
    storeRecent();
    fillRecentMenu();
}

void SessionLink::storeRecent() const
{
    // At once, not only when the window closes: a second window started meanwhile sees it.
    const auto settings = FormStorage::openSettings();
    settings->setValue(kSettingsGroup + QLatin1Char('/') + kRecentKey, m_recent);
}

void SessionLink::fillRecentMenu()
{
    // Later: an entry may be the one whose triggering opened the session.
    for (QAction *old : recentMenu->actions()) {
        recentMenu->removeAction(old);
        old->deleteLater();
    }
    for (int i = 0; i < m_recent.size(); ++i) {
        // A copy, which the connection keeps: open() ends in remember(), which reorders m_recent
        // while the entry's handler is still running.
        const QString file = m_recent.at(i);
        QString text = shown(file);
        // A single "&" in a menu text marks the next letter as its key, so "R&D" must go in as
        // "R&&D" to be read as written.
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The number is the entry's key, "1" for the newest; a kRecentCount above 9 would give
        // entries whose key is only their first digit.
        QAction *a = recentMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(text));
        a->setObjectName(QStringLiteral("recentSession%1").arg(i + 1));
        a->setData(file);
        connect(a, &QAction::triggered, this, [this, file] { guarded([&] { open(file); }); });
    }
    recentSessionsAction->setEnabled(!m_recent.isEmpty());
}
