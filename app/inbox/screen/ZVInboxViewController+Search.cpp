/*
 * Shows and hides the inbox search. The search bar takes the navigation title's place, a dimming
 * overlay covers the list, and typed text filters the same table the inbox uses. Visibility is
 * read off the navigation item's title view, so setSearchVisible() acts only on a real change.
 * inboxOffset_ holds the inbox's scroll position from the first non-empty text until the text is
 * cleared, when setListSearchText() restores it within the table's current range. Hiding fades bar
 * and overlay out, and its completion removes the overlay and puts the logo and bar buttons back.
 */
#include "app/inbox/screen/ZVInboxViewController.h"

#include "app/inbox/screen/ZVSearchOverlay.h"
#include "app/inbox/sections/ZVInboxDataSource.h"
#include "platform/ui/animation/ViewAnimation.h"
#include "platform/ui/controllers/navigation/NavigationBar.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controllers/navigation/NavigationItem.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/text/AttributedText.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/widgets/ZVSearchBar.h"

#include <algorithm>
#include <utility>

void ZVInboxViewController::showSearch() {
    setSearchVisible(true);
}

void ZVInboxViewController::hideSearch() {
    hideSearchAnimated(true);
}

// Closing is always animated.
void ZVInboxViewController::hideSearchAnimated(bool /*animated*/) {
    // The field is ended and emptied first, then the list's search is cleared, so the inbox offset
    // is back in place before the bar fades out.
    if (searchBar_) {
        searchBar_->endEditing(true);
        searchBar_->setText(QString(""));
    }
    setListSearchText(QString());
    setSearchVisible(false);
}

void ZVInboxViewController::setListSearchText(const QString& text) {
    // Records the inbox offset once, at the first non-empty text; later keystrokes keep the one
    // already saved.
    if (!text.isEmpty() && !inboxOffset_ && table_) {
        inboxOffset_ = table_->contentOffset();
    }
    if (dataSource_) {
        dataSource_->setSearchText(text);
    }
    // Nothing to restore while text remains or when no offset was saved.
    if (!text.isEmpty() || !inboxOffset_) {
        return;
    }
    // The hits scrolled the same table: the inbox goes back to where it stood, within what it
    // holds now, rather than show the hits' offset past its end.
    const QPointF offset = *std::exchange(inboxOffset_, std::nullopt);
    if (table_) {
        const QPointF low = table_->minimumContentOffset();
        const QPointF high = table_->maximumContentOffset();
        table_->setContentOffset(QPointF(std::clamp(offset.x(), low.x(), high.x()),
                                         std::clamp(offset.y(), low.y(), high.y())));
    }
}

bool ZVInboxViewController::isSearchVisible() const {
    // True only while the bar sits as the title view; a bar that exists but is not the title reads
    // as hidden.
    return searchBar_ && sharedNavigationItem()->titleView() == searchBar_;
}

void ZVInboxViewController::setSearchVisible(bool visible) {
    if (visible == isSearchVisible()) {
        return;
    }
    // Hidden without a bar returned above: the bar is needed to show the search.
    if (!searchBar_) {
        makeSearchBar();
    }
    // Colour and frame are applied on every change, the frame following the navigation bar's
    // bounds at that moment.
    searchBar_->setBackgroundColor(platform::resolveColor(ZVColors::logo()));
    if (platform::NavigationController* navigation = navigationController()) {
        searchBar_->setFrame(navigation->navigationBar().bounds());
    }
    const std::weak_ptr<ZVInboxViewController> weak =
        std::static_pointer_cast<ZVInboxViewController>(weak_from_this().lock());
    if (visible) {
        navigationItem().setTitleView(std::shared_ptr<platform::View>(searchBar_));
        // The menu, search and new buttons are removed while searching; the hide completion
        // restores them.
        navigationItem().setLeftBarButtonItems({}, true);
        navigationItem().setRightBarButtonItems({}, true);
        searchBar_->setAlpha(0);
        // The overlay goes into the table's superview, above the list and sized to it. With no
        // superview it is still made but not added, and viewDidLayoutSubviews only places an
        // overlay that has a parent.
        platform::View* parent = table_ ? table_->superview() : nullptr;
        if (!searchOverlay_) {
            searchOverlay_ = platform::View::make<ZVSearchOverlay>(weak);
            searchOverlay_->setBackgroundColor(Qt::darkGray);
            searchOverlay_->setAlpha(0);
            if (parent) {
                searchOverlay_->setFrame(parent->bounds());
                parent->addSubview(searchOverlay_);
            }
        }
        // Local copies are captured so the animation holds these exact views even if the members
        // change meanwhile.
        const auto bar = searchBar_;
        const auto overlay = searchOverlay_;
        platform::ViewAnimation::animate(kSearchAnimation, [bar, overlay] {
            bar->setAlpha(1);
            overlay->setAlpha(kOverlayAlpha);
        });
        searchBar_->setShowClose(true);
        searchBar_->becomeFirstResponder();
        return;
    }
    searchBar_->setShowClose(false);
    const auto bar = searchBar_;
    const auto overlay = searchOverlay_;
    // The member is cleared before the fade, so a show during it makes a fresh overlay. The
    // completion holds the old one only weakly and removes it if it still exists.
    searchOverlay_.reset();
    platform::ViewAnimation::animate(
        kSearchAnimation,
        [bar, overlay] {
            bar->setAlpha(0);
            if (overlay) {
                overlay->setAlpha(0);
            }
        },
        [weak, weakOverlay = std::weak_ptr<platform::View>(overlay)](bool) {
            if (const auto gone = weakOverlay.lock()) {
                gone->removeFromSuperview();
            }
            if (const auto self = weak.lock()) {
                self->navigationItem().setTitleView(std::shared_ptr<platform::View>(self->logo()));
                self->navigationItem().setLeftBarButtonItems(
                    {self->menuButton(), self->searchButton()});
                self->navigationItem().setRightBarButtonItem(self->newButton());
            }
        });
}

void ZVInboxViewController::searchBarTextDidChange(platform::View&, const QString& text) {
    // Saved here, before scrollToTop() moves the table; otherwise setListSearchText() would record
    // the top as the place to return to.
    if (!text.isEmpty() && !inboxOffset_ && table_) {
        inboxOffset_ = table_->contentOffset();
    }
    if (!text.isEmpty()) {
        scrollToTop();
    }
    setListSearchText(text);
    if (searchOverlay_) {
        // The overlay hides while there is text, so the hits can be seen, and comes back when the
        // field is emptied.
        searchOverlay_->setHidden(!text.isEmpty());
    }
}

void ZVInboxViewController::searchBarSearchButtonClicked(platform::View&) {
    if (dataSource_) {
        dataSource_->runSearchNow();
    }
}

void ZVInboxViewController::searchBarCancelButtonClicked(platform::View&) {
    hideSearchAnimated(true);
}
