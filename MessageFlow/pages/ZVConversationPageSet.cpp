/*
 * Drives the pages of one open conversation (messages, search, pins, files, tasks, members,
 * settings) in a navigation controller. On a phone, each page is a screen stacked over the
 * messages screen, and a slide-in conversation menu picks pages. On a tablet, the other pages show
 * as an overlay in the messages screen, and a page menu sits at its right side. setActivePageIndex
 * makes sure the messages screen exists, has activatePage show the page, and then updates both
 * menus to mark it. Menu picks come in through an observation of the selected index and are
 * applied after a delay by synchronizeWithMenu. Navigation changes come in through
 * notifyViewControllerChange, which does nothing while switching_ is set.
 */
#include "MessageFlow/pages/ZVConversationPageSet.h"

#include "MessageFlow/pages/ZVConversationPageRegistry.h"
#include "MessageFlow/pages/ZVConversationPageScreen.h"
#include "MessageFlow/pages/ZVTableAndBottomViewController.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "app/shell/ZVGlobals.h"
#include "platform/foundation/Application.h"
#include "platform/ui/animation/ViewAnimation.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "toolkit/menus/ZVSlideInMenu.h"
#include "toolkit/menus/ZVVerticalMenu.h"
#include "toolkit/menus/ZVVerticalMenuItem.h"
#include "toolkit/richtext/message/ZVRichMessageRepresentation.h"
#include "toolkit/screens/ZVSwipeGestureRecognizer.h"
#include "toolkit/screens/ZVViewController.h"

#include <QtCore/QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace {

// The set built last, together with its instance number. The destructor clears these only when
// they still name that set, so destroying an older set after a newer one was built leaves the
// newer one current.
ZVConversationPageSet* current = nullptr;
std::uint64_t currentInstance = 0;
std::uint64_t instances = 0;

const QString kEllipsis = u"..."_s;

struct PageInfo {
    const char16_t* icon;
    const char16_t* title;
};
// Entry i gives the icon and title of page index i, as the constructor pairs them, so the order
// must follow the page numbers.
constexpr PageInfo kPages[ZVConversationPageSet::kPageCount] = {
    {u"icon-conversation", u"Messages"},
    {u"icon-search", u"Search"},
    {u"icon-pin", u"Pinned messages"},
    {u"icon-file", u"Files"},
    {u"icon-task", u"Tasks"},
    {u"icon-members", u"Members"},
    {u"icon-settings", u"Settings"},
};

// A null screen is never on top.
bool isTop(platform::NavigationController& navigation, const platform::ViewController* screen) {
    return screen != nullptr && navigation.topViewController() == screen;
}

}  // namespace

// The target of every page screen's swipe recogniser, which holds its target weakly: the pages
// own it, so swipes stop reaching them when they go.
class ZVConversationPageSet::SwipeTarget : public ZVSwipeGestureRecognizerDelegate {
public:
    explicit SwipeTarget(ZVConversationPageSet& pages) : pages_(pages) {}
    void swipeLeft() override { pages_.swipeLeft(); }
    void swipeRight() override { pages_.swipeRight(); }
    std::shared_ptr<ZVSlideInMenu> menuForSide(ZVMenuSide side) override {
        return pages_.menuForSide(side);
    }

private:
    ZVConversationPageSet& pages_;
};

ZVConversationPageSet::ZVConversationPageSet(
    std::shared_ptr<Conversation> conversation, int page,
    const std::shared_ptr<platform::NavigationController>& navigation)
    : conversation_(std::move(conversation)),
      navigation_(navigation),
      tablet_(platform::Application::shared().userInterfaceIdiom() ==
              platform::UserInterfaceIdiom::Pad),
      swipeTarget_(std::make_shared<SwipeTarget>(*this)),
      instance_(++instances) {
    const auto& registry = ZVConversationPageRegistry::shared();
    // The page menu exists only on a tablet, and only when the registry can make one. Items for
    // pages the registry does not have are removed from it.
    if (tablet_ && registry.makePageMenu) {
        pageMenu_ = registry.makePageMenu();
        if (pageMenu_) {
            dropUnofferedItems(*pageMenu_);
            observeMenu(*pageMenu_, pageMenuObservation_);
        }
    }
    // The page entries must exist before setActivePageIndex, which indexes pages_.
    for (int i = 0; i < kPageCount; ++i) {
        pages_.emplace_back(QString::fromUtf16(kPages[i].icon), QString::fromUtf16(kPages[i].title),
                            i);
    }
    // A page the registry does not have leaves the active index unchanged. make() gives up when no
    // page ends up active.
    setActivePageIndex(page, true);
    topicObservation_ = conversation_->observe(u"topicText"_s, [this](const QString&) {
        // The messages page follows the topic; the other pages keep the titles they have.
        if (const auto messages = viewControllerForPage(MessagesPage)) {
            messages->setTitle(messagesTitle());
        }
    });
    deletedObservation_ = conversation_->observe(u"isDeleted"_s, [this](const QString&) {
        // A conversation that is deleted while open is left by clearing the open conversation id.
        if (conversation_->isDeleted()) {
            leaveConversation();
        }
    });
    // The set built last becomes the one conversationPages() returns.
    current = this;
    currentInstance = instance_;
}

ZVConversationPageSet::~ZVConversationPageSet() {
    if (currentInstance == instance_) {
        current = nullptr;
        currentInstance = 0;
    }
    // A conversation menu still attached to a view is removed at once, with no animation.
    if (conversationMenu_ && conversationMenu_->superview() != nullptr) {
        conversationMenu_->disappearWithSpeed(0);
    }
    conversation_->releaseMessages();
}

std::unique_ptr<ZVConversationPages> ZVConversationPageSet::make(
    const std::shared_ptr<Conversation>& conversation, const ZVOpenRequest& request,
    const std::shared_ptr<platform::NavigationController>& navigation) {
    const auto& registry = ZVConversationPageRegistry::shared();
    // Gives no pages when the conversation or the navigation is missing, or when the registry has
    // no messages page.
    if (!conversation || !navigation || !registry.hasPage(MessagesPage)) {
        return nullptr;
    }
    int page = MessagesPage;
    // An explicit page wins. Otherwise, a requested message that is pinned opens the pins page.
    // Example: message 42 is pinned, so PinsPage is chosen, which falls back to MessagesPage when
    // the registry lacks it.
    if (request.page) {
        page = *request.page;
    } else if (request.messageNr) {
        const auto message = conversation->messageByNumber(*request.messageNr, true);
        page = message && message->isPinned() ? PinsPage : MessagesPage;
    }
    if (!registry.hasPage(page)) {
        page = MessagesPage;
    }
    auto pages = std::make_unique<ZVConversationPageSet>(conversation, page, navigation);
    if (pages->activePageIndex() < 0) {
        return nullptr;
    }
    if (request.messageNr) {
        pages->focusMessage(*request.messageNr);
    }
    return pages;
}

ZVConversationPageSet* ZVConversationPageSet::conversationPages() {
    return current;
}

QString ZVConversationPageSet::cutTitle(const QString& topic, int length) {
    // A topic shorter than length comes back unchanged. Example: with length 20, a 25-unit topic
    // keeps its first 20 units (fewer when unit 20 splits a grapheme), followed by "...".
    if (topic.size() < length) {
        return topic;
    }
    // A cut inside a character (a surrogate pair, an emoji sequence) backs off to its start.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, topic);
    graphemes.setPosition(length);
    if (!graphemes.isAtBoundary()) {
        graphemes.toPreviousBoundary();
    }
    // The position is kept from going below 0, so left() is never given a negative count.
    return topic.left(std::max<qsizetype>(0, graphemes.position())) + kEllipsis;
}

QString ZVConversationPageSet::messagesTitle() const {
    return cutTitle(conversation_->topicText(), tablet_ ? kTabletTitleLength : kTitleLength);
}

QString ZVConversationPageSet::conversationId() const {
    return conversation_->conversationId();
}

std::shared_ptr<ZVViewController> ZVConversationPageSet::viewControllerForPage(int index) const {
    // Any index outside 0 to kPageCount - 1 gives null.
    return index >= 0 && index < kPageCount ? pages_[index].viewController() : nullptr;
}

std::shared_ptr<platform::ViewController> ZVConversationPageSet::showingPage() const {
    return viewControllerForPage(activePageIndex_);
}

std::shared_ptr<ZVTableAndBottomViewController> ZVConversationPageSet::messagesBase() const {
    return std::dynamic_pointer_cast<ZVTableAndBottomViewController>(
        viewControllerForPage(MessagesPage));
}

bool ZVConversationPageSet::canNavigateToPage(int index) const {
    if (!ZVConversationPageRegistry::shared().hasPage(index)) {
        return false;
    }
    // Search can be reached only while the conversation has search text.
    return index != SearchPage || !conversation_->searchText().isEmpty();
}

// --- screens ---

std::shared_ptr<ZVViewController> ZVConversationPageSet::createPageViewController(int index) {
    // Only the messages screen shows the topic. On a phone, the other screens get their page
    // title, and on a tablet they get none here. The menu button shows only on the phone's
    // messages screen and the close button only on the tablet's. Every screen's swipes go to the
    // one shared target.
    auto screen = pages_[index].createViewController(conversation_, index);
    if (!screen) {
        return nullptr;
    }
    if (index == MessagesPage) {
        screen->setTitle(messagesTitle());
    } else if (!tablet_) {
        screen->setTitle(pages_[index].title());
    }
    screen->setShowMenuButton(index == MessagesPage && !tablet_);
    screen->setShowCloseButton(index == MessagesPage && tablet_);
    screen->swipeGestureRecognizer()->setTarget(swipeTarget_);
    // pageMenu_ exists only on a tablet, so only there does the messages screen get the page menu
    // at its right side.
    if (index == MessagesPage && pageMenu_) {
        if (const auto base = messagesBase()) {
            base->setRightSideView(pageMenu_);
        }
    }
    return screen;
}

bool ZVConversationPageSet::showMessagesScreen(int target, bool animated) {
    const auto navigation = navigation_.lock();
    const auto messages = createPageViewController(MessagesPage);
    if (!navigation || !messages) {
        return false;
    }
    // On a phone, opening straight onto the messages page pushes the messages screen with the
    // requested animation.
    if (!tablet_ && target == MessagesPage) {
        ZVLogError(u"PushMessagePageVC: %@", conversation_->conversationId());
        navigation->pushViewController(messages, animated);
        return true;
    }
    // Otherwise the stack is replaced by its root and the messages screen, sized and laid out
    // first. On a phone the messages screen then lies under the page activatePage pushes next. On
    // a tablet it cross-dissolves in.
    const auto frame = navigation->view()->bounds();
    messages->view()->setFrame(frame);
    messages->viewWillLayoutSubviews();
    platform::NavigationController::Stack stack;
    if (!navigation->viewControllers().empty()) {
        stack.push_back(navigation->viewControllers().front());
    }
    stack.push_back(messages);
    const auto replace = [&] { navigation->setViewControllers(stack, false); };
    if (tablet_) {
        platform::ViewAnimation::transition(*navigation->view(), kCrossDissolveDuration,
                                            platform::ViewAnimation::TransitionCrossDissolve,
                                            replace);
    } else {
        replace();
    }
    return true;
}

void ZVConversationPageSet::setActivePageIndex(int index, bool animated) {
    if (index == activePageIndex_ || !ZVConversationPageRegistry::shared().hasPage(index)) {
        return;
    }
    // The old flag is restored, not cleared, so a call nested in another switch leaves the outer
    // one still guarded against navigation callbacks.
    const bool wasSwitching = std::exchange(switching_, true);
    if (animated) {
        hideSideMenus();
    }
    // The messages screen must exist before any page shows. activePageIndex_ moves only when the
    // page's screen exists afterwards.
    if (pages_[MessagesPage].screen() || showMessagesScreen(index, animated)) {
        activatePage(index, animated);
        if (pages_[index].screen()) {
            activePageIndex_ = index;
        }
    }
    switching_ = wasSwitching;
    // Both menus are updated even when the switch failed, so a pick that could not be shown goes
    // back to the page on show.
    updateMenu(pageMenu_.get());
    updateMenu(conversationMenu_.get());
}

void ZVConversationPageSet::activatePage(int index, bool animated) {
    auto screen = pages_[index].viewController();
    if (!screen) {
        screen = createPageViewController(index);
    }
    const auto navigation = navigation_.lock();
    if (!screen || !navigation) {
        return;
    }
    // Editing is ended without animation before the page shows.
    if (screen->isEditing()) {
        screen->setEditing(false, false);
    }
    const auto messages = viewControllerForPage(MessagesPage);
    // On a tablet every page except messages is the messages screen's overlay, and the messages
    // page clears the overlay.
    if (tablet_) {
        if (const auto base = messagesBase()) {
            base->setOverlayViewController(index == MessagesPage ? nullptr : screen);
        }
        return;
    }
    if (isTop(*navigation, screen.get())) {
        return;
    }
    if (index == MessagesPage) {
        // Going to messages pops back to the messages screen, animated.
        navigation->popToViewController(messages.get(), true);
    } else if (index <= activePageIndex_) {
        // Put below the screen on show, so that the move looks like going back.
        platform::NavigationController::Stack stack;
        const auto& shown = navigation->viewControllers();
        // Example: on Tasks (4), picking Files (3) builds root, messages, Files, Tasks, skipping
        // nulls and duplicates, and then pops to Files with animation.
        for (const auto& controller : {shown.empty() ? nullptr : shown.front(),
                                       std::shared_ptr<platform::ViewController>(messages),
                                       std::shared_ptr<platform::ViewController>(screen),
                                       shown.empty() ? nullptr : shown.back()}) {
            if (controller && std::find(stack.begin(), stack.end(), controller) == stack.end()) {
                stack.push_back(controller);
            }
        }
        navigation->setViewControllers(stack, false);
        navigation->popToViewController(screen.get(), true);
    } else {
        // Moving forward first drops any page above messages without animation, then pushes the
        // new page.
        navigation->popToViewController(messages.get(), false);
        navigation->pushViewController(screen, animated);
    }
}

void ZVConversationPageSet::notifyViewControllerChange(platform::ViewController& shown) {
    // Ignored while a switch made here is under way. Only a screen change made from outside, such
    // as a back tap, moves the active page.
    if (switching_) {
        return;
    }
    for (int i = 0; i < kPageCount; ++i) {
        if (const auto screen = pages_[i].viewController(); screen && screen.get() == &shown) {
            setActivePageIndex(i, true);
            return;
        }
    }
}

// --- messages ---

void ZVConversationPageSet::focusMessage(std::int64_t messageNr) {
    // A pinned message opens on the pins page when that page can be reached. Otherwise the message
    // is loaded and the messages page opens. Either way, the screen of the page now active is told
    // to focus it.
    const auto message = conversation_->messageByNumber(messageNr, true);
    if (message && message->isPinned() && canNavigateToPage(PinsPage)) {
        setActivePageIndex(PinsPage);
    } else {
        conversation_->loadMessage(messageNr);
        setActivePageIndex(MessagesPage);
    }
    if (activePageIndex_ >= 0) {
        if (const auto& screen = pages_[activePageIndex_].screen()) {
            screen->focusMessage(messageNr);
        }
    }
}

void ZVConversationPageSet::focusMessage(const std::shared_ptr<Message>& message) {
    if (!message) {
        return;
    }
    const QString conversationId = message->conversationId();
    // When the message's conversation is already open, it is focused in place. Otherwise its
    // search matches are highlighted and the conversation is requested through the globals.
    if (current && current->conversationId() == conversationId) {
        current->focusMessage(message->messageNr());
        return;
    }
    if (const auto model = ZVRichMessageRepresentation::of(message)) {
        model->highlightSearchMatches();
    }
    if (ZVGlobals* globals = ZVGlobals::globals()) {
        // The request carries the page and the message: an open put off by a running transition
        // still lands on them.
        globals->setConversationId(
            ZVOpenRequest{conversationId, message->isPinned() ? PinsPage : MessagesPage,
                          message->messageNr()},
            true);
    }
}

// --- swipes ---

void ZVConversationPageSet::navigateNext() {
    // Goes to the first reachable page after the active one. Example: from Messages, a search with
    // no text is skipped, and Pins opens when it is registered. From the last page nothing
    // happens.
    for (int i = activePageIndex_ + 1; i < kPageCount; ++i) {
        if (canNavigateToPage(i)) {
            setActivePageIndex(i, true);
            return;
        }
    }
}

void ZVConversationPageSet::navigatePrev() {
    const auto navigation = navigation_.lock();
    if (!navigation || activePageIndex_ < 0) {
        return;
    }
    // On a tablet the side pages show in the messages screen's panel.
    const auto onShow = viewControllerForPage(tablet_ ? MessagesPage : activePageIndex_);
    // A screen above the shown page is popped first. At the shown page a side page returns to
    // messages, and the messages page leaves the conversation.
    if (!isTop(*navigation, onShow.get())) {
        navigation->popViewControllerAnimated(true);
    } else if (activePageIndex_ != MessagesPage) {
        setActivePageIndex(MessagesPage, true);
    } else {
        leaveConversation();
    }
}

void ZVConversationPageSet::leaveConversation() {
    if (ZVGlobals* globals = ZVGlobals::globals()) {
        globals->setConversationId(std::nullopt, true);
    }
}

void ZVConversationPageSet::swipeLeft() {
    const auto screen = showingPage();
    // Swipes do nothing while the shown page is in edit mode.
    if (screen && !screen->isEditing()) {
        navigateNext();
    }
}

void ZVConversationPageSet::swipeRight() {
    const auto screen = showingPage();
    if (screen && !screen->isEditing()) {
        navigatePrev();
    }
}

// --- menus ---

std::shared_ptr<ZVSlideInMenu> ZVConversationPageSet::menuForSide(ZVMenuSide side) {
    // Only the right side on a phone has a menu.
    return !tablet_ && side == ZVMenuSide::Right ? conversationMenu() : nullptr;
}

std::shared_ptr<ZVSlideInMenu> ZVConversationPageSet::conversationMenu() {
    const auto& registry = ZVConversationPageRegistry::shared();
    // Made lazily, once, on a phone, with items for pages the registry lacks removed.
    if (!conversationMenu_ && !tablet_ && registry.makeConversationMenu) {
        conversationMenu_ = registry.makeConversationMenu();
        if (conversationMenu_) {
            dropUnofferedItems(*conversationMenu_);
            observeMenu(*conversationMenu_, conversationMenuObservation_);
        }
    }
    // Made or shown again, it marks the page on show.
    updateMenu(conversationMenu_.get());
    return conversationMenu_;
}

void ZVConversationPageSet::dropUnofferedItems(ZVVerticalMenu& menu) {
    // A copy of the items is walked, so removing items does not disturb the loop.
    const auto items = menu.items();
    for (const auto& item : items) {
        if (!ZVConversationPageRegistry::shared().hasPage(item->tag())) {
            menu.removeItem(item);
        }
    }
}

void ZVConversationPageSet::observeMenu(ZVVerticalMenu& menu, platform::Observation& observation) {
    // Each change of the selected item schedules synchronizeWithMenu after kMenuChoiceDelay, and
    // the scheduled call is kept in menuChoice_.
    observation =
        menu.observe(QString(ZVVerticalMenu::SelectedItemIndexKey), [this](const QString&) {
            // Held by the pages: a choice made as they go is dropped with them.
            menuChoice_ = platform::Scheduler::main().after(kMenuChoiceDelay,
                                                            [this] { synchronizeWithMenu(); });
        });
}

void ZVConversationPageSet::synchronizeWithMenu() {
    const auto pickedPage = [](const ZVVerticalMenu& menu) {
        const auto item = menu.selectedItem();
        // A menu with no selected item counts as a pick of the messages page.
        return item ? item->tag() : int(MessagesPage);
    };
    if (!tablet_ && conversationMenu_) {
        const int page = pickedPage(*conversationMenu_);
        const auto menu = conversationMenu_;
        // On a phone the menu slides away to the left, the page switches without animation, and
        // the menu is then raised to the front of its parent view.
        menu->disappearLeft();
        setActivePageIndex(page, false);
        if (platform::View* parent = menu->superview()) {
            parent->bringSubviewToFront(menu.get());
        }
    } else if (tablet_ && pageMenu_) {
        setActivePageIndex(pickedPage(*pageMenu_), false);
    }
    // A choice that could not be shown goes back to the page on show.
    updateMenu(pageMenu_.get());
    updateMenu(conversationMenu_.get());
}

void ZVConversationPageSet::updateMenu(ZVVerticalMenu* menu) const {
    if (menu == nullptr) {
        return;
    }
    // On the messages page the selection is cleared first. It stays cleared when no item carries
    // that page's tag.
    if (activePageIndex_ == MessagesPage) {
        menu->setSelectedItemIndex(ZVVerticalMenu::kNotFound);
    }
    const auto& items = menu->items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The item whose tag equals the active page is selected. Example: with Tasks active, the
        // item tagged 4 is marked.
        if (items[i]->tag() == activePageIndex_) {
            menu->setSelectedItemIndex(int(i));
            return;
        }
    }
}

void ZVConversationPageSet::hideSideMenus() {
    if (conversationMenu_) {
        // Removes the conversation menu at once, with no animation.
        conversationMenu_->disappearWithSpeed(0);
    }
}

// --- life ---

void ZVConversationPageSet::notifyAppActivation() {
    // Only the messages screen hears of the activation, and only once it has been made.
    if (const auto& messages = pages_[MessagesPage].screen()) {
        messages->notifyAppActivation();
        messages->resetConsumeMessagesTimer();
    }
}

void ZVConversationPageSet::releaseObservers() {
    for (const auto& page : pages_) {
        // Every page whose screen has been made releases its observers, and then the page menu's
        // observation is dropped.
        if (const auto screen = page.viewController()) {
            screen->releaseObservers();
        }
    }
    pageMenuObservation_.reset();
}
