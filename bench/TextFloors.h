#pragma once

#include "platform/ui/controls/Label.h"
#include "platform/ui/text/AttributedText.h"
#include "platform/ui/view/View.h"
#include "toolkit/richtext/ZVRichText.h"
#include "toolkit/style/ZVTextStyles.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

#include <vector>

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

// A text a view shows: a label's or rich text's string, its font and where it stands.
struct ShownText {
    QString text;
    QFont font;
    QRectF rect;
};

// The texts `view` and its subviews show, placed from `origin` (where the view's superview's
// bounds start).
inline void collectTexts(const platform::View& view, QPointF origin, std::vector<ShownText>& out) {
    if (view.isHidden()) {
        return;
    }
    const QPointF at = origin + view.frame().topLeft() - view.bounds().topLeft();
    if (const auto* label = dynamic_cast<const platform::Label*>(&view)) {
        if (!label->text().isEmpty()) {
            out.push_back({label->text(), platform::resolveFont(label->font()),
                           QRectF(at, view.bounds().size())});
        }
    } else if (const auto* rich = dynamic_cast<const ZVRichText*>(&view)) {
        if (!rich->attributedText().isEmpty()) {
            out.push_back({rich->attributedText().string(), ZVTextStyles::qfontForStyle(0),
                           QRectF(at, view.bounds().size())});
        }
    }
    for (const auto& subview : view.subviews()) {
        collectTexts(*subview, at, out);
    }
}

// Each shown text laid out with QTextLayout at its view's width and drawn where it stands.
inline void drawShownTexts(QPainter& painter, const std::vector<ShownText>& texts) {
    for (const ShownText& text : texts) {
        QTextLayout layout(text.text, text.font);
        layOutAtWidth(layout, text.rect.width());
        layout.draw(&painter, text.rect.topLeft());
    }
}
