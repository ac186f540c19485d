#pragma once
// The graph control of the Qt front end.
//
// Drawing is layered so that the usual changes stay cheap:
//  - a static layer (background, frame, grid, ticks, axis titles) cached in a
//    pixmap and rebuilt only when an axis range, a title or the size changes;
//  - intensity plots kept as pixel rows in data space: each row of each plot
//    is turned once into one row of pixels for the current x axis and width
//    (O(points + width)); the picture is composed from those rows by y, so a
//    new line, a deleted line or a y range moved by one line re-composes
//    without touching any other plot's levels. The levels stay in the model;
//    an x-axis or width change re-renders the rows from them;
//  - waveforms, texts, lines and cursors drawn on top each paint.
#include "toolkit/model.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <map>

namespace tk::qt {

class GraphWidget : public QWidget {
public:
    GraphWidget(int panel, int control, QWidget* parent);
    // Takes a snapshot of the graph (plots are shared, not copied).
    void setGraph(const Graph& graph);
    // The text beside the pointer (ATTR_TOOLTIP_TEXT): shown at once while
    // the pointer is over the graph.
    void setTooltip(const std::string& text);
    QRect plotArea() const;

    // Figures for the benchmark and tests.
    static int paintCount();
    static int rowsRendered();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    struct PixelRows {
        std::shared_ptr<const Plot> plot;
        std::vector<std::vector<QRgb>> rows;   // one per plot row, plot-area width
        int first = 0, last = -1;              // columns the plot covers
    };
    struct Range {
        double min = 0, max = 1;
        bool operator==(const Range&) const = default;
    };

    void refresh();
    void rebuildStaticLayer();
    void renderRows(PixelRows& rows) const;
    void composeIntensity();
    double toPixelX(double x) const;
    double toPixelY(double y) const;
    double toDataX(double px) const;
    int nearestCursor(double px, double* distance = nullptr) const;
    QPoint inPanel(QPoint position) const;

    int panel_, control_;
    Graph graph_;
    Range xRange_, yRange_;
    QSize staticSize_;
    Range staticX_, staticY_;
    std::string staticXName_, staticYName_;
    std::vector<AxisLabel> staticXLabels_, staticYLabels_;
    int staticGraphBg_ = -1, staticPlotBg_ = -1;
    QPixmap staticLayer_;
    bool staticValid_ = false;

    std::map<int, PixelRows> pixelRows_;   // by plot handle
    Range rowsX_;
    int rowsWidth_ = -1;
    QImage intensity_;
    bool intensityValid_ = false;
    std::vector<int> intensityHandles_;
    Range composedY_;

    int dragging_ = 0;   // cursor being dragged, 1-based
    // A left press away from the cursors: a click, or the start of a range
    // selection once the mouse has moved a few pixels.
    bool pressed_ = false, selecting_ = false;
    int pressX_ = 0, selectX_ = 0;
    int wheelRest_ = 0;   // eighths of a degree not yet a notch
    std::string tooltip_;
};

}  // namespace tk::qt
