// The control-point dialog "Passpunkte": the user places pairs of landmarks in picture 1
// and picture 2, or has them found; the least-squares fit of the chosen model is written
// to the main window's controls at every change, so that the view shows it at once. Not
// modal. "Schließen" keeps the result, "Abbrechen" puts the controls back as they were
// when the dialog opened.
#pragma once

#include "Background.h"
#include "ControlPoints.h"
#include "OverlayControls.h"
#include "PointSearch.h"

#include <QDialog>
#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FitSummary;
class PointPane;
class QLabel;
class BackgroundProgress;
class QPushButton;
class QRadioButton;
class QTableWidget;

class ControlPointDialog : public QDialog {
    Q_OBJECT
public:
    // A pair while it is placed: a point in either picture may still be missing.
    struct Entry {
        std::optional<ControlPoints::PointF> p1, p2;
        bool checkPoint = false;
        bool automatic = false;
        bool complete() const { return p1 && p2; }
        bool operator==(const Entry &) const = default;
    };

    explicit ControlPointDialog(QWidget *parent = nullptr);
    ~ControlPointDialog() override;

    // The main window's side; set before start().
    void setControls(OverlayControls *controls) { m_controls = controls; }
    // The same, and the dialog keeps them until it goes.
    void takeControls(std::unique_ptr<OverlayControls> controls)
    {
        m_ownedControls = std::move(controls);
        m_controls = m_ownedControls.get();
    }
    // Remembers the controls, shows the pictures and the dialog.
    void start();
    // The main window holds another picture 1 or 2 (`picture`) now. The pairs belong to the
    // old pictures: they go, in one step to undo, and a search for them is dropped. An open
    // dialog shows the new picture and starts again from the controls as they are now;
    // a closed one shows it when it opens.
    void pictureReplaced(int picture);

    // The file to load from or save to; empty when the user cancelled. Tests replace it.
    std::function<QString(bool save)> chooseFile;

    PointPane *Pane1;
    PointPane *Pane2;
    QTableWidget *PaarTabelle;
    QRadioButton *RotationRadio;
    QRadioButton *CompressionRadio;
    QRadioButton *BothRadio;
    QLabel *HintLabel;
    QLabel *SummaryLabel;
    FitSummary *Summary;
    QPushButton *SearchBtn;
    QPushButton *LoadBtn;
    QPushButton *SaveBtn;
    QPushButton *CloseBtn;
    QPushButton *CancelBtn;

    const std::vector<Entry> &entries() const { return m_entries; }
    ControlPoints::Model model() const;
    // Chooses the model the pairs are fitted with, as its button does.
    void setModel(ControlPoints::Model model);
    // The fit of the complete pairs as last computed.
    const Result<ControlPoints::Fit> &lastFit() const { return m_fit; }
    int selected() const { return m_selected; }
    bool searching() const { return m_searchGeneration != 0; }

    void undo();
    void redo();
    void removeSelected();
    // Replaces every pair; one step to undo.
    void setPairs(const std::vector<ControlPoints::Pair> &pairs);

signals:
    void started();
    // The dialog closed: kept with "Schließen", put back with "Abbrechen".
    void finished(bool kept);

public slots:
    void accept() override;
    void reject() override;

private:
    void createControls();
    // Shows picture 1 or 2 as the controls hold it now.
    void takePicture(int picture);
    void place(int picture, ControlPoints::PointF at);
    void move(int picture, int index, ControlPoints::PointF at, bool done);
    // Records the entries as one step and brings everything up to date.
    void commit(std::vector<Entry> entries);
    // How picture 2 lies in the window, which the fit and the search keep.
    ControlPoints::Orientation orientation() const;
    void refresh();
    void fillTable();
    void showMarkers();
    void select(int index);
    void load();
    void save();
    void search();
    // The search's outcome: cancelled ends it quietly, a failure tells why.
    void searchDone(quint64 generation, const Background::Outcome<ControlPoints::Found> &found);
    // Cancels the search under way; what it would still find never arrives.
    void stopSearch();
    // Closes the progress and lets the search button be used again.
    void endSearch();
    std::vector<ControlPoints::Pair> completePairs() const;

    OverlayControls *m_controls = nullptr;
    std::unique_ptr<OverlayControls> m_ownedControls;
    std::vector<Entry> m_entries;
    std::vector<std::vector<Entry>> m_history;
    std::size_t m_now = 0;
    int m_selected = -1;
    Result<ControlPoints::Fit> m_fit{Failure{}};
    ControlPoints::Values m_opening;
    bool m_filling = false;
    bool m_open = false;
    QImage m_image1, m_image2;
    QSize m_size1, m_size2;
    // The share of the overlap that the last search's overlay explains, while its pairs
    // are in the table.
    double m_explained = 1;

    // The search under way, by its runner's generation; 0 when none.
    quint64 m_searchGeneration = 0;
    BackgroundProgress *m_searchProgress;
    // Last: it goes first, cancelling a search and waiting for its thread.
    Background::Runner m_search;
};
