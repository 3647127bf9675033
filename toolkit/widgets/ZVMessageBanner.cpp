/*
 * Shows a message in a logo-coloured strip, with a white label and a close button at the right
 * end. A tap on the button, or a back key, reaches the delegate's bannerClosed if the delegate
 * still exists.
 */
#include "toolkit/widgets/ZVMessageBanner.h"

#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/text/AttributedText.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/style/ZVTextStyles.h"
#include "toolkit/widgets/ZVBranding.h"

namespace {

constexpr int kLabelStyle = 0;

}  // namespace

ZVMessageBanner::ZVMessageBanner()
    : View(QRectF(0, 0, kInitialWidth, kInitialHeight)),
      label_(std::make_shared<platform::Label>()),
      closeButton_(ZVBranding::buttonWithImage(QStringLiteral("icon-close-white"))) {
    const QColor background = platform::resolveColor(ZVColors::logo());
    setBackgroundColor(background);
    ZVTextStyles::styleLabel(*label_, kLabelStyle);
    label_->setTextColor(Qt::white);
    label_->setBackgroundColor(background);
    addSubview(label_);
    const qreal grow = kCloseButtonGrowth;
    // Grows the button's frame by kCloseButtonGrowth on every side, which enlarges the area that
    // takes the tap.
    closeButton_->setFrame(closeButton_->frame().adjusted(-grow, -grow, grow, grow));
    closeButton_->addTarget(platform::Control::TouchUpInside,
                            [this](platform::Control&) { closeClicked(); });
    // The banner's way out: the back keys close it as a tap does.
    closeButton_->setAnswersBackKeys(true);
    addSubview(closeButton_);
}

ZVMessageBanner::~ZVMessageBanner() = default;

QString ZVMessageBanner::message() const {
    return label_->text();
}

void ZVMessageBanner::setMessage(const QString& message) {
    label_->setText(message);
}

void ZVMessageBanner::closeClicked() {
    // The delegate is held weakly; once it is gone, a tap does nothing.
    if (auto delegate = delegate_.lock()) {
        delegate->bannerClosed(*this);
    }
}

void ZVMessageBanner::layoutSubviews() {
    const QRectF b = bounds();
    // Centres the button in a square as tall as the banner at its right end. For a 320 x 44
    // banner, the centre is (298, 22).
    closeButton_->setCenter(QPointF(b.width() - b.height() / 2, b.height() / 2));
    // The label runs from the inset to one inset short of the close button's left edge.
    label_->setFrame(QRectF(kLabelInset, kLabelInset, closeButton_->frame().x() - 2 * kLabelInset,
                            b.height() - 2 * kLabelInset));
}
