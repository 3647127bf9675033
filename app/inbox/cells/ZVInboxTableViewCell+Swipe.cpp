/*
 * Lets an inbox row be dragged sideways to act on its conversation. The pan's delegate hooks
 * record where a touch starts and let the pan begin only for a mostly horizontal move on a row
 * with a conversation. cellPan then moves the content view with the finger, with growing
 * resistance past a limit, and shows the icon of the action a release would fire. While the swipe
 * lasts, the session's label changes are held. On release the content animates back to rest, after
 * a short overshoot for a flick, and the pending action fires if the drag went far enough.
 */
#include "app/inbox/cells/ZVInboxTableViewCell.h"

#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/tracking/ZVEventTracker.h"
#include "app/inbox/cells/ZVMutePopover.h"
#include "app/inbox/cells/ZVSwipeAction.h"
#include "platform/ui/animation/ViewAnimation.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/gesture/PanGestureRecognizer.h"
#include "platform/ui/resources/Images.h"
#include "platform/ui/text/AttributedText.h"
#include "toolkit/style/ViewLayout.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using platform::GestureRecognizerState;
using platform::ViewAnimation;

namespace {

// Zero counts as negative.
qreal signOf(qreal value) {
    return value > 0 ? 1 : -1;
}

}  // namespace

bool ZVInboxTableViewCell::shouldReceiveTouch(platform::GestureRecognizer& recognizer,
                                              const platform::Touch& touch) {
    const platform::View* view = recognizer.view();
    // The start is taken in the superview's coordinates, the space shouldBegin measures in, so the
    // two can be subtracted. Every touch is accepted.
    gestureStartPos_ = touch.locationInView(view ? view->superview() : nullptr);
    return true;
}

bool ZVInboxTableViewCell::shouldBegin(platform::GestureRecognizer& recognizer) {
    // A row without a conversation has nothing to act on: it never slides.
    if (isEditing() || !conversation()) {
        return false;
    }
    const platform::View* view = recognizer.view();
    const QPointF at = recognizer.locationInView(view ? view->superview() : nullptr);
    // A move of (12, 5) from the start begins the slide; one of (5, 12) does not.
    return std::abs(at.x() - gestureStartPos_.x()) > std::abs(at.y() - gestureStartPos_.y());
}

void ZVInboxTableViewCell::setSwiping(bool swiping) {
    // A repeated state does nothing, so each swipe holds label changes once and resumes them once.
    if (swiping == swiping_) {
        return;
    }
    swiping_ = swiping;
    if (!swiping) {
        resumeHeldChanges();
        return;
    }
    const auto conversation = this->conversation();
    const auto session = conversation ? conversation->repositorySession() : nullptr;
    if (session) {
        session->holdLabelChanges();
        // Kept weakly, as resumeHeldChanges locks it: the row does not keep the session alive.
        heldSession_ = session;
    }
}

void ZVInboxTableViewCell::resumeHeldChanges() {
    const auto session = heldSession_.lock();
    // Cleared before resuming, so a second call resumes nothing.
    heldSession_.reset();
    if (session) {
        session->resumeLabelChanges();
    }
}

void ZVInboxTableViewCell::cellPan(platform::GestureRecognizer& recognizer) {
    const GestureRecognizerState state = recognizer.state();
    // Only Began and Changed count as swiping; any other state gives back the held changes.
    setSwiping(state == GestureRecognizerState::Began || state == GestureRecognizerState::Changed);
    if (state == GestureRecognizerState::Possible || recognizer.view() == nullptr) {
        return;
    }
    // The recognizer sits on a view inside the row: the walk up finds the row itself.
    platform::View* up = recognizer.view()->superview();
    while (up != nullptr && dynamic_cast<ZVInboxTableViewCell*>(up) == nullptr) {
        up = up->superview();
    }
    if (up == nullptr) {
        return;
    }
    auto& row = static_cast<ZVInboxTableViewCell&>(*up);
    auto& pan = static_cast<platform::PanGestureRecognizer&>(recognizer);
    platform::View& content = *recognizer.view();
    const qreal restX = row.bounds().width() / 2;
    const qreal height = row.bounds().height();
    content.setBackgroundColor(color_);

    const qreal tx = pan.translationInView(&row).x();
    // Past the limit the drag slows down. If the limit is 60 points and kBandDamping 100, a drag
    // of 160 has an excess of 100, a damping of 2, and moves the row to 60 + 50 = 110.
    const qreal limit = (tx > 0 ? kRightLimit : kLeftLimit) * height;
    qreal x = tx;
    qreal damping = 1;
    if (std::abs(tx) > limit) {
        const qreal excess = std::abs(tx) - limit;
        damping = 1 + excess / kBandDamping;
        x = signOf(tx) * (limit + excess / damping);
    }
    // The share of the row's height moved, capped at 1; a row of zero height gives 0 instead of
    // dividing.
    const qreal activation = height > 0 ? std::min<qreal>(1, std::abs(x) / height) : 0;
    const auto conversation = row.conversation();
    // With x at 0 the row stays put, and the next line picks Mute without reading the missing
    // conversation.
    if (!conversation) {
        x = 0;
    }
    // A drag to the right toggles the read state; one to the left mutes.
    const auto code =
        x > 0 ? (conversation->isUnread() ? ZVSwipeAction::MarkRead : ZVSwipeAction::MarkUnread)
              : ZVSwipeAction::Mute;
    // A drag to the left uncovers the right end, so the icon goes there.
    row.setActionIcon(static_cast<int>(code), activation, x < 0);
    content.setCenter(QPointF(restX + x, content.center().y()));

    if (state == GestureRecognizerState::Ended) {
        // The damping goes along so the release can slow the velocity as the position was slowed.
        row.release(x, damping, activation, pan.velocityInView(&row).x());
    }
}

void ZVInboxTableViewCell::release(qreal x, qreal damping, qreal activation, qreal velocityX) {
    const bool activated = activation > kFireAt;
    // A row left within the tolerance of rest is not animated; only its icon is cleared.
    if (std::abs(x) <= kRestTolerance) {
        resetActionIcon();
        return;
    }
    const auto content = contentView();
    const qreal restX = bounds().width() / 2;
    const qreal height = bounds().height();
    // Scaled by the same damping as the drag's position.
    const qreal v = velocityX / damping;
    const qreal d = content->center().x() - restX;
    std::weak_ptr<ZVInboxTableViewCell> weak = self();
    // Each completion fires the pending action, if asked, before clearing the icon, as the
    // clearing sets the pending action to none; a cell released by then is skipped.
    const auto finish = [weak](bool fire) {
        return [weak, fire](bool) {
            if (auto cell = weak.lock()) {
                if (fire) {
                    cell->performAction(cell->pendingAction());
                }
                cell->resetActionIcon();
            }
        };
    };
    // The content's layer keeps the animations: they hold the content weakly.
    const std::weak_ptr<platform::View> weakContent = content;
    const auto returnToRest = [weakContent, restX] {
        if (const auto content = weakContent.lock()) {
            content->setCenter(QPointF(restX, content->center().y()));
        }
    };
    // True when the flick points away from rest. A still release (v of 0) of a left drag also
    // lands here, with a step of 0.
    if ((d > 0) == (v > 0)) {
        // A flick along the drag carries the row on a little before it comes back.
        const qreal step = signOf(v) * std::sqrt(std::abs(v));
        // The point the overshoot reaches can fire the action even where the drag alone did not.
        const bool fire = std::abs(x + step) / height > kFireAt || activated;
        ViewAnimation::animate(
            kFlickDuration, 0, ViewAnimation::CurveEaseOut,
            [weakContent, step] {
                if (const auto content = weakContent.lock()) {
                    content->setCenter(content->center() + QPointF(step, 0));
                }
            },
            [returnToRest, finish, fire, d](bool) {
                // The way back takes time in proportion to the offset before the overshoot.
                ViewAnimation::animate(std::abs(d) / kFlickReturnSpeed, 0,
                                       ViewAnimation::CurveEaseIn, returnToRest, finish(fire));
            });
        return;
    }
    // Any other release returns at a fixed duration and fires only if the drag passed kFireAt.
    ViewAnimation::animate(kReturnDuration, 0, ViewAnimation::CurveLinear, returnToRest,
                           finish(activated));
}

void ZVInboxTableViewCell::setActionIcon(int code, qreal activation, bool rightSide) {
    // The icon is rebuilt only when the action changes; for the same action only its activation
    // below is updated.
    if (code != pendingAction_) {
        if (actionIcon_) {
            actionIcon_->removeFromSuperview();
            actionIcon_.reset();
        }
        // Code 0 clears the action and gives the row back its own colour.
        if (code == 0) {
            setColor(color_);
        } else if (const auto look = swipeActionLook(code)) {
            const QImage image = platform::Images::named(look->imageName);
            // A missing image leaves no icon and no strip colour, though the action is still
            // recorded as pending.
            if (!image.isNull()) {
                actionIcon_ = platform::View::make<platform::ImageView>(image);
                actionIcon_->setRenderingMode(platform::ImageRenderingMode::AlwaysTemplate);
                actionIcon_->setTintColor(Qt::white);
                actionIcon_->sizeToFit();
                const QRectF b = bounds();
                const qreal half = b.height() / 2;
                // Centred in a square of the row's height at the end the slide uncovers.
                actionIcon_->setCenter(QPointF(rightSide ? b.width() - half : half, half));
                // Index 0 puts the icon behind the content view, which uncovers it as it slides.
                insertSubview(actionIcon_, 0);
                setBackgroundColor(platform::resolveColor(look->stripColor));
            }
        }
        pendingAction_ = code;
    }
    // Crossing kActivatedAt bounces the icon once; below it the icon's opacity follows the
    // activation.
    const bool activated = activation > kActivatedAt;
    if (activated && !actionActivated_) {
        bounceActionIconHideAfterwards(false);
    }
    actionActivated_ = activated;
    if (!activated && actionIcon_) {
        actionIcon_->setAlpha(activation);
    }
}

void ZVInboxTableViewCell::resetActionIcon() {
    setActionIcon(0, 0, false);
    // Once no icon shows, layoutSubviews sets the content back to the row's bounds.
    setNeedsLayout();
}

void ZVInboxTableViewCell::bounceActionIconHideAfterwards(bool hide) {
    const auto icon = actionIcon_;
    if (!icon) {
        return;
    }
    if (!hide) {
        icon->setAlpha(1);
    }
    const platform::LayerTransform rest = icon->layer().transform();
    platform::LayerTransform grown = rest;
    // The icon grows and then returns to its former transform; with hide set it also turns
    // invisible at the end.
    grown.scale *= kBounceScale;
    // The icon's own layer keeps the animations: they hold the icon weakly, or it never goes.
    const std::weak_ptr<platform::ImageView> weak = icon;
    ViewAnimation::animate(
        kBounceDuration,
        [weak, grown] {
            if (const auto icon = weak.lock()) {
                icon->layer().setTransform(grown);
            }
        },
        [weak, rest, hide](bool) {
            ViewAnimation::animate(kBounceDuration, [weak, rest, hide] {
                if (const auto icon = weak.lock()) {
                    icon->layer().setTransform(rest);
                    if (hide) {
                        icon->setAlpha(0);
                    }
                }
            });
        });
}

void ZVInboxTableViewCell::performAction(int code) {
    const auto conversation = this->conversation();
    const auto look = swipeActionLook(code);
    if (!conversation || !look) {
        return;
    }
    // An action with no event label is not tracked.
    if (!look->eventLabel.isNull()) {
        ZVEventTracker::tracker().reportEventWithCategory(kTrackingCategory, u"Conversation"_s,
                                                          look->eventLabel);
    }
    switch (static_cast<ZVSwipeAction>(code)) {
        case ZVSwipeAction::MarkRead:
            conversation->markRead();
            break;
        case ZVSwipeAction::MarkUnread:
            conversation->markUnread();
            break;
        case ZVSwipeAction::Star:
            // A nonzero star weight means starred, so the action toggles.
            if (conversation->starWeight()) {
                conversation->unstar();
            } else {
                conversation->starAfter(QString());
            }
            break;
        case ZVSwipeAction::Archive:
            conversation->archive();
            break;
        case ZVSwipeAction::Unarchive:
            conversation->unarchive();
            break;
        case ZVSwipeAction::Mute:
            // Muting does not act at once: it opens the popover for the conversation.
            ZVMutePopover::show(conversation, *this);
            break;
        case ZVSwipeAction::None:
            break;
    }
}
