/*
 * Drives a shown scope view with synthetic mouse and key events and checks what follows in the
 * document's line heights, the selection box, the scroll position and the repaint requests. The
 * usual path is hover, press, drag, release: the hover picks the line under the pointer, and the
 * press and the drag act on that pick, or on a box where there is none. Events are delivered
 * synchronously, so a test reads the result right after sending. Rows count down from the top
 * while lines are kept as heights from the bottom, so the tests convert between the two. The line
 * cursor's picture is checked pixel by pixel without a view.
 */
#include "acquisition/scope_doc.h"
#include "acquisition/settings.h"
#include "display/line_cursor.h"
#include "display/scope_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// The view with its repaint requests written down.
class ObservedView : public CScopeView {
  public:
    using CScopeView::CScopeView;
    // In order of request, in viewport pixels rather than scrolled coordinates: the box test
    // scrolls by 800 and still expects rectangles near 100.
    std::vector<std::optional<CRect>> m_invalidated; // nullopt: the whole view

  protected:
    // Copies the rectangle, since the pointer need not outlive the call, and then passes the
    // request on so that the real repaint still happens.
    void InvalidateRect(const CRect* pRect) override {
        m_invalidated.push_back(pRect ? std::optional<CRect>(*pRect) : std::nullopt);
        CScopeView::InvalidateRect(pRect);
    }
};

class ViewMouse : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetProcessSettings();
        // Set to a known value so that a test can tell whether a drag changed it.
        g_bConfigClean = 1;
        doc.m_nDemoMode = 0;
        view.resize(800, 540);
        view.show();
        view.OnInitialUpdate();
        view.SetPositionTextSink([this](const QString& text) { positions.push_back(text); });
        // Read only after the view is shown and initialised, since every row the tests compute
        // depends on the viewport's final height.
        H = view.viewport()->height();
    }

    // Real mouse events, sent to the viewport as the window system would.
    void Send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The button is the one that caused the event and the buttons are those held after it: a
        // move has no causing button, and a release of the left one leaves none held.
        QMouseEvent event(type, QPointF(p), QPointF(view.viewport()->mapToGlobal(p)), button,
                          buttons, modifiers);
        // sendEvent returns after the handlers have run and does not take ownership, so the event
        // can live on the stack.
        QApplication::sendEvent(view.viewport(), &event);
    }
    void Hover(QPoint p) { Send(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
    void Press(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) {
        Send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, m);
    }
    // Differs from a hover only in the held buttons. It sends no press of its own, so a test that
    // wants a line or a box dragged must press first.
    void DragMove(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier,
                  Qt::MouseButtons buttons = Qt::LeftButton) {
        Send(QEvent::MouseMove, p, Qt::NoButton, buttons, m);
    }
    void Release(QPoint p) { Send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }

    // The viewport row of a line of this height. Height 0 lies ten pixels above row H, and the
    // formula is its own inverse: row H - 110 is height 100.
    int YOf(int height) const { return H - 10 - height; }

    // Declared before the view, which is constructed with its address, so the document is also
    // destroyed after it.
    CScopeDoc doc;
    ObservedView view{&doc};
    std::vector<QString> positions;
    int H = 0;
};

TEST_F(ViewMouse, DraggingCursorOneSetsItsHeightUnderThePointer) {
    Hover({300, YOf(409)});
    EXPECT_EQ(view.m_bDragCursor1, 1);
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(view.viewport()->cursor().hotSpot(), QPoint(8, 6));
    EXPECT_TRUE(view.m_invalidated.empty()); // a hover repaints nothing

    Press({300, YOf(409)});
    EXPECT_EQ(view.m_ptBoxStart, view.m_ptBoxEnd);
    EXPECT_TRUE(view.m_invalidated.empty()); // the press only starts the line drag
    // Row H - 110 gives height H - 10 - (H - 110) = 100. The sideways move from 300 to 320 has no
    // effect on the line.
    DragMove({320, H - 110});
    EXPECT_EQ(doc.m_nCursor1, 100);
    ASSERT_EQ(view.m_invalidated.size(), 1u);
    EXPECT_FALSE(view.m_invalidated[0].has_value());
    DragMove({320, -50}); // above the view: ignored, so the line stays where it can be taken
    EXPECT_EQ(doc.m_nCursor1, 100);
    EXPECT_EQ(view.m_invalidated.size(), 1u);
    DragMove({320, 0}); // the top row is still in the view
    EXPECT_EQ(doc.m_nCursor1, H - 10);
    Release({320, -50});
    // The release lies above the view, yet a line drag leaves no box behind.
    EXPECT_EQ(view.m_ptBoxStart, view.m_ptBoxEnd);
    EXPECT_EQ(g_bConfigClean, 1); // a drag leaves the configuration flag alone
}

TEST_F(ViewMouse, DraggingTheTriggerMarkerRepaintsOnlyItsStrip) {
    Hover({30, YOf(26)});
    ASSERT_EQ(view.m_bDragTrigger, 1);
    Press({30, YOf(26)});
    DragMove({40, YOf(60)});
    EXPECT_EQ(doc.m_nTriggerLevel, 60);
    ASSERT_EQ(view.m_invalidated.size(), 1u);
    // The strip is as wide as the zone where the marker can be grabbed, and it takes the full
    // height, so the marker's old and new rows are both repainted.
    EXPECT_EQ(view.m_invalidated[0], (CRect{0, 0, 70, H}));
}

struct OutsideCase {
    // Also the suffix of the generated test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    // Per axis: negative is that coordinate, 0 the middle of the view, positive
    // that many pixels past the last row or column.
    QPoint offset;
};

// The fixture already derives from Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class ViewMouseOutside : public ViewMouse, public ::testing::WithParamInterface<OutsideCase> {
  protected:
    QPoint Outside() const {
        const QPoint o = GetParam().offset;
        auto axis = [](int offset, int middle, int size) {
            // With a size of 800, offset 1 gives 800, the first column outside, since the last one
            // inside is 799.
            return offset < 0 ? offset : offset == 0 ? middle : size - 1 + offset;
        };
        return {axis(o.x(), 300, view.viewport()->width()), axis(o.y(), 200, H)};
    }
};

TEST_P(ViewMouseOutside, LineDragsIgnoreThePointerButTheBoxFollowsIt) {
    // Cursor line 1, the zero line and the trigger marker, each dragged out of the view.
    struct Line {
        QPoint grab;
        const int32_t* height;
    };
    // The trigger level has no plain int32_t to point at and is read through load(), so a null
    // height stands for it.
    const Line lines[] = {{{300, YOf(409)}, &doc.m_nCursor1},
                          {{300, YOf(0)}, &doc.m_nCursor3},
                          {{30, YOf(26)}, nullptr}};
    for (const Line& line : lines) {
        // The hover comes first because it decides which line the press takes.
        Hover(line.grab);
        Press(line.grab);
        const int before = line.height ? *line.height : doc.m_nTriggerLevel.load();
        // Twenty rows up is twenty codes higher. This also proves that the drag is under way, so
        // the unchanged height after the next move is not just a drag that never began.
        DragMove(line.grab + QPoint(5, -20)); // inside: the line follows
        const int moved = line.height ? *line.height : doc.m_nTriggerLevel.load();
        EXPECT_EQ(moved, before + 20) << GetParam().name;
        // In the left and right cases the row, 200, is still a valid one, so a view that checked
        // only rows would move the line to H - 210 here.
        DragMove(Outside());
        EXPECT_EQ(line.height ? *line.height : doc.m_nTriggerLevel.load(), moved)
            << GetParam().name;
        // Ends this drag before the next line is picked.
        Release(Outside());
    }
    Hover({300, 250});
    Press({300, 250});
    DragMove(Outside());
    // Nothing has scrolled, so the box's logical coordinates equal the viewport's, even when
    // negative or past the edge.
    EXPECT_EQ(view.m_ptBoxEnd, (CPoint{Outside().x(), Outside().y()})) << GetParam().name;
    Release(Outside());
}

INSTANTIATE_TEST_SUITE_P(
    Edges, ViewMouseOutside,
    ::testing::Values(OutsideCase{"above", {0, -40}}, OutsideCase{"below", {0, 1}},
                      OutsideCase{"left", {-1, 0}}, OutsideCase{"right", {1, 0}},
                      OutsideCase{"far_below_right", {5000, 100000}}),
    [](const ::testing::TestParamInfo<OutsideCase>& c) { return std::string(c.param.name); });

TEST_F(ViewMouse, BoxDragRepaintsTheInflatedUnionOfOldAndNewBox) {
    view.OnScreenForward(); // scrolled by one screen
    ASSERT_EQ(view.GetDeviceScrollPosition().x, 800);
    Press({100, 100});
    // The box is kept in scrolled coordinates: 100 in the viewport plus 800 scrolled is 900.
    EXPECT_EQ(view.m_ptBoxStart, (CPoint{900, 100}));
    DragMove({150, 130});
    DragMove({120, 90});
    EXPECT_EQ(view.m_ptBoxEnd, (CPoint{920, 90}));
    ASSERT_EQ(view.m_invalidated.size(), 3u);
    EXPECT_FALSE(view.m_invalidated[0].has_value()); // the press: whole view
    // The box spans 100..150 by 100..130 in the viewport, grown by 50 to each side and 14 up and
    // down: 50, 86, 200, 144.
    EXPECT_EQ(view.m_invalidated[1], (CRect{50, 86, 200, 144}));
    // The old box joined with the new one, 100..120 by 90..100, spans 100..150 by 90..130. Grown
    // the same way, its top is 90 - 14 = 76, while the other edges still come from the old box,
    // which has to be erased.
    EXPECT_EQ(view.m_invalidated[2], (CRect{50, 76, 200, 144}));
    Release({120, 90});
    EXPECT_EQ(view.m_ptBoxEnd, view.m_ptBoxStart);
    EXPECT_FALSE(view.m_invalidated.back().has_value());
}

TEST_F(ViewMouse, PressAndReleaseWithoutMovingLeavesTheBoxEmpty) {
    Press({200, 200});
    EXPECT_EQ(view.m_ptBoxStart, view.m_ptBoxEnd);
    Release({200, 200});
    EXPECT_EQ(view.m_ptBoxStart, view.m_ptBoxEnd);
    // One request for the press and one for the release, even though no box was ever drawn.
    EXPECT_EQ(view.m_invalidated.size(), 2u);
}

struct HeldCase {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    Qt::MouseButtons buttons;
};

// A drag needs the left button alone and no modifier key; a move with anything else held is
// treated as a hover, even after a proper press.
class ViewMouseHeld : public ViewMouse, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(ViewMouseHeld, CountsAsAHoverSoNothingMoves) {
    const auto& c = GetParam();
    // On cursor line 1: the line stays.
    Hover({300, YOf(409)});
    Press({300, YOf(409)});
    DragMove({300, YOf(300)}, c.modifiers, c.buttons);
    EXPECT_EQ(doc.m_nCursor1, 409) << c.name;
    Release({300, YOf(300)});
    // In empty space: the box does not grow.
    Hover({300, 200});
    Press({300, 200});
    DragMove({400, 260}, c.modifiers, c.buttons);
    // The press set both corners to the same point, so equality means that the move left the box
    // alone.
    EXPECT_EQ(view.m_ptBoxEnd, view.m_ptBoxStart) << c.name;
    Release({400, 260});
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewMouseHeld,
                         ::testing::Values(HeldCase{"shift", Qt::ShiftModifier, Qt::LeftButton},
                                           HeldCase{"ctrl", Qt::ControlModifier, Qt::LeftButton},
                                           HeldCase{"right button too", Qt::NoModifier,
                                                    Qt::LeftButton | Qt::RightButton}));

struct HoverCase {
    const char* name;
    int32_t triggerMode;
    int x;
    // Positive is down the screen, so an offset of 1 puts the pointer at height 199.
    int dy; // pointer offset from the line of height 200
    int32_t level, cursor1, cursor2, cursor3;
    int trigger, c1, c2, c3; // flags expected
};

// Sets the lines' heights directly in the document and hovers once, so the flags come from that
// single move.
class ViewHover : public ViewMouse, public ::testing::WithParamInterface<HoverCase> {};

TEST_P(ViewHover, TakesTheFirstLineInOrderWithinTwoPixels) {
    const auto& c = GetParam();
    doc.m_nTriggerMode = c.triggerMode;
    doc.m_nTriggerLevel = c.level;
    doc.m_nCursor1 = c.cursor1;
    doc.m_nCursor2 = c.cursor2;
    doc.m_nCursor3 = c.cursor3;
    Hover({c.x, YOf(200) + c.dy});
    EXPECT_EQ(view.m_bDragTrigger, c.trigger) << c.name;
    EXPECT_EQ(view.m_bDragCursor1, c.c1) << c.name;
    EXPECT_EQ(view.m_bDragCursor2, c.c2) << c.name;
    EXPECT_EQ(view.m_bDragCursor3, c.c3) << c.name;
    // At most one flag is expected in each case, and the pointer's shape must agree with it: the
    // line cursor on a line, the plain arrow elsewhere.
    const bool onLine = c.trigger || c.c1 || c.c2 || c.c3;
    EXPECT_EQ(view.viewport()->cursor().shape(), onLine ? Qt::BitmapCursor : Qt::ArrowCursor);
}

// Order beats nearness: in "cursor 2 before zero" the pointer is at height 199, exactly on the
// zero line, yet cursor 2 at 200 is taken. A line is hit at one pixel's distance and missed at
// two.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewHover,
    ::testing::Values(HoverCase{"trigger before cursor 1", 1, 70, 0, 200, 201, 0, 0, 1, 0, 0, 0},
                      HoverCase{"trigger only within 70 px", 1, 71, 0, 200, 201, 0, 0, 0, 1, 0, 0},
                      HoverCase{"trigger only in mode 1 (0)", 0, 10, 0, 200, 201, 0, 0, 0, 1, 0, 0},
                      HoverCase{"trigger only in mode 1 (2)", 2, 10, 0, 200, 201, 0, 0, 0, 1, 0, 0},
                      HoverCase{"cursor 1 before cursor 2", 1, 300, 0, 26, 201, 199, 0, 0, 1, 0, 0},
                      HoverCase{"cursor 2 before zero", 1, 300, 1, 26, 409, 200, 199, 0, 0, 1, 0},
                      HoverCase{"zero line", 1, 300, -1, 26, 409, 82, 200, 0, 0, 0, 1},
                      HoverCase{"one pixel off still hits", 1, 300, 1, 26, 200, 82, 0, 0, 1, 0, 0},
                      HoverCase{"two pixels off misses", 1, 300, 2, 26, 200, 82, 0, 0, 0, 0, 0},
                      HoverCase{"two pixels the other way", 1, 300, -2, 26, 200, 82, 0, 0, 0, 0,
                                0}));

TEST_F(ViewMouse, JumpingFromOneLineToAnotherDragsTheNewOne) {
    // Zero line and trigger marker 3 pixels apart: one move goes from the first
    // straight onto the second. The drag must move the one under the pointer.
    doc.m_nCursor3 = 100;
    // Three pixels are beyond either line's reach from the other, so each hover hits just one of
    // them. Column 30 lies within the marker's 70 pixels.
    doc.m_nTriggerLevel = 103;
    Hover({30, YOf(100)});
    ASSERT_EQ(view.m_bDragCursor3, 1);
    Hover({30, YOf(103)});
    ASSERT_EQ(view.m_bDragTrigger, 1);
    Press({30, YOf(103)});
    DragMove({30, YOf(150)});
    EXPECT_EQ(doc.m_nTriggerLevel, 150);
    // Fails if the first hover's pick outlived the second.
    EXPECT_EQ(doc.m_nCursor3, 100);
}

TEST_F(ViewMouse, PositionTextIsLogicalAndFollowsTheScroll) {
    Hover({10, 20});
    view.OnScreenForward();
    Hover({10, 20});
    DragMove({15, 25});
    // One text for each move, with or without a button held; the scroll in between adds none.
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions[0], "x=10  y=20");
    EXPECT_EQ(positions[1], "x=810  y=20");
    EXPECT_EQ(positions[2], "x=815  y=25");
}

// The 6000-sample sweep at one pixel per sample in an 800-pixel view.
TEST_F(ViewMouse, ArrowKeysStepATenthOfTheScreenAndStopAtTheEnds) {
    QTest::keyClick(view.viewport(), Qt::Key_Left);
    EXPECT_EQ(view.GetDeviceScrollPosition().x, 0);
    QTest::keyClick(view.viewport(), Qt::Key_Right);
    EXPECT_EQ(view.GetDeviceScrollPosition().x, 80);
    QTest::keyClick(view.viewport(), Qt::Key_Left);
    EXPECT_EQ(view.GetDeviceScrollPosition().x, 0);
    // A hundred steps of 80 would come to 8000, well past the end.
    for (int i = 0; i < 100; ++i)
        QTest::keyClick(view.viewport(), Qt::Key_Right);
    EXPECT_EQ(view.GetDeviceScrollPosition().x, 6000 - 800);
}

// Page Down and Page Up move a screen, the last page showing what remains;
// Home and End go to the first and the last sample; the bar follows.
TEST_F(ViewMouse, PageKeysMoveAScreenAndHomeAndEndGoToTheEnds) {
    // Within this test the name hides the fixture's Press method, which is not needed here.
    struct Press {
        Qt::Key key;
        int scroll;
    };
    const Press presses[] = {
        {Qt::Key_PageDown, 800}, {Qt::Key_PageDown, 1600}, {Qt::Key_PageUp, 800},
        {Qt::Key_End, 5200},     {Qt::Key_Home, 0},        {Qt::Key_PageDown, 800},
    };
    for (const Press& press : presses) {
        QTest::keyClick(view.viewport(), press.key);
        EXPECT_EQ(view.GetDeviceScrollPosition().x, press.scroll) << press.key;
        // The bar's range ends at 6000 - 800 = 5200, the start of the last full screen.
        EXPECT_EQ(view.horizontalScrollBar()->value(), std::min(press.scroll, 5200));
    }
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(view.viewport(), Qt::Key_PageDown);
    // 6000 = 7 screens of 800 and 400 more: the last page begins at 5600.
    EXPECT_EQ(view.GetDeviceScrollPosition().x, 5600);
    // Paging takes the view 400 past the bar's range, so here the bar stays at its maximum while
    // the view's own position reads 5600.
    EXPECT_EQ(view.horizontalScrollBar()->value(), 5200);
}

TEST_F(ViewMouse, UpAndDownPageTheHeightWhenTheWindowIsLow) {
    view.resize(800, 200);
    // Lets the resize and the layout it causes take effect before the bar's range is read.
    QApplication::processEvents();
    const int maxY = view.verticalScrollBar()->maximum();
    ASSERT_GT(maxY, 0);
    view.OnPageDown();
    EXPECT_EQ(view.GetDeviceScrollPosition().y, 50);
    view.OnPageUp();
    // The second call starts from the top and must not scroll above it.
    view.OnPageUp();
    EXPECT_EQ(view.GetDeviceScrollPosition().y, 0);
}

TEST(LineCursor, TwoBarsAndArrowsInBlackOutlinedInWhite) {
    const QImage image = LineCursorImage();
    ASSERT_EQ(image.size(), QSize(32, 32));
    int black = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb p = image.pixel(x, y);
            // qRgb sets full alpha, so transparent pixels, whose colour may also be zero, are not
            // counted as black.
            if (p != qRgb(0, 0, 0))
                continue;
            ++black;
            // every black pixel is bordered by black or white, never by the screen
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    EXPECT_NE(qAlpha(image.pixel(x + dx, y + dy)), 0) << x << "," << y;
        }
    // Without this an empty picture would pass, since the loop checks only the neighbours of black
    // pixels.
    EXPECT_GT(black, 30);
    // The bars lie just above and below the hot spot, the arrow tips beyond.
    EXPECT_EQ(image.pixel(8, 5), qRgb(0, 0, 0));
    // Measured from the hot spot's row, 6, the bars lie one row away at 5 and 7 and the arrow tips
    // five rows away at 1 and 11, with white on the hot spot itself.
    EXPECT_EQ(image.pixel(8, 7), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(8, 6), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(8, 1), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(8, 11), qRgb(0, 0, 0));
    EXPECT_EQ(LineCursor().hotSpot(), QPoint(8, 6));
}

} // namespace
