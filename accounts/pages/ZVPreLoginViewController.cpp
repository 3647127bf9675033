/*
 * Runs the sign-in screens as a stack of ZVContainerView pages over a ZVLoginBackground view.
 * pushNewPage() creates a page, callers build it through container(), and commitPush() shows it.
 * commitPush() lays the page out, adds it, fades it in, updates the back control and focuses the
 * first field; popPage() fades the newest page out and commits the one below. contentRect() is the
 * area the pages sit in: the whole view, or a fixed centred size on tablets, raised above the
 * keyboard. placeView() bottom-aligns the newest page there, and placeLogo() shows the logo only
 * above a lone first page that leaves room.
 */
#include "accounts/pages/ZVPreLoginViewController.h"

#include "accounts/pages/ZVBorderedTextField.h"
#include "accounts/pages/ZVContainerView.h"
#include "accounts/pages/ZVLoginBackground.h"
#include "platform/ui/animation/ViewAnimation.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/resources/Images.h"
#include "platform/ui/view/Window.h"
#include "toolkit/screens/ZVScreenCoordinator.h"
#include "toolkit/widgets/ZVBranding.h"

using namespace Qt::StringLiterals;

ZVPreLoginViewController::ZVPreLoginViewController() = default;

ZVPreLoginViewController::~ZVPreLoginViewController() = default;

std::shared_ptr<ZVLoginBackground> ZVPreLoginViewController::background() {
    return std::static_pointer_cast<ZVLoginBackground>(view());
}

std::shared_ptr<platform::ImageView> ZVPreLoginViewController::logo() {
    // view() is called for its loading side effect, so viewDidLoad() has already pushed the first
    // page before views_ is read. container()'s back() relies on this.
    view();
    return logo_;
}

std::shared_ptr<ZVContainerView> ZVPreLoginViewController::container() {
    view();
    return views_.back();
}

int ZVPreLoginViewController::pageCount() {
    view();
    return int(views_.size());
}

const std::vector<std::shared_ptr<ZVContainerView>>& ZVPreLoginViewController::pages() {
    view();
    return views_;
}

void ZVPreLoginViewController::loadView() {
    ZVViewController::loadView();
    auto background = std::make_shared<ZVLoginBackground>();
    background->setFrame(viewIfLoaded()->frame());
    background->setUserInteractionEnabled(true);
    const std::weak_ptr<platform::ViewController> weak = weak_from_this();
    // The capture is weak, so a back tap after the controller is gone does nothing.
    background->setBackAction([weak] {
        if (const auto self = std::static_pointer_cast<ZVPreLoginViewController>(weak.lock())) {
            self->backTapped();
        }
    });
    setView(background);
}

void ZVPreLoginViewController::viewDidLoad() {
    ZVViewController::viewDidLoad();
    // White on the blue pages.
    logo_ = ZVBranding::templateImageView(u"icon-logo-login"_s, Qt::white);
    viewIfLoaded()->addSubview(logo_);
    // The first page exists from load on, and popPageSilent() never removes it, so views_ is never
    // empty afterwards.
    pushNewPage();
}

bool ZVPreLoginViewController::isTablet() const {
    const platform::Window* shown = window();
    // The coordinator's window is used when the controller has none; with no window at all, the
    // screen is not treated as a tablet.
    const auto fallback = shown ? nullptr : ZVScreenCoordinator::shared().window();
    if (!shown) {
        shown = fallback.get();
    }
    return shown && shown->profile().idiom == platform::DeviceProfile::Idiom::Tablet;
}

QRectF ZVPreLoginViewController::contentRect() {
    const QRectF bounds = view()->bounds();
    QRectF rect = bounds;
    const bool tablet = isTablet();
    if (tablet) {
        rect = QRectF(QPointF(), kTabletContentSize);
        rect.moveCenter(bounds.center());
    }
    const qreal keyboard = keyboardHeight();
    // Example: a view 800 tall, a content bottom at 700 and a keyboard 300 tall leave 100 free
    // below, so the rect rises by the 200 of overlap.
    const qreal overlap = keyboard - (bounds.height() - rect.bottom());
    if (overlap > 0) {
        rect.translate(0, -overlap);
    }
    // A tablet in portrait with a keyboard showing rises further, by kTabletPortraitLift.
    if (tablet && bounds.height() > bounds.width() && keyboard > 1) {
        rect.translate(0, -kTabletPortraitLift);
    }
    // setTop() keeps the bottom edge, so the clamp shortens the rect rather than moving it down.
    if (rect.top() < kMinimumTop) {
        rect.setTop(kMinimumTop);
    }
    return rect;
}

void ZVPreLoginViewController::pushNewPage() {
    if (!views_.empty()) {
        const auto newest = views_.back();
        // The current page fades out but stays in views_ and in the view; a later pop fades it
        // back in through commitPush().
        platform::ViewAnimation::animate(kFadeDuration, [newest] { newest->setAlpha(0); });
    }
    auto page = std::make_shared<ZVContainerView>(weak_from_this());
    page->setBackgroundColor(Qt::white);
    const QRectF rect = contentRect();
    QRectF frame = rect;
    if (views_.empty()) {
        // The first page rises from below the view.
        frame.translate(0, view()->bounds().height() - rect.top());
    } else {
        page->setAlpha(0);
    }
    page->setFrame(frame);
    // The page is not added to the view until commitPushSilent() runs.
    views_.push_back(std::move(page));
}

void ZVPreLoginViewController::commitPushSilent() {
    const auto page = container();
    page->placeChildren();
    // A page that is already shown, as after a pop, is not added twice.
    if (page->superview() != view().get()) {
        view()->addSubview(page);
    }
}

void ZVPreLoginViewController::commitPush() {
    commitPushSilent();
    placeView();
    const auto page = container();
    platform::ViewAnimation::animate(kFadeDuration, [page] { page->setAlpha(1); });
    // The back control shows only while a page lies under the newest one.
    background()->setBackVisible(views_.size() > 1);
    updateActionButton();
    if (const auto field = page->firstTextField()) {
        field->textField()->becomeFirstResponder();
    }
}

void ZVPreLoginViewController::placeView() {
    const auto page = container();
    const QRectF rect = contentRect();
    const qreal height = page->frame().height();
    // Keeps the height set by placeChildren() and aligns the page's bottom with the bottom of the
    // content rect.
    page->setFrame(QRectF(rect.x(), rect.bottom() - height, rect.width(), height));
    placeLogo();
}

void ZVPreLoginViewController::placeLogo() {
    if (!logo_) {
        return;
    }
    const QSizeF size = logo_->frame().size();
    const qreal top = contentRect().top();
    // There is room only with a single page whose top lies below the logo's centre plus half its
    // height. Otherwise the logo is centred half its height above the view, out of sight.
    const bool room =
        views_.size() == 1 && views_.front()->frame().top() > top + kLogoTop + size.height() / 2;
    logo_->setCenter(room ? QPointF(size.width() / 2 + kLogoLeft, top + kLogoTop)
                          : QPointF(size.width() / 2 + kLogoLeft, -size.height() / 2));
}

void ZVPreLoginViewController::popPageSilent() {
    // The first page stays: the screen always shows one.
    if (pageCount() < 2) {
        return;
    }
    const auto newest = views_.back();
    // The page leaves views_ at once, so container() already returns the page below it, while its
    // view stays until the fade completes.
    views_.pop_back();
    platform::ViewAnimation::animate(
        kFadeDuration, [newest] { newest->setAlpha(0); },
        [newest](bool) { newest->removeFromSuperview(); });
}

void ZVPreLoginViewController::popPage() {
    if (pageCount() < 2) {
        return;
    }
    // The first page is seldom one to type on: the keyboard goes before it shows again.
    if (views_.size() == 2) {
        views_.back()->resignFirstResponder();
    }
    popPageSilent();
    // commitPush() now runs on the page below: it lays that page out, fades it in, and gives the
    // focus to its first field, if it has one.
    commitPush();
}

void ZVPreLoginViewController::updateActionButton() {
    container()->updateActionButton();
}

void ZVPreLoginViewController::viewDidLayoutSubviews() {
    ZVViewController::viewDidLayoutSubviews();
    const QRectF rect = contentRect();
    // Only x and width follow the content rect here; each page keeps its own y and height.
    for (const auto& page : views_) {
        QRectF frame = page->frame();
        frame.setX(rect.x());
        frame.setWidth(rect.width());
        page->setFrame(frame);
    }
    placeLogo();
}

void ZVPreLoginViewController::followKeyboard(const platform::Notification& notification) {
    const std::weak_ptr<platform::ViewController> weak = weak_from_this();
    // The page moves to the new content rect inside the keyboard's animation, and the weak capture
    // lets a controller that is gone skip the move.
    startKeyboardAnimation(notification, [weak] {
        if (const auto self = std::static_pointer_cast<ZVPreLoginViewController>(weak.lock())) {
            self->placeView();
        }
    });
}

void ZVPreLoginViewController::keyboardWillShow(const platform::Notification& notification) {
    ZVViewController::keyboardWillShow(notification);
    followKeyboard(notification);
}

void ZVPreLoginViewController::keyboardWillHide(const platform::Notification& notification) {
    ZVViewController::keyboardWillHide(notification);
    followKeyboard(notification);
}

unsigned ZVPreLoginViewController::supportedInterfaceOrientations() const {
    if (isTablet()) {
        return ZVViewController::supportedInterfaceOrientations();
    }
    // Phones are held to portrait, while tablets keep the base class's orientations.
    return platform::InterfaceOrientationMask::Portrait;
}
