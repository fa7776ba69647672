// The main window's state, in one place: picture 2's placement, its transparency, the
// global zoom, the scroll position, the compare mode and the blinking. It applies the
// controls' value rules when a value is set and says once, with `changed`, what a change
// changed; several changes made inside a Batch are said once at its end. The number
// fields, scroll bars, mode box, view, undo history, meter and dialogs read and write it
// and keep no copies. It also knows the pictures' and the view's sizes, so that it can
// turn itself into the renderer's parameters (`params`) in one place.
#pragma once

#include "OverlayGeometry.h"
#include "OverlayRenderer.h"
#include "SpinValue.h"
#include "ViewMath.h"

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QSize>

#include <array>
#include <optional>

class OverlayState : public QObject {
    Q_OBJECT
public:
    // The values set through number fields: the seven parameters of the view, in the
    // order of the undo history, and the blink interval.
    enum class Value { Zoom, Zoom2, Transparency, Compression, XMove, YMove, Angle, BlinkInterval };
    static constexpr int kValueCount = 8;

    // The seven parameters of the view.
    struct Parameters {
        Extended zoom = 100, zoom2 = 100, transparency = 50, compression = 100, xMove = 0,
                 yMove = 0, angle = 0;
        bool mirrorX = false, mirrorY = false;
        Overlay::Placement placement() const
        {
            return {zoom2, compression, angle, xMove, yMove, mirrorX, mirrorY};
        }
        bool operator==(const Parameters &) const = default;
    };

    // What undo and redo cover: picture 2's placement and its transparency. The global
    // zoom and the scroll position are how the pictures are looked at, not steps.
    struct UndoValues {
        Extended zoom2 = 100, transparency = 50, compression = 100, xMove = 0, yMove = 0, angle = 0;
        bool mirrorX = false, mirrorY = false;
        bool operator==(const UndoValues &) const = default;
    };

    enum Change : unsigned {
        // One bit a Value, in its order.
        ZoomChanged = 1u << 0,
        Zoom2Changed = 1u << 1,
        TransparencyChanged = 1u << 2,
        CompressionChanged = 1u << 3,
        XMoveChanged = 1u << 4,
        YMoveChanged = 1u << 5,
        AngleChanged = 1u << 6,
        BlinkIntervalChanged = 1u << 7,
        ScrollChanged = 1u << 8,    // the position or the range
        ModeChanged = 1u << 9,      // the compare mode, the split's divider or the lens
        BlinkingChanged = 1u << 10, // blinking switched on or off
        HiddenChanged = 1u << 11,   // the blink's phase
        PicturesChanged = 1u << 12, // a picture replaced
        ViewSizeChanged = 1u << 13,
        MirrorChanged = 1u << 14, // picture 2 mirrored or no longer
    };
    Q_DECLARE_FLAGS(Changes, Change)
    static Change changeOf(Value v) { return Change(1u << unsigned(v)); }
    // What moves pixels of the view: everything but the blink's on and off and its interval.
    static constexpr unsigned kViewChanges =
        ~unsigned(BlinkIntervalChanged | BlinkingChanged) & ((1u << 15) - 1);

    // The value rules of each number field: type, range and decimals.
    static const SpinValue &rules(Value v);
    // The rules the fields had before picture 2's placement carried fractions: whole
    // shifts, two decimals. The two-point commands and the gestures place by them, so that
    // they draw as they always have.
    static const SpinValue &classicRules(Value v);

    // Where a gesture began: what intents that follow a drag compute from.
    struct Snapshot {
        Parameters parameters;
        QPoint scroll;
        Overlay::Params params;
        Overlay::Geometry geometry;
    };

    explicit OverlayState(QObject *parent = nullptr);

    Extended value(Value v) const;
    // As the program sets a field: limited to the range and rounded as the field shows it.
    void setValue(Value v, Extended value);
    // As typed into the field with the focus: used as it stands, even outside the range,
    // and a change even where the new text reads as the old value.
    void setTypedValue(Value v, Extended value);
    const Parameters &parameters() const { return m_parameters; }
    void setParameters(const Parameters &parameters);
    Overlay::Placement placement() const { return m_parameters.placement(); }
    void setPlacement(const Overlay::Placement &placement);
    UndoValues undoValues() const;
    // As undo and redo write them: as they stand, in one change.
    void setUndoValues(const UndoValues &values);

    // The scroll position: picture 1 is drawn from minus it on. It stays within the range,
    // which reaches one view beyond the drawn pictures each way (ViewMath::scrollRange).
    QPoint scroll() const { return m_scroll; }
    void setScroll(QPoint scroll);
    ViewMath::Range scrollRange(Qt::Orientation orientation) const;

    Overlay::CompareMode mode() const { return m_mode; }
    void setMode(Overlay::CompareMode mode);
    // Where the split view's divider stands, as a fraction of the view's width.
    double splitFraction() const { return m_splitFraction; }
    void setSplitFraction(double fraction);
    // How much the lens magnifies: 1, 2 or 4. `notches` of the wheel up double it, down
    // halve it, within those.
    int lensMagnification() const { return m_lensMagnification; }
    void setLensMagnification(int magnification);
    void stepLensMagnification(int notches);

    bool blinking() const { return m_blinking; }
    void setBlinking(bool on);
    // The blink's phase: picture 2 is not drawn while set.
    bool picture2Hidden() const { return m_picture2Hidden; }
    void setPicture2Hidden(bool hidden);

    // The pictures' sizes: a new picture is a change even at the same size.
    void picturesReplaced(QSize picture1, QSize picture2);
    QSize picture1Size() const { return m_picture1; }
    void setViewSize(QSize size);
    QSize viewSize() const { return m_view; }

    // The renderer's parameters of the view, and their geometry, computed once a change.
    const Overlay::Params &params() const { return m_params; }
    const Overlay::Geometry &geometry() const;
    // The parameters of the output: picture 1 whole, with margins left, top, right, bottom,
    // at global zoom `zoom` (the view's when none is given).
    Overlay::Params outputParams(Extended left, Extended top, Extended right, Extended bottom,
                                 std::optional<Extended> zoom = std::nullopt) const;
    Snapshot snapshot() const;

    // --- What the user does, as one change each ---
    // The wheel: the global zoom `notches` steps up or down (ViewMath::wheelZoom), the
    // point of picture 1 under `at` (view pixels) kept in place.
    void zoomAbout(QPointF at, int notches);
    // The global zoom set to `zoom` (limited and rounded as the field holds it), the point
    // of picture 1 under `at` (view pixels) kept in place.
    void zoomTo(QPointF at, Extended zoom);
    // Picture 1 fitted into the view, from its top-left corner; or, about view point `at`,
    // with the point of picture 1 under it kept there as far as the whole of picture 1
    // stays in view. From then on the view follows the fit: a new view size fits it again
    // from the top-left corner, until the global zoom is changed otherwise (the wheel,
    // Ctrl+1, a typed zoom, a zoom set by the program).
    void fit(std::optional<QPointF> at = std::nullopt);
    bool followsFit() const { return m_followsFit; }
    // Picture 2 moved by whole pixels of picture 1.
    void moveBy(int dx, int dy);
    // The view panned by a drag of `delta` screen pixels from where it began.
    void panFrom(const Snapshot &start, QPointF delta);
    // Picture 2 dragged by `delta` screen pixels from where it began.
    void moveFrom(const Snapshot &start, QPointF delta);
    // Picture 2 turned to `angle` about view point `pivot`, which keeps its place.
    void turnFrom(const Snapshot &start, QPointF pivot, Extended angle);
    // Picture 2 mirrored in its own frame, or back: left and right exchanged (horizontal) or
    // top and bottom (vertical). It keeps its place: its drawn corners stay where they are.
    void setMirrored(bool mirrorX, bool mirrorY);
    void mirror(Qt::Orientation orientation);
    // Picture 2 turned by `quarters` quarter turns, counter-clockwise on the screen for
    // positive ones, about its own centre; the angle stays within -180 to 180 degrees.
    void turnQuarters(int quarters);
    // Picture 2 back to zoom 100, compression 100, angle 0, no shift, not mirrored.
    void resetPicture2();

    // Changes made while a Batch lives are said once, when the outermost one ends.
    class Batch {
    public:
        explicit Batch(OverlayState &state) : m_state(state) { ++m_state.m_batch; }
        ~Batch() { m_state.endBatch(); }
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        OverlayState &m_state;
    };

signals:
    void changed(OverlayState::Changes what);

private:
    Extended &field(Value v);
    void store(Value v, Extended value);
    void note(Changes what);
    void endBatch();
    // Brings the parameters, the scroll range and the position up to date after a change.
    void settle(Changes &what);
    // The zoom changed to `after`, the point under `at` kept.
    void zoomKeeping(QPointF at, std::int32_t after);

    Parameters m_parameters;
    Extended m_blinkInterval = 100;
    QPoint m_scroll;
    ViewMath::Range m_rangeX{-10000, 10000}, m_rangeY{-10000, 10000};
    Overlay::CompareMode m_mode = Overlay::CompareMode::Blend;
    double m_splitFraction = 0.5;
    int m_lensMagnification = 1;
    bool m_followsFit = false;
    bool m_fitting = false;
    bool m_blinking = false;
    bool m_picture2Hidden = false;
    QSize m_picture1, m_picture2, m_view;

    Overlay::Params m_params;
    mutable std::optional<Overlay::Geometry> m_geometry;
    int m_batch = 0;
    Changes m_pending;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(OverlayState::Changes)
