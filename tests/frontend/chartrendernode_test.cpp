// Drawing and picking through the real Qt Quick scene graph on OpenGL: a
// chart in a window, traces at known rows, pixels read back from the window
// and pointer events sent through the window system.
#include "frontend/chartitem.h"
#include "frontend/trace.h"

#include "chartwindowsupport.h"

#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QSurfaceFormat>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace ChartWindowSupport;
using namespace Korvel::Frontend;

namespace {

// Columns of `frame` in [first, last] with no pixel other than `background`
// within `slack` rows of row(x).
int columnsWithoutLine(const QImage &frame, int first, int last, const std::function<double(int)> &row,
                       const QColor &background, int slack = 3)
{
    // Counts gaps one column at a time. Each column is probed only near its expected row, so a
    // line drawn somewhere else still counts as a gap.
    int gaps = 0;
    for (int x = first; x <= last; ++x) {
        bool lit = false;
        const int centre = int(std::lround(row(x)));
        // The band is clamped to the frame: a centre at row 1 with slack 3 checks rows 0 to 4, not
        // rows -2 to 4.
        for (int y = std::max(0, centre - slack); y <= std::min(frame.height() - 1, centre + slack); ++y)
            lit = lit || QColor(frame.pixel(x, y)) != background;
        // A column is a gap only when every pixel of its band equals the background, so one
        // blended pixel is enough to count it as drawn.
        gaps += lit ? 0 : 1;
    }
    return gaps;
}

// Records the five pointer signals of one trace from the moment it is built. Tests therefore build
// it after the trace exists and before sending events, and use total() to assert that a trace
// answered nothing at all.
struct Spies
{
    explicit Spies(AbstractTrace *t)
        : pressed(t, &AbstractTrace::pressed),
          released(t, &AbstractTrace::released),
          clicked(t, &AbstractTrace::clicked),
          doubleClicked(t, &AbstractTrace::doubleClicked),
          hovered(t, &AbstractTrace::hovered)
    {}
    int total() const
    {
        return pressed.count() + released.count() + clicked.count() + doubleClicked.count() + hovered.count();
    }
    QSignalSpy pressed, released, clicked, doubleClicked, hovered;
};

// Each test gets a new W by H window on a white background with anti-aliasing off, so drawn pixels
// keep the exact trace colours. The fixture owns the traces and hands the chart raw pointers.
class ChartOnOpenGL : public ::testing::Test, protected ChartWindow
{
protected:
    // The fixed sizes give a worked scale for the tests: x over (0, 10) spans 300 columns (30
    // columns per unit), and y over (0, 10) spans 200 rows (20 rows per unit).
    static constexpr int W = 300;
    static constexpr int H = 200;

    // Changes to the surface the window asks for; none by default.
    virtual void adjustFormat(QSurfaceFormat &) const {}

    // adjustFormat runs before show(), because a QWindow only takes a new surface format before
    // its platform window is created.
    void SetUp() override
    {
        create(QSize(W, H));
        QSurfaceFormat format = window->requestedFormat();
        adjustFormat(format);
        window->setFormat(format);
        window->setColor(Qt::white);
        chart->setAntialiasing(false); // exact colours
        ASSERT_TRUE(show());
        // rendererInterface() stays null until the scene graph is set up, so the graphics API can
        // only be checked after this wait. A failed ASSERT here ends SetUp and skips the test
        // body.
        ASSERT_TRUE(waitUntil("window->rendererInterface() != nullptr",
                              [this] { return window->rendererInterface() != nullptr; }));
        // The tests assume OpenGL, and under any other backend they would fail in ways unrelated
        // to the chart.
        ASSERT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    }

    void TearDown() override
    {
        // The window is released before the traces it showed are deleted.
        window.reset();
        traces.clear();
    }

    // Domain y whose pixel row (from the top) is `row`: (0, 10) over H rows.
    static double yAtRow(int row) { return 10.0 - (row + 0.5) * 10.0 / H; }

    // Every trace shares the (0, 10) by (0, 10) domain that yAtRow and the expected click
    // coordinates assume. The 3-pixel width lights the probed row even when the line centre rounds
    // to a neighbouring row. z orders both drawing and picking, as
    // HigherZDrawsOnTopAndTakesThePick shows.
    Trace *addTrace(const QColor &color, const QVector<QPointF> &points, double z = 0)
    {
        traces.push_back(std::make_unique<Trace>());
        Trace *t = traces.back().get();
        t->setColor(color);
        t->setLineWidth(3.0f);
        t->setZ(z);
        t->domain()->setXRange(QPointF(0, 10));
        t->domain()->setYRange(QPointF(0, 10));
        t->replace(points);
        chart->addTrace(t);
        return t;
    }

    // A horizontal line across the whole x range, centred on the pixel row: row 100 gives y = 10 -
    // 100.5 * 0.05 = 4.975.
    Trace *addRow(const QColor &color, int row, double z = 0)
    {
        const double y = yAtRow(row);
        return addTrace(color, {QPointF(0, y), QPointF(10, y)}, z);
    }

    // Each call grabs a full frame. A point outside the frame gives an invalid QColor, which
    // equals none of the test colours, so a wait on it simply times out.
    QColor pixel(QPoint p)
    {
        const QImage frame = window->grabWindow();
        return frame.rect().contains(p) ? QColor(frame.pixel(p)) : QColor();
    }

    // Drawing happens after the calls that change a trace, so tests poll through waitUntil rather
    // than grab once.
    bool waitForPixel(QPoint p, const QColor &expected)
    {
        return waitUntil("pixel(p) == expected", [&] { return pixel(p) == expected; });
    }

    // Clearing this vector deletes traces the chart may still hold;
    // RemovingOrDeletingTheLastTraceClearsTheDisplay relies on that.
    std::vector<std::unique_ptr<Trace>> traces;
};

// Pure colours allow exact comparisons because anti-aliasing is off.
const QColor red(255, 0, 0);
const QColor blue(0, 0, 255);
const QColor green(0, 255, 0);
const QColor white(255, 255, 255);

TEST_F(ChartOnOpenGL, DrawsEachTraceAtTheRowsOfItsValues)
{
    addRow(red, 100);
    addRow(blue, 40);
    ASSERT_TRUE(waitForPixel({150, 100}, red));
    const QImage frame = window->grabWindow();
    EXPECT_EQ(QColor(frame.pixel(150, 40)), blue);
    EXPECT_EQ(QColor(frame.pixel(10, 100)), red);
    EXPECT_EQ(QColor(frame.pixel(290, 40)), blue);
    // Rows 0, 70, 150 and 199 lie well away from both 3-pixel lines at rows 40 and 100.
    for (int row : {0, 70, 150, 199})
        EXPECT_EQ(QColor(frame.pixel(150, row)), white) << row;
}

TEST_F(ChartOnOpenGL, ColourAndVisibilityChangesReachTheScreen)
{
    Trace *t = addRow(red, 100);
    ASSERT_TRUE(waitForPixel({150, 100}, red));
    t->setColor(green);
    EXPECT_TRUE(waitForPixel({150, 100}, green));
    t->setVisible(false);
    EXPECT_TRUE(waitForPixel({150, 100}, white));
    t->setVisible(true);
    EXPECT_TRUE(waitForPixel({150, 100}, green));
}

TEST_F(ChartOnOpenGL, ValuesOutsideTheRangeAreHeldOnePixelInside)
{
    addTrace(red, {QPointF(0, 50), QPointF(10, 50)}); // far above y max 10
    // y = 50 is clamped to the top and drawn at row 1. Row 10 staying white shows the line is not
    // drawn anywhere else.
    ASSERT_TRUE(waitForPixel({150, 1}, red));
    EXPECT_EQ(pixel({150, 10}), white);
}

TEST_F(ChartOnOpenGL, LongSeriesKeepsItsSpike)
{
    QVector<QPointF> data;
    for (int i = 0; i < 8192; ++i)
        data.append(QPointF(10.0 * i / 8191, i == 5000 ? yAtRow(20) : yAtRow(180)));
    addTrace(red, data);
    // The column of point 5000 out of 8191 across 300 pixels: 5000 / 8191 * 300 = 183.1, so 183.
    // The loop below allows two columns either side.
    const int spikeColumn = int(5000.0 / 8191 * W);
    ASSERT_TRUE(waitForPixel({150, 180}, red));
    bool spikeShown = false;
    const QImage frame = window->grabWindow();
    for (int x = spikeColumn - 2; x <= spikeColumn + 2; ++x)
        spikeShown = spikeShown || QColor(frame.pixel(x, 24)) == red; // just below its tip
    EXPECT_TRUE(spikeShown);
    // Column 100 lies far from the spike, so row 24 must stay empty there; this rules out a wide
    // smear passing as the spike.
    EXPECT_EQ(QColor(frame.pixel(100, 24)), white);
}

TEST_F(ChartOnOpenGL, ClickOnTraceReportsPressReleaseAndClickAtTheDomainPoint)
{
    Trace *t = addRow(red, 100);
    Spies spies(t);
    ASSERT_TRUE(waitForPixel({150, 100}, red));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(150, 100));
    ASSERT_TRUE(waitUntil("spies.clicked.count() == 1", [&] { return spies.clicked.count() == 1; }));
    ASSERT_EQ(spies.pressed.count(), 1);
    ASSERT_EQ(spies.released.count(), 1);
    const QPointF point = spies.clicked.at(0).at(0).toPointF();
    // Picking maps a pixel edge with no half-pixel offset: column 150 gives 150 * 10 / 300 and row
    // 100 gives 10 - 100 * 10 / 200.
    EXPECT_DOUBLE_EQ(point.x(), 5.0); // 150 of 300 pixels over (0, 10)
    EXPECT_DOUBLE_EQ(point.y(), 5.0); // 100 of 200 rows from the top
    EXPECT_EQ(spies.pressed.at(0).at(0).toPointF(), point);
}

TEST_F(ChartOnOpenGL, PressOnEmptyAreaReportsNothing)
{
    Trace *t = addRow(red, 100);
    Spies spies(t);
    ASSERT_TRUE(waitForPixel({150, 100}, red));
    // Row 170 is far from the line at row 100. With no signal to wait for, a fixed wait gives any
    // wrong answer time to arrive.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(150, 170));
    QTest::qWait(300);
    EXPECT_EQ(spies.total(), 0);
    // The pipeline is alive: a click on the trace right after is answered once.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(60, 100));
    ASSERT_TRUE(waitUntil("spies.clicked.count() == 1", [&] { return spies.clicked.count() == 1; }));
    // The extra wait lets a duplicate click or press arrive if one were emitted.
    QTest::qWait(100);
    EXPECT_EQ(spies.clicked.count(), 1);
    EXPECT_EQ(spies.pressed.count(), 1);
}

TEST_F(ChartOnOpenGL, ReleaseAwayFromTheTraceClicksAtThePressPosition)
{
    Trace *t = addRow(red, 100);
    Spies spies(t);
    ASSERT_TRUE(waitForPixel({150, 100}, red));
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(90, 100));
    QTest::mouseMove(window.get(), QPoint(200, 170));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(250, 180));
    ASSERT_TRUE(waitUntil("spies.clicked.count() == 1", [&] { return spies.clicked.count() == 1; }));
    ASSERT_EQ(spies.released.count(), 1);
    // Column 90 gives x = 3.0. Both release and click report the press position, not the release
    // at (250, 180).
    EXPECT_DOUBLE_EQ(spies.released.at(0).at(0).toPointF().x(), 3.0);
    EXPECT_DOUBLE_EQ(spies.clicked.at(0).at(0).toPointF().x(), 3.0);
    EXPECT_DOUBLE_EQ(spies.clicked.at(0).at(0).toPointF().y(), 5.0);
}

TEST_F(ChartOnOpenGL, DoubleClickOnTrace)
{
    Trace *t = addRow(red, 100);
    Spies spies(t);
    ASSERT_TRUE(waitForPixel({150, 100}, red));
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, QPoint(120, 100));
    ASSERT_TRUE(waitUntil("spies.doubleClicked.count() == 1", [&] { return spies.doubleClicked.count() == 1; }));
    // Column 120 gives x = 120 * 10 / 300 = 4.0.
    EXPECT_DOUBLE_EQ(spies.doubleClicked.at(0).at(0).toPointF().x(), 4.0);
}

TEST_F(ChartOnOpenGL, HoverEntersAndLeavesTracesInTurn)
{
    Trace *a = addRow(red, 60);
    Trace *b = addRow(blue, 140);
    Spies sa(a), sb(b);
    ASSERT_TRUE(waitForPixel({150, 140}, blue));

    // Starting on empty space makes the next move a clean entry. The second argument of hovered is
    // true on entry and false on leaving.
    QTest::mouseMove(window.get(), QPoint(150, 20));
    QTest::qWait(100);
    QTest::mouseMove(window.get(), QPoint(150, 60));
    ASSERT_TRUE(waitUntil("sa.hovered.count() == 1", [&] { return sa.hovered.count() == 1; }));
    EXPECT_TRUE(sa.hovered.at(0).at(1).toBool());

    QTest::mouseMove(window.get(), QPoint(160, 60)); // within A: nothing new
    QTest::qWait(150);
    EXPECT_EQ(sa.hovered.count(), 1);

    // One move from A straight onto B must both end A's hover and start B's.
    QTest::mouseMove(window.get(), QPoint(150, 140)); // straight onto B
    ASSERT_TRUE(waitUntil("sb.hovered.count() == 1", [&] { return sb.hovered.count() == 1; }));
    ASSERT_EQ(sa.hovered.count(), 2);
    EXPECT_FALSE(sa.hovered.at(1).at(1).toBool());
    EXPECT_TRUE(sb.hovered.at(0).at(1).toBool());

    QTest::mouseMove(window.get(), QPoint(150, 190));
    ASSERT_TRUE(waitUntil("sb.hovered.count() == 2", [&] { return sb.hovered.count() == 2; }));
    EXPECT_FALSE(sb.hovered.at(1).at(1).toBool());
    // A's only signals are its enter and its leave, with no press or click from the moves.
    EXPECT_EQ(sa.total(), 2);
}

TEST_F(ChartOnOpenGL, HiddenTracesTakeNoIdentifier)
{
    // The hidden trace has the lowest z, below both visible traces.
    Trace *hidden = addRow(red, 60, 0);
    Trace *b = addRow(blue, 100, 1);
    Trace *c = addRow(green, 140, 2);
    hidden->setVisible(false);
    Spies sh(hidden), sb(b), sc(c);
    ASSERT_TRUE(waitForPixel({150, 60}, white));
    ASSERT_TRUE(waitForPixel({150, 140}, green));

    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(150, 140));
    ASSERT_TRUE(waitUntil("sc.clicked.count() == 1", [&] { return sc.clicked.count() == 1; }));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(150, 100));
    ASSERT_TRUE(waitUntil("sb.clicked.count() == 1", [&] { return sb.clicked.count() == 1; }));
    // A click where the hidden trace lies must reach no trace. The clicks before it must each
    // reach the trace under the pointer.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(150, 60));
    QTest::qWait(300);
    EXPECT_EQ(sh.total(), 0);
    EXPECT_EQ(sb.clicked.count(), 1);
    EXPECT_EQ(sc.clicked.count(), 1);
}

TEST_F(ChartOnOpenGL, HigherZDrawsOnTopAndTakesThePick)
{
    Trace *r = addRow(red, 100, 0);
    Trace *b = addRow(blue, 100, 1);
    Spies sr(r), sb(b);
    ASSERT_TRUE(waitForPixel({150, 100}, blue));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(150, 100));
    ASSERT_TRUE(waitUntil("sb.clicked.count() == 1", [&] { return sb.clicked.count() == 1; }));

    // Raising red above blue must change both the top pixel and the pick answer.
    r->setZ(2); // re-sorts at once
    ASSERT_TRUE(waitForPixel({150, 100}, red));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(150, 100));
    ASSERT_TRUE(waitUntil("sr.clicked.count() == 1", [&] { return sr.clicked.count() == 1; }));
    EXPECT_EQ(sb.clicked.count(), 1);

    // With equal z, the test only needs exactly one of the two traces to answer. A sum of 3 across
    // both spies shows the third click was answered.
    b->setZ(2); // equal z: still one on top, one pick answer
    QTest::qWait(100);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(150, 100));
    ASSERT_TRUE(waitUntil("sr.clicked.count() + sb.clicked.count() == 3",
                          [&] { return sr.clicked.count() + sb.clicked.count() == 3; }));
}

TEST_F(ChartOnOpenGL, ClicksAtTheTopAndBottomEdgesGiveTheRangeEnds)
{
    Trace *top = addTrace(red, {QPointF(0, 10), QPointF(10, 10)});
    Trace *bottom = addTrace(blue, {QPointF(0, 0), QPointF(10, 0)});
    Spies st(top), sb(bottom);
    // y = 10, the range end, is held inside the frame and drawn at row 1. Row 0 is still clickable
    // and picks it.
    ASSERT_TRUE(waitForPixel({150, 1}, red));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(150, 0));
    ASSERT_TRUE(waitUntil("st.clicked.count() == 1", [&] { return st.clicked.count() == 1; }));
    EXPECT_DOUBLE_EQ(st.clicked.at(0).at(0).toPointF().y(), 10.0);

    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(150, H - 1));
    ASSERT_TRUE(waitUntil("sb.clicked.count() == 1", [&] { return sb.clicked.count() == 1; }));
    // Row 199 gives 10 - 199 * 10 / 200 = 0.05, which is 10 / H.
    EXPECT_NEAR(sb.clicked.at(0).at(0).toPointF().y(), 10.0 / H, 1e-12); // one row above the bottom edge
}

TEST_F(ChartOnOpenGL, ResizingRebuildsDrawingAndPicking)
{
    Trace *t = addRow(red, 100);
    Spies spies(t);
    ASSERT_TRUE(waitForPixel({150, 100}, red));
    window->resize(400, 300);
    chart->setSize(QSizeF(400, 300));
    // y = yAtRow(100) of the old 200 rows lies at row 150.75 of 300.
    ASSERT_TRUE(waitForPixel({350, 151}, red));
    // The trace domain takes its size from the chart item, so setSize must reach it.
    EXPECT_EQ(t->domain()->size(), QSizeF(400, 300));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(350, 151));
    ASSERT_TRUE(waitUntil("spies.clicked.count() == 1", [&] { return spies.clicked.count() == 1; }));
    // Column 350 of 400 gives 350 * 10 / 400 = 8.75.
    EXPECT_DOUBLE_EQ(spies.clicked.at(0).at(0).toPointF().x(), 8.75);
}

TEST_F(ChartOnOpenGL, RemovingOrDeletingTheLastTraceClearsTheDisplay)
{
    Trace *a = addRow(red, 100);
    ASSERT_TRUE(waitForPixel({150, 100}, red));
    chart->removeTrace(a);
    EXPECT_TRUE(waitForPixel({150, 100}, white));

    Trace *b = addRow(blue, 60);
    ASSERT_TRUE(waitForPixel({150, 60}, blue));
    // These traces were never removed from the chart, which must stop drawing them once they are
    // deleted.
    traces.clear(); // deleted without being removed
    EXPECT_TRUE(waitForPixel({150, 60}, white));
    // No spy is attached. The test only requires that a press over the deleted trace's former
    // place is handled without it.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(150, 60));
    QTest::qWait(150);
    (void)b;
}

TEST_F(ChartOnOpenGL, AntialiasingBlendsTheEdgesOfSlantedLines)
{
    // Counts pixels that are neither pure red nor white, which only blending produces.
    auto countBlended = [this] {
        const QImage frame = window->grabWindow();
        int blended = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const QColor c(frame.pixel(x, y));
                if (c != red && c != white)
                    ++blended;
            }
        return blended;
    };
    Trace *t = addTrace(red, {QPointF(0, 1), QPointF(10, 9)});
    t->setLineWidth(1.5f);
    // The slanted line runs from row 180 to row 20, passing near row 100 at column 150.
    ASSERT_TRUE(waitUntil("pixel({150, 100}) == red", [&] { return pixel({150, 100}) == red; }));
    EXPECT_EQ(countBlended(), 0);

    chart->setAntialiasing(true);
    EXPECT_TRUE(waitUntil("countBlended() > 50", [&] { return countBlended() > 50; }));
}

// Most pixels any column of `frame` in [first, last] has other than `background`.
int thickestColumn(const QImage &frame, int first, int last, const QColor &background)
{
    // Counts every lit row of each column, not only those near the line, and keeps the largest
    // count.
    int thickest = 0;
    for (int x = first; x <= last; ++x) {
        int lit = 0;
        for (int y = 0; y < frame.height(); ++y)
            lit += QColor(frame.pixel(x, y)) != background ? 1 : 0;
        thickest = std::max(thickest, lit);
    }
    return thickest;
}

// A measured near-0 dB transmission: 2000 points, far more than a chart has
// pixel columns, so each drawn segment is shorter than a pixel. Drawn at the
// chart widths the program shows (smallest window to a wide screen), with and
// without anti-aliasing, it must be a continuous line of about its width.
TEST_F(ChartOnOpenGL, NearHorizontalTracesDrawContinuousLines)
{
    // 2000 points over at most 1250 columns leaves segments shorter than a pixel at every tested
    // width.
    constexpr int points = 2000;
    auto series = [](double firstRow, double lastRow) {
        QVector<QPointF> data;
        for (int i = 0; i < points; ++i) {
            const double t = double(i) / (points - 1);
            const double row = firstRow + (lastRow - firstRow) * t;
            data.append(QPointF(10.0 * t, 10.0 - (row + 0.5) * 10.0 / H));
        }
        return data;
    };
    Trace *flat = addTrace(red, series(60, 60));
    Trace *sloped = addTrace(blue, series(150, 140));
    for (Trace *t : {flat, sloped})
        t->setLineWidth(1.5f); // the default width, the thinnest in use
    for (int width : {450, 1000, 1250}) {
        window->resize(width, H);
        chart->setSize(QSizeF(width, H));
        auto flatRow = [](int) { return 60.0; };
        // The sloped series falls from row 150 to row 140 across the width, sampled at column
        // centres: at width 1000, x = 499 gives 150 - 10 * 499.5 / 1000 = 145.005.
        auto slopedRow = [width](int x) { return 150.0 - 10.0 * (x + 0.5) / width; };
        for (bool antialiasing : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 pixels wide, %2")
                             .arg(width)
                             .arg(antialiasing ? "anti-aliased" : "aliased")
                             .toStdString());
            chart->setAntialiasing(antialiasing);
            // The first frames after a change may still be the old drawing.
            auto gaps = [&](const QImage &frame) {
                // A frame of the wrong width is still the old size. Returning width makes it count
                // as all gaps, so the wait goes on.
                if (frame.width() != width)
                    return width;
                return columnsWithoutLine(frame, 2, width - 3, flatRow, white)
                       + columnsWithoutLine(frame, 2, width - 3, slopedRow, white);
            };
            // Continuous, yet no thicker than the pen and its blended edges,
            // both in one frame: on a loaded shared display a grab may come
            // back blank (all dark), which has no gaps and no thin lines.
            auto thickest = [&](const QImage &frame) {
                if (frame.width() != width)
                    return H;
                // The top half holds only the flat line and the bottom half only the sloped one,
                // so a column never counts both lines. A limit of 4 allows the 1.5-pixel pen plus
                // its blended edges.
                return std::max(thickestColumn(frame.copy(0, 0, width, 100), 2, width - 3, white),
                                thickestColumn(frame.copy(0, 100, width, 100), 2, width - 3, white));
            };
            QImage frame;
            ASSERT_TRUE(waitUntil("both lines drawn without gaps, no thicker than the pen",
                                  [&] {
                                      frame = window->grabWindow();
                                      return gaps(frame) == 0 && thickest(frame) <= 4;
                                  }))
                << "columns without a line: " << gaps(frame) << ", the thickest column: " << thickest(frame)
                << " pixels";
        }
    }
}

// A curve is drawn where its values lie: whatever the drawing leaves out of
// a dense series stays within a pixel of the true curve.
TEST_F(ChartOnOpenGL, CurvesStayOnTheirValues)
{
    // A sine of 1.5 periods across the window, 60 rows either side of row 100, so rows 40 to 160.
    auto curveRow = [](double column) { return 100.0 + 60.0 * std::sin(column / W * 2.0 * M_PI * 1.5); };
    QVector<QPointF> curve;
    for (int i = 0; i < Trace::PointCount; ++i) {
        const double column = double(W) * i / (Trace::PointCount - 1);
        // y here uses row * 10 / H with no half-row offset, so a value maps straight onto the
        // continuous row position.
        curve.append(QPointF(10.0 * i / (Trace::PointCount - 1), 10.0 - curveRow(column) * 10.0 / H));
    }
    Trace *t = addTrace(red, curve);
    t->setLineWidth(1.5f);
    auto offCurve = [&] {
        return columnsWithoutLine(
            window->grabWindow(), 2, W - 3, [&](int x) { return curveRow(x + 0.5) - 0.5; }, white, 1);
    };
    ASSERT_TRUE(waitUntil("the curve drawn on its values", [&] { return offCurve() == 0; }))
        << "columns with no pixel within a row of the curve: " << offCurve();
}

// Noise of one sample per point fills its band on the screen, also after
// zooming in: what is drawn follows the projection, not the one it had when
// the data arrived.
TEST_F(ChartOnOpenGL, ZoomedNoiseStillFillsItsBand)
{
    QVector<QPointF> noise;
    for (int i = 0; i < Trace::PointCount; ++i)
        noise.append(QPointF(10.0 * i / (Trace::PointCount - 1), yAtRow(i % 2 == 0 ? 90 : 110)));
    Trace *t = addTrace(red, noise);
    t->setLineWidth(1.5f);
    // Share of the pixels of rows 92 to 108 in columns 2 to W - 3 that are drawn.
    auto filled = [this] {
        const QImage frame = window->grabWindow();
        int lit = 0, all = 0;
        // Rows 92 to 108 stay inside the band even at the tips of the 1.5-pixel line. That is 17
        // rows over 296 columns, 5032 pixels in all.
        for (int x = 2; x <= W - 3; ++x)
            for (int y = 92; y <= 108; ++y, ++all)
                lit += QColor(frame.pixel(x, y)) != white ? 1 : 0;
        return double(lit) / all;
    };
    for (double xMax : {10.0, 1.0}) {
        SCOPED_TRACE(xMax);
        // At xMax 1, only a tenth of the points spread over the same width, so each segment spans
        // ten times as many columns. The band must still fill.
        t->domain()->setXRange(QPointF(0, xMax));
        ASSERT_TRUE(waitUntil("the band filled", [&] { return filled() > 0.9; })) << "filled: " << filled();
    }
}

// The same drawing and picking with the core-profile shader variant.
class ChartOnCoreProfile : public ChartOnOpenGL
{
protected:
    void adjustFormat(QSurfaceFormat &format) const override
    {
        // Only a request: the test checks the profile the context actually got.
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
    }
};

TEST_F(ChartOnCoreProfile, DrawsAndPicks)
{
    // The context exists only once the window is exposed, so the profile check waits for it.
    ASSERT_TRUE(waitUntil("window->openglContext() != nullptr", [this] { return window->openglContext() != nullptr; }));
    ASSERT_EQ(window->openglContext()->format().profile(), QSurfaceFormat::CoreProfile);
    Trace *t = addRow(red, 100);
    addRow(blue, 40);
    Spies spies(t);
    ASSERT_TRUE(waitForPixel({150, 100}, red));
    EXPECT_EQ(pixel({150, 40}), blue);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(30, 100));
    ASSERT_TRUE(waitUntil("spies.clicked.count() == 1", [&] { return spies.clicked.count() == 1; }));
    // Column 30 gives 30 * 10 / 300 = 1.0.
    EXPECT_DOUBLE_EQ(spies.clicked.at(0).at(0).toPointF().x(), 1.0);
}

} // namespace
