/*
 * Shows one alert card at a time in the key window, over a shared black dimming layer, and takes
 * it off again. setCurrentAlertView sends a card to present. present either centres the card or
 * places it beside the view it points at through locationForAlertView. It also creates the dimming
 * when none exists, then animates either an appearance or a flip from the previous card. remove
 * fades the card and the dimming, then detaches both. The shared instance holds current_ and
 * overlay_; the dimming's layout pass calls windowSizeDidChange so the card is placed again when
 * the window changes size.
 */
#include "toolkit/alerts/ZVAlertViewManager.h"

#include "platform/foundation/SharedSlot.h"
#include "platform/ui/animation/ViewAnimation.h"
#include "platform/ui/controllers/PresentationContainerView.h"
#include "platform/ui/gesture/TapGestureRecognizer.h"
#include "platform/ui/view/Window.h"
#include "toolkit/alerts/ViewSpringAnimation.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/alerts/ZVHighlightableCell.h"

#include <numbers>

namespace {

// Rotation angle for the flip between cards: the incoming card starts turned a quarter turn one
// way about x, edge-on, and the outgoing card ends a quarter turn the other way.
constexpr double kQuarterTurn = std::numbers::pi / 2;

// The dimming behind the cards: a layer over the whole window, which the window keeps at its size
// as it does a presented screen's; a new size places the card again.
class CardDimming : public platform::PresentationContainerView {
public:
    // Starting from the frame's own size means the first layout at that size does nothing; only a
    // later change of size places the card again.
    explicit CardDimming(const QRectF& frame)
        : PresentationContainerView(frame), placedFor_(frame.size()) {}

    void layoutSubviews() override {
        if (bounds().size() == placedFor_) {
            return;
        }
        placedFor_ = bounds().size();
        auto& manager = ZVAlertViewManager::alertViewManager();
        // A dimming fading out after its card went leaves the next card alone.
        if (manager.overlay().get() == this) {
            manager.windowSizeDidChange();
        }
    }

private:
    // The size the card was last placed for.
    QSizeF placedFor_;
};

// Detaches a view only if something still owns it, so completion blocks can hold views weakly and
// skip any that are already gone.
template <typename V>
void removeFromWindow(const std::weak_ptr<V>& weak) {
    if (const auto view = weak.lock()) {
        view->removeFromSuperview();
    }
}

}  // namespace

ZVAlertViewManager::ZVAlertViewManager() = default;

ZVAlertViewManager::~ZVAlertViewManager() = default;

// Made once through the platform's shared-service slot, and every later call returns that same
// instance; the dimming's tap handler reaches the manager this way instead of capturing a pointer.
ZVAlertViewManager& ZVAlertViewManager::alertViewManager() {
    return *platform::sharedService<ZVAlertViewManager>(
        [] { return std::make_shared<ZVAlertViewManager>(); });
}

// A null request with no current card does nothing; presenting the card already shown is ignored
// inside present.
void ZVAlertViewManager::setCurrentAlertView(std::shared_ptr<ZVAlertView> alertView) {
    if (alertView) {
        present(alertView);
    } else if (current_) {
        remove();
    }
}

// Compares by identity, so a stale card asking to hide cannot take down a newer one.
void ZVAlertViewManager::hideAlertView(const ZVAlertView& alertView) {
    if (current_.get() == &alertView) {
        setCurrentAlertView(nullptr);
    }
}

void ZVAlertViewManager::dismissAlert() {
    if (!current_) {
        return;
    }
    // A local reference keeps the card alive through the delegate call, even if the delegate
    // replaces or clears the current card.
    const auto alertView = current_;
    if (auto delegate = alertView->delegate()) {
        delegate->alertView(*alertView, ZVAlertViewDelegate::kNoButton);
    }
    // A card that the delegate showed meanwhile stays.
    hideAlertView(*alertView);
}

void ZVAlertViewManager::overlayTapped() {
    dismissAlert();
}

void ZVAlertViewManager::present(const std::shared_ptr<ZVAlertView>& alertView) {
    const auto window = keyWindow();
    // Without a key window nothing is shown and current_ stays as it was; the same card twice is a
    // no-op, not a flip onto itself.
    if (!window || alertView == current_) {
        return;
    }
    if (alertView->keyboardSetting() == ZVAlertView::kDismissKeyboard) {
        window->makeFirstResponder(nullptr);
    }
    const QRectF windowBounds = window->bounds();
    QPointF centre = centreOf(*alertView, *window);
    // A pointed view in another window cannot be placed against in this window's coordinates, so
    // the card stays at the centre and loses its pointed view.
    if (const auto& pointed = alertView->pointAtView()) {
        if (pointed->window() == window.get()) {
            centre = locationForAlertView(*alertView, *window);
        } else {
            // Nothing to point at in this window.
            alertView->setPointAtView(nullptr);
        }
    }
    alertView->setCenter(centre);

    // The dimming is made once and reused by consecutive cards. It starts transparent and
    // animateAppearance fades it in; being a direct subview of the window, its layout pass follows
    // the window's size.
    if (!overlay_) {
        overlay_ = platform::View::make<CardDimming>(windowBounds);
        overlay_->setBackgroundColor(Qt::black);
        overlay_->setAlpha(0);
        overlay_->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>(
            [](platform::GestureRecognizer& recognizer) {
                // Only a finished tap dismisses; the handler calls through the shared instance, so
                // it holds no pointer to the manager.
                if (recognizer.state() == platform::GestureRecognizerState::Ended) {
                    alertViewManager().overlayTapped();
                }
            }));
        window->addSubview(overlay_);
    }
    window->insertSubviewAbove(alertView, overlay_.get());
    alertView->layer().setZPosition(kCardDepth);

    // current_ changes before any animation starts, so a transition's completion can tell whether
    // its card is still the current one.
    const auto previous = std::exchange(current_, alertView);
    if (previous) {
        // The new card takes over the old card's scroll state before the old one is told it was
        // replaced and flips away.
        alertView->inheritScrollStateFrom(*previous);
        previous->wasReplacedBy(*alertView);
        animateTransitionWithPopFrom(previous, alertView);
    } else {
        animateAppearance(*alertView);
    }
}

void ZVAlertViewManager::remove() {
    // Both members are cleared at once, so a card presented during the fade builds a fresh dimming
    // instead of reusing the one fading out. This runs only while a card is current, since
    // setCurrentAlertView checks that first.
    const auto alertView = std::exchange(current_, nullptr);
    const auto overlay = std::exchange(overlay_, nullptr);
    alertView->restoreScrollPos();
    // The window keeps both while they fade; the animations only refer to them.
    platform::ViewAnimation::animate(
        kFadeDuration,
        [&] {
            if (overlay) {
                overlay->setAlpha(0);
            }
            alertView->setAlpha(0);
            alertView->layer().setTransform(
                platform::LayerTransform::scaled(kRemovedScale, kRemovedScale));
        },
        [weakCard = std::weak_ptr<ZVAlertView>(alertView),
         weakOverlay = std::weak_ptr<platform::View>(overlay)](bool) {
            removeFromWindow(weakCard);
            removeFromWindow(weakOverlay);
        });
}

// Example: with window bounds 0,0,768,1024 the centre is (384, 512); a kKeyboardPrompt card goes
// kPromptLift higher, to (384, 412).
QPointF ZVAlertViewManager::centreOf(const ZVAlertView& alertView, const platform::Window& window) {
    QPointF centre = window.bounds().center();
    if (alertView.keyboardSetting() == ZVAlertView::kKeyboardPrompt) {
        centre.ry() -= kPromptLift;
    }
    return centre;
}

// Needs a non-null pointAtView. For a highlightable cell only its content rectangle counts, so the
// arrow aims at that content and not the whole cell; the result is in window coordinates.
QRectF ZVAlertViewManager::targetOf(const ZVAlertView& alertView) {
    const auto& pointed = alertView.pointAtView();
    const auto* cell = dynamic_cast<const ZVHighlightableCell*>(pointed.get());
    return pointed->convertRectTo(cell ? cell->contentRect() : pointed->bounds(), nullptr);
}

qreal ZVAlertViewManager::placeAcross(ZVAlertView& alertView, const QRectF& target,
                                      qreal windowWidth) {
    // Clamps the centre so the card keeps kEdgeMargin from both edges, and stores the arrow's
    // offset from the card's centre. Example: card width 300, target centre x 50, window width
    // 768. Since 50 − 150 < 10, x becomes 160, which fits on the right (310 ≤ 758), and arrowPos
    // is 50 − 160 = −110. A card wider than the window minus both margins ends flush with the
    // right margin, because the right clamp runs last.
    const qreal w = alertView.bounds().width();
    const qreal middle = target.center().x();
    qreal x = middle;
    if (x - w / 2 < kEdgeMargin) {
        x = w / 2 + kEdgeMargin;
    }
    if (x + w / 2 > windowWidth - kEdgeMargin) {
        x = windowWidth - kEdgeMargin - w / 2;
    }
    alertView.setArrowPos(middle - x);
    return x;
}

void ZVAlertViewManager::windowSizeDidChange() {
    const auto window = keyWindow();
    if (!window || !current_) {
        return;
    }
    const QRectF windowBounds = window->bounds();
    // The dimming takes the new size before the card is placed.
    if (overlay_) {
        overlay_->setFrame(windowBounds);
    }
    ZVAlertView& card = *current_;
    // A card as wide as the old window leaves its margins in a narrower one.
    if (const qreal widest = windowBounds.width() - ZVAlertView::kNarrowWindowMargin;
        card.bounds().width() > widest) {
        card.setUntransformedFrame(QRectF(0, 0, widest, card.bounds().height()));
        // The card relays out its content at the narrower width before h is read below.
        card.performLayout();
    }
    const auto& pointed = card.pointAtView();
    // A card pointing at nothing, or at a view that left this window, goes back to the centre.
    if (!pointed || pointed->window() != window.get()) {
        card.setCenter(centreOf(card, *window));
        return;
    }
    const QRectF target = targetOf(card);
    const qreal h = card.bounds().height();
    // The card keeps its side of the view while it stays inside the window there; otherwise it is
    // placed as a card shown anew at this size, scrolling the pointed view where it must.
    const bool below = card.arrowAbove();
    // An arrow on top means the card hangs below its target. This fit test uses the exact card
    // height, while a fresh placement in locationForAlertView asks for kRoomAround more.
    if (below ? target.bottom() + h <= windowBounds.height() : target.top() - h >= 0) {
        const qreal x = placeAcross(card, target, windowBounds.width());
        card.setCenter(QPointF(x, below ? target.bottom() + h / 2 : target.top() - h / 2));
        return;
    }
    // locationForAlertView only ever sets the arrow on top and never clears it, so a card that was
    // below is reset first; otherwise a card placed above would keep an upward arrow.
    if (below) {
        card.setArrowAbove(false);
    }
    card.setCenter(locationForAlertView(card, *window));
}

QPointF ZVAlertViewManager::locationForAlertView(ZVAlertView& alertView, platform::Window& window,
                                                 bool /*preferAbove*/) {
    // Without a pointed view the plain window centre is returned, with no kPromptLift.
    if (!alertView.pointAtView()) {
        return window.bounds().center();
    }
    const QRectF target = targetOf(alertView);
    const qreal h = alertView.bounds().height();
    const QRectF windowBounds = window.bounds();
    const qreal x = placeAcross(alertView, target, windowBounds.width());

    // Example: card height 200 gives room 230. With target top 400 (more than 230), y = 300 and
    // the card spans 200..400, its bottom on the target's top. With target top 100 there is no
    // room above. A kDismissKeyboard card then goes below if target bottom + 230 fits in the
    // window. Otherwise the pointed view is scrolled by 100 − 230 = −130 and y is 130, so the card
    // spans 30..230.
    const qreal room = h + kRoomAround;
    qreal y = 0;
    if (target.top() > room) {
        y = target.top() - h / 2;
    } else if (target.bottom() + room < windowBounds.height() &&
               alertView.keyboardSetting() == ZVAlertView::kDismissKeyboard) {
        alertView.setArrowAbove(true);
        y = target.bottom() + h / 2;
    } else if (alertView.scrollPointedViewBy(target.top() - room)) {
        y = room - h / 2;
    } else {
        y = windowBounds.center().y();
        // When neither side fits and no scroll happens, the card is centred vertically and its
        // pointed view is dropped.
        alertView.setPointAtView(nullptr);
    }
    return QPointF(x, y);
}

platform::LayerTransform ZVAlertViewManager::initialTransform() {
    return platform::LayerTransform::flippedAboutX(kQuarterTurn, kPerspective);
}

platform::LayerTransform ZVAlertViewManager::finalTransform() {
    return platform::LayerTransform::flippedAboutX(-kQuarterTurn, kPerspective);
}

void ZVAlertViewManager::animateAppearance(ZVAlertView& alertView) {
    platform::LayerTransform start;
    // A popover card starts small at its arrow's tip: shifted by the arrow's x offset and by half
    // its height up (arrow on top) or down. It then springs to full size at its placed position. A
    // centred card starts slightly enlarged and settles to scale 1.
    if (alertView.pointAtView()) {
        const qreal half = alertView.bounds().height() / 2;
        // The card grows out of its arrow's tip.
        start.translation = QPointF(alertView.arrowPos(), alertView.arrowAbove() ? -half : half);
        start.scale = QPointF(kPopoverStartScale, kPopoverStartScale);
    } else {
        start.scale = QPointF(kCentredStartScale, kCentredStartScale);
    }
    alertView.layer().setTransform(start);
    alertView.setAlpha(0);
    const auto overlay = overlay_;
    // Opacity and the dimming use a timed fade, while scale and translation use springs, so both
    // kinds of animation run at the same time.
    platform::ViewAnimation::animate(kFadeDuration, [&] {
        alertView.setAlpha(1);
        if (overlay) {
            overlay->setAlpha(kOverlayAlpha);
        }
    });
    animationForProperty(alertView, kSpringLayerScaleXY, QPointF(1, 1));
    animationForProperty(alertView, kSpringLayerTranslationXY, QPointF(0, 0));
}

void ZVAlertViewManager::animateTransitionWithPopFrom(const std::shared_ptr<ZVAlertView>& from,
                                                      const std::shared_ptr<ZVAlertView>& to) {
    // The incoming card starts edge-on, so it shows nothing while the old card turns away; only
    // after that does its rotation spring back to face the viewer.
    to->layer().setTransform(initialTransform());
    std::weak_ptr<ZVAlertView> weakTo = to;
    platform::ViewAnimation::animate(
        kFlipDuration, [&] { from->layer().setTransform(finalTransform()); },
        [weakFrom = std::weak_ptr<ZVAlertView>(from), weakTo](bool) {
            removeFromWindow(weakFrom);
            const auto to = weakTo.lock();
            // A card replaced again meanwhile is flipping away itself.
            if (to && to == alertViewManager().currentAlertView()) {
                animationForProperty(*to, kSpringLayerRotationX, qreal(0));
            }
        });
}

void ZVAlertViewManager::animateTransitionFrom(const std::shared_ptr<ZVAlertView>& from,
                                               const std::shared_ptr<ZVAlertView>& to) {
    // Unlike the pop variant, the incoming card also starts transparent. After the old card's flip
    // it fades in and unrotates with a timed animation instead of a spring, and does not check
    // whether it is still the current card.
    to->layer().setTransform(initialTransform());
    to->setAlpha(0);
    platform::ViewAnimation::animate(
        kFlipDuration, [&] { from->layer().setTransform(finalTransform()); },
        [weakFrom = std::weak_ptr<ZVAlertView>(from),
         weakTo = std::weak_ptr<ZVAlertView>(to)](bool) {
            removeFromWindow(weakFrom);
            if (const auto to = weakTo.lock()) {
                platform::ViewAnimation::animate(kFlipDuration, [&] {
                    to->setAlpha(1);
                    to->layer().setTransform(platform::LayerTransform::identity());
                });
            }
        });
}
