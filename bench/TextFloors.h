#pragma once

#include <QtCore/QPointF>
#include <QtGui/QTextLayout>

// The raw text work the benchmarks' floors are made of: QTextLayout alone, with no view.

// Lays `layout` out in lines of `width`, one under the other from the top; returns the height.
inline qreal layOutAtWidth(QTextLayout& layout, qreal width) {
    layout.beginLayout();
    qreal height = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}
