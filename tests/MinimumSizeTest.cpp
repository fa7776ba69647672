// The resizable windows made as small as they go: every control of the top panel stays
// whole and the view keeps some room; a stored placement cannot make them smaller.
#include "AssistentFUnit.h"
#include "CompareView.h"
#include "FormStorage.h"
#include "MainPanel.h"
#include "MainUnit.h"
#include "MainWindowFixture.h"
#include "PaintBox.h"
#include "Windows.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Both tests take the same steps over a table of two windows: create the windows, show one, and
// compare its geometry with its minimum size. One asks for a size of 1 x 1 and then looks at the
// panel's controls and the view, the other starts from a stored placement that is too small.
// Windows are created and destroyed within each pass, so no pass inherits a size from the one
// before, and stored values are written before Windows::create().
class ResizableWindows : public MainWindow {
protected:
    struct Case {
        const char *name;
        const char *section;
        // Functions instead of pointers, because cases() is evaluated before Windows::create()
        // makes the windows; they are called only afterwards.
        std::function<QWidget *()> window;
        std::function<QWidget *()> panel;
        std::function<QWidget *()> view; // what must keep some room below the panel
    };
    static std::vector<Case> cases()
    {
        return {
            {"main window", "TMainForm", [] { return MainForm; }, [] { return MainForm->Panel1; },
             [] { return MainForm->PaintBox1; }},
            {"landmark picking", "TAssistentForm", [] { return AssistentForm; },
             [] { return AssistentForm->Panel1; },
             [] { return AssistentForm->ScrollBox1->viewport(); }},
        };
    }

    void showWindow(QWidget *window)
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // Handles events still pending after the window is exposed, so that sizes are read from a
        // settled layout.
        QCoreApplication::processEvents();
    }
};

TEST_F(ResizableWindows, AtTheirSmallestEveryControlOfThePanelStaysWhole)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        Windows::create();
        QWidget *window = c.window();
        showWindow(window);
        // Qt bounds a resize by the minimum size, so asking for 1 x 1 gives the smallest window
        // there can be.
        window->resize(1, 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->size(), window->minimumSize());

        const QWidget *panel = c.panel();
        // Panel and controls are both mapped to the window's coordinates, so their rectangles can
        // be compared directly.
        const QRect panelRect(panel->mapTo(window, QPoint(0, 0)), panel->size());
        EXPECT_TRUE(window->rect().contains(panelRect));
        const QList<QWidget *> controls =
            panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        // With no controls the loop below would pass without checking anything.
        ASSERT_FALSE(controls.isEmpty());
        for (const QWidget *control : controls) {
            SCOPED_TRACE(control->objectName().toStdString());
            const QRect r(control->mapTo(window, QPoint(0, 0)), control->size());
            EXPECT_TRUE(panelRect.contains(r)) << r.right() << ", " << r.bottom();
            // A wrapped text needs all its lines.
            if (const auto *label = qobject_cast<const QLabel *>(control);
                label && label->wordWrap()) {
                // At its present width the label needs heightForWidth() pixels; a lower label
                // would cut off lines even though its rectangle lies within the panel.
                EXPECT_LE(label->heightForWidth(label->width()), label->height());
            }
        }
        const QWidget *view = c.view();
        EXPECT_GE(view->width(), 100);
        EXPECT_GE(view->height(), 100);
        Windows::destroy();
    }
}

TEST_F(ResizableWindows, AStoredPlacementBelowTheMinimumGrowsToIt)
{
    // Lies within the usable screen area, so the position itself gives no reason to move the
    // window.
    const QPoint at =
        QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(20, 30);
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        {
            const auto settings = FormStorage::openSettings();
            settings->beginGroup(c.section);
            settings->setValue("Left", at.x());
            settings->setValue("Top", at.y());
            settings->setValue("Width", 200);
            settings->setValue("Height", 120);
            settings->endGroup();
        }
        Windows::create();
        QWidget *window = c.window();
        const QSize minimum = window->minimumSize();
        // The test means something only if the stored 200 x 120 is below the minimum in both
        // directions.
        ASSERT_GT(minimum.width(), 200);
        ASSERT_GT(minimum.height(), 120);
        showWindow(window);
        // Only the size may change: with a usable area starting at 0, 0 the window stays at 20, 30
        // and grows from 200 x 120 to its minimum.
        EXPECT_EQ(window->geometry(), QRect(at, minimum));
        Windows::destroy();
    }
}

} // namespace
