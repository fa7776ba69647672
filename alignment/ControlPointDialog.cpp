/*
 * Lets the user pair points between two pictures and turns the pairs into placement values for
 * picture 2, written to m_controls while the dialog is open. A finished edit builds a new list of
 * entries and hands it to commit, which records an undo step and calls refresh; refresh fits the
 * chosen model, applies the values and redraws table and markers. start takes a snapshot before
 * anything is applied, and reject restores it. The automatic search runs in the background and
 * returns through searchDone, which drops a result whose generation number is no longer current.
 */
#include "ControlPointDialog.h"

#include "BackgroundProgress.h"
#include "FitSummary.h"

#include "HandlerGuard.h"
#include "Messages.h"
#include "PointPane.h"
#include "PointSearch.h"
#include "Reasons.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using ControlPoints::Model;
using ControlPoints::Pair;
using ControlPoints::PointF;

namespace {

// The order must match the header labels set in createControls; ColumnCount stays last because it
// serves as the number of columns.
enum Column { NumberColumn, X1, Y1, X2, Y2, ErrorColumn, CheckColumn, ColumnCount };

// Shown when the search takes longer than this.
constexpr int kProgressDelayMs = 500;

// The picture as the panes draw it.
QImage imageOf(const Picture *picture)
{
    // A missing picture gives a null image, which refresh and search test for before they do any
    // work.
    return picture ? picture->toImage() : QImage();
}

// A right-aligned cell that can be selected but not edited or ticked. The caller gives it to the
// table, which then owns it.
QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

ControlPointDialog::ControlPointDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ControlPointDialog"));
    setWindowTitle(QStringLiteral("Passpunkte"));
    setModal(false);
    m_search.setObjectName(QStringLiteral("PointSearch"));
    m_searchProgress = new BackgroundProgress(m_search, this, QStringLiteral("Passpunkte"),
                                              QStringLiteral("Passpunkte werden gesucht..."),
                                              QStringLiteral("SearchProgress"));
    // The widgets must exist before refresh runs at the end of the constructor, since refresh
    // reads the radio buttons and writes to the labels and the table.
    createControls();
    // The history starts with one empty state, so that m_history[m_now] is valid from the
    // beginning and the first edit can be undone back to an empty table.
    m_history.push_back({});
    // A replaceable callable: load passes false, save passes true, and both take an empty path as
    // a cancelled choice.
    chooseFile = [this](bool saving) {
        const QString filter = QStringLiteral("Passpunkte (*.csv);;Alle Dateien (*)");
        return saving ? QFileDialog::getSaveFileName(this, QStringLiteral("Passpunkte speichern"),
                                                     {}, filter)
                      : QFileDialog::getOpenFileName(this, QStringLiteral("Passpunkte laden"), {},
                                                     filter);
    };
    resize(1000, 700);
    refresh();
}

ControlPointDialog::~ControlPointDialog()
{
    // Runs while the button and the progress display still exist, because stopSearch touches both;
    // the child widgets are destroyed only after this body.
    stopSearch();
}

void ControlPointDialog::createControls()
{
    Pane1 = new PointPane(this);
    Pane1->setObjectName(QStringLiteral("Pane1"));
    Pane1->setToolTip(QStringLiteral(
        "Bild 1. Linksklick setzt den nächsten Punkt, Ziehen verschiebt eine Marke, das Mausrad "
        "zoomt, die rechte oder mittlere Maustaste verschiebt die Ansicht."));
    Pane2 = new PointPane(this);
    Pane2->setObjectName(QStringLiteral("Pane2"));
    Pane2->setToolTip(QStringLiteral(
        "Bild 2. Linksklick setzt den nächsten Punkt, Ziehen verschiebt eine Marke, das Mausrad "
        "zoomt, die rechte oder mittlere Maustaste verschiebt die Ansicht."));
    auto *panes = new QSplitter(Qt::Horizontal, this);
    panes->setObjectName(QStringLiteral("PaneSplitter"));
    panes->setChildrenCollapsible(false);
    panes->addWidget(Pane1);
    panes->addWidget(Pane2);

    PaarTabelle = new QTableWidget(0, ColumnCount, this);
    PaarTabelle->setObjectName(QStringLiteral("PaarTabelle"));
    PaarTabelle->setHorizontalHeaderLabels(
        {QStringLiteral("Nr."), QStringLiteral("x1"), QStringLiteral("y1"), QStringLiteral("x2"),
         QStringLiteral("y2"), QStringLiteral("Fehler"), QStringLiteral("Prüfpunkt")});
    PaarTabelle->verticalHeader()->hide();
    PaarTabelle->setSelectionBehavior(QAbstractItemView::SelectRows);
    PaarTabelle->setSelectionMode(QAbstractItemView::SingleSelection);
    PaarTabelle->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PaarTabelle->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    PaarTabelle->setToolTip(QStringLiteral(
        "Die Paare mit ihrem Fehler in Pixeln von Bild 1. Prüfpunkte zählen nicht zur Anpassung; "
        "rot: Fehler über 1 px und mehr als dreimal so groß wie der mittlere (Median). Entf "
        "löscht das gewählte Paar."));

    RotationRadio = new QRadioButton(QStringLiteral("Mit Rotation"), this);
    RotationRadio->setObjectName(QStringLiteral("RotationRadio"));
    RotationRadio->setToolTip(QStringLiteral("Zoom, Winkel und Verschiebung; ab 2 Paaren."));
    CompressionRadio = new QRadioButton(QStringLiteral("Ohne Rotation, mit Stauchung Y"), this);
    CompressionRadio->setObjectName(QStringLiteral("CompressionRadio"));
    CompressionRadio->setToolTip(QStringLiteral(
        "Zoom, Stauchung Y und Verschiebung; ab 2 Paaren, die waagerecht und senkrecht "
        "auseinander liegen."));
    BothRadio = new QRadioButton(QStringLiteral("Rotation und Stauchung Y"), this);
    BothRadio->setObjectName(QStringLiteral("BothRadio"));
    BothRadio->setToolTip(
        QStringLiteral("Zoom, Stauchung Y, Winkel und Verschiebung; ab 3 Paaren."));
    // Set before buttonToggled is connected below, so this first choice causes no refresh.
    RotationRadio->setChecked(true);
    auto *models = new QButtonGroup(this);
    models->setObjectName(QStringLiteral("ModelGroup"));
    for (QRadioButton *r : {RotationRadio, CompressionRadio, BothRadio})
        models->addButton(r);

    HintLabel = new QLabel(this);
    HintLabel->setObjectName(QStringLiteral("HintLabel"));
    SummaryLabel = new QLabel(this);
    SummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
    SummaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Summary = new FitSummary(this);

    // The name becomes the object name. Auto-default is switched off because a push button in a
    // dialog otherwise has it on and would take the Enter key when focused; CloseBtn is made the
    // default explicitly.
    const auto button = [this](const char *name, const QString &text, const QString &tip) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        b->setAutoDefault(false);
        return b;
    };
    SearchBtn = button("SearchBtn", QStringLiteral("Automatisch suchen"),
                       QStringLiteral("Passpunkte in beiden Bildern suchen lassen (Strg+F). Sie "
                                      "ersetzen die einer früheren Suche; gesetzte bleiben."));
    SearchBtn->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    LoadBtn = button("LoadBtn", QStringLiteral("Laden..."),
                     QStringLiteral("Paare aus einer CSV-Datei laden; sie ersetzen die Tabelle."));
    SaveBtn = button("SaveBtn", QStringLiteral("Speichern..."),
                     QStringLiteral("Die vollständigen Paare als CSV-Datei speichern."));
    CloseBtn = button("CloseBtn", QStringLiteral("Schließen"),
                      QStringLiteral("Das Fenster schließen und die Ausrichtung behalten."));
    CloseBtn->setDefault(true);
    CancelBtn = button("CancelBtn", QStringLiteral("Abbrechen"),
                       QStringLiteral("Das Fenster schließen und die Werte von Bild 2 so "
                                      "zurücksetzen, wie sie beim Öffnen waren."));

    // The panes take the width and what the dialog grows by; the table and the choices
    // below keep their height.
    auto *side = new QVBoxLayout;
    for (QRadioButton *r : {RotationRadio, CompressionRadio, BothRadio})
        side->addWidget(r);
    for (QPushButton *b : {SearchBtn, LoadBtn, SaveBtn})
        side->addWidget(b);
    side->addStretch(1);
    auto *pairs = new QWidget(this);
    pairs->setObjectName(QStringLiteral("PairArea"));
    auto *pairsLayout = new QHBoxLayout(pairs);
    pairsLayout->setContentsMargins({});
    auto *tableColumn = new QVBoxLayout;
    tableColumn->addWidget(PaarTabelle, 1);
    tableColumn->addWidget(Summary);
    pairsLayout->addLayout(tableColumn, 1);
    pairsLayout->addLayout(side);
    auto *area = new QSplitter(Qt::Vertical, this);
    area->setObjectName(QStringLiteral("AreaSplitter"));
    area->setChildrenCollapsible(false);
    area->addWidget(panes);
    area->addWidget(pairs);
    area->setStretchFactor(0, 1);
    area->setStretchFactor(1, 0);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(SummaryLabel, 1);
    bottom->addWidget(CloseBtn);
    bottom->addWidget(CancelBtn);
    auto *all = new QVBoxLayout(this);
    all->addWidget(HintLabel);
    all->addWidget(area, 1);
    all->addLayout(bottom);

    // Wraps a handler so that its body runs inside guarded. The handler is copied into the
    // connection, which outlives this function, and the signal's arguments are passed on as they
    // come.
    const auto guard = [](auto f) { return [f](auto &&...args) { guarded([&] { f(args...); }); }; };
    connect(Pane1, &PointPane::placed, this, guard([this](PointF at) { place(1, at); }));
    connect(Pane2, &PointPane::placed, this, guard([this](PointF at) { place(2, at); }));
    // Both panes share the same handlers, with the picture number captured by value. The last
    // argument of move tells a drag in progress (false) from a drop (true), and only a drop can
    // become an undo step.
    for (int picture : {1, 2}) {
        PointPane *pane = picture == 1 ? Pane1 : Pane2;
        connect(pane, &PointPane::markerPressed, this, guard([this](int i) { select(i); }));
        connect(pane, &PointPane::markerMoved, this,
                guard([this, picture](int i, PointF at) { move(picture, i, at, false); }));
        connect(pane, &PointPane::markerDropped, this,
                guard([this, picture](int i, PointF at) { move(picture, i, at, true); }));
    }
    connect(PaarTabelle, &QTableWidget::itemChanged, this, guard([this](QTableWidgetItem *item) {
                // fillTable sets items itself, which also raises this signal. Without the
                // m_filling test, each refill would commit and refill again.
                if (m_filling || item->column() != CheckColumn)
                    return;
                const int row = item->row();
                if (row < 0 || row >= int(m_entries.size()))
                    return;
                // The row and the tick are read before commit, because commit refills the table
                // and the table deletes the items it replaces. The item must not be used after
                // that call.
                std::vector<Entry> next = m_entries;
                next[std::size_t(row)].checkPoint = item->checkState() == Qt::Checked;
                commit(std::move(next));
            }));
    connect(PaarTabelle, &QTableWidget::currentCellChanged, this,
            guard([this](int row, int, int, int) {
                if (!m_filling)
                    select(row);
            }));
    // Switching the choice toggles two buttons, one off and one on; acting on the second alone
    // gives one refresh per switch.
    connect(models, &QButtonGroup::buttonToggled, this, guard([this](QAbstractButton *, bool on) {
                if (on)
                    refresh();
            }));
    connect(Summary, &FitSummary::modelChosen, this, guard([this](Model m) { setModel(m); }));
    // clicked carries a bool that guard would pass on to the handler, so the buttons use lambdas
    // without parameters. Close and cancel connect directly because accept and reject call guarded
    // themselves.
    connect(SearchBtn, &QPushButton::clicked, this, [this] { guarded([this] { search(); }); });
    connect(LoadBtn, &QPushButton::clicked, this, [this] { guarded([this] { load(); }); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { guarded([this] { save(); }); });
    connect(CloseBtn, &QPushButton::clicked, this, &ControlPointDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &ControlPointDialog::reject);

    // The window context lets the keys work whichever child of the dialog has the focus, a pane or
    // the table alike.
    const auto shortcut = [this](const char *name, const QKeySequence &keys, auto f) {
        auto *s = new QShortcut(keys, this);
        s->setObjectName(QLatin1String(name));
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, [f] { guarded(f); });
    };
    shortcut("UndoShortcut", QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { undo(); });
    shortcut("RedoShortcut", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] { redo(); });
    shortcut("DeleteShortcut", QKeySequence(Qt::Key_Delete), [this] { removeSelected(); });
}

// Rotation is the answer when neither of the other two buttons is checked. The button group keeps
// the three exclusive.
Model ControlPointDialog::model() const
{
    if (CompressionRadio->isChecked())
        return Model::Compression;
    if (BothRadio->isChecked())
        return Model::RotationCompression;
    return Model::Rotation;
}

// Works through the radio button, whose toggle signal then triggers refresh. Choosing the model
// that is already checked raises no signal and so does nothing.
void ControlPointDialog::setModel(Model m)
{
    (m == Model::Compression           ? CompressionRadio
     : m == Model::RotationCompression ? BothRadio
                                       : RotationRadio)
        ->setChecked(true);
}

// Opens the dialog, or just brings it to the front when it is open already; in that case the
// snapshot stays the one from the first opening. Without controls it does nothing.
void ControlPointDialog::start()
{
    if (!m_controls)
        return;
    if (!m_open) {
        // The snapshot and the opening values must be taken before refresh, which may overwrite
        // the controls with a fitted placement as soon as m_open is set.
        m_controls->snapshot();
        m_opening = m_controls->values();
        m_open = true;
        show();
        takePicture(1);
        takePicture(2);
        emit started();
        refresh();
    }
    show();
    raise();
    activateWindow();
}

void ControlPointDialog::takePicture(int picture)
{
    // p may be null, but then the image is null too, so p is read for the size only when there is
    // an image. The size comes from the picture itself and is what the fit receives.
    const Picture *p = picture == 1 ? m_controls->picture1() : m_controls->picture2();
    QImage &image = picture == 1 ? m_image1 : m_image2;
    image = imageOf(p);
    (picture == 1 ? Pane1 : Pane2)->setImage(image);
    (picture == 1 ? m_size1 : m_size2) = image.isNull() ? QSize() : QSize(p->width(), p->height());
}

// Clears the pairs, which belonged to the old picture, as one undoable step. When there are none,
// a refresh suffices and the history gets no empty extra step. While the dialog is closed the new
// image is not fetched here, since start fetches both.
void ControlPointDialog::pictureReplaced(int picture)
{
    if (!m_controls)
        return;
    // A running search works on the old image, so its result must not reach the new pairs.
    stopSearch();
    if (m_open) {
        // What the dialog wrote was for the old pictures: Abbrechen puts back what the main
        // window shows now.
        m_controls->snapshot();
        m_opening = m_controls->values();
        takePicture(picture);
    }
    if (m_entries.empty()) {
        refresh();
        return;
    }
    m_selected = -1;
    commit({});
}

// Closes and keeps the values applied so far. m_open is cleared before the base call and its old
// value decides about the signal, so a second call does not emit finished again.
void ControlPointDialog::accept()
{
    guarded([this] {
        stopSearch();
        const bool wasOpen = m_open;
        m_open = false;
        QDialog::accept();
        if (wasOpen)
            emit finished(true);
    });
}

void ControlPointDialog::reject()
{
    guarded([this] {
        stopSearch();
        const bool wasOpen = m_open;
        // Cleared before restore, so that a refresh from now on no longer writes a fit over the
        // restored values.
        m_open = false;
        if (wasOpen && m_controls)
            m_controls->restore();
        QDialog::reject();
        if (wasOpen)
            emit finished(false);
    });
}

void ControlPointDialog::place(int picture, PointF at)
{
    std::vector<Entry> next = m_entries;
    // The pair being placed is the last one while it lacks a point; a second click in the
    // same picture moves its point there.
    if (next.empty() || next.back().complete())
        next.push_back({});
    // Taken after the push_back above, which may move the entries in memory and would leave an
    // earlier reference dangling.
    Entry &e = next.back();
    (picture == 1 ? e.p1 : e.p2) = at;
    // Set before commit, whose refresh draws the selection; the pair being placed is thus
    // highlighted in the table and both panes.
    m_selected = int(next.size()) - 1;
    commit(std::move(next));
}

// Handles a marker being dragged or dropped; an index outside the list is ignored. The drag steps
// change m_entries directly, so until the drop it differs from the state stored at
// m_history[m_now].
void ControlPointDialog::move(int picture, int index, PointF at, bool done)
{
    if (index < 0 || index >= int(m_entries.size()))
        return;
    if (!done) {
        // While dragging, the fit follows without a step to undo each time.
        Entry &e = m_entries[std::size_t(index)];
        (picture == 1 ? e.p1 : e.p2) = at;
        refresh();
        return;
    }
    std::vector<Entry> next = m_entries;
    (picture == 1 ? next[std::size_t(index)].p1 : next[std::size_t(index)].p2) = at;
    next[std::size_t(index)].automatic = false; // placed by hand now
    // Goes back to the state before the drag, so that the comparison covers the whole movement.
    // For a hand-placed point dragged from x = 10 to x = 14, m_entries already holds 14 and would
    // equal next, and the move would get no undo step.
    m_entries = m_history[m_now];
    if (next != m_entries)
        commit(std::move(next));
    else
        refresh();
}

// Makes the given entries the current state. Callers set m_selected first if it has to change,
// since refresh draws it.
void ControlPointDialog::commit(std::vector<Entry> entries)
{
    // Drops the states that redo could have reached. With four states and m_now at 1, two remain,
    // the new one becomes the third and m_now is 2.
    m_history.resize(m_now + 1);
    m_history.push_back(entries);
    m_now = m_history.size() - 1;
    m_entries = std::move(entries);
    refresh();
}

// Steps back one state. The history holds the entries only, so the chosen model stays as it is.
void ControlPointDialog::undo()
{
    if (m_now == 0)
        return;
    m_entries = m_history[--m_now];
    // Keeps the selection inside a list that may have become shorter: with row 3 selected and
    // three entries left it becomes 2, and with none left it becomes -1, meaning no selection.
    m_selected = std::min(m_selected, int(m_entries.size()) - 1);
    refresh();
}

void ControlPointDialog::redo()
{
    // Nothing to redo at the newest state. Any commit after an undo leads here too, because it
    // cuts off the later states.
    if (m_now + 1 >= m_history.size())
        return;
    m_entries = m_history[++m_now];
    refresh();
}

void ControlPointDialog::removeSelected()
{
    if (m_selected < 0 || m_selected >= int(m_entries.size()))
        return;
    std::vector<Entry> next = m_entries;
    next.erase(next.begin() + m_selected);
    // The selection stays at the same index and so moves to the following pair. Deleting row 1 of
    // three leaves row 1, the former row 2; deleting the last row selects the one before it, and
    // deleting the only pair gives -1.
    m_selected = std::min(m_selected, int(next.size()) - 1);
    commit(std::move(next));
}

// Replaces the whole table in a single undo step, so loading a file can be taken back with one
// undo.
void ControlPointDialog::setPairs(const std::vector<Pair> &pairs)
{
    std::vector<Entry> next;
    for (const Pair &p : pairs)
        next.push_back({p.p1, p.p2, p.checkPoint, p.automatic});
    m_selected = -1;
    commit(std::move(next));
}

// An index outside the list clears the selection. The fit does not depend on the selection, so
// only table and markers are redrawn, without writing to the controls.
void ControlPointDialog::select(int index)
{
    m_selected = index >= 0 && index < int(m_entries.size()) ? index : -1;
    fillTable();
    showMarkers();
}

// Keeps the order of the entries. fillTable and showMarkers rely on it when they match residuals
// to rows by counting complete entries.
std::vector<Pair> ControlPointDialog::completePairs() const
{
    std::vector<Pair> pairs;
    for (const Entry &e : m_entries)
        if (e.complete())
            pairs.push_back({*e.p1, *e.p2, e.checkPoint, e.automatic});
    return pairs;
}

ControlPoints::Orientation ControlPointDialog::orientation() const
{
    // As picture 2 lies now: mirrored in the window, and turned by quarters.
    return m_controls ? ControlPoints::orientationOf(m_controls->values())
                      : ControlPoints::Orientation{};
}

// Brings everything derived from m_entries, the model and the images up to date. It does not touch
// the history, which is why a drag can call it for each step.
void ControlPointDialog::refresh()
{
    const std::vector<Pair> pairs = completePairs();
    // Without both pictures there is nothing to place: no values to write either.
    // The search's figure holds for its own pairs only.
    if (std::none_of(m_entries.begin(), m_entries.end(),
                     [](const Entry &e) { return e.automatic; }))
        m_explained = 1;
    // Stays empty when a picture is missing, so the summary widget is still updated and shows no
    // earlier assessment.
    ControlPoints::Assessment assessment;
    if (m_image1.isNull() || m_image2.isNull()) {
        m_fit = Failure{Reasons::noPictures()};
    } else {
        assessment = ControlPoints::assess(
            pairs, model(),
            {m_size1.width(), m_size1.height(), m_size2.width(), m_size2.height(), orientation()},
            m_controls ? m_controls->rules() : ControlPoints::mainWindowRules(), m_explained);
        m_fit = assessment.fit();
    }
    Summary->setAssessment(assessment);
    // When the fit fails, for instance with too few pairs, picture 2 goes back to the opening
    // values instead of keeping those of an earlier fit. A closed dialog writes nothing.
    if (m_controls && m_open)
        m_controls->apply(m_fit ? m_fit->values : m_opening);
    SummaryLabel->setText(ControlPoints::summary(m_fit));

    // Works out the next click. With two complete pairs the hint names point 3 in picture 1; after
    // that click the third entry is pending, so the number stays 3 and the picture becomes 2.
    const bool pending = !m_entries.empty() && !m_entries.back().complete();
    const int number = int(m_entries.size()) + (pending ? 0 : 1);
    const int picture = pending && m_entries.back().p1 ? 2 : 1;
    HintLabel->setText(
        QStringLiteral("Als Nächstes: Punkt %1 in Bild %2 anklicken.").arg(number).arg(picture));
    SaveBtn->setEnabled(!pairs.empty());
    fillTable();
    showMarkers();
}

// Rebuilds all rows from m_entries and m_fit, so refresh must have updated the fit first.
// m_filling is set throughout to keep the table's own signals from being taken for user input.
void ControlPointDialog::fillTable()
{
    m_filling = true;
    PaarTabelle->setRowCount(int(m_entries.size()));
    // Counts complete entries, because residuals exist for those alone. If an unfinished pair
    // stands in row 0 and found pairs follow, row 1 belongs to residual 0.
    std::size_t complete = 0;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry &e = m_entries[i];
        const int row = int(i);
        auto *number = cell(QString::number(row + 1));
        if (e.automatic)
            number->setToolTip(QStringLiteral("Automatisch gefunden"));
        PaarTabelle->setItem(row, NumberColumn, number);
        PaarTabelle->setItem(row, X1, cell(e.p1 ? ControlPoints::decimalText(e.p1->x) : QString()));
        PaarTabelle->setItem(row, Y1, cell(e.p1 ? ControlPoints::decimalText(e.p1->y) : QString()));
        PaarTabelle->setItem(row, X2, cell(e.p2 ? ControlPoints::decimalText(e.p2->x) : QString()));
        PaarTabelle->setItem(row, Y2, cell(e.p2 ? ControlPoints::decimalText(e.p2->y) : QString()));
        bool outlier = false;
        QString error;
        if (e.complete()) {
            if (m_fit && complete < m_fit->residuals.size()) {
                const double r = m_fit->residuals[complete];
                error = ControlPoints::decimalText(r);
                outlier = ControlPoints::isOutlier(r, m_fit.value());
            }
            ++complete;
        }
        PaarTabelle->setItem(row, ErrorColumn, cell(error));
        auto *check = new QTableWidgetItem;
        // Unlike the cells made by cell, this one can be ticked by the user; the tick arrives
        // through itemChanged.
        check->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        check->setCheckState(e.checkPoint ? Qt::Checked : Qt::Unchecked);
        PaarTabelle->setItem(row, CheckColumn, check);
        // Runs after all the row's items are set, since it fetches them back from the table. In an
        // outlier row its tooltip also replaces the one for automatically found pairs.
        for (int c = 0; c < ColumnCount; ++c) {
            QTableWidgetItem *item = PaarTabelle->item(row, c);
            item->setBackground(outlier ? QColor(255, 200, 200) : QBrush());
            if (outlier)
                item->setToolTip(
                    QStringLiteral("Fehler über 1 px und mehr als dreimal so groß wie der "
                                   "mittlere (Median): Punkte prüfen."));
        }
    }
    if (m_selected >= 0 && m_selected < int(m_entries.size()))
        PaarTabelle->selectRow(m_selected);
    else
        PaarTabelle->clearSelection();
    m_filling = false;
}

// Gives each pane the points that exist in its picture, so a half-placed pair shows in one pane
// only. Each marker carries its entry's index, which the panes send back when it is pressed or
// moved.
void ControlPointDialog::showMarkers()
{
    std::vector<PointPane::Marker> one, two;
    // The same count of complete entries as in fillTable, so that table and markers flag the same
    // outliers.
    std::size_t complete = 0;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry &e = m_entries[i];
        bool outlier = false;
        if (e.complete()) {
            if (m_fit && complete < m_fit->residuals.size())
                outlier = ControlPoints::isOutlier(m_fit->residuals[complete], m_fit.value());
            ++complete;
        }
        const bool selected = int(i) == m_selected;
        if (e.p1)
            one.push_back({int(i), *e.p1, selected, outlier, e.checkPoint});
        if (e.p2)
            two.push_back({int(i), *e.p2, selected, outlier, e.checkPoint});
    }
    Pane1->setMarkers(std::move(one));
    Pane2->setMarkers(std::move(two));
}

void ControlPointDialog::load()
{
    const QString path = chooseFile(false);
    if (path.isEmpty())
        return;
    const Result<std::vector<Pair>> pairs = ControlPoints::loadCsv(path);
    // A file that cannot be read leaves the current pairs and the history untouched.
    if (!pairs) {
        showMessage(pairs.error(), MessageKind::Error);
        return;
    }
    setPairs(pairs.value());
}

void ControlPointDialog::save()
{
    const QString path = chooseFile(true);
    if (path.isEmpty())
        return;
    // Pairs that still lack a point are left out of the file.
    const Status saved = ControlPoints::saveCsv(path, completePairs());
    if (!saved)
        showMessage(saved.error(), MessageKind::Error);
}

void ControlPointDialog::search()
{
    if (searching())
        return;
    if (m_image1.isNull() || m_image2.isNull()) {
        showMessage(Reasons::noPictures(), MessageKind::Information);
        return;
    }
    // The work gets its own copies: the main window may load another picture meanwhile.
    // The images are shared, not copied, until the work makes its pictures from them.
    const quint64 generation = m_search.run(
        [image1 = m_image1, image2 = m_image2, chosen = model(), orientation = orientation()](
            const Background::CancelToken &token) -> Result<ControlPoints::Found> {
            const Picture picture1 = Picture::fromImage(image1);
            const Picture picture2 = Picture::fromImage(image2);
            return ControlPoints::searchPairs(picture1, picture2, chosen, token.flag(),
                                              orientation);
        },
        [this](const Background::Outcome<ControlPoints::Found> &found, quint64 generation) {
            guarded([&] { searchDone(generation, found); });
        });
    // searchDone compares its number with this one to tell the current search from one that has
    // been stopped.
    m_searchGeneration = generation;
    SearchBtn->setEnabled(false);
    m_searchProgress->start({}, kProgressDelayMs);
}

void ControlPointDialog::searchDone(quint64 generation,
                                    const Background::Outcome<ControlPoints::Found> &found)
{
    // A search stopped by closing the dialog was ended then; a newer one may be running.
    if (generation != m_searchGeneration)
        return;
    // Comes before the messages below, so the progress display is gone and the button usable again
    // when one appears.
    endSearch();
    if (found.isCancelled())
        return;
    if (!found.ok()) {
        showMessage(found.result().error(), MessageKind::Information);
        return;
    }
    // The new pairs replace those of an earlier search; pairs placed by hand stay.
    std::vector<Entry> next;
    // An automatic pair that was dragged counts as placed by hand, since move clears its flag.
    // With two such pairs, five from an earlier search and four new ones, six remain.
    for (const Entry &e : m_entries)
        if (!e.automatic)
            next.push_back(e);
    for (const Pair &p : found.result()->pairs)
        next.push_back({p.p1, p.p2, p.checkPoint, true});
    // Must precede commit, whose refresh passes this figure to the assessment.
    m_explained = found.result()->explained;
    commit(std::move(next));
}

// Cancels the work and ends the search for the dialog at once, without waiting for the result.
void ControlPointDialog::stopSearch()
{
    if (!searching())
        return;
    m_search.cancel();
    endSearch();
}

void ControlPointDialog::endSearch()
{
    // Makes a late result from a stopped search fail the comparison in searchDone. Both the
    // regular end and a stop pass through here, so the button and the progress display are reset
    // either way.
    m_searchGeneration = 0;
    m_searchProgress->finish();
    SearchBtn->setEnabled(true);
}
