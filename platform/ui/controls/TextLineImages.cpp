#include "platform/ui/controls/TextLineImages.h"

#include "platform/ui/view/PixelCache.h"

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QTextFrame>
#include <QtGui/QTextLayout>
#include <QtGui/QTextList>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

// Room around a line for ink outside its box (accents, tails), in line heights; what stays empty
// is cut away once drawn.
constexpr qreal kLineInkRoom = 0.5;
// A line wider than this (a text laid out without a width) is drawn, not kept.
constexpr qreal kMaxKeptLineWidth = 4096;

// Characters whose effect reaches past their own line (direction embeddings) or that another
// handler draws (objects): a paragraph holding one is drawn as the layout draws it.
bool reachesPastLine(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        constexpr char16_t kEmbeddingsFirst = 0x202A;
        constexpr char16_t kEmbeddingsLast = 0x202E;
        constexpr char16_t kIsolatesFirst = 0x2066;
        constexpr char16_t kIsolatesLast = 0x2069;
        return (u >= kEmbeddingsFirst && u <= kEmbeddingsLast) ||
               (u >= kIsolatesFirst && u <= kIsolatesLast) ||
               u == QChar::ObjectReplacementCharacter;
    });
}

// What the document's layout draws around a paragraph beside its lines: a background, a list
// marker, a rule.
bool layoutDecoratesParagraph(const QTextBlock& block) {
    const QTextBlockFormat format = block.blockFormat();
    return format.hasProperty(QTextFormat::BackgroundBrush) ||
           format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth) ||
           block.textList() != nullptr;
}

bool documentDecoratesFrame(const QTextDocument& document) {
    const QTextFrameFormat format = document.rootFrame()->frameFormat();
    return !document.rootFrame()->childFrames().isEmpty() || format.border() > 0 ||
           format.hasProperty(QTextFormat::BackgroundBrush);
}

// The rows of `image` that hold ink; empty when none does. A row is blank when its first pixel is
// and each pixel equals the next, which the library's comparison checks many bytes at a time.
QRect lineInkRows(const QImage& image) {
    const auto blank = [&image](int y) {
        const uchar* row = image.constScanLine(y);
        const auto bytes = static_cast<std::size_t>(image.width()) * sizeof(quint32);
        return *reinterpret_cast<const quint32*>(row) == 0 &&
               std::memcmp(row, row + sizeof(quint32), bytes - sizeof(quint32)) == 0;
    };
    int top = 0;
    while (top < image.height() && blank(top)) {
        ++top;
    }
    int bottom = image.height() - 1;
    while (bottom > top && blank(bottom)) {
        --bottom;
    }
    return top < image.height() ? QRect(0, top, image.width(), bottom - top + 1) : QRect();
}

}  // namespace

bool TextLineImages::draw(QPainter& painter, const QTextDocument& document, const QColor& color,
                          const QRectF& clip) {
    if (!mapsByScaleAndShift(painter) ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        documentDecoratesFrame(document)) {
        return false;
    }
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    // The paragraphs that show, as the layout's own drawing finds them.
    std::vector<QTextBlock> shown;
    QTextBlock block =
        clip.isEmpty()
            ? document.begin()
            : document.findBlock(std::max(0, layout->hitTest(clip.topLeft(), Qt::FuzzyHit)));
    for (; block.isValid(); block = block.next()) {
        if (!block.isVisible() || block.layout() == nullptr) {
            continue;
        }
        const QRectF bounds = layout->blockBoundingRect(block);
        if (!clip.isEmpty() && bounds.top() > clip.bottom()) {
            break;
        }
        if (!clip.isEmpty() && bounds.bottom() < clip.top()) {
            continue;
        }
        if (layoutDecoratesParagraph(block)) {
            return false;
        }
        shown.push_back(block);
    }

    const QTextOption option = document.defaultTextOption();
    const Look look{document.defaultFont(), option.alignment(),       option.wrapMode(),
                    option.flags(),         option.tabStopDistance(), option.textDirection()};
    if (look_ != look) {
        kept_.clear();
        look_ = look;
    }
    ++generation_;
    const QPointF frame = layout->frameBoundingRect(document.rootFrame()).topLeft();
    painter.save();
    painter.setPen(color);
    for (const QTextBlock& paragraph : shown) {
        const QTextLayout* text = paragraph.layout();
        const QPointF at = frame + text->position();
        const QString content = paragraph.text();
        const bool keepable = text->formats().isEmpty() && text->preeditAreaText().isEmpty() &&
                              !reachesPastLine(content);
        for (int i = 0; i < text->lineCount(); ++i) {
            const QTextLine line = text->lineAt(i);
            const qreal top = at.y() + line.y();
            if (!clip.isEmpty() && (top > clip.bottom() || top + line.height() < clip.top())) {
                continue;
            }
            const auto placement = devicePlacement(
                painter,
                QRectF(at + QPointF(line.x(), line.y()), QSizeF(line.width(), line.height())));
            if (!keepable || line.width() > kMaxKeptLineWidth || !placement) {
                line.draw(&painter, at);
                continue;
            }
            Key key;
            // With its neighbours, on which a joining script's forms depend; the one after also
            // tells a paragraph's last line, which justified text leaves unstretched.
            key.text = content.mid(std::max(0, line.textStart() - 1), line.textLength() + 2);
            for (auto it = paragraph.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const int from = fragment.position() - paragraph.position();
                if (from + fragment.length() > line.textStart() &&
                    from < line.textStart() + line.textLength()) {
                    key.formats.emplace_back(std::max(0, from - line.textStart()),
                                             fragment.charFormat());
                }
            }
            key.blockFormat = paragraph.blockFormat();
            key.direction = paragraph.textDirection();
            key.x = line.x();
            key.width = line.width();
            key.naturalWidth = line.naturalTextWidth();
            key.ascent = line.ascent();
            key.descent = line.descent();
            key.height = line.height();
            key.color = color.rgba();
            key.hints = painter.renderHints();
            key.scale = placement->scale;
            key.phase = placement->phase;
            const auto found = std::find_if(kept_.begin(), kept_.end(),
                                            [&key](const Kept& kept) { return kept.key == key; });
            if (found == kept_.end()) {
                // Seen for the first time (the line being typed in, most often): drawn as is,
                // and rasterised only if the next draw shows it unchanged.
                kept_.push_back({key, QImage(), QPoint(), generation_, false});
                line.draw(&painter, at);
                continue;
            }
            found->drawn = generation_;
            if (!found->rasterised) {
                rasterise(*found, line, painter);
            }
            if (!found->image.isNull()) {
                blitPixels(painter, placement->origin + found->offset, found->image);
            }
        }
    }
    painter.restore();
    std::erase_if(kept_, [this](const Kept& kept) { return kept.drawn < generation_ - 1; });
    return true;
}

void TextLineImages::rasterise(Kept& kept, const QTextLine& line, const QPainter& painter) {
    kept.rasterised = true;
    const Key& key = kept.key;
    const qreal scale = key.scale;
    const int room = static_cast<int>(std::ceil(key.height * scale * kLineInkRoom));
    QImage image(static_cast<int>(std::ceil(key.phase.x() + key.width * scale)) + 2 * room,
                 static_cast<int>(std::ceil(key.phase.y() + key.height * scale)) + 2 * room,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter lines(&image);
        lines.setRenderHints(key.hints);
        lines.setPen(painter.pen());
        lines.translate(key.phase + QPointF(room, room));
        lines.scale(scale, scale);
        line.draw(&lines, QPointF(-line.x(), -line.y()));
    }
    if (const QRect ink = lineInkRows(image); !ink.isEmpty()) {
        kept.image = image.copy(ink);
        kept.offset = ink.topLeft() - QPoint(room, room);
    }
}

}  // namespace platform
