/*
 * A white page with a light grey title bar just below the window's status bar. The title is drawn
 * centred in that bar, the single button sits at the bar's right end, and an optional content view
 * fills everything beneath. top() gives the bar's bottom edge, and contentArea(), layoutSubviews()
 * and drawRect() all measure from it, so the layout follows the status bar height. A notice is
 * drawn by the page itself, centred and word-wrapped in the content area.
 */
#include "platform/ui/standins/TitledPage.h"

#include "platform/ui/controls/Button.h"
#include "platform/ui/standins/SheetButtons.h"
#include "platform/ui/text/FontTable.h"
#include "platform/ui/view/Window.h"

#include <QtGui/QPainter>

namespace platform {

namespace {

constexpr qreal kTitleSize = 17;
constexpr qreal kNoticeInset = 20;
const QColor kTitleBarColor(247, 247, 247);

}  // namespace

TitledPage::TitledPage(QString title, const QString& buttonTitle,
                       std::function<void()> buttonAction)
    : title_(std::move(title)) {
    setBackgroundColor(Qt::white);
    auto button = makeSheetButton(buttonTitle, std::move(buttonAction));
    // The page's Done or Cancel: its only way out.
    button->setAnswersBackKeys(true);
    button_ = std::move(button);
    addSubview(button_);
}

qreal TitledPage::top() const {
    const Window* shownIn = window();
    // Outside a window there is no status bar, so the bar ends at kBarHeight. With a 20-point
    // status bar it ends at 20 + kBarHeight.
    return (shownIn != nullptr ? shownIn->profile().statusBarHeight : 0) + kBarHeight;
}

QRectF TitledPage::contentArea() const {
    return bounds().adjusted(0, top(), 0, 0);
}

void TitledPage::setContentView(const std::shared_ptr<View>& view) {
    // A replaced view is taken out first. Passing null only removes the current one.
    if (content_) {
        content_->removeFromSuperview();
    }
    content_ = view;
    if (content_) {
        // Inserting at index 0 puts the content first in sibling order, below the button.
        insertSubview(content_, 0);
        setNeedsLayout();
    }
}

void TitledPage::layoutSubviews() {
    // The button fills the bar's right end, starting at the status bar's bottom edge.
    button_->setFrame(
        {bounds().width() - kButtonWidth, top() - kBarHeight, kButtonWidth, kBarHeight});
    if (content_) {
        content_->setFrame(contentArea());
    }
}

void TitledPage::setNotice(QString notice) {
    notice_ = std::move(notice);
    setNeedsDisplay();
}

void TitledPage::drawRect(QPainter& painter, const QRectF& /*rect*/) {
    painter.fillRect(QRectF(0, 0, bounds().width(), top()), kTitleBarColor);
    painter.setPen(Qt::black);
    painter.setFont(FontTable::systemFont(kTitleSize, true));
    // Clear of the button on either side, so a long title stays centred.
    painter.drawText(
        QRectF(kButtonWidth, top() - kBarHeight, bounds().width() - 2 * kButtonWidth, kBarHeight),
        Qt::AlignCenter,
        painter.fontMetrics().elidedText(title_, Qt::ElideMiddle,
                                         static_cast<int>(bounds().width() - 2 * kButtonWidth)));
    // An empty notice draws nothing, so setNotice with an empty string clears it.
    if (!notice_.isEmpty()) {
        painter.setFont(FontTable::systemFont(kTitleSize));
        painter.drawText(contentArea().adjusted(kNoticeInset, 0, -kNoticeInset, 0),
                         Qt::AlignCenter | Qt::TextWordWrap, notice_);
    }
}

}  // namespace platform
