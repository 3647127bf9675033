#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/controls/TextView.h"
#include "platform/ui/view/ViewRenderer.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <functional>

using namespace platform;

namespace {

constexpr qreal kTextScale = 2;
const QRectF kTextFrame(0, 0, 160, 40);
// A slightly smiling face: text that an emoticon becomes, and no text face has a glyph for it.
const QString kEmoji = QString::fromUtf16(u"ok \U0001F642");

QImage renderText(const View& view) {
    QImage image((kTextFrame.size() * kTextScale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kTextScale);
    image.fill(Qt::white);
    QPainter painter(&image);
    ViewRenderer::drawContents(view, painter);
    return image;
}

// Pixels of a strong colour: black text and a white ground have none, and neither has the empty
// box a missing glyph draws.
int colourPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            count += (colour.hsvSaturation() > 120 && colour.value() > 120) ? 1 : 0;
        }
    }
    return count;
}

FontDescription fontOf(const QString& family) {
    FontDescription description;
    description.family = family;
    description.pointSize = 17;
    return description;
}

}  // namespace

// Labels, one-line inputs and text views in the named faces (sans, monospace, geometric, a family
// outside the table) all reach the colour emoji face for a glyph their own face lacks.
TEST(EmojiDrawing, EveryTextViewDrawsAnEmojiInColour) {
    struct Case {
        const char* what;
        QString family;
        std::function<std::shared_ptr<View>(const FontDescription&)> make;
    };
    const auto label = [](const FontDescription& description) {
        auto view = View::make<Label>(kTextFrame);
        view->setFont(description);
        view->setText(kEmoji);
        return std::shared_ptr<View>(view);
    };
    const auto field = [](const FontDescription& description) {
        auto view = View::make<TextField>(kTextFrame);
        view->setFont(description);
        view->setText(kEmoji);
        return std::shared_ptr<View>(view);
    };
    const auto textView = [](const FontDescription& description) {
        auto view = View::make<TextView>(kTextFrame);
        view->setFont(description);
        view->setText(kEmoji);
        return std::shared_ptr<View>(view);
    };
    const Case cases[] = {
        {"label, sans", QStringLiteral("OpenSans"), label},
        {"label, monospace", QStringLiteral("Courier New"), label},
        {"label, geometric", QStringLiteral("Avenir-Heavy"), label},
        {"label, unknown family", QStringLiteral("Helvetica Neue"), label},
        {"text field, sans", QStringLiteral("OpenSans"), field},
        {"text view, sans", QStringLiteral("OpenSans"), textView},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto view = c.make(fontOf(c.family));
        view->layoutIfNeeded();
        EXPECT_GT(colourPixels(renderText(*view)), 40);
    }
}
