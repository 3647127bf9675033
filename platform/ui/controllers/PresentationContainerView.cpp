/*
 * Keeps a presented screen's content sized to this container. setContent fits the content to the
 * bounds and adds it, layout keeps its size in step with the container, and Escape goes to the
 * content.
 */
#include "platform/ui/controllers/PresentationContainerView.h"

namespace platform {

void PresentationContainerView::setContent(const std::shared_ptr<View>& content) {
    content_ = content;
    if (content) {
        content->setFrame(bounds());
        addSubview(content);
    }
}

void PresentationContainerView::layoutSubviews() {
    // The content is held weakly, and it is resized only while it is still this container's
    // subview; content moved elsewhere or freed is left alone.
    if (const auto content = content_.lock(); content && content->superview() == this) {
        const QRectF frame = content->frame();
        // Only the size follows: a cover animation moves the content's origin.
        content->setFrame(QRectF(frame.topLeft(), bounds().size()));
    }
}

bool PresentationContainerView::performEscape() {
    const auto content = content_.lock();
    return content && content->performEscape();
}

}  // namespace platform
