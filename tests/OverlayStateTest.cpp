// The window's state on its own: the fields' rules applied when a value is set, one
// signal a change (batches included), the scroll range that follows the drawn pictures,
// the renderer's parameters made in one place, and the intents of the view's gestures
// checked against the geometry.
#include "OverlayState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using V = OverlayState::Value;

// The signals a state sent, each with what it said changed.
struct Heard {
    explicit Heard(OverlayState &state)
    {
        QObject::connect(&state, &OverlayState::changed,
                         [this](OverlayState::Changes what) { changes.push_back(what); });
    }
    std::vector<OverlayState::Changes> changes;
};

// A state as the main window has it after loading two pictures into a 640 x 273 view.
struct ShownState {
    ShownState(QSize picture1 = {400, 200}, QSize picture2 = {100, 50})
    {
        state.setViewSize({640, 273});
        state.picturesReplaced(picture1, picture2);
    }
    OverlayState state;
};

TEST(OverlayState, SettingAValueAppliesTheFieldsRulesTypingKeepsItAsItStands)
{
    const struct {
        V value;
        Extended set, held;
    } cases[] = {
        {V::Zoom, 0, 1},               // limited to 1 .. 30000
        {V::Zoom, 40000, 30000},       //
        {V::Zoom, 12.5L, 12},          // whole, ties to even
        {V::Zoom2, 12.3456L, 12.346L}, // three decimals
        {V::Compression, 0.5L, 1},     //
        {V::Transparency, 150, 100},   //
        {V::Transparency, 2.5L, 2},    //
        {V::XMove, 2.505L, 2.5L},      // no range, two decimals
        {V::YMove, -1e12L, -1e12L},    //
        {V::Angle, 1e300, 1e300},      // no range
        {V::Angle, -7.1266L, -7.127L}, // as the field shows it
        {V::BlinkInterval, 0, 1},      //
    };
    for (const auto &c : cases) {
        OverlayState state;
        state.setValue(c.value, c.set);
        EXPECT_EQ(state.value(c.value), c.held) << int(c.value) << " " << double(c.set);
        state.setTypedValue(c.value, c.set);
        EXPECT_EQ(state.value(c.value), c.set) << int(c.value) << " typed";
    }
}

TEST(OverlayState, EachChangeIsSaidOnceWithWhatChanged)
{
    OverlayState state;
    Heard heard(state);

    state.setValue(V::Zoom2, 100); // the value it has: nothing
    EXPECT_TRUE(heard.changes.empty());
    state.setTypedValue(V::Zoom2, 100); // a typed text is drawn even when it reads the same
    ASSERT_EQ(heard.changes.size(), 1u);
    EXPECT_EQ(heard.changes.back(), OverlayState::Changes(OverlayState::Zoom2Changed));

    // All seven parameters at once, as undo writes them: one signal.
    OverlayState::Parameters p;
    p.zoom = 50, p.zoom2 = 120, p.transparency = 0, p.compression = 90;
    p.xMove = 3, p.yMove = -4, p.angle = 7.5L;
    heard.changes.clear();
    state.setParameters(p);
    ASSERT_EQ(heard.changes.size(), 1u);
    for (V v : {V::Zoom, V::Zoom2, V::Transparency, V::Compression, V::XMove, V::YMove, V::Angle})
        EXPECT_TRUE(heard.changes[0] & OverlayState::changeOf(v)) << int(v);
    EXPECT_FALSE(heard.changes[0] & OverlayState::BlinkIntervalChanged);
    EXPECT_EQ(state.parameters(), p);

    // Nested batches are said once, when the outermost ends.
    heard.changes.clear();
    {
        const OverlayState::Batch outer(state);
        {
            const OverlayState::Batch inner(state);
            state.setValue(V::Angle, 1);
            state.setMode(Overlay::CompareMode::Split);
        }
        EXPECT_TRUE(heard.changes.empty());
        state.setPicture2Hidden(true);
    }
    ASSERT_EQ(heard.changes.size(), 1u);
    EXPECT_TRUE(heard.changes[0] & OverlayState::AngleChanged);
    EXPECT_TRUE(heard.changes[0] & OverlayState::ModeChanged);
    EXPECT_TRUE(heard.changes[0] & OverlayState::HiddenChanged);
    // Blinking alone moves no pixel: the view need not be drawn for it.
    EXPECT_FALSE(OverlayState::kViewChanges & OverlayState::BlinkingChanged);
    EXPECT_TRUE(OverlayState::kViewChanges & OverlayState::HiddenChanged);
}

TEST(OverlayState, TheParamsHoldEveryValueAndSize)
{
    ShownState s({300, 200}, {150, 80});
    OverlayState &state = s.state;
    OverlayState::Parameters p;
    p.zoom = 150, p.zoom2 = 110.5L, p.transparency = 30, p.compression = 95.25L;
    p.xMove = 12, p.yMove = -7, p.angle = 3.75L;
    state.setParameters(p);
    state.setScroll({40, -25});
    const Overlay::Params &q = state.params();
    EXPECT_EQ(q.Z, 150);
    EXPECT_EQ(q.Z2, 110.5L);
    EXPECT_EQ(q.T, 30);
    EXPECT_EQ(q.S, 95.25L);
    EXPECT_EQ(q.XM, 12);
    EXPECT_EQ(q.YM, -7);
    EXPECT_EQ(q.phi, 3.75L);
    EXPECT_EQ(std::tie(q.pw1, q.ph1, q.pw2, q.ph2), std::make_tuple(300, 200, 150, 80));
    EXPECT_EQ(std::tie(q.viewW, q.viewH, q.scrollX, q.scrollY), std::make_tuple(640, 273, 40, -25));
    EXPECT_FALSE(q.exportMode);
    const Overlay::Geometry g = Overlay::compute(q);
    EXPECT_EQ(state.geometry().W2, g.W2);
    EXPECT_EQ(state.geometry().px, g.px);

    const Overlay::Params out = state.outputParams(10, 20, 30, 40);
    EXPECT_TRUE(out.exportMode);
    EXPECT_EQ(std::tie(out.L, out.O, out.R, out.U),
              std::make_tuple(Extended(10), Extended(20), Extended(30), Extended(40)));
    EXPECT_EQ(out.Z2, 110.5L);
    // Another zoom for the output leaves the rest as it is.
    const Overlay::Params full = state.outputParams(10, 20, 30, 40, 100);
    EXPECT_EQ(full.Z, 100);
    EXPECT_EQ(full.Z2, 110.5L);
    EXPECT_EQ(Overlay::compute(full).compositeW, 10 + 30 + state.picture1Size().width());
}

// The zoom at which the output fits into a printed rectangle: the largest one whose
// composite, margins included, fits, and never above the cap.
TEST(OverlayGeometry, TheFittingZoomIsTheLargestWhoseOutputFits)
{
    struct Case {
        const char *name;
        int pw1, ph1;
        Extended L, R;
        std::int64_t maxW, maxH;
        Extended cap;
        std::int64_t W1, H1; // picture 1's drawn size at the zoom found
    };
    const Case cases[] = {
        {"height limits", 1000, 500, 0, 0, 300, 100, 100, 200, 100},
        {"width limits", 1000, 500, 0, 0, 300, 1000, 100, 300, 150},
        {"margins keep their pixels", 1000, 500, 10, 10, 220, 1000, 100, 200, 100},
        {"the cap limits", 100, 50, 0, 0, 3000, 3000, 100, 100, 50},
        {"a cap below 100", 100, 50, 0, 0, 3000, 3000, 50, 50, 25},
        {"a third rounds down", 3, 3, 0, 0, 2, 2, 100, 2, 2},
        {"margins fill the room", 1000, 1000, 10, 10, 20, 1000, 100, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Overlay::Params p;
        p.exportMode = true;
        p.pw1 = c.pw1;
        p.ph1 = c.ph1;
        p.pw2 = p.ph2 = 10;
        p.L = c.L;
        p.R = c.R;
        const Extended z = Overlay::fittingZoom(p, c.maxW, c.maxH, c.cap);
        EXPECT_LE(z, c.cap);
        p.Z = z;
        const Overlay::Geometry g = Overlay::compute(p);
        EXPECT_EQ(g.W1, c.W1);
        EXPECT_EQ(g.H1, c.H1);
    }
}

TEST(OverlayState, TheScrollRangeIsThePicturesAndAViewEachSide)
{
    ShownState s;
    OverlayState &state = s.state;
    // Picture 1 400 x 200 at 100 % in a 640 x 273 view: from the picture just right of the
    // view to just left of it.
    EXPECT_EQ(state.scrollRange(Qt::Horizontal), (ViewMath::Range{-640, 400}));
    EXPECT_EQ(state.scrollRange(Qt::Vertical), (ViewMath::Range{-273, 200}));
    // At 30000 % picture 1 is 120000 pixels wide: the range reaches past its right edge.
    state.setValue(V::Zoom, 30000);
    EXPECT_EQ(state.scrollRange(Qt::Horizontal), (ViewMath::Range{-640, 120000}));
    EXPECT_EQ(state.scrollRange(Qt::Vertical).maximum, 60000);
    state.setScroll({100000, 50000});
    EXPECT_EQ(state.scroll(), QPoint(100000, 50000));
    // Picture 2 moved left and up of picture 1 widens the range there, in its own pixels.
    state.setValue(V::Zoom, 100);
    state.setPlacement({100, 100, 0, -1000, -500});
    EXPECT_EQ(state.scrollRange(Qt::Horizontal), (ViewMath::Range{-1640, 400}));
    EXPECT_EQ(state.scrollRange(Qt::Vertical), (ViewMath::Range{-773, 200}));
    state.setPlacement({});

    // Zooming back out shrinks the range past the position, which moves with it, in the
    // same one signal.
    state.setValue(V::Zoom, 30000);
    state.setScroll({100000, 50000});
    Heard heard(state);
    state.setValue(V::Zoom, 100);
    ASSERT_EQ(heard.changes.size(), 1u);
    EXPECT_TRUE(heard.changes[0] & OverlayState::ScrollChanged);
    EXPECT_EQ(state.scroll(), QPoint(400, 200));
    EXPECT_EQ(state.params().scrollX, 400);
    EXPECT_EQ(state.geometry().ox, -400);

    // A position beyond the range is held at its end.
    state.setScroll({-50000, 0});
    EXPECT_EQ(state.scroll().x(), -640);

    // A zoom typed far beyond the field's range, with the view scrolled: the drawn sizes
    // saturate, and the range reaches as far as a scroll bar can.
    state.setTypedValue(V::Zoom, 1e308);
    EXPECT_EQ(state.scrollRange(Qt::Horizontal).maximum, INT32_MAX - 1);
    EXPECT_EQ(state.scroll().x(), -640);
}

TEST(OverlayState, WheelZoomKeepsThePointUnderThePointer)
{
    ShownState s({1000, 750}, {1000, 750});
    OverlayState &state = s.state;
    state.setValue(V::Zoom, 64);
    state.setScroll({37, -12});
    const QPointF at(313.5, 101.5);
    for (int notches : {1, 3, -2, 5, -7}) {
        const auto before =
            Overlay::pointOfPicture1(state.geometry(), state.params(), at.x(), at.y());
        state.zoomAbout(at, notches);
        const auto after =
            Overlay::pointOfPicture1(state.geometry(), state.params(), at.x(), at.y());
        ASSERT_TRUE(before && after);
        // The scroll position is whole: the point stays within one screen pixel.
        const double pixel = 100 / double(state.value(V::Zoom));
        EXPECT_NEAR(after->x, before->x, pixel) << notches;
        EXPECT_NEAR(after->y, before->y, pixel) << notches;
    }
    std::int32_t zoom = 64;
    for (int notches : {1, 3, -2, 5, -7})
        zoom = ViewMath::wheelZoom(zoom, notches);
    EXPECT_EQ(state.value(V::Zoom), zoom);
}

TEST(OverlayState, DragsMoveAndTurnPicture2FromWhereTheyBegan)
{
    ShownState s({400, 300}, {200, 100});
    OverlayState &state = s.state;
    state.setValue(V::Zoom, 200);
    state.setPlacement({100, 100, 10, 30, 20});

    // Moved by screen pixels: at 200 %, two screen pixels are one of picture 1.
    const OverlayState::Snapshot start = state.snapshot();
    state.moveFrom(start, {41, -9});
    EXPECT_EQ(state.value(V::XMove), 30 + 20); // 20.5 to the even 20
    EXPECT_EQ(state.value(V::YMove), 20 - 4);  // -4.5 to the even -4
    // Each move of the drag counts from where it began, not from the last move.
    state.moveFrom(start, {41, -9});
    EXPECT_EQ(state.value(V::XMove), 50);

    // Turned about a view point: the point of picture 2 there stays, up to the rounding of
    // the shift to whole pixels of picture 1 (two screen pixels here).
    state.setPlacement({100, 100, 10, 30, 20});
    const OverlayState::Snapshot turnStart = state.snapshot();
    const QPointF pivot(180.5, 150.5);
    const auto held =
        Overlay::pointOfPicture2(turnStart.geometry, turnStart.params, pivot.x(), pivot.y());
    ASSERT_TRUE(held);
    for (Extended angle : {Extended(-35), Extended(47.25L), Extended(190)}) {
        state.turnFrom(turnStart, pivot, angle);
        EXPECT_EQ(state.value(V::Angle), angle);
        const Overlay::Point now =
            Overlay::landing(state.geometry(), state.params(), held->x, held->y);
        EXPECT_NEAR(now.x, pivot.x(), 1.0 + 1e-6) << double(angle);
        EXPECT_NEAR(now.y, pivot.y(), 1.0 + 1e-6) << double(angle);
    }

    // Panning counts in screen pixels, against the drag's direction.
    const OverlayState::Snapshot panStart = state.snapshot();
    state.panFrom(panStart, {25.4, -10.6});
    EXPECT_EQ(state.scroll(), panStart.scroll + QPoint(-25, 11));
}

TEST(OverlayState, ZoomToKeepsThePointUnderThePointer)
{
    ShownState s({1000, 750}, {1000, 750});
    OverlayState &state = s.state;
    for (const Extended from : {Extended(37), Extended(100), Extended(250)}) {
        state.setValue(V::Zoom, from);
        state.setScroll({120, -40});
        const QPointF at(313.5, 101.5);
        const auto before =
            Overlay::pointOfPicture1(state.geometry(), state.params(), at.x(), at.y());
        state.zoomTo(at, 100);
        EXPECT_EQ(state.value(V::Zoom), 100);
        const auto after =
            Overlay::pointOfPicture1(state.geometry(), state.params(), at.x(), at.y());
        ASSERT_TRUE(before && after);
        EXPECT_NEAR(after->x, before->x, 1.0) << double(from);
        EXPECT_NEAR(after->y, before->y, 1.0) << double(from);
    }
    // Held as the zoom field holds it.
    state.zoomTo({0, 0}, 40000.7L);
    EXPECT_EQ(state.value(V::Zoom), 30000);
}

// While the view shows the fit, a new view size fits again; a zoom by the user ends that
// until the next fit (Ctrl+0 or a new picture 1).
TEST(OverlayState, TheFitFollowsTheViewSizeUntilTheZoomChanges)
{
    const struct {
        const char *name;
        std::function<void(OverlayState &)> zoom;
    } ways[] = {
        {"wheel",
         [](OverlayState &s) {
             s.zoomAbout({10, 10}, 1);
         }},
        {"100 %",
         [](OverlayState &s) {
             s.zoomTo({10, 10}, 100);
         }},
        {"typed", [](OverlayState &s) { s.setTypedValue(V::Zoom, 136); }},
        {"set", [](OverlayState &s) { s.setValue(V::Zoom, 80); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        ShownState s;
        OverlayState &state = s.state;
        EXPECT_FALSE(state.followsFit());
        state.fit();
        EXPECT_TRUE(state.followsFit());
        EXPECT_EQ(state.value(V::Zoom), 136); // min(640 / 400, 273 / 200)
        // Neither picture 2's placement nor the transparency nor a new picture 2 is a zoom.
        state.setPlacement({120, 90, 5, 10, 10});
        state.setValue(V::Transparency, 20);
        state.picturesReplaced({400, 200}, {30, 30});
        // Maximised on a large screen: fitted again, in one change.
        Heard heard(state);
        state.setViewSize({1903, 860});
        ASSERT_EQ(heard.changes.size(), 1u);
        EXPECT_TRUE(heard.changes[0] & OverlayState::ZoomChanged);
        EXPECT_EQ(state.value(V::Zoom), 430); // min(1903 / 400, 860 / 200)
        EXPECT_EQ(state.scroll(), QPoint(0, 0));

        way.zoom(state);
        EXPECT_FALSE(state.followsFit());
        const Extended zoomed = state.value(V::Zoom);
        state.setViewSize({640, 273});
        EXPECT_EQ(state.value(V::Zoom), zoomed);

        // The next fit follows again.
        state.fit();
        EXPECT_EQ(state.value(V::Zoom), 136);
        state.setViewSize({800, 600});
        EXPECT_EQ(state.value(V::Zoom), 200);

        // Side by side, the fit fills the left pane, and back in another mode the view.
        state.setMode(Overlay::CompareMode::SideBySide);
        EXPECT_EQ(state.value(V::Zoom), 100); // min(400 / 400, 600 / 200)
        state.setMode(Overlay::CompareMode::Blend);
        EXPECT_EQ(state.value(V::Zoom), 200);
        // Once zoomed, a mode leaves the zoom alone.
        way.zoom(state);
        const Extended chosen = state.value(V::Zoom);
        state.setMode(Overlay::CompareMode::SideBySide);
        EXPECT_EQ(state.value(V::Zoom), chosen);
    }
}

TEST(OverlayState, UndoValuesArePicture2sPlacementAndTheTransparency)
{
    ShownState s;
    OverlayState &state = s.state;
    state.setValue(V::Zoom, 250);
    state.setPlacement({110.5L, 90, 3.25L, 12, -7, true, false});
    state.setValue(V::Transparency, 30);
    const OverlayState::UndoValues v = state.undoValues();
    EXPECT_EQ(v, (OverlayState::UndoValues{110.5L, 30, 90, 12, -7, 3.25L, true, false}));
    Heard heard(state);
    state.setUndoValues({100, 50, 100, 0, 0, 0});
    ASSERT_EQ(heard.changes.size(), 1u);
    EXPECT_FALSE(heard.changes[0] & OverlayState::ZoomChanged);
    EXPECT_EQ(state.value(V::Zoom), 250); // the view stays
    EXPECT_EQ(state.placement(), Overlay::Placement{});
    EXPECT_EQ(state.value(V::Transparency), 50);
}

TEST(OverlayState, TheLensMagnifiesOneTwoOrFourTimes)
{
    const struct {
        int from, notches, want;
    } cases[] = {{1, 1, 2},  {2, 1, 4},  {4, 1, 4},  {1, 5, 4}, {4, -1, 2},
                 {2, -1, 1}, {1, -1, 1}, {4, -3, 1}, {2, 0, 2}};
    for (const auto &c : cases) {
        OverlayState state;
        state.setLensMagnification(c.from);
        Heard heard(state);
        state.stepLensMagnification(c.notches);
        EXPECT_EQ(state.lensMagnification(), c.want) << c.from << " " << c.notches;
        EXPECT_EQ(heard.changes.size(), c.want == c.from ? 0u : 1u);
        if (!heard.changes.empty()) {
            EXPECT_TRUE(heard.changes[0] & OverlayState::kViewChanges);
        }
    }
    OverlayState state;
    state.setLensMagnification(3);
    EXPECT_EQ(state.lensMagnification(), 2);
    state.setLensMagnification(0);
    EXPECT_EQ(state.lensMagnification(), 1);
}

TEST(OverlayState, FitAndResetAreOneChangeEach)
{
    ShownState s({400, 200}, {100, 50});
    OverlayState &state = s.state;
    state.setScroll({120, 40});
    state.setPlacement({150, 80, 12, 5, 6});
    Heard heard(state);
    state.fit();
    state.resetPicture2();
    ASSERT_EQ(heard.changes.size(), 2u);
    EXPECT_EQ(state.value(V::Zoom), 136); // 640 x 273 over 400 x 200
    EXPECT_EQ(state.scroll(), QPoint(0, 0));
    EXPECT_EQ(state.placement(), Overlay::Placement{});
}

// Mirroring exchanges picture 2's sides where it lies; a quarter turn turns it about its
// centre. Each is one change, the angle stays within -180 to 180 degrees, and turning back
// returns it to where it was.
TEST(OverlayState, MirroringAndQuarterTurnsKeepPicture2sPlace)
{
    const struct {
        const char *name;
        QSize picture2;
        Overlay::Placement start;
    } cases[] = {
        {"Upright", {100, 50}, {100, 100, 0, 40, 20}},
        {"Turned", {100, 50}, {100, 100, 30, 40, 20}},
        {"OddSides", {101, 47}, {100, 100, 0, 15, 9}},
        {"ZoomedNearHalfTurn", {640, 480}, {37.5L, 120, 170, -60, 300}},
        {"Mirrored", {100, 50}, {100, 100, -95, 60, 80, true, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ShownState s({400, 200}, c.picture2);
        OverlayState &state = s.state;
        state.setValue(V::Zoom, 30); // the view's zoom does not round the turn
        state.setPlacement(c.start);
        const auto centre = [&] {
            Overlay::Params p = state.params();
            p.Z = 100, p.scrollX = p.scrollY = 0;
            return Overlay::landing(Overlay::compute(p), p, p.pw2 / 2.0, p.ph2 / 2.0);
        };
        const auto extent = [&] { return Overlay::drawnExtent(state.geometry(), state.params()); };
        const Overlay::Extent before = extent();
        const Overlay::Point middle = centre();

        Heard heard(state);
        state.mirror(Qt::Horizontal);
        state.mirror(Qt::Vertical);
        ASSERT_EQ(heard.changes.size(), 2u);
        EXPECT_TRUE(heard.changes[0] & OverlayState::MirrorChanged);
        EXPECT_TRUE(heard.changes[0] & OverlayState::kViewChanges);
        EXPECT_EQ(state.parameters().mirrorX, !c.start.mirrorX);
        EXPECT_TRUE(state.parameters().mirrorY);
        const Overlay::Extent mirrored = extent();
        EXPECT_EQ(mirrored.left, before.left);
        EXPECT_EQ(mirrored.top, before.top);
        EXPECT_EQ(mirrored.right, before.right);
        EXPECT_EQ(mirrored.bottom, before.bottom);
        state.mirror(Qt::Horizontal);
        state.mirror(Qt::Vertical);
        EXPECT_EQ(state.placement(), c.start);

        heard.changes.clear();
        state.turnQuarters(1);
        ASSERT_EQ(heard.changes.size(), 1u);
        const Extended turned = state.value(V::Angle);
        EXPECT_GT(turned, -180);
        EXPECT_LE(turned, 180);
        EXPECT_NEAR(double(std::remainder(turned - c.start.angle - 90, Extended(360))), 0, 1e-12);
        // The centre stays, to the whole shift the fields hold.
        EXPECT_NEAR(centre().x, middle.x, 0.75);
        EXPECT_NEAR(centre().y, middle.y, 0.75);
        state.turnQuarters(-1);
        EXPECT_EQ(state.value(V::Angle), c.start.angle);
        EXPECT_NEAR(double(state.value(V::XMove)), double(c.start.xMove), 1);
        EXPECT_NEAR(double(state.value(V::YMove)), double(c.start.yMove), 1);
        // Four quarters one way are a whole turn.
        state.setPlacement(c.start);
        for (int i = 0; i < 4; ++i)
            state.turnQuarters(-1);
        EXPECT_NEAR(double(std::remainder(state.value(V::Angle) - c.start.angle, Extended(360))), 0,
                    1e-12);
        EXPECT_NEAR(centre().x, middle.x, 1);
        EXPECT_NEAR(centre().y, middle.y, 1);
    }
}

// Ctrl+0 about a point: the fit, with the point of picture 1 under it kept as far as the
// whole of picture 1 stays in view; a second fit about the same point changes nothing.
TEST(OverlayState, AFitAboutAPointKeepsItAsFarAsTheWholePictureStaysInView)
{
    enum class Across { Kept, HeldAtTheLeftEdge, HeldAtTheRightEdge };
    const struct {
        const char *name;
        QPoint scroll;
        QPointF at;
        Across across;
    } cases[] = {
        {"RoomAcross", {1000, 400}, {480, 100}, Across::Kept},
        {"WouldReachPastTheRightEdge", {1000, 400}, {620, 100}, Across::HeldAtTheRightEdge},
        {"WouldReachPastTheLeftEdge", {1400, 0}, {20, 30}, Across::HeldAtTheLeftEdge},
        {"PointLeftOfPicture1", {-300, 0}, {20, 30}, Across::Kept},
        {"FromTheMiddle", {600, 300}, {320, 136.5}, Across::Kept},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ShownState s({2000, 1000}, {100, 50});
        OverlayState &state = s.state;
        state.setValue(V::Zoom, 100);
        state.setScroll(c.scroll);
        const auto pointUnder = [&](QPointF at) {
            return Overlay::pointOfPicture1(state.geometry(), state.params(), at.x(), at.y())
                .value();
        };
        const Overlay::Point before = pointUnder(c.at);
        state.fit(c.at);
        EXPECT_EQ(state.value(V::Zoom), 27); // min(640 / 2000, 273 / 1000)
        EXPECT_TRUE(state.followsFit());
        const Overlay::Geometry &g = state.geometry();
        // The whole of picture 1 in view.
        EXPECT_GE(g.ox, 0);
        EXPECT_LE(g.ox + g.W1, 640);
        EXPECT_GE(g.oy, 0);
        EXPECT_LE(g.oy + g.H1, 273);
        // Across, where there is room, the point stays within a screen pixel (3.7 pixels of
        // picture 1 at 27 %), or picture 1 touches the edge it is held at.
        const Overlay::Point after = pointUnder(c.at);
        switch (c.across) {
        case Across::Kept:
            EXPECT_NEAR(after.x, before.x, 100.0 / 27);
            break;
        case Across::HeldAtTheLeftEdge:
            EXPECT_EQ(g.ox, 0);
            break;
        case Across::HeldAtTheRightEdge:
            EXPECT_EQ(g.ox + g.W1, 640);
            break;
        }
        Heard heard(state);
        state.fit(c.at);
        EXPECT_TRUE(heard.changes.empty());
    }
}

} // namespace
