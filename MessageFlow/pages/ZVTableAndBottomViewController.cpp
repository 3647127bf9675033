/*
 * Lays out a screen where a table fills the view, a bottom view sits above the keyboard, an
 * optional view is pinned to the right edge, and a side panel slides over the table. The table's
 * bottom inset and its scroll end are kept in step with all of these. Layout, keyboard and
 * bottom-view changes each note tableAtBottom before the change and call
 * scrollToBottomAnimated(false) after it. Animated scrolls run on scrollTimer_, and
 * updateScrollPos moves the table one step per tick. The panel holds overlayViewController_ as a
 * child screen inside overlayContainer_, with navigationBar_ added on top while that screen edits.
 */
#include "MessageFlow/pages/ZVTableAndBottomViewController.h"

#include "MessageFlow/pages/ZVOverlayContainer.h"
#include "platform/ui/animation/ViewAnimation.h"
#include "platform/ui/controllers/navigation/NavigationBar.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "toolkit/screens/ZVScreenCoordinator.h"
#include "toolkit/tables/ZVTableView.h"

#include <algorithm>
#include <cmath>

using platform::ViewAnimation;

// Every kEditingChangedNotification triggers this check, whichever screen posted it. setEditMode
// returns at once when the bar's presence already matches, so posts that change nothing do
// nothing.
ZVTableAndBottomViewController::ZVTableAndBottomViewController() {
    // Any screen's change of edit mode may be the panel screen's: its bar follows.
    editingObservation_ = platform::NotificationCenter::defaultCenter().addObserverForName(
        ZVViewController::kEditingChangedNotification, [this](const platform::Notification&) {
            if (overlayViewController_) {
                setEditMode(overlayViewController_->isEditing());
            }
        });
}

ZVTableAndBottomViewController::~ZVTableAndBottomViewController() = default;

std::weak_ptr<ZVTableAndBottomViewController> ZVTableAndBottomViewController::weakScreen() {
    // If no shared_ptr owns this screen, the lock yields null and the returned weak_ptr is empty.
    return std::static_pointer_cast<ZVTableAndBottomViewController>(weak_from_this().lock());
}

void ZVTableAndBottomViewController::setTable(const std::shared_ptr<ZVTableView>& table) {
    // Only the old table's view is detached here. A null table just clears the slot.
    if (table_) {
        table_->removeFromSuperview();
    }
    table_ = table;
    if (!table_) {
        return;
    }
    // When weakScreen is empty, this is null and the table gets no delegate.
    std::shared_ptr<platform::TableViewDelegate> delegate = weakScreen().lock();
    table_->setDelegate(delegate);
    // Index 0 puts the table below every other subview, whether added earlier or later, so the
    // bottom view, right view and panel all draw over it.
    view()->insertSubview(table_, 0);
}

// --- bottom view ---

qreal ZVTableAndBottomViewController::bottomViewHeight() const {
    return bottomView_ ? bottomView_->frame().height() : 0;
}

qreal ZVTableAndBottomViewController::bottomViewVisibleHeight() const {
    // The inset, the panel rect and the bottom view's placement all use this bounds height, not
    // the frame height above.
    return bottomView_ ? bottomView_->bounds().height() : 0;
}

qreal ZVTableAndBottomViewController::rightSideWidth() const {
    return rightSideView_ ? rightSideView_->frame().width() : 0;
}

bool ZVTableAndBottomViewController::tableAtBottom() const {
    // A stepped scroll on its way to the end counts as there: a change that comes meanwhile (a
    // resize, the composer's height) keeps the end, not the place the scroll has reached.
    return table_ && scrollTarget() > table_->bottomScrollPos() - ZVTableView::kBottomSlack;
}

void ZVTableAndBottomViewController::setBottomView(const std::shared_ptr<platform::View>& view) {
    // A second non-null view is ignored while one is docked.
    if (view) {
        if (bottomView_) {
            return;
        }
        bottomView_ = view;
        this->view()->addSubview(view);
        // The order is: inset first, then placement, then a jump to the end. Unlike the other
        // changes, docking always scrolls to the end, not only when the table was already there.
        updateContentInset();
        updateBottomView();
        scrollToBottomAnimated(false);
        return;
    }
    if (bottomView_) {
        bottomView_->removeFromSuperview();
        bottomView_.reset();
    }
    // With the view gone, its visible height counts as 0 in the new inset. The scroll position is
    // left as it is.
    updateContentInset();
}

void ZVTableAndBottomViewController::setBottomViewHeight(qreal height) {
    if (!bottomView_) {
        return;
    }
    // This is noted before the frame changes, because the new height moves the table's end.
    const bool wasAtBottom = tableAtBottom();
    const QRectF frame = bottomView_->frame();
    // The width is reset to the full view; placeBottomView, called from updateBottomView, then
    // sets x, y and the width net of the right view.
    bottomView_->setFrame(QRectF(frame.x(), frame.y(), view()->bounds().width(), height));
    // The inset is set before the scroll to the end, so that scroll runs against the new inset.
    updateContentInset();
    if (wasAtBottom) {
        scrollToBottomAnimated(false);
    }
    updateBottomView();
}

void ZVTableAndBottomViewController::setBottomSpacing(qreal spacing) {
    bottomSpacing_ = spacing;
    updateContentInset();
}

void ZVTableAndBottomViewController::updateBottomView() {
    placeBottomView(bottomView_, bottomViewVisibleHeight());
}

// This accepts any view, so a subclass can place other views the same way the bottom view is
// placed.
void ZVTableAndBottomViewController::placeBottomView(const std::shared_ptr<platform::View>& view,
                                                     qreal height) {
    const auto root = viewIfLoaded();
    if (view && root) {
        const QRectF bounds = root->bounds();
        // Example: with bounds 400×800, a keyboard of 300, a height of 50 and a right view 80
        // wide, the frame becomes (0, 450, 320, its own height).
        view->setFrame(QRectF(0, bounds.height() - keyboardHeight() - height,
                              bounds.width() - rightSideWidth(), view->frame().height()));
        bottomViewPlaced();
    }
    // The panel ends at the bottom view's top, so a keyboard or bottom-view move changes its
    // height. Comparing heights skips the refit when nothing moved.
    if (overlayContainer_ && overlayViewController_ &&
        overlayContainer_->frame().height() != overlayContainerRect().height()) {
        updateOverlayViewFrame();
    }
}

void ZVTableAndBottomViewController::updateContentInset() {
    if (!table_) {
        return;
    }
    // Example: a keyboard of 300, a visible height of 50 and spacing of 8 give 358. A current
    // bottom inset of 357.5 differs by 0.5 and is left alone.
    const qreal wanted = keyboardHeight() + bottomViewVisibleHeight() + bottomSpacing_;
    const platform::EdgeInsets current = table_->contentInset();
    if (std::abs(wanted - current.bottom) < kInsetTolerance) {
        return;
    }
    // The top inset is kept. The left and right insets are forced to 0.
    table_->doSetContentInset({current.top, 0, wanted, 0});
    // An inset that shrank can leave the offset past the new end, so the table is pulled back to
    // that end.
    if (table_->contentOffset().y() > table_->bottomScrollPos()) {
        scrollToBottomAnimated(false);
    }
}

// --- layout and keyboard ---

void ZVTableAndBottomViewController::viewWillLayoutSubviews() {
    QRectF area = view()->bounds();
    if (rightSideView_) {
        const qreal width = rightSideView_->frame().width();
        // The right view keeps its own width and is pinned to the right edge at full height. The
        // table's area shrinks by that width.
        rightSideView_->setFrame(QRectF(area.right() - width, area.y(), width, area.height()));
        area.setWidth(area.width() - width);
    }
    // This is read before placeTable, because resizing the table can move its end.
    const bool wasAtBottom = tableAtBottom();
    if (table_) {
        // The bottom view lies over the table; the table's inset keeps the last row clear of it.
        placeTable(*table_, area);
    }
    ZVViewController::viewWillLayoutSubviews();
    if (wasAtBottom) {
        scrollToBottomAnimated(false);
    }
}

void ZVTableAndBottomViewController::followKeyboard(const platform::Notification& notification,
                                                    bool wasAtBottom) {
    // Inset, scroll and bottom view are all updated inside the block handed to
    // startKeyboardAnimation, in that order.
    startKeyboardAnimation(notification, [this, wasAtBottom] {
        updateContentInset();
        if (wasAtBottom) {
            scrollToBottomAnimated(false);
        }
        updateBottomView();
    });
}

void ZVTableAndBottomViewController::keyboardWillShow(const platform::Notification& notification) {
    ZVViewController::keyboardWillShow(notification);
    followKeyboard(notification, tableAtBottom());
}

void ZVTableAndBottomViewController::keyboardWillChangeFrame(
    const platform::Notification& notification) {
    // The base's change-frame handler goes through keyboardWillShow: only its own part runs here.
    ZVViewController::keyboardWillShow(notification);
    followKeyboard(notification, tableAtBottom());
}

void ZVTableAndBottomViewController::keyboardWillHide(const platform::Notification& notification) {
    // Noted while the keyboard still takes its room: afterwards every table looks scrolled up.
    const bool wasAtBottom = tableAtBottom();
    ZVViewController::keyboardWillHide(notification);
    followKeyboard(notification, wasAtBottom);
}

void ZVTableAndBottomViewController::keyboardDidShow(const platform::Notification& notification) {
    ZVViewController::keyboardDidShow(notification);
    // After the keyboard settles, the bottom view is placed once more against the final keyboard
    // height.
    updateBottomView();
}

void ZVTableAndBottomViewController::keyboardDidHide(const platform::Notification& notification) {
    ZVViewController::keyboardDidHide(notification);
    // The inset is checked again once the keyboard is fully gone.
    updateContentInset();
    updateBottomView();
}

// --- dragging ---

void ZVTableAndBottomViewController::scrollViewWillBeginDragging(platform::ScrollView&) {
    // A finger on the table cancels any stepped scroll, so the drag takes over from the target.
    manualScrolling_ = true;
    endScrollAnimation();
}

void ZVTableAndBottomViewController::scrollViewDidEndDragging(platform::ScrollView&,
                                                              bool willDecelerate) {
    // If the table will coast, manualScrolling_ stays set until scrollViewDidEndDecelerating.
    if (!willDecelerate) {
        manualScrolling_ = false;
        updateBottomView();
    }
}

void ZVTableAndBottomViewController::scrollViewDidEndDecelerating(platform::ScrollView&) {
    manualScrolling_ = false;
    updateBottomView();
}

void ZVTableAndBottomViewController::scrollViewDidScroll(platform::ScrollView&) {
    // Only finger-driven scrolling re-places the bottom view on each scroll. Stepped scrolls do it
    // when they end.
    if (manualScrolling_) {
        updateBottomView();
    }
}

void ZVTableAndBottomViewController::tableViewContentHeightWillChange(ZVTableView& table,
                                                                      qreal delta) {
    // The rows are measured again by now, the offset is not: a table that showed its end before
    // the change (its end then lay `delta` higher) shows the new end, so that a growing last row
    // is not pushed under the bottom view.
    if (&table == table_.get() && !manualScrolling_ &&
        scrollTarget() > table.bottomScrollPos() - delta - ZVTableView::kBottomSlack) {
        // Example: the end was at 1000 and the offset was 1000; a row grew by delta 40, so the end
        // is now 1040. The test 1000 > 1040 − 40 − kBottomSlack holds for a positive slack, so the
        // table goes to 1040, and does so stepped if a stepped scroll is already running.
        setScrollPos(table.bottomScrollPos(), animatingScroll());
    }
    ViewAnimation::animate(kHeightChangeDuration, [this] { updateBottomView(); });
}

// --- stepped scroll ---

qreal ZVTableAndBottomViewController::scrollTarget() const {
    if (animatingScroll()) {
        return scrollTarget_;
    }
    // With no table, the target is 0.
    return table_ ? table_->contentOffset().y() : 0;
}

void ZVTableAndBottomViewController::setScrollPos(qreal y, bool animated) {
    if (!table_) {
        return;
    }
    if (!animated) {
        // A jump cancels any stepped scroll first, so the timer cannot move the table away from
        // `y` afterwards.
        endScrollAnimation();
        table_->setContentOffset(QPointF(0, y));
        updateBottomView();
        return;
    }
    // A running timer keeps its scrollDelta_, so the current speed carries over to the new target.
    // A fresh timer starts from speed 0.
    scrollTarget_ = y;
    if (!animatingScroll()) {
        scrollDelta_ = 0;
        // In the default mode: a finger on the table holds the scroll.
        scrollTimer_ = platform::Scheduler::main().every(
            kScrollTick, [this] { updateScrollPos(); }, platform::RunLoopMode::Default);
    }
}

void ZVTableAndBottomViewController::scrollToBottomAnimated(bool animated) {
    if (table_) {
        setScrollPos(table_->bottomScrollPos(), animated);
    }
}

void ZVTableAndBottomViewController::endScrollAnimation() {
    scrollTimer_.cancel();
}

void ZVTableAndBottomViewController::updateScrollPos() {
    if (!table_) {
        endScrollAnimation();
        return;
    }
    const qreal current = table_->contentOffset().y();
    const qreal distance = std::abs(current - scrollTarget_);
    if (distance > kLandingDistance) {
        // Example: from 0 towards 500 at speed 0, wanted is min(50, 30) = 30 and the step is
        // min(30, 2) = 2, so the table moves +2, then +4, reaching 30 after 15 ticks. Later, 100
        // short of the target, wanted is 10 and the speed drops by 2 per tick from 30, never below
        // kMinimumSpeed.
        const qreal wanted = std::min(distance / kSpeedDivisor, kMaximumSpeed);
        qreal speed = std::abs(scrollDelta_);
        const qreal step = std::min(std::abs(wanted - speed), kMaximumAcceleration);
        speed =
            speed < wanted ? std::min(speed + step, wanted) : std::max(speed - step, kMinimumSpeed);
        scrollDelta_ = current < scrollTarget_ ? speed : -speed;
        table_->setContentOffset(QPointF(0, current + scrollDelta_));
        // A table that refuses the offset (its scroll lock) would keep the timer running for ever.
        if (table_->contentOffset().y() != current) {
            return;
        }
    } else {
        // Within kLandingDistance, the table lands exactly on the target.
        table_->setContentOffset(QPointF(0, scrollTarget_));
    }
    // This is reached on landing, and also when the offset did not move; in both cases the timer
    // stops.
    endScrollAnimation();
    updateBottomView();
    // The delegate may be gone with the table's owner; the table outlives this call.
    const auto table = table_;
    if (const auto delegate = table->tableDelegate()) {
        // The scroll's end is reported as a deceleration end. When the delegate is this screen, as
        // setTable makes it, this clears manualScrolling_ and re-places the bottom view again.
        delegate->scrollViewDidEndDecelerating(*table);
    }
}

// --- side panel ---

QRectF ZVTableAndBottomViewController::overlayContainerRect() const {
    const auto root = viewIfLoaded();
    if (!root) {
        // The rect is empty before the view is loaded.
        return {};
    }
    const QRectF bounds = root->bounds();
    // Example: with bounds 1024×768, no right view, no keyboard and a visible bottom height of 50,
    // the rect is (704, 0, 320, 718).
    return QRectF(bounds.width() - rightSideWidth() - kOverlayWidth, 0, kOverlayWidth,
                  bounds.height() - keyboardHeight() - bottomViewVisibleHeight());
}

void ZVTableAndBottomViewController::setOverlayViewController(
    const std::shared_ptr<ZVViewController>& controller) {
    // Setting the same screen again does nothing.
    if (controller == overlayViewController_) {
        return;
    }
    if (!controller) {
        hideOverlayContainerAnimated(true);
        // Dropping the panel also drops the edit bar, leaving no bar over an empty container.
        setEditMode(false);
        return;
    }
    if (overlayViewController_) {
        // A replaced screen is removed at once, with no slide.
        removeOverlayScreen(*overlayViewController_);
    }
    overlayViewController_ = controller;
    // This must run before the view is placed, because it creates overlayContainer_ when there is
    // none.
    showOverlayContainerAnimated(true);
    // A child of this screen, as a pushed page is the navigation's: its view coming into the
    // window and leaving it gives it its appearance calls (the search page's field takes the keys
    // at once), and so does this screen's own coming and going.
    addChildViewController(controller);
    const auto shown = controller->view();
    shown->setFrame(overlayContainer_->bounds());
    overlayContainer_->addSubview(shown);
    controller->didMoveToParentViewController(this);
    setEditMode(controller->isEditing());
}

void ZVTableAndBottomViewController::removeOverlayScreen(ZVViewController& screen) {
    // This reverses the order used to add the screen: announce the move, detach the view, then
    // leave the parent.
    screen.willMoveToParentViewController(nullptr);
    screen.view()->removeFromSuperview();
    screen.removeFromParentViewController();
}

void ZVTableAndBottomViewController::showOverlayContainerAnimated(bool animated) {
    const QRectF rect = overlayContainerRect();
    if (!overlayContainer_) {
        overlayContainer_ = platform::View::make<ZVOverlayContainer>();
        // A new container starts one panel width to the right of its rect, so it slides in from
        // the edge.
        overlayContainer_->setFrame(rect.translated(kOverlayWidth, 0));
        // Over the rows and what floats on them (the scroll-to-bottom arrow), under the views
        // docked at the bottom and the right edge, from under which it slides in.
        const auto& subviews = view()->subviews();
        // find_if returns the first match in subview order, so the container goes below whichever
        // of the two docked views is lowest. With neither present, it goes on top.
        const auto docked = std::find_if(subviews.begin(), subviews.end(), [this](const auto& v) {
            return v == bottomView_ || v == rightSideView_;
        });
        if (docked != subviews.end()) {
            view()->insertSubviewBelow(overlayContainer_, docked->get());
        } else {
            view()->addSubview(overlayContainer_);
        }
    }
    if (!animated) {
        overlayContainer_->setFrame(rect);
        return;
    }
    const auto container = overlayContainer_;
    ViewAnimation::animate(kOverlayDuration, [&] { container->setFrame(rect); });
}

void ZVTableAndBottomViewController::hideOverlayContainerAnimated(bool animated) {
    if (!overlayContainer_) {
        // With no container there is nothing to slide; only the screen pointer is dropped.
        overlayViewController_.reset();
        return;
    }
    // The pointer is cleared at once, so a screen set during the slide becomes the current one and
    // the completion can tell the two apart.
    const auto old = std::exchange(overlayViewController_, nullptr);
    if (!animated) {
        if (old) {
            removeOverlayScreen(*old);
        }
        overlayContainer_->removeFromSuperview();
        overlayContainer_.reset();
        return;
    }
    const auto container = overlayContainer_;
    const QRectF out = overlayContainerRect().translated(kOverlayWidth, 0);
    ViewAnimation::animate(
        kOverlayDuration, [&] { container->setFrame(out); },
        [weak = weakScreen(), gone = std::weak_ptr<ZVViewController>(old)](bool) {
            const auto self = weak.lock();
            if (!self) {
                return;
            }
            // A screen set while the panel slid out keeps the panel, and may be the old one.
            if (const auto old = gone.lock(); old && old != self->overlayViewController_) {
                self->removeOverlayScreen(*old);
            }
            // The container is removed only when no new screen arrived during the slide.
            if (!self->overlayViewController_ && self->overlayContainer_) {
                self->overlayContainer_->removeFromSuperview();
                self->overlayContainer_.reset();
            }
        });
}

void ZVTableAndBottomViewController::setEditMode(bool editing) {
    // The bar's presence is the edit state, so repeated calls with the same value return here.
    if (editing == (navigationBar_ != nullptr)) {
        return;
    }
    // A bar is made only when the panel holds a screen. The bar shows that screen's own navigation
    // item.
    if (editing && overlayContainer_ && overlayViewController_) {
        navigationBar_ = platform::View::make<platform::NavigationBar>();
        navigationBar_->pushNavigationItem(overlayViewController_->sharedNavigationItem());
        overlayContainer_->addSubview(navigationBar_);
    } else if (navigationBar_) {
        navigationBar_->removeFromSuperview();
        navigationBar_.reset();
    }
    // Both paths refit the frames, so the screen's view moves down below the bar or back up into
    // the bar's room.
    updateOverlayViewFrame();
}

void ZVTableAndBottomViewController::updateOverlayViewFrame() {
    if (!overlayContainer_) {
        return;
    }
    overlayContainer_->setFrame(overlayContainerRect());
    const QRectF bounds = overlayContainer_->bounds();
    qreal barHeight = 0;
    if (navigationBar_) {
        barHeight = platform::NavigationBar::kHeight;
        // The bar normally takes the right navigation controller's bar height, once that
        // controller is loaded and its bar has a height; otherwise it falls back to
        // NavigationBar::kHeight.
        if (const auto right = ZVScreenCoordinator::shared().rightNavigationController()) {
            if (right->isViewLoaded() && right->navigationBar().frame().height() > 0) {
                barHeight = right->navigationBar().frame().height();
            }
        }
        navigationBar_->setFrame(QRectF(0, 0, bounds.width(), barHeight));
    }
    if (overlayViewController_) {
        // Example: a container 718 high with a bar 44 high gives the screen's view (0, 44, width,
        // 674).
        overlayViewController_->view()->setFrame(
            QRectF(0, barHeight, bounds.width(), bounds.height() - barHeight));
    }
}

void ZVTableAndBottomViewController::setRightSideView(const std::shared_ptr<platform::View>& view) {
    // Setting the same view again does nothing.
    if (view == rightSideView_) {
        return;
    }
    if (rightSideView_) {
        rightSideView_->removeFromSuperview();
    }
    rightSideView_ = view;
    if (view) {
        this->view()->addSubview(view);
    }
    // Layout is run directly, so the table narrows or widens at once rather than on the next
    // layout pass.
    viewWillLayoutSubviews();
}
