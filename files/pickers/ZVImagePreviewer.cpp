/*
 * Shows one picture of a URL. loadView builds the views, then asks the URL loader for the URL's
 * representation and fills the image view with the GIF's animation, the representation's
 * thumbnail, or an error label. The Select and Cancel bar exists only if the delegate is alive
 * when loadView runs, and its taps reach the delegate through weak lookups. viewDidLayoutSubviews
 * docks the bar at the bottom, centres the spinner and scales the picture to fit. The navigation
 * bar is hidden while the page is on screen and shown again as it leaves.
 */
#include "files/pickers/ZVImagePreviewer.h"

#include "ZelvoKit/support/base/ZVError.h"
#include "ZelvoKit/support/media/AnimatedImage.h"
#include "ZelvoKit/support/media/ZVURLLoader.h"
#include "files/pickers/ZVImagePreviewerDelegate.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controllers/navigation/NavigationItem.h"
#include "platform/ui/controls/ActivityIndicator.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/resources/Images.h"
#include "toolkit/widgets/ZVAnimatedImageView.h"

#include <QtCore/QFileInfo>

namespace {

// The animation of a local GIF file; none for any other file, or a GIF of one frame.
std::shared_ptr<const AnimatedImage> animationAt(const QUrl& url) {
    // Only a local file can animate, and the suffix test ignores case, so "clip.GIF" counts while
    // any remote URL never does.
    if (!url.isLocalFile() ||
        QFileInfo(url.toLocalFile()).suffix().compare(u"gif", Qt::CaseInsensitive) != 0) {
        return nullptr;
    }
    auto animation = AnimatedImage::animatedImageWithAnimatedGIFURL(url);
    // A failed parse or a single frame falls back to the representation's still thumbnail.
    if (!animation || animation->frameCount() < 2) {
        return nullptr;
    }
    // The parsed animation is moved into shared ownership so the image view can hold it.
    return std::make_shared<const AnimatedImage>(std::move(*animation));
}

}  // namespace

ZVImagePreviewer::ZVImagePreviewer(QUrl url,
                                   const std::shared_ptr<ZVImagePreviewerDelegate>& delegate)
    : url_(std::move(url)), delegate_(delegate) {}

ZVImagePreviewer::~ZVImagePreviewer() = default;

void ZVImagePreviewer::loadView() {
    auto root = platform::View::make<platform::View>();
    root->setBackgroundColor(Qt::black);
    setView(root);
    // The delegate is checked only here, so if it has already expired the page stays a plain
    // viewer with no bar for its whole life.
    if (delegate_.lock()) {
        buttons_ = platform::View::make<platform::View>();
        buttons_->setBackgroundColor(Qt::black);
        // Both buttons share this setup and differ only in title and the member function a tap
        // calls.
        const auto makeButton = [this](const QString& title, void (ZVImagePreviewer::*action)()) {
            auto button = platform::Button::make(platform::Button::Type::System);
            button->setTitle(title, platform::Button::Normal);
            button->setTitleColor(Qt::white, platform::Button::Normal);
            button->titleLabel()->setFont(platform::FontDescription{QString(), kButtonFontSize});
            // The weak pointer guards the captured this: a tap delivered after the controller is
            // gone does nothing.
            const std::weak_ptr<platform::ViewController> weak = weak_from_this();
            button->addTarget(platform::Control::TouchUpInside,
                              [this, weak, action](platform::Control&) {
                                  if (weak.lock()) {
                                      (this->*action)();
                                  }
                              });
            buttons_->addSubview(button);
            return button;
        };
        selectButton_ = makeButton(kSelectTitle, &ZVImagePreviewer::selectTapped);
        cancelButton_ = makeButton(kCancelTitle, &ZVImagePreviewer::cancelTapped);
        // Back to the picker's grid, for the back keys too.
        cancelButton_->setAnswersBackKeys(true);
        root->addSubview(buttons_);
    }
    image_ = platform::View::make<ZVAnimatedImageView>();
    root->addSubview(image_);
    activityIndicator_ = platform::View::make<platform::ActivityIndicator>(
        platform::ActivityIndicator::Style::WhiteLarge);
    root->addSubview(activityIndicator_);
    // The image and spinner were added after the bar, so without this they would cover the
    // buttons.
    if (buttons_) {
        root->bringSubviewToFront(buttons_.get());
    }
    activityIndicator_->startAnimating();

    // The loader answers later, possibly after the page is gone; each callback checks the weak
    // pointer before touching members.
    const std::weak_ptr<platform::ViewController> weak = weak_from_this();
    ZVURLLoader::loader().representationForUrl(
        url_,
        [this, weak](const std::shared_ptr<ZVURLRepresentation>& representation) {
            if (!weak.lock()) {
                return;
            }
            activityIndicator_->stopAnimating();
            // A local GIF with several frames plays; every other file shows the representation's
            // thumbnail.
            if (auto animation = animationAt(url_)) {
                image_->setAnimatedImage(std::move(animation));
            } else {
                image_->setImage(representation->thumbnail());
            }
            setTitle(representation->fileName());
            // The new picture's size changes the image frame, which is computed in
            // viewDidLayoutSubviews.
            view()->setNeedsLayout();
        },
        [this, weak](const ZVErrorPtr& error) {
            if (!weak.lock()) {
                return;
            }
            // A null error becomes an InvalidData error, so the label always has text to show.
            showError(error ? *error : *ZVError::errorWithCode(ZVError::InvalidData));
        });
}

void ZVImagePreviewer::showError(const ZVError& error) {
    errorLabel_ = platform::View::make<platform::Label>();
    // The label takes the root's black background and spans nearly the whole page, so it hides
    // whatever lies under it.
    errorLabel_->setBackgroundColor(view()->backgroundColor());
    errorLabel_->setTextColor(Qt::white);
    errorLabel_->setNumberOfLines(0);
    errorLabel_->setText(error.localizedDescription());
    view()->addSubview(errorLabel_);
    view()->setNeedsLayout();
    activityIndicator_->stopAnimating();
    for (const auto& item : navigationItem().rightBarButtonItems()) {
        item->setEnabled(false);
    }
}

void ZVImagePreviewer::selectTapped() {
    if (const auto delegate = delegate_.lock()) {
        delegate->sendPressed();
    }
}

void ZVImagePreviewer::cancelTapped() {
    if (const auto delegate = delegate_.lock()) {
        delegate->cancelPressed();
    }
}

// Pops this page off its navigation stack; outside a navigation controller it does nothing.
void ZVImagePreviewer::navigateBack() {
    if (platform::NavigationController* navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

// The bar is hidden after the base class runs and restored in viewWillDisappear, with the same
// animation flag.
void ZVImagePreviewer::viewWillAppear(bool animated) {
    ZVViewController::viewWillAppear(animated);
    if (platform::NavigationController* navigation = navigationController()) {
        navigation->setNavigationBarHidden(true, animated);
    }
}

void ZVImagePreviewer::viewWillDisappear(bool animated) {
    ZVViewController::viewWillDisappear(animated);
    if (platform::NavigationController* navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, animated);
    }
}

void ZVImagePreviewer::viewDidLayoutSubviews() {
    ZVViewController::viewDidLayoutSubviews();
    const QRectF bounds = view()->bounds();
    if (buttons_) {
        buttons_->setFrame(
            QRectF(bounds.left(), bounds.bottom() - kBarHeight, bounds.width(), kBarHeight));
        cancelButton_->sizeToFit();
        selectButton_->sizeToFit();
        // Each button is as wide as its fitted title plus padding: Cancel at the left edge, Select
        // at the right. With a 400-point-wide view and a 50-point Select title, Select is 70 wide
        // at x 330.
        const qreal cancelWidth = cancelButton_->frame().width() + kButtonPadding;
        const qreal selectWidth = selectButton_->frame().width() + kButtonPadding;
        cancelButton_->setFrame(QRectF(0, 0, cancelWidth, kBarHeight));
        selectButton_->setFrame(QRectF(bounds.width() - selectWidth, 0, selectWidth, kBarHeight));
    }
    // The spinner keeps its own size and is centred on the view.
    const QSizeF spinner = activityIndicator_->frame().size();
    activityIndicator_->setFrame(QRectF(bounds.width() / 2 - spinner.width() / 2,
                                        bounds.height() / 2 - spinner.height() / 2, spinner.width(),
                                        spinner.height()));
    if (errorLabel_) {
        errorLabel_->setFrame(
            bounds.adjusted(kErrorInset, kErrorInset, -kErrorInset, -kErrorInset));
    }
    // A null image measures zero, so until the picture arrives the image frame is left untouched.
    const QSizeF imageSize = platform::Images::pointSize(image_->image());
    if (imageSize.width() * imageSize.height() >= 1) {
        // Small pictures grow to fit as well.
        const qreal scale =
            std::min(bounds.width() / imageSize.width(), bounds.height() / imageSize.height());
        const QSizeF shown = imageSize * scale;
        image_->setFrame(QRectF(bounds.center().x() - shown.width() / 2,
                                bounds.center().y() - shown.height() / 2, shown.width(),
                                shown.height()));
    }
}
