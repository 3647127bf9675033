/*
 * Places views in one row inside a rectangle, tiles views into an even grid, strokes separator
 * lines and builds a triangular arrow path. alignViews can size labels to their text and let one
 * view take the leftover width. It works out every frame in a local vector first and then sets
 * each view's frame once. layoutViews divides the rectangle into equal cells. The drawing helpers
 * pick the inbox separator colour or the border colour and restore the painter's state afterwards.
 */
#include "toolkit/style/ViewLayout.h"

#include "platform/ui/controls/Label.h"
#include "platform/ui/text/AttributedText.h"
#include "platform/ui/view/View.h"
#include "toolkit/style/ColorUtils.h"
#include "toolkit/style/ZVColors.h"

#include <QtGui/QPainter>

#include <vector>

namespace {

constexpr qreal kGap = 5;
constexpr qreal kInset = 10;
// Below this a row has not started yet, so the first view gets no gap before it.
constexpr qreal kStartedWidth = 0.1;
constexpr int kHorizontalMask = 7;
constexpr int kVerticalMask = 0xF8;
constexpr qreal kLineWidth = 1.0;
constexpr qreal kEdgeLine = 0.5;

}  // namespace

qreal alignViews(const ViewList& views, QRectF rect, int flags,
                 const std::shared_ptr<platform::View>& stretchView) {
    // The inset shrinks the rectangle on every side before anything is measured, so a stretched
    // view fills only the inner width.
    if ((flags & kAlignInset) != 0) {
        rect.adjust(kInset, kInset, -kInset, -kInset);
    }
    // The frames are worked out first and each view is moved once: every move repaints where the
    // view was and where it is, and sizing a label, stretching it and placing it would move it
    // three times.
    std::vector<QRectF> frames;
    frames.reserve(views.size());
    for (const auto& view : views) {
        QRectF frame = view->frame();
        if ((flags & kAlignSizeLabelsToFit) != 0) {
            if (const auto* label = dynamic_cast<const platform::Label*>(view.get())) {
                // Sized to its text on whole points.
                frame = QRectF(QRectF(frame.topLeft(), label->sizeThatFits(label->bounds().size()))
                                   .toAlignedRect());
            }
        }
        frames.push_back(frame);
    }
    const auto placeAll = [&] {
        for (std::size_t i = 0; i < views.size(); ++i) {
            views[i]->setFrame(frames[i]);
        }
    };
    // The row width adds up the visible widths plus one gap between neighbours; the stretch view
    // adds its gaps but not its width. Example: A is 40 wide, then stretch view S, then B 30 wide,
    // in a 200-wide rect. A gives 40, S adds a gap (45), and B adds a gap and 30 (80). S gets 200
    // - 80 = 120, the row fills all 200, and 80 is returned.
    qreal width = 0;
    qreal tallest = 0;
    bool stretchPassed = false;
    std::size_t stretchAt = views.size();
    for (std::size_t i = 0; i < views.size(); ++i) {
        if (views[i]->isHidden()) {
            continue;
        }
        // A stretch view that leads the row adds no width, so stretchPassed makes sure the view
        // after it still gets its gap.
        if (width > kStartedWidth || stretchPassed) {
            width += kGap;
        }
        if (views[i] == stretchView) {
            stretchPassed = true;
            stretchAt = i;
        } else {
            width += frames[i].width();
        }
        tallest = std::max(tallest, frames[i].height());
    }
    qreal rowWidth = width;
    // Only a visible stretch view is found; a hidden one leaves stretchAt at the end, and the row
    // keeps its natural width.
    if (stretchAt < views.size()) {
        frames[stretchAt].setWidth(rect.width() - width);
        rowWidth = rect.width();
    }
    const int horizontal = flags & kHorizontalMask;
    const int vertical = flags & kVerticalMask;
    qreal x = 0;
    switch (horizontal) {
        case kAlignLeft:
            x = rect.left();
            break;
        case kAlignCenterX:
            x = rect.left() + (rect.width() - rowWidth) / 2;
            break;
        case kAlignRight:
            x = rect.right() - rowWidth;
            break;
        // An unrecognised horizontal value keeps the new sizes but leaves each view's origin where
        // it was.
        default:
            placeAll();
            return width;
    }
    if (vertical != kAlignTop && vertical != kAlignCenterY && vertical != kAlignBottom &&
        vertical != kAlignTallestTop && vertical != kAlignTallestBottom) {
        placeAll();
        return width;
    }
    // Views go left to right from x, each followed by a gap; hidden views keep their frame and
    // take no room.
    for (std::size_t i = 0; i < views.size(); ++i) {
        if (views[i]->isHidden()) {
            continue;
        }
        const QSizeF size = frames[i].size();
        qreal offset = 0;
        switch (vertical) {
            case kAlignCenterY:
                offset = (rect.height() - size.height()) / 2;
                break;
            case kAlignBottom:
                offset = rect.height() - size.height();
                break;
            // The Tallest modes centre each view in a band as high as the tallest visible view,
            // placed at the top or the bottom of the rect. Example: tallest 30, view 20, rect 44
            // high gives an offset of 5 for TallestTop and 44 - 30 + 5 = 19 for TallestBottom.
            case kAlignTallestTop:
                offset = (tallest - size.height()) / 2;
                break;
            case kAlignTallestBottom:
                offset = rect.height() - tallest + (tallest - size.height()) / 2;
                break;
            default:
                break;
        }
        frames[i] = QRectF(QPointF(x, rect.top() + offset), size);
        x += size.width() + kGap;
    }
    placeAll();
    return width;
}

void layoutViews(const ViewList& views, const QRectF& rect, int rows, int cols, qreal spacing) {
    // Zero rows or columns would divide by zero, so nothing moves.
    if (rows < 1 || cols < 1) {
        return;
    }
    // Spacing sits only between cells. Example: width 100, 3 columns and spacing 5 make each cell
    // (100 - 10) / 3 = 30 wide, at x offsets 0, 35 and 70.
    const qreal cellWidth = (rect.width() - (cols - 1) * spacing) / cols;
    const qreal cellHeight = (rect.height() - (rows - 1) * spacing) / rows;
    // Views fill the grid row by row; views past rows * cols keep going on rows below the rect.
    for (std::size_t i = 0; i < views.size(); ++i) {
        const auto column = static_cast<int>(i % static_cast<std::size_t>(cols));
        const auto row = static_cast<int>(i / static_cast<std::size_t>(cols));
        views[i]->setFrame(QRectF(rect.left() + column * (cellWidth + spacing),
                                  rect.top() + row * (cellHeight + spacing), cellWidth,
                                  cellHeight));
    }
}

void drawHorizontalLine(QPainter& painter, qreal y, qreal fromX, qreal toX, bool lightColor) {
    const platform::Color color =
        lightColor ? colorWithName(QStringLiteral("inboxLabelSeparator")) : ZVColors::border();
    // save and restore keep this pen from carrying over into the caller's later drawing.
    painter.save();
    painter.setPen(QPen(platform::resolveColor(color), kLineWidth));
    painter.drawLine(QPointF(fromX, y), QPointF(toX, y));
    painter.restore();
}

void drawSeparator(QPainter& painter, const QRectF& bounds, bool top, bool bottom,
                   bool lightColor) {
    if (top) {
        // The line is drawn half a point in from the edge, so a one-point line centred on y lies
        // wholly inside bounds.
        drawHorizontalLine(painter, bounds.top() + kEdgeLine, bounds.left(), bounds.right(),
                           lightColor);
    }
    if (bottom) {
        drawHorizontalLine(painter, bounds.bottom() - kEdgeLine, bounds.left(), bounds.right(),
                           lightColor);
    }
}

QPainterPath bezierPathWithArrowInRect(const QRectF& rect, bool pointingUp) {
    QPainterPath path;
    const qreal tip = pointingUp ? rect.top() : rect.bottom();
    const qreal base = pointingUp ? rect.bottom() : rect.top();
    path.moveTo(rect.center().x(), tip);
    path.lineTo(rect.right(), base);
    path.lineTo(rect.left(), base);
    path.closeSubpath();
    return path;
}
