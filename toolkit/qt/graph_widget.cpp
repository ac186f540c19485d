/*
 * Draws a Graph as three layers: a cached pixmap with the backgrounds, grid, ticks, labels and
 * titles; an image that composes the intensity plots; and, on each paint, the waveform, line and
 * text plots, the cursors and the selection band. setGraph, resizes and font changes go through
 * refresh. refresh recomputes the axis ranges and rebuilds the cached pixmap only when its inputs
 * differ. It re-renders per-plot pixel rows only for new intensity plots or a changed x range or
 * width, then recomposes the intensity image. Mouse, wheel and key input become posted control
 * events or UserMoveCursor calls, with pressed_, selecting_ and dragging_ telling a click, a range
 * selection and a cursor drag apart.
 */
#include "toolkit/qt/graph_widget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tk::qt {
namespace {

// A press this close to a cursor (pixels) takes the cursor; farther away a
// drag selects a range once it has moved kDragStart pixels.
constexpr double kCursorGrab = 6;
constexpr int kDragStart = 4;
// File-scope counters shared by every GraphWidget, only ever incremented here and read through
// paintCount and rowsRendered.
int g_paintCount = 0;
int g_rowsRendered = 0;

// Takes 0xRRGGBB from the low 24 bits, ignores any higher bits and always yields an opaque colour.
QColor ToColor(int rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// A tick step of 1, 2 or 5 times a power of ten giving about `wanted` ticks.
double NiceStep(double span, int wanted) {
    // The negated comparison also sends a NaN span to the fallback step of 1.
    if (!(span > 0) || wanted < 1) return 1;
    double raw = span / wanted;
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    double unit = raw / power;
    // Example: span 10 with 4 wanted gives raw 2.5, power 1, unit 2.5, so the step is 2; span 0.37
    // with 3 wanted gives raw 0.123, power 0.1, unit 1.23, so the step is 0.1.
    double nice = unit < 1.5 ? 1 : unit < 3.5 ? 2 : unit < 7.5 ? 5 : 10;
    return nice * power;
}

QString TickLabel(double value, double step) {
    // Values accumulated as first + n·step can land a hair off zero, and they would print as
    // "-0.0"; snapping them to 0 avoids that.
    if (std::fabs(value) < step * 1e-9) value = 0;
    // Decimals follow the step's magnitude: step 0.2 gives 1 and 0.05 gives 2, while 100 gives 0.
    // The 1e-9 keeps an exact power of ten such as 0.1 from flooring one place too low.
    int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    return QString::number(value, 'f', std::min(decimals, 9));
}

QFont PlotFont(const std::string& name) {
    // These two names select the application's menu font and default font. Any other non-empty
    // name keeps the default font's size and style and swaps only the family.
    if (name == "NIMenuMetaFont") return QApplication::font("QMenu");
    if (name == "NIAppMetaFont" || name.empty()) return QApplication::font();
    QFont font = QApplication::font();
    font.setFamily(QString::fromStdString(name));
    return font;
}

}  // namespace

GraphWidget::GraphWidget(int panel, int control, QWidget* parent)
    : QWidget(parent), panel_(panel), control_(control) {
    // paintEvent always starts by drawing the full-size cached pixmap, so Qt need not erase the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The pointer's moves are reported (EVENT_MOUSE_MOVE) without a button held.
    setMouseTracking(true);
    // Clicked or turned, the graph takes the keyboard (Escape); Tab passes it by.
    setFocusPolicy(Qt::ClickFocus);
}

int GraphWidget::paintCount() { return g_paintCount; }
int GraphWidget::rowsRendered() { return g_rowsRendered; }

// Every conversion between data and pixels goes through this rectangle, which is derived from the
// current widget size alone.
QRect GraphWidget::plotArea() const {
    const Rect area = GraphPlotArea(width(), height());
    return QRect(area.left, area.top, area.width, area.height);
}

void GraphWidget::setTooltip(const std::string& text) {
    // Returning early on unchanged text keeps repeated calls from re-showing the tip at the
    // pointer.
    if (text == tooltip_) return;
    tooltip_ = text;
    setToolTip(QString::fromStdString(text));
    if (text.empty()) QToolTip::hideText();
    else if (underMouse()) QToolTip::showText(QCursor::pos(), QString::fromStdString(text), this);
}

namespace {
bool SameLabels(const std::vector<AxisLabel>& a, const std::vector<AxisLabel>& b) {
    // Compares value and text only, in order; any other field of AxisLabel is not part of the
    // cache key.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const AxisLabel& l, const AxisLabel& r) {
               return l.value == r.value && l.text == r.text;
           });
}
}  // namespace

void GraphWidget::setGraph(const Graph& graph) {
    // Plots are reached through pointers, so an intensity plot keeps its rendered rows as long as
    // its handle maps to the same plot pointer.
    graph_ = graph;
    refresh();
}

void GraphWidget::resizeEvent(QResizeEvent*) { refresh(); }

void GraphWidget::changeEvent(QEvent* event) {
    // The axis texts of the cached layer are drawn in the widget's font.
    if (event->type() == QEvent::FontChange) {
        staticValid_ = false;
        update();
    }
    QWidget::changeEvent(event);
}

void GraphWidget::refresh() {
    Range x, y;
    AxisRange(graph_, VAL_XAXIS, &x.min, &x.max);
    AxisRange(graph_, VAL_LEFT_YAXIS, &y.min, &y.max);
    // An empty, reversed or NaN range becomes one unit wide (5..5 becomes 5..6), so the divisions
    // by the span in the conversions never divide by zero.
    if (!(x.max > x.min)) x.max = x.min + 1;
    if (!(y.max > y.min)) y.max = y.min + 1;
    xRange_ = x;
    yRange_ = y;

    // This list must match the fields rebuildStaticLayer records; a change to any one of them
    // repaints the cached layer.
    if (!staticValid_ || staticSize_ != size() || !(staticX_ == x) || !(staticY_ == y) ||
        staticXName_ != graph_.xName || staticYName_ != graph_.yName || staticGraphBg_ != graph_.graphBg ||
        staticPlotBg_ != graph_.plotBg || !SameLabels(staticXLabels_, graph_.xLabels) ||
        !SameLabels(staticYLabels_, graph_.yLabels))
        rebuildStaticLayer();

    // Pixel rows depend on the x axis and the width only.
    const QRect area = plotArea();
    // Each column covers a fixed slice of x, so a new x range or width invalidates every plot's
    // rows.
    if (!(rowsX_ == x) || rowsWidth_ != area.width()) {
        pixelRows_.clear();
        rowsX_ = x;
        rowsWidth_ = area.width();
        intensityValid_ = false;
    }
    std::vector<int> handles;
    for (const auto& plot : graph_.plots) {
        if (plot->kind != PlotKind::Intensity) continue;
        handles.push_back(plot->handle);
        auto it = pixelRows_.find(plot->handle);
        // Rows are rendered only for a handle not seen before or one now pointing at a different
        // plot object.
        if (it == pixelRows_.end() || it->second.plot != plot) {
            PixelRows& rows = pixelRows_[plot->handle];
            rows.plot = plot;
            renderRows(rows);   // only the new plot: O(points + width)
            intensityValid_ = false;
        }
    }
    // Every current handle has an entry by now, so a larger map still holds rows of removed plots,
    // and those are erased.
    if (handles.size() != pixelRows_.size()) {
        for (auto it = pixelRows_.begin(); it != pixelRows_.end();) {
            if (std::find(handles.begin(), handles.end(), it->first) == handles.end()) it = pixelRows_.erase(it);
            else ++it;
        }
    }
    // The composed image also depends on the order of the intensity plots, the y range and the
    // area size.
    if (handles != intensityHandles_ || !(composedY_ == y) || intensity_.size() != area.size()) intensityValid_ = false;
    if (!intensityValid_) {
        // handles is moved only after the comparison above has used it.
        intensityHandles_ = std::move(handles);
        composedY_ = y;
        composeIntensity();
    }
    update();
}

// For each data row, each sample covers its x extent [centre − |xGain|/2, centre + |xGain|/2), and
// each column keeps the largest z of the samples touching it. Example: x 0..10 over 100 columns
// gives 0.1 per column, so sample 3 with gain 1 covers columns 25..34.
void GraphWidget::renderRows(PixelRows& rows) const {
    const Plot& plot = *rows.plot;
    // A width of at least 1 keeps the column size finite and the vectors non-empty.
    const int width = std::max(rowsWidth_, 1);
    const double pixel = (rowsX_.max - rowsX_.min) / width;
    const double half = std::fabs(plot.xGain) / 2;
    const auto& map = *plot.colorMap;
    std::vector<double> peak(width);
    std::vector<char> touched(width);
    // first and last track the leftmost and rightmost coloured column over all rows, so
    // composeIntensity copies only that span.
    rows.rows.assign(plot.yCount, {});
    rows.first = width;
    rows.last = -1;
    for (int j = 0; j < plot.yCount; ++j) {
        std::fill(peak.begin(), peak.end(), -std::numeric_limits<double>::infinity());
        std::fill(touched.begin(), touched.end(), 0);
        const double* z = plot.values->data() + static_cast<size_t>(j) * plot.xCount;
        for (int i = 0; i < plot.xCount; ++i) {
            const double centre = plot.xOffset + i * plot.xGain;
            double c0 = std::floor((centre - half - rowsX_.min) / pixel);
            double c1 = std::ceil((centre + half - rowsX_.min) / pixel) - 1;
            // A sample narrower than a column still claims the column holding its left edge.
            if (c1 < c0) c1 = c0;
            if (c1 < 0 || c0 >= width) continue;
            int from = static_cast<int>(std::max(c0, 0.0)), to = static_cast<int>(std::min(c1, width - 1.0));
            for (int c = from; c <= to; ++c) {
                touched[c] = 1;
                if (z[i] > peak[c]) peak[c] = z[i];   // NaN never wins
            }
        }
        std::vector<QRgb>& out = rows.rows[j];
        // Columns no sample touched stay 0, which is fully transparent in the image.
        out.assign(width, 0);
        for (int c = 0; c < width; ++c) {
            if (!touched[c]) continue;
            const int color = plot.interpolateColors
                                  ? InterpolatedColorForLevel(peak[c], map.data(), static_cast<int>(map.size()), plot.hiColor)
                                  : ColorForLevel(peak[c], map.data(), static_cast<int>(map.size()), plot.hiColor);
            // Alpha is forced to 0xFF, so the value is the same premultiplied or not.
            out[c] = 0xFF000000u | static_cast<QRgb>(color & 0xFFFFFF);
            rows.first = std::min(rows.first, c);
            rows.last = std::max(rows.last, c);
        }
        ++g_rowsRendered;
    }
}

void GraphWidget::composeIntensity() {
    const QRect area = plotArea();
    // The image is reallocated only on a size change and is cleared to transparent so uncovered
    // parts show the cached layer beneath.
    if (intensity_.size() != area.size()) intensity_ = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    intensity_.fill(Qt::transparent);
    if (pixelRows_.empty()) {
        intensityValid_ = true;
        return;
    }
    const int height = area.height();
    // Data units per pixel row, used to map each data row's y band onto pixel rows.
    const double pixel = (yRange_.max - yRange_.min) / height;
    // Which plot row shows on each pixel row: later plots cover earlier ones.
    struct Owner {
        const PixelRows* rows = nullptr;
        int row = 0;
    };
    std::vector<Owner> owners(height);
    for (const auto& plot : graph_.plots) {
        if (plot->kind != PlotKind::Intensity) continue;
        const PixelRows& rows = pixelRows_.at(plot->handle);
        // A plot with no coloured column (last < first) contributes nothing.
        if (rows.last < rows.first) continue;
        for (int j = 0; j < plot->yCount; ++j) {
            double y0 = plot->yOffset + j * plot->yGain, y1 = y0 + plot->yGain;
            // A negative yGain gives a descending band, and swapping keeps y0 as the lower edge.
            if (y1 < y0) std::swap(y0, y1);
            // Pixel row r shows y = max - (r + 0.5)·pixel; take the rows whose
            // centre lies in [y0, y1).
            double start = std::floor((yRange_.max - y1) / pixel - 0.5) + 1;
            double end = std::floor((yRange_.max - y0) / pixel - 0.5);
            if (end < 0 || start >= height) continue;
            for (int r = static_cast<int>(std::max(start, 0.0)); r <= std::min(end, height - 1.0); ++r)
                owners[r] = Owner{&rows, j};
        }
    }
    for (int r = 0; r < height; ++r) {
        if (!owners[r].rows) continue;
        const PixelRows& rows = *owners[r].rows;
        const std::vector<QRgb>& src = rows.rows[owners[r].row];
        auto* line = reinterpret_cast<QRgb*>(intensity_.scanLine(r));
        // Rows are rendered at least one column wide, so last is clamped to the image width before
        // copying.
        const int last = std::min<int>(rows.last, intensity_.width() - 1);
        if (last >= rows.first)
            std::copy(src.begin() + rows.first, src.begin() + last + 1, line + rows.first);
    }
    intensityValid_ = true;
}

void GraphWidget::rebuildStaticLayer() {
    // Records the same inputs that refresh compares, so the layer is rebuilt again only when one
    // of them changes.
    staticSize_ = size();
    staticX_ = xRange_;
    staticY_ = yRange_;
    staticXName_ = graph_.xName;
    staticYName_ = graph_.yName;
    staticGraphBg_ = graph_.graphBg;
    staticPlotBg_ = graph_.plotBg;
    staticXLabels_ = graph_.xLabels;
    staticYLabels_ = graph_.yLabels;
    staticValid_ = true;
    // The pixmap is at least 1×1 because a painter cannot open on a null pixmap.
    staticLayer_ = QPixmap(size().expandedTo(QSize(1, 1)));
    QPainter p(&staticLayer_);
    p.fillRect(rect(), ToColor(graph_.graphBg));
    const QRect area = plotArea();
    p.fillRect(area, ToColor(graph_.plotBg));
    const QColor grid = ToColor(graph_.gridColor);
    const QColor ink = palette().color(QPalette::WindowText);
    p.setFont(font());
    const QFontMetrics metrics(font());

    // An x tick draws a dotted grid line down the area, a 4-pixel mark below it and a label
    // centred beneath. A y tick draws the grid line across, a mark to the left and a label
    // right-aligned against that mark.
    auto drawTick = [&](bool horizontal, double value, const QString& label) {
        if (horizontal) {
            int x = static_cast<int>(std::lround(toPixelX(value)));
            p.setPen(QPen(grid, 1, Qt::DotLine));
            p.drawLine(x, area.top(), x, area.bottom());
            p.setPen(ink);
            p.drawLine(x, area.bottom() + 1, x, area.bottom() + 4);
            int w = metrics.horizontalAdvance(label);
            p.drawText(x - w / 2, area.bottom() + 6 + metrics.ascent(), label);
        } else {
            int y = static_cast<int>(std::lround(toPixelY(value)));
            p.setPen(QPen(grid, 1, Qt::DotLine));
            p.drawLine(area.left(), y, area.right(), y);
            p.setPen(ink);
            p.drawLine(area.left() - 4, y, area.left() - 1, y);
            int w = metrics.horizontalAdvance(label);
            p.drawText(area.left() - 6 - w, y + metrics.ascent() / 2 - 1, label);
        }
    };
    auto drawTicks = [&](bool horizontal) {
        const Range range = horizontal ? xRange_ : yRange_;
        const std::vector<AxisLabel>& labels = horizontal ? graph_.xLabels : graph_.yLabels;
        // Explicit labels replace automatic ticks entirely; only those inside the current range
        // are drawn.
        if (!labels.empty()) {
            for (const AxisLabel& label : labels)
                if (label.value >= range.min && label.value <= range.max)
                    drawTick(horizontal, label.value, QString::fromStdString(label.text));
            return;
        }
        const int length = horizontal ? area.width() : area.height();
        // Roughly one tick per 90 pixels across or 45 pixels down, never fewer than 2; a
        // 450-pixel-wide area asks for 5.
        const int wanted = std::max(2, length / (horizontal ? 90 : 45));
        const double step = NiceStep(range.max - range.min, wanted);
        // The first multiple of step at or above min; the tolerance stops a quotient like
        // 3.0000000000000004 from rounding up to 4 and skipping the tick at min.
        double first = std::ceil(range.min / step - 1e-9) * step;
        // The count bound keeps a degenerate step from looping without end.
        for (int n = 0; n < 1000; ++n) {
            double value = first + n * step;
            if (value > range.max + step * 1e-9) break;
            drawTick(horizontal, value, TickLabel(value, step));
        }
    };
    drawTicks(true);
    drawTicks(false);
    p.setPen(ink);
    p.drawRect(area.adjusted(-1, -1, 0, 0));
    if (!graph_.xName.empty()) {
        QString title = QString::fromStdString(graph_.xName);
        p.drawText(QRect(area.left(), height() - metrics.height() - 2, area.width(), metrics.height()),
                   Qt::AlignHCenter, title);
    }
    if (!graph_.yName.empty()) {
        p.save();
        // The y title is rotated to read bottom-to-top, centred on the plot area's vertical middle
        // near the left edge.
        p.translate(4 + metrics.ascent(), area.center().y());
        p.rotate(-90);
        QString title = QString::fromStdString(graph_.yName);
        p.drawText(-metrics.horizontalAdvance(title) / 2, 0, title);
        p.restore();
    }
}

double GraphWidget::toPixelX(double x) const {
    const QRect area = plotArea();
    // min maps to the area's left edge and max to left + width.
    return area.left() + (x - xRange_.min) / (xRange_.max - xRange_.min) * area.width();
}

double GraphWidget::toPixelY(double y) const {
    const QRect area = plotArea();
    // The y axis is inverted, so max maps to the area's top edge.
    return area.top() + (yRange_.max - y) / (yRange_.max - yRange_.min) * area.height();
}

double GraphWidget::toDataX(double px) const {
    const QRect area = plotArea();
    // Inverse of toPixelX; press and drag positions become cursor x values through it.
    return xRange_.min + (px - area.left()) / area.width() * (xRange_.max - xRange_.min);
}

void GraphWidget::paintEvent(QPaintEvent*) {
    ++g_paintCount;
    QPainter p(this);
    // Covers invalidations that did not go through refresh, such as a font change.
    if (!staticValid_ || staticSize_ != size()) rebuildStaticLayer();
    p.drawPixmap(0, 0, staticLayer_);
    const QRect area = plotArea();
    if (!intensityValid_) composeIntensity();
    p.drawImage(area.topLeft(), intensity_);
    // Clipping keeps plots, cursors and the band that run past the axis ranges off the axes and
    // labels.
    p.setClipRect(area);

    for (const auto& plotPtr : graph_.plots) {
        const Plot& plot = *plotPtr;
        switch (plot.kind) {
        case PlotKind::Waveform: {
            const auto& v = *plot.values;
            const int n = plot.xCount;
            QPolygonF line;
            // More points than pixels: one low and one high point per column
            // keeps every peak and costs O(points).
            if (n > 2 * area.width()) {
                line.reserve(2 * area.width() + 2);
                // The sentinel marks that no column has been started, so the first flush adds
                // nothing.
                int column = std::numeric_limits<int>::min();
                double lo = 0, hi = 0;
                auto flush = [&] {
                    if (column == std::numeric_limits<int>::min()) return;
                    // Each column becomes a vertical stroke from its high point to its low point,
                    // and the polyline joins consecutive columns.
                    line << QPointF(column, toPixelY(hi)) << QPointF(column, toPixelY(lo));
                };
                for (int i = 0; i < n; ++i) {
                    double y = v[i] * plot.yGain + plot.yOffset;
                    // Non-finite samples are skipped, so the line runs straight between the finite
                    // points on either side.
                    if (!std::isfinite(y)) continue;
                    int c = static_cast<int>(std::floor(toPixelX(plot.xOffset + i * plot.xGain)));
                    if (c != column) {
                        flush();
                        column = c;
                        lo = hi = y;
                    } else {
                        lo = std::min(lo, y);
                        hi = std::max(hi, y);
                    }
                }
                flush();
            } else {
                line.reserve(n);
                for (int i = 0; i < n; ++i) {
                    double y = v[i] * plot.yGain + plot.yOffset;
                    if (!std::isfinite(y)) continue;
                    line << QPointF(toPixelX(plot.xOffset + i * plot.xGain), toPixelY(y));
                }
            }
            p.setPen(QPen(ToColor(plot.color), plot.thickness));
            p.drawPolyline(line);
            break;
        }
        case PlotKind::Line:
            p.setPen(QPen(ToColor(plot.color), plot.thickness));
            p.drawLine(QPointF(toPixelX(plot.x1), toPixelY(plot.y1)), QPointF(toPixelX(plot.x2), toPixelY(plot.y2)));
            break;
        case PlotKind::Text: {
            QFont font = PlotFont(plot.font);
            p.setFont(font);
            QFontMetrics metrics(font);
            QString text = QString::fromStdString(plot.text);
            QPointF at(toPixelX(plot.x1), toPixelY(plot.y1));
            // The box starts at the anchor's x, is centred vertically on its y and is 2 pixels
            // wider than the text.
            QRectF box(at.x(), at.y() - metrics.height() / 2.0, metrics.horizontalAdvance(text) + 2, metrics.height());
            if (plot.backgroundColor != VAL_TRANSPARENT) p.fillRect(box, ToColor(plot.backgroundColor));
            p.setPen(ToColor(plot.color));
            p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
            break;
        }
        // Intensity plots are already in the composed image.
        case PlotKind::Intensity: break;
        }
    }

    for (int k = 0; k < graph_.numCursors; ++k) {
        const GraphCursor& cursor = graph_.cursors[k];
        double x = cursor.x, y = cursor.y;
        // A snapping cursor is drawn at the point SnapToWaveform gives for its x, not at its
        // stored x and y.
        if (cursor.snap) SnapToWaveform(graph_, cursor.x, &x, &y);
        const double px = toPixelX(x), py = toPixelY(y);
        p.setPen(QPen(ToColor(cursor.color), 1));
        p.drawLine(QPointF(px, area.top()), QPointF(px, area.bottom()));
        p.drawLine(QPointF(area.left(), py), QPointF(area.right(), py));
        p.drawRect(QRectF(px - 3, py - 3, 6, 6));
    }

    if (selecting_) {
        // The band spans the full plot height between the press column and the current column, in
        // whichever order they lie.
        const int from = std::min(pressX_, selectX_), to = std::max(pressX_, selectX_);
        const QRect band(from, area.top(), to - from + 1, area.height());
        p.fillRect(band, QColor(0x30, 0x60, 0xC0, 60));
        p.setPen(QPen(QColor(0x30, 0x60, 0xC0), 1, Qt::DashLine));
        p.drawRect(band.adjusted(0, 0, -1, -1));
    }
}

// Returns a 1-based cursor index, or 0 with an infinite distance when there are no cursors. Only
// horizontal pixel distance counts, and strict < gives ties to the lower index.
int GraphWidget::nearestCursor(double px, double* distanceOut) const {
    int best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int k = 0; k < graph_.numCursors; ++k) {
        double x = graph_.cursors[k].x, y = 0;
        if (graph_.cursors[k].snap) SnapToWaveform(graph_, graph_.cursors[k].x, &x, &y);
        double distance = std::fabs(toPixelX(x) - px);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = k + 1;
        }
    }
    if (distanceOut) *distanceOut = bestDistance;
    return best;
}

QPoint GraphWidget::inPanel(QPoint position) const {
    QWidget* content = parentWidget();
    // Event coordinates are reported relative to the parent widget, or to this widget when it has
    // none.
    return content ? mapTo(content, position) : position;
}

void GraphWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        const QPoint at = inPanel(position);
        // The row (y) is passed before the column (x).
        PostCtrlEvent(panel_, control_, EVENT_RIGHT_CLICK, at.y(), at.x());
        return;
    }
    // Other buttons, and left presses outside the plot area, do nothing.
    if (event->button() != Qt::LeftButton || !plotArea().contains(position)) return;
    double distance = 0;
    const int nearest = nearestCursor(position.x(), &distance);
    // With range selection on, only a press within kCursorGrab pixels of a cursor grabs it. With
    // it off, any press grabs the nearest cursor however far away it is.
    if (graph_.rangeSelect && !(nearest && distance <= kCursorGrab)) {
        // Away from the cursors: a click or a range selection, told apart on release.
        pressed_ = true;
        selecting_ = false;
        pressX_ = selectX_ = position.x();
        return;
    }
    // A press in the plot area takes the nearest cursor there.
    dragging_ = nearest;
    // The grabbed cursor jumps to the press position before any drag.
    if (dragging_) UserMoveCursor(panel_, control_, dragging_, toDataX(position.x()), EVENT_VAL_CHANGED);
}

void GraphWidget::mouseMoveEvent(QMouseEvent* event) {
    const QRect area = plotArea();
    // Clamping keeps a dragged cursor or the band at the area's edge while the pointer is outside
    // it.
    const double clamped = std::clamp<double>(event->position().x(), area.left(), area.right());
    if (dragging_) {
        UserMoveCursor(panel_, control_, dragging_, toDataX(clamped), EVENT_VAL_CHANGED);
        return;
    }
    if (pressed_) {
        selectX_ = static_cast<int>(clamped);
        // Once the pointer moves kDragStart pixels, the press stays a selection even if it comes
        // back.
        if (std::abs(selectX_ - pressX_) >= kDragStart) selecting_ = true;
        if (selecting_) update();
        return;
    }
    const QPoint at = inPanel(event->position().toPoint());
    PostCtrlEvent(panel_, control_, EVENT_MOUSE_MOVE, at.y(), at.x());
}

void GraphWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (dragging_) {
        dragging_ = 0;
        PostCtrlEvent(panel_, control_, EVENT_COMMIT);
        return;
    }
    if (!pressed_) return;
    pressed_ = false;
    if (selecting_) {
        selecting_ = false;
        update();
        // Both ends are reported in press-then-release order, so from may lie right of to.
        const QPoint from = inPanel(QPoint(pressX_, 0)), to = inPanel(QPoint(selectX_, 0));
        PostCtrlEvent(panel_, control_, EVENT_RANGE_SELECT, from.x(), to.x());
        return;
    }
    // A click: the nearest cursor comes to it.
    if (const int nearest = nearestCursor(pressX_)) {
        UserMoveCursor(panel_, control_, nearest, toDataX(pressX_), EVENT_VAL_CHANGED);
        PostCtrlEvent(panel_, control_, EVENT_COMMIT);
    }
}

void GraphWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Clears the press state so the release that follows the double click is not taken as a click
    // or a selection.
    pressed_ = selecting_ = false;
    const QPoint at = inPanel(event->position().toPoint());
    PostCtrlEvent(panel_, control_, EVENT_LEFT_DOUBLE_CLICK, at.y(), at.x());
}

void GraphWidget::wheelEvent(QWheelEvent* event) {
    const QPoint position = event->position().toPoint();
    if (!plotArea().contains(position)) {
        // Ignored events outside the plot area pass on to the parent widget.
        event->ignore();
        return;
    }
    // A notch is 120 eighths of a degree; fine-grained wheels add up to one.
    wheelRest_ += event->angleDelta().y();
    // Example: three steps of 40 add up to one notch with nothing left. Division truncates toward
    // zero, so partial negative steps also wait until they reach −120.
    const int notches = wheelRest_ / 120;
    wheelRest_ -= notches * 120;
    // Focus is taken so a following Escape reaches keyPressEvent.
    setFocus(Qt::MouseFocusReason);
    if (notches != 0) PostCtrlEvent(panel_, control_, EVENT_MOUSE_WHEEL, notches, inPanel(position).x());
    event->accept();
}

void GraphWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Escape cancels a pending press or selection, and it is posted whether or not one was in
        // progress.
        if (selecting_ || pressed_) {
            pressed_ = selecting_ = false;
            update();
        }
        PostCtrlEvent(panel_, control_, EVENT_KEYPRESS, VAL_ESC_KEY, 0);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace tk::qt
