// The compare view on its own, over a state and two pictures and no main window: what it
// shows is what the renderer makes of the state, a gesture becomes one change of the state
// and one drawing, and a drag is one undo step.
#include "CompareView.h"
#include "OverlayRenderer.h"
#include "UndoHistory.h"

#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using V = OverlayState::Value;

QImage pattern(int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 7 + seed) & 255, (y * 5 + seed) & 255, (x ^ y) & 255));
    return image;
}

class CompareViewAlone : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(640, 300);
        view = new CompareView(state, history, &window);
        view->setGeometry(0, 0, 600, 280);
        picture1 = Picture::fromImage(pattern(400, 300, 0));
        picture2 = Picture::fromImage(pattern(200, 120, 90));
        view->setPictures(&picture1, &picture2, &composite);
        state.picturesReplaced({400, 300}, {200, 120});
        state.setValue(V::Zoom, 100);
        state.setValue(V::Transparency, 0);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        history.reset();
    }

    // What the renderer makes of the state now, as the screen shows it.
    QImage expected() const
    {
        QImage bit;
        Overlay::CompareView mode;
        mode.mode = state.mode();
        mode.splitFraction = state.splitFraction();
        mode.marks = true;
        const Status drawn = Overlay::render(bit, Overlay::compute(state.params()), picture1,
                                             picture2, state.picture2Hidden(), mode);
        EXPECT_TRUE(drawn.ok());
        return bit.convertToFormat(view->canvas().format());
    }

    void wheel(QPoint at, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWheelEvent e(QPointF(at), QPointF(view->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &e);
    }

    QWidget window;
    OverlayState state;
    UndoHistory history{state, &window};
    CompareView *view = nullptr;
    Picture picture1, picture2;
    QImage composite;
};

TEST_F(CompareViewAlone, ShowsWhatTheRendererMakesOfTheState)
{
    state.setPlacement({130, 90, 21.5L, 40, 15});
    EXPECT_EQ(view->canvas(), expected());
    for (Overlay::CompareMode mode : {Overlay::CompareMode::Difference, Overlay::CompareMode::Split,
                                      Overlay::CompareMode::Checker}) {
        const int renders = view->renderCount();
        state.setMode(mode);
        EXPECT_EQ(view->renderCount(), renders + 1) << int(mode);
        EXPECT_EQ(view->canvas(), expected()) << int(mode);
    }
    // The blink's phase hides picture 2; switching blinking itself draws nothing.
    state.setPicture2Hidden(true);
    EXPECT_EQ(view->canvas(), expected());
    const int renders = view->renderCount();
    state.setBlinking(true);
    EXPECT_EQ(view->renderCount(), renders);
}

TEST_F(CompareViewAlone, AWheelNotchIsOneChangeAndOneDrawing)
{
    int changes = 0;
    QObject::connect(&state, &OverlayState::changed, [&] { ++changes; });
    const int renders = view->renderCount();
    wheel({150, 100}, 120);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(view->renderCount(), renders + 1);
    EXPECT_EQ(state.value(V::Zoom), 125);
    EXPECT_EQ(view->canvas(), expected());
    // Half a notch does nothing until the other half comes.
    wheel({150, 100}, 60);
    EXPECT_EQ(state.value(V::Zoom), 125);
    wheel({150, 100}, 60);
    EXPECT_EQ(state.value(V::Zoom), 156);
}

TEST_F(CompareViewAlone, AShiftDragMovesPicture2AsOneUndoStep)
{
    state.setValue(V::Zoom, 200);
    history.reset();
    view->setFocus();
    QTest::mousePress(view, Qt::LeftButton, Qt::ShiftModifier, {100, 100});
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(view, {100 + 5 * i, 100 + 2 * i});
    QTest::mouseRelease(view, Qt::LeftButton, Qt::ShiftModifier, {150, 120});
    // 50 and 20 screen pixels at 200 %: 25 and 10 pixels of picture 1.
    EXPECT_EQ(state.value(V::XMove), 25);
    EXPECT_EQ(state.value(V::YMove), 10);
    EXPECT_EQ(view->canvas(), expected());
    history.undo();
    EXPECT_EQ(state.value(V::XMove), 0);
    EXPECT_EQ(state.value(V::YMove), 0);
    history.redo();
    EXPECT_EQ(state.value(V::XMove), 25);
}

TEST_F(CompareViewAlone, TheReadoutNamesThePixelsUnderThePointer)
{
    state.setPlacement({100, 100, 0, 50, 30});
    QTest::mouseMove(view, {60, 40});
    EXPECT_EQ(view->pointerText(), QStringLiteral("Bild 1: 60, 40   Bild 2: 10, 10"));
    view->setMeasureText(QStringLiteral("Versatz 0,1 px"), QStringLiteral("Details"));
    EXPECT_EQ(view->measureText(), QStringLiteral("Versatz 0,1 px"));
    EXPECT_EQ(view->pointerText(), QStringLiteral("Bild 1: 60, 40   Bild 2: 10, 10"));
    // Above 400 % picture 2's point in tenths: the pixel centre (60.5, 40.5) of the view at
    // 800 % is (7.5625, 5.0625) of picture 1, less picture 2's shift of a quarter pixel.
    state.setPlacement({100, 100, 0, 0.25L, 0.25L});
    state.setValue(V::Zoom, 400);
    EXPECT_TRUE(view->pointerText().endsWith("Bild 2: 14, 9")) << view->pointerText().toStdString();
    state.setValue(V::Zoom, 800);
    ASSERT_EQ(state.scroll(), QPoint(0, 0));
    EXPECT_EQ(view->pointerText(), QStringLiteral("Bild 1: 7, 5   Bild 2: 7,3; 4,8"));
}

// Ctrl+Shift+Left and Right turn picture 2 by a quarter about its centre; the mirror
// entries exchange its sides. Each is one undo step, the view shows it, the entries' checks
// follow the state (also through undo), and the readout names picture 2's mirrored pixel.
TEST_F(CompareViewAlone, QuarterTurnsAndMirroringAreOneStepEach)
{
    state.setPlacement({100, 100, 0, 50, 30});
    history.reset();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(state.value(V::Angle), 90);
    // Picture 2's centre (150, 90) stays: it now covers x 90 to 210 and y -10 to 190, its
    // bottom-left corner, the pivot of the angle, at (210, 190).
    EXPECT_EQ(state.value(V::XMove), 210);
    EXPECT_EQ(state.value(V::YMove), 70);
    EXPECT_EQ(view->canvas(), expected());
    QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(state.value(V::Angle), -90);
    history.undo();
    history.undo();
    EXPECT_EQ(state.value(V::Angle), 90);
    history.undo();
    EXPECT_EQ(state.placement(), (Overlay::Placement{100, 100, 0, 50, 30}));

    view->mirrorHorizontallyAction->trigger();
    EXPECT_TRUE(state.parameters().mirrorX);
    EXPECT_TRUE(view->mirrorHorizontallyAction->isChecked());
    EXPECT_EQ(view->canvas(), expected());
    QTest::mouseMove(view, {60, 40});
    EXPECT_EQ(view->pointerText(), QStringLiteral("Bild 1: 60, 40   Bild 2: 189, 10"));
    view->mirrorVerticallyAction->trigger();
    EXPECT_EQ(view->pointerText(), QStringLiteral("Bild 1: 60, 40   Bild 2: 189, 109"));
    history.undo();
    EXPECT_FALSE(state.parameters().mirrorY);
    EXPECT_FALSE(view->mirrorVerticallyAction->isChecked());
    history.undo();
    EXPECT_FALSE(state.parameters().mirrorX);
    EXPECT_FALSE(view->mirrorHorizontallyAction->isChecked());
    EXPECT_EQ(view->canvas(), expected());
}

// In the lens mode the wheel with Ctrl magnifies the lens, 1, 2 or 4 times, about the
// pointer; the plain wheel still zooms the view.
TEST_F(CompareViewAlone, TheWheelWithCtrlMagnifiesTheLens)
{
    state.setMode(Overlay::CompareMode::Lens);
    const QPoint at(260, 140);
    QTest::mouseMove(view, at);
    const auto lensShown = [&] {
        const Overlay::Geometry lens = Overlay::compute(
            Overlay::lensParams(state.params(), at.x(), at.y(), state.lensMagnification()));
        Overlay::CompareView mode;
        mode.mode = Overlay::CompareMode::Lens;
        mode.lensInside = true;
        mode.lensX = at.x(), mode.lensY = at.y();
        mode.marks = true;
        if (state.lensMagnification() > 1)
            mode.lens = &lens;
        QImage bit;
        EXPECT_TRUE(
            Overlay::render(bit, Overlay::compute(state.params()), picture1, picture2, false, mode)
                .ok());
        return bit.convertToFormat(view->canvas().format());
    };
    const QImage unmagnified = lensShown();
    EXPECT_EQ(view->canvas(), unmagnified);
    const QString readout = view->pointerText();
    for (const int want : {2, 4, 4}) {
        wheel(at, 120, Qt::ControlModifier);
        EXPECT_EQ(state.lensMagnification(), want);
        EXPECT_EQ(state.value(V::Zoom), 100);
        EXPECT_EQ(view->canvas(), lensShown()) << want;
    }
    EXPECT_NE(view->canvas(), unmagnified);
    // The lens magnifies about the pointer: the pixel under it, and the readout, stay.
    EXPECT_EQ(view->pointerText(), readout);
    wheel(at, 120);
    EXPECT_EQ(state.value(V::Zoom), 125);
    EXPECT_EQ(state.lensMagnification(), 4);
    wheel(at, -240, Qt::ControlModifier);
    EXPECT_EQ(state.lensMagnification(), 1);
    // Outside the lens mode the wheel with Ctrl zooms.
    state.setMode(Overlay::CompareMode::Blend);
    wheel(at, 120, Qt::ControlModifier);
    EXPECT_EQ(state.value(V::Zoom), 156);
    EXPECT_EQ(state.lensMagnification(), 1);
}

// The view's tooltip does not cover the lens: it shows beside it.
TEST_F(CompareViewAlone, TheTooltipKeepsOutOfTheLens)
{
    view->setToolTip(QStringLiteral("Bild 2 über Bild 1."));
    state.setMode(Overlay::CompareMode::Lens);
    for (const QPoint at : {QPoint(260, 140), QPoint(20, 270), QPoint(590, 10)}) {
        // The pointer comes from elsewhere: a move onto where it already is moves nothing.
        QTest::mouseMove(view, at + QPoint(3, 3));
        QTest::mouseMove(view, at);
        QHelpEvent help(QEvent::ToolTip, at, view->mapToGlobal(at));
        QApplication::sendEvent(view, &help);
        ASSERT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), view->toolTip());
        QWidget *tip = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible())
                tip = w;
        ASSERT_NE(tip, nullptr);
        const int reach = Overlay::kLensRadius + 1;
        const QRect lens(view->mapToGlobal(at - QPoint(reach, reach)), QSize(2 * reach, 2 * reach));
        EXPECT_FALSE(tip->geometry().intersects(lens)) << at.x() << "," << at.y();
        QToolTip::hideText();
    }
}

// ---- Side by side ----

class SideBySideView : public CompareViewAlone {
protected:
    void SetUp() override
    {
        CompareViewAlone::SetUp();
        state.setPlacement({130, 90, 21.5L, 40, 15});
        view->setFocus();
        QTest::keyClick(view, Qt::Key_6);
    }
    // The divider of the 600-pixel view in the middle.
    static constexpr int kDivider = 300;

    // Whether the ghost's black cross is centred on `c` in a grab of the view.
    bool ghostAt(const QImage &shot, QPoint c) const
    {
        for (int d = -10; d <= 10; ++d)
            if (shot.pixel(c.x() + d, c.y()) != qRgb(0, 0, 0) ||
                shot.pixel(c.x(), c.y() + d) != qRgb(0, 0, 0))
                return false;
        // Its white border, off the arms.
        return shot.pixel(c.x() + 5, c.y() + 1) == qRgb(255, 255, 255) &&
               shot.pixel(c.x() - 1, c.y() - 5) == qRgb(255, 255, 255);
    }
};

// Key 6 shows the two panes as the renderer draws them, and the readout names the same
// pixels of both pictures at a point of either pane and its twin in the other.
TEST_F(SideBySideView, KeySixShowsThePanesAndBothPanesNameTheSameSceneUnderTheirTwinPixels)
{
    EXPECT_EQ(state.mode(), Overlay::CompareMode::SideBySide);
    EXPECT_EQ(view->canvas(), expected());
    // The pointer into the view first: the first synthetic moves also bring enter and leave.
    QTest::mouseMove(view, {10, 10});
    QTest::mouseMove(view, {20, 10});
    for (const QPoint at : {QPoint(60, 40), QPoint(150, 130), QPoint(299, 200), QPoint(0, 5)}) {
        SCOPED_TRACE(at.x());
        QTest::mouseMove(view, at);
        const QString left = view->pointerText();
        QTest::mouseMove(view, at + QPoint(kDivider, 0));
        EXPECT_EQ(view->pointerText(), left);
    }
    QTest::mouseMove(view, {150, 130});
    EXPECT_NE(view->pointerText(), QStringLiteral("Bild 1: \u2013   Bild 2: \u2013"));
}

// The wheel in the right pane zooms about the scene point under the pointer there: the
// readout at the pointer is the same before and after, in either pane.
TEST_F(SideBySideView, TheWheelZoomsAboutThePointInEitherPane)
{
    for (const QPoint at : {QPoint(420, 110), QPoint(120, 110)}) {
        SCOPED_TRACE(at.x());
        QTest::mouseMove(view, at);
        const QString before = view->pointerText();
        wheel(at, 120);
        QTest::mouseMove(view, at + QPoint(1, 0));
        QTest::mouseMove(view, at);
        EXPECT_EQ(view->pointerText(), before);
    }
    EXPECT_EQ(state.value(V::Zoom), 156);
    EXPECT_EQ(view->canvas(), expected());

    // Zoom 100 % (Ctrl+1) keeps the scene point under the pointer in the right pane too.
    const QPoint at(430, 150);
    QTest::mouseMove(view, at);
    const QString before = view->pointerText();
    view->actualSizeAction->trigger();
    EXPECT_EQ(state.value(V::Zoom), 100);
    QTest::mouseMove(view, at + QPoint(1, 0));
    QTest::mouseMove(view, at);
    EXPECT_EQ(view->pointerText(), before);
}

// The ghost of the pointer shows in the other pane at the twin point and follows it; it
// leaves with the pointer and is not in the other modes.
TEST_F(SideBySideView, TheGhostFollowsThePointerInTheOtherPane)
{
    QTest::mouseMove(view, {100, 120});
    EXPECT_TRUE(ghostAt(view->grab().toImage(), {400, 120}));
    QTest::mouseMove(view, {450, 60});
    QImage shot = view->grab().toImage();
    EXPECT_TRUE(ghostAt(shot, {150, 60}));
    EXPECT_FALSE(ghostAt(shot, {400, 120})) << "the old ghost stays";
    EXPECT_EQ(shot.copy(380, 100, 40, 40), view->canvas().copy(380, 100, 40, 40));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
    shot = view->grab().toImage();
    EXPECT_EQ(shot.convertToFormat(view->canvas().format()), view->canvas());

    QTest::keyClick(view, Qt::Key_3);
    QTest::mouseMove(view, {100, 120});
    shot = view->grab().toImage();
    EXPECT_EQ(shot.convertToFormat(view->canvas().format()), view->canvas());
}

// The divider is dragged as in the split view; picture 1 fits its pane with Ctrl+0's fit.
TEST_F(SideBySideView, TheDividerCanBeDraggedAndTheFitFillsTheLeftPane)
{
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, {kDivider + 2, 100});
    QTest::mouseMove(view, {240, 100});
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, {240, 100});
    EXPECT_DOUBLE_EQ(state.splitFraction(), 240.0 / 600);
    EXPECT_EQ(view->canvas(), expected());
    state.fit();
    // 240 x 280 for a 400 x 300 picture 1: 60 %.
    EXPECT_EQ(state.value(V::Zoom), 60);
}

} // namespace
