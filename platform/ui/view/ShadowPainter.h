#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QColor>

#include <vector>

class QPainter;

namespace platform {

// Draws the soft shadow that a (rounded) rectangle casts: the shape filled in the shadow colour,
// blurred by the radius and moved by the offset. The blurred, tinted image is kept for the next
// frames while the shape's size, corners, blur, colour and pixel scale stay the same. `hidden`, in
// the same coordinates as `bounds`, is where something opaque is drawn over the shadow next: the
// pixels wholly inside any of its rectangles are not blended.
void paintShadow(QPainter& painter, const QRectF& bounds, qreal cornerRadius, const QColor& color,
                 qreal opacity, qreal radius, QPointF offset,
                 const std::vector<QRectF>& hidden = {});

// Where such a shadow paints, in the same coordinates as `bounds`.
QRectF shadowArea(const QRectF& bounds, qreal radius, QPointF offset);

}  // namespace platform
