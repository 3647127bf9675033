/*
 * Records the drawing calls a QPainter makes on a ShapeRecorder, except text, as PaintedShape
 * values, each with the painter's transform, brush, pen, opacity, composition mode, hints and clip
 * at that call. paintShapes replays them on another painter. A painter begun on the recorder
 * reaches ShapeRecordingEngine, and each draw override appends one shape to a vector the caller
 * owns, which must outlive the recorder. Replay sets only state that differs from the previous
 * shape and resets the transform before any clip change.
 */
#pragma once

#include <QtGui/QBrush>
#include <QtGui/QImage>
#include <QtGui/QPaintDevice>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>
#include <QtGui/QPixmap>
#include <QtGui/QPolygonF>
#include <QtGui/QTransform>

#include <optional>
#include <vector>

// What a tree of views paints, less its texts, taken down once and painted again by QPainter
// alone: the shapes and pictures under a floor's raw texts.

// One call that paints, with the painter's state it was made in.
struct PaintedShape {
    // Chooses which fields a shape uses: Rects uses rects, Path uses path, Polygon uses polygon
    // and polygonMode, and Image and Pixmap use target, source and their picture; the other fields
    // stay empty.
    enum class Kind { Rects, Path, Polygon, Image, Pixmap };
    Kind kind = Kind::Rects;
    std::vector<QRectF> rects;
    QPainterPath path;
    QPolygonF polygon;
    // Kept as the engine's mode so replay can tell a polyline (PolylineMode) from a filled polygon
    // and its fill rule.
    QPaintEngine::PolygonDrawMode polygonMode = QPaintEngine::OddEvenMode;
    QRectF target;
    QRectF source;
    QImage image;
    QPixmap pixmap;

    // The painter's world transform at the call; the geometry above is in the space before it.
    QTransform transform;
    QBrush brush;
    QPen pen;
    qreal opacity = 1;
    QPainter::CompositionMode composition = QPainter::CompositionMode_SourceOver;
    QPainter::RenderHints hints;
    // The clip in device pixels, when there is one.
    std::optional<QPainterPath> clip;
};

// Records each draw call into the vector it was built with instead of painting. It claims all
// features, so QPainter passes calls on rather than emulating them.
class ShapeRecordingEngine : public QPaintEngine {
public:
    explicit ShapeRecordingEngine(std::vector<PaintedShape>& out)
        : QPaintEngine(QPaintEngine::AllFeatures), out_(out) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    // The painter's state is read at each call instead.
    void updateState(const QPaintEngineState&) override {}

    void drawRects(const QRectF* rects, int count) override {
        PaintedShape& shape = add(PaintedShape::Kind::Rects);
        shape.rects.assign(rects, rects + count);
    }
    // Integer rectangles are widened to QRectF, so every Rects shape replays through one call.
    void drawRects(const QRect* rects, int count) override {
        PaintedShape& shape = add(PaintedShape::Kind::Rects);
        for (int i = 0; i < count; ++i) {
            shape.rects.emplace_back(rects[i]);
        }
    }
    void drawPath(const QPainterPath& path) override { add(PaintedShape::Kind::Path).path = path; }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        PaintedShape& shape = add(PaintedShape::Kind::Polygon);
        shape.polygon = QPolygonF(QList<QPointF>(points, points + count));
        shape.polygonMode = mode;
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
        PaintedShape& shape = add(PaintedShape::Kind::Polygon);
        for (int i = 0; i < count; ++i) {
            shape.polygon.append(QPointF(points[i]));
        }
        shape.polygonMode = mode;
    }
    void drawImage(const QRectF& target, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags) override {
        PaintedShape& shape = add(PaintedShape::Kind::Image);
        shape.target = target;
        shape.image = image;
        shape.source = source;
    }
    void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF& source) override {
        PaintedShape& shape = add(PaintedShape::Kind::Pixmap);
        shape.target = target;
        shape.pixmap = pixmap;
        shape.source = source;
    }
    // Texts are drawn by the floor itself, laid out raw.
    void drawTextItem(const QPointF&, const QTextItem&) override {}

private:
    // Appends a shape of `kind` and copies the active painter's state into it, so it must run only
    // during painting, as the draw calls do. The clip is mapped through the world transform into
    // device pixels, so two shapes drawn under different transforms with the same clip compare
    // equal during replay.
    PaintedShape& add(PaintedShape::Kind kind) {
        PaintedShape& shape = out_.emplace_back();
        shape.kind = kind;
        const QPainter& state = *painter();
        shape.transform = state.worldTransform();
        shape.brush = state.brush();
        shape.pen = state.pen();
        shape.opacity = state.opacity();
        shape.composition = state.compositionMode();
        shape.hints = state.renderHints();
        if (state.hasClipping()) {
            shape.clip = state.worldTransform().map(state.clipPath());
        }
        return shape;
    }

    // A reference: the caller owns the vector and must keep it alive longer than the engine.
    std::vector<PaintedShape>& out_;
};

// A device of `size` pixels that takes down what is painted on it.
class ShapeRecorder : public QPaintDevice {
public:
    ShapeRecorder(QSize size, std::vector<PaintedShape>& out) : size_(size), engine_(out) {}
    ~ShapeRecorder() override = default;
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    // Reports the given size, 32-bit depth, 72 dpi and a pixel ratio of 1, so device pixels equal
    // logical ones and recorded clips replay unscaled.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return size_.width();
            case PdmHeight:
                return size_.height();
            case PdmDepth:
                return 32;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 72;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return int(devicePixelRatioFScale());
            default:
                return QPaintDevice::metric(metric);
        }
    }

private:
    QSize size_;
    // Mutable because paintEngine() is const yet must hand out a writable engine.
    mutable ShapeRecordingEngine engine_;
};

// Paints `shapes` again, setting of the painter's state only what changed from one to the next.
inline void paintShapes(QPainter& painter, const std::vector<PaintedShape>& shapes) {
    // Null for the first shape, so every state setter runs once for it.
    const PaintedShape* last = nullptr;
    for (const PaintedShape& shape : shapes) {
        // The clip is kept in device pixels: set with no transform, the shape's is set after it.
        const bool clipChanged = !last || last->clip != shape.clip;
        if (clipChanged) {
            // setClipPath reads the path in the current transform's space; with the transform
            // reset, the device-pixel path lands where it was taken.
            painter.resetTransform();
            if (shape.clip) {
                painter.setClipPath(*shape.clip);
            } else {
                painter.setClipping(false);
            }
        }
        // After a clip change the transform was reset, so it is set again even when it equals the
        // last shape's.
        if (clipChanged || last->transform != shape.transform) {
            painter.setWorldTransform(shape.transform);
        }
        if (!last || last->brush != shape.brush) {
            painter.setBrush(shape.brush);
        }
        if (!last || last->pen != shape.pen) {
            painter.setPen(shape.pen);
        }
        if (!last || last->opacity != shape.opacity) {
            painter.setOpacity(shape.opacity);
        }
        if (!last || last->composition != shape.composition) {
            painter.setCompositionMode(shape.composition);
        }
        if (!last || last->hints != shape.hints) {
            painter.setRenderHints(shape.hints);
            // setRenderHints(hints) only turns hints on, and this call clears the rest. Example:
            // going from Antialiasing | SmoothPixmapTransform to Antialiasing alone, the first
            // call changes nothing and this one turns SmoothPixmapTransform off.
            painter.setRenderHints(~shape.hints, false);
        }
        switch (shape.kind) {
            case PaintedShape::Kind::Rects:
                painter.drawRects(shape.rects.data(), int(shape.rects.size()));
                break;
            case PaintedShape::Kind::Path:
                painter.drawPath(shape.path);
                break;
            case PaintedShape::Kind::Polygon:
                if (shape.polygonMode == QPaintEngine::PolylineMode) {
                    painter.drawPolyline(shape.polygon);
                } else {
                    // WindingMode fills by the winding rule; OddEvenMode and ConvexMode both fall
                    // to the odd-even rule.
                    painter.drawPolygon(shape.polygon,
                                        shape.polygonMode == QPaintEngine::WindingMode
                                            ? Qt::WindingFill
                                            : Qt::OddEvenFill);
                }
                break;
            case PaintedShape::Kind::Image:
                painter.drawImage(shape.target, shape.image, shape.source);
                break;
            case PaintedShape::Kind::Pixmap:
                painter.drawPixmap(shape.target, shape.pixmap, shape.source);
                break;
        }
        // Points into `shapes`, which the loop never changes, so the pointer stays valid.
        last = &shape;
    }
}
