/*
 * Previews a local file in a page presented from the window's topmost controller. The file is read
 * as a picture when the image reader can decode it, else as UTF-8 text capped at a byte limit, and
 * a view made for the preview draws it. The controller, page and content are kept only once
 * presentation succeeds, and hidePreview drops them before dismissing.
 */
#include "platform/ui/standins/PreviewDocumentViewer.h"

#include "platform/ui/standins/DesktopOpener.h"
#include "platform/ui/standins/TopmostController.h"
#include "platform/ui/text/FontTable.h"
#include "platform/ui/view/Window.h"

#include <QtCore/QFile>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>

namespace platform {

namespace {

constexpr qreal kTextSize = 13;
constexpr qreal kTextInset = 12;

// Draws the previewed file: a picture scaled to fit and centred, or text from the top.
class PreviewContent : public View {
public:
    PreviewContent(const QRectF& frame, QImage image, QString text)
        : View(frame), image_(std::move(image)), text_(std::move(text)) {}

    const QImage& image() const { return image_; }
    const QString& text() const { return text_; }
    // Where the picture is drawn, in the view's coordinates.
    QRectF imageRect() const {
        // With no picture, as when the file is shown as text, the rectangle is empty.
        if (image_.isNull()) {
            return {};
        }
        // Fitted inside the bounds keeping the aspect ratio, then centred: a 200×100 picture in a
        // 100×100 view gets a 100×50 rectangle from y 25 to 75.
        QRectF rect(QPointF(0, 0),
                    QSizeF(image_.size()).scaled(bounds().size(), Qt::KeepAspectRatio));
        rect.moveCenter(bounds().center());
        return rect;
    }

    void drawRect(QPainter& painter, const QRectF&) override {
        if (!image_.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(imageRect(), image_);
            return;
        }
        painter.setPen(Qt::black);
        painter.setFont(FontTable::systemFont(kTextSize));
        painter.drawText(bounds().adjusted(kTextInset, kTextInset, -kTextInset, -kTextInset),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text_);
    }

private:
    QImage image_;
    QString text_;
};

}  // namespace

bool PreviewDocumentViewer::showPreview(Window& window, bool animated) {
    ViewController* presenter = topmostController(window);
    if (presenter == nullptr) {
        return false;
    }
    const std::weak_ptr<DocumentViewer> weak = weak_from_this();
    // The Done button holds the viewer weakly, so after the viewer is gone tapping it does
    // nothing.
    auto page = std::make_shared<TitledPage>(name(), QStringLiteral("Done"), [weak] {
        if (const auto self = weak.lock()) {
            self->dismissPreview(true);
        }
    });
    const QString path = url().toLocalFile();
    QImageReader reader(path);
    // The picture is shown upright: the reader applies the file's own orientation.
    reader.setAutoTransform(true);
    image_ = reader.read();
    text_.clear();
    // A file the reader cannot decode is shown as text; one that cannot even be opened leaves the
    // text empty.
    if (image_.isNull()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            // Only the first kMaxPreviewTextBytes bytes are read, so a long file shows its
            // beginning.
            text_ = QString::fromUtf8(file.read(kMaxPreviewTextBytes));
        }
    }
    auto content = std::make_shared<PreviewContent>(QRectF(), image_, text_);
    page->setContentView(content);
    auto preview = ViewController::make();
    preview->setView(page);
    // On failure nothing is kept, so a later hidePreview finds no preview and just calls its
    // completion.
    if (!presenter->presentViewController(preview, animated)) {
        return false;
    }
    preview_ = std::move(preview);
    page_ = std::move(page);
    content_ = std::move(content);
    return true;
}

void PreviewDocumentViewer::hidePreview(bool animated, std::function<void()> hidden) {
    content_.reset();
    page_.reset();
    // preview_ is emptied first, so a second call finds nothing to dismiss and only calls its
    // completion.
    const auto preview = std::exchange(preview_, nullptr);
    if (!preview) {
        if (hidden) {
            hidden();
        }
        return;
    }
    preview->dismissViewController(animated, std::move(hidden));
}

bool PreviewDocumentViewer::openInApplication() {
    return openWithDesktop(url());
}

}  // namespace platform
