/*
 * Runs one account's conversation list: navigation buttons, an unread filter heading the table,
 * and a ZVInboxDataSource bound to the session given to setSession(). A row tap reaches
 * conversationSelected() through the data source's conversation-id observation. There, known
 * conversations open through ZVGlobals, ids with a colon open a message, and unknown ids are
 * fetched from the service once and retried. The open conversation is recorded in ZVGlobals, whose
 * change updates the list's selection after a short delay. A file handed in from outside waits,
 * with a banner over the list, until its conversation is picked, and the table's insets follow
 * that banner and the keyboard.
 */
#include "app/inbox/screen/ZVInboxViewController.h"

#include "ZelvoKit/ZelvoApi/api/ZVApiRequest.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/base/ZVError.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "app/inbox/menus/ZVConversationActionsMenu.h"
#include "app/inbox/screen/ZVSearchOverlay.h"
#include "app/inbox/sections/ZVInboxDataSource.h"
#include "app/shell/ZVGlobals.h"
#include "app/shell/ZVHandedFile.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Scheduler.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controllers/navigation/NavigationItem.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/resources/Images.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/text/AttributedText.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/menus/ZVSlideInMenu.h"
#include "toolkit/screens/ZVSwipeGestureRecognizer.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/widgets/ZVBackgroundView.h"
#include "toolkit/widgets/ZVBranding.h"
#include "toolkit/widgets/ZVSearchBar.h"
#include "toolkit/widgets/ZVSegmentedControl.h"
#include "toolkit/widgets/ZVUnreadBadge.h"

#include <QtCore/QJsonObject>

#include <utility>

using namespace Qt::Literals::StringLiterals;
using platform::BarButtonItem;

namespace {

// Static hook shared by every instance, empty until setNewConversationScreen() fills it.
// newConversationScreen() logs and returns null while it is empty or makes nothing.
ZVInboxViewController::NewConversationScreen& newConversationMaker() {
    static ZVInboxViewController::NewConversationScreen make;
    return make;
}

constexpr float kPercent = 100;

// Any idiom other than Pad counts as a phone.
bool isPhone() {
    return platform::Application::shared().userInterfaceIdiom() !=
           platform::UserInterfaceIdiom::Pad;
}

}  // namespace

void ZVInboxViewController::setNewConversationScreen(NewConversationScreen make) {
    newConversationMaker() = std::move(make);
}

std::shared_ptr<platform::ViewController> ZVInboxViewController::newConversationScreen(
    const std::shared_ptr<Conversation>& conversation, int page) {
    const auto& make = newConversationMaker();
    auto screen = make ? make(conversation, page) : nullptr;
    if (!screen) {
        ZVLogError(u"ZVInboxViewController: no new-conversation screen in this version");
    }
    return screen;
}

// setUp() needs weak_from_this(), which is empty until a shared_ptr owns the object, so it runs
// after make_shared.
std::shared_ptr<ZVInboxViewController> ZVInboxViewController::create() {
    auto made = std::make_shared<ZVInboxViewController>();
    made->setUp();
    return made;
}

ZVInboxViewController::ZVInboxViewController() = default;

ZVInboxViewController::~ZVInboxViewController() {
    pickObservation_ = {};
    if (dataSource_) {
        dataSource_->releaseObservers();
    }
}

// weak_from_this() gives a pointer of the base type, hence the lock and cast. Before a shared_ptr
// owns the object, the result is empty.
std::weak_ptr<ZVInboxViewController> ZVInboxViewController::weakSelf() {
    return std::static_pointer_cast<ZVInboxViewController>(weak_from_this().lock());
}

void ZVInboxViewController::setUp() {
    setTrackingCategory(kTrackingCategory);
    setTitle(u"Conversations"_s);
    setIconName(u"icon-tab-chat"_s);
    navigationItem().setHidesBackButton(true);
    setEdgesForExtendedLayout(0);
    const auto weak = weakSelf();
    // Builds an image bar button whose action calls a member function on the controller through a
    // weak reference, so the buttons never keep it alive.
    const auto button = [weak](const QString& image, const QString& label,
                               void (ZVInboxViewController::*action)()) {
        auto item = BarButtonItem::withImage(platform::Images::named(image),
                                             BarButtonItem::Style::Plain, [weak, action](auto&) {
                                                 if (const auto self = weak.lock()) {
                                                     ((*self).*action)();
                                                 }
                                             });
        item->setAccessibilityLabel(label);
        return item;
    };
    searchButton_ =
        button(u"icon-navbar-search"_s, u"Search"_s, &ZVInboxViewController::showSearch);
    newButton_ = button(u"icon-new-conversation"_s, u"New conversation"_s,
                        &ZVInboxViewController::newConversation);
    menuButton_ =
        button(u"icon-menu-burger"_s, u"Account menu"_s, &ZVInboxViewController::showLeftMenu);
    navigationItem().setLeftBarButtonItems({menuButton_, searchButton_});
    navigationItem().setRightBarButtonItem(newButton_);

    logo_ = ZVBranding::templateImageView(u"icon-logo-header"_s, Qt::white);
    navigationItem().setTitleView(std::shared_ptr<platform::View>(logo_));

    // The search bar (a field, its buttons, their measured titles) is made when the search first
    // shows: see makeSearchBar().

    coordinatorObservation_ = {};
    // Each change of the globals' open conversation schedules updateSelection() after
    // kSelectionDelay. The timer is kept in selectionTimer_ so that releaseObservers() can cancel
    // it.
    if (ZVGlobals* globals = ZVGlobals::globals()) {
        coordinatorObservation_ =
            globals->observe(QString(ZVGlobals::kConversationIdKey), [weak](const QString&) {
                if (const auto self = weak.lock()) {
                    self->selectionTimer_ =
                        platform::Scheduler::main().after(kSelectionDelay, [weak] {
                            if (const auto self = weak.lock()) {
                                self->updateSelection();
                            }
                        });
                }
            });
    }
    if (const auto& swipe = swipeGestureRecognizer()) {
        swipe->setTarget(weak);
        swipe->setEnabled(false);
    }

    // Made now but titled later: the cleared shownUnreadCount_ below guarantees that the first
    // updateUnreadCount() differs from it and sets the titles, even for a count of zero.
    unreadFilter_ = platform::View::make<ZVSegmentedControl>();
    // The filter shows with an account only, whose start sets its titles with the account's count
    // (see updateUnreadCount()): titles set here would be made, styled and measured for nothing.
    shownUnreadCount_.reset();
    unreadFilter_->addTarget(platform::Control::ValueChanged, [weak](platform::Control&) {
        if (const auto self = weak.lock()) {
            self->filterChanged();
        }
    });
}

// Built lazily by setSearchVisible(); sizeToFit gives it its height before the navigation bar's
// bounds set its frame.
void ZVInboxViewController::makeSearchBar() {
    searchBar_ = platform::View::make<ZVSearchBar>();
    searchBar_->setShowSeparator(false);
    searchBar_->setHeaderStyle(true);
    searchBar_->setDelegate(weakSelf());
    searchBar_->sizeToFit();
}

void ZVInboxViewController::loadView() {
    table_ = platform::View::make<platform::TableView>(QRectF(), platform::TableView::Style::Plain);
    table_->setSeparatorColor(Qt::transparent);
    table_->setBackgroundColor(Qt::white);
    table_->setRowHeight(kRowHeight);
    table_->setBackgroundView(platform::View::make<ZVBackgroundView>());
    setView(table_);
    actionsMenu_ = ZVActionMenuHost::attach<ZVConversationActionsMenu>(table_);
}

unsigned ZVInboxViewController::supportedInterfaceOrientations() const {
    // Phones are held to kPortrait; other idioms keep the base class's set.
    constexpr unsigned kPortrait = 2;
    return isPhone() ? kPortrait : ZVViewController::supportedInterfaceOrientations();
}

// --- the account ---

void ZVInboxViewController::setSession(const std::shared_ptr<ZVRepositorySession>& session) {
    // The same session again keeps the list, its filter and its scroll place untouched.
    if (session == session_) {
        return;
    }
    (void)view();
    // The old data source stops observing, and the pick observation goes with it, before that
    // source is dropped.
    if (dataSource_) {
        dataSource_->releaseObservers();
        pickObservation_ = {};
    }
    session_ = session;
    dataSource_.reset();
    if (session) {
        dataSource_ = ZVInboxDataSource::create(table_, session);
        // One record of the open conversation, the coordinator's: however it was opened or
        // closed, a tap on a row opens that row's conversation, or shows it when it is open.
        dataSource_->setSelectionSource([] {
            const ZVGlobals* globals = ZVGlobals::globals();
            return globals ? globals->conversationId() : QString();
        });
        const auto weak = weakSelf();
        pickObservation_ = dataSource_->observe(
            QString(ZVInboxDataSource::kConversationIdKey), [weak](const QString&) {
                if (const auto self = weak.lock(); self && self->dataSource_) {
                    self->conversationSelected(self->dataSource_->conversationId());
                }
            });
    }
    // Each new source starts with the filter on its first segment.
    unreadFilter_->setSelectedSegmentIndex(0);
    table_->setDataSource(dataSource_);
    table_->setDelegate(dataSource_);
    table_->reloadData();
    if (dataSource_) {
        dataSource_->setHeaderView(unreadFilter_);
        dataSource_->setHeaderViewRequiresDrag(false);
    }
    // Another account's list starts at its top, whatever place a search kept.
    inboxOffset_.reset();
    scrollToTop();
    // Recomputes the badge and filter titles for the new account.
    updateUnreadCount();
}

void ZVInboxViewController::releaseObservers() {
    ZVViewController::releaseObservers();
    coordinatorObservation_ = {};
    // Also cancels any pending selection update, so it cannot fire after the observers are gone.
    selectionTimer_.cancel();
}

void ZVInboxViewController::filterChanged() {
    if (dataSource_) {
        // Segment 1 filters unread and segment 0 shows all, matching the title order in
        // setFilterTitles().
        dataSource_->setFilterUnread(unreadFilter_->selectedSegmentIndex() == 1);
    }
}

// Example: a count of 3 gives the unread title followed by " (3)"; 0 or less shows the bare title.
void ZVInboxViewController::setFilterTitles(long count) {
    unreadFilter_->setSectionTitles(
        {kAllTitle, count < 1 ? kUnreadTitle : platform::format(u"%@ (%ld)", kUnreadTitle, count)});
}

void ZVInboxViewController::updateUnreadCount() {
    // Example: 5 unread, with the open conversation still notifying as unread, gives 4, and the
    // badge shows 4.
    long count = session_ ? static_cast<long>(session_->unreadCount()) : 0;
    // The open conversation is being read: it does not count.
    const ZVGlobals* globals = ZVGlobals::globals();
    const ZVConversationPages* pages = globals ? globals->conversationPages() : nullptr;
    if (pages && session_ && !pages->conversationId().isEmpty()) {
        const auto open = session_->conversationFromId(pages->conversationId());
        if (open && open->isNotifyingUnread()) {
            --count;
        }
    }
    // Called on every change of any account's count and at each appearance: the badge picture and
    // the filter's labels are made again only when the number they show changes.
    if (shownUnreadCount_ == count) {
        return;
    }
    shownUnreadCount_ = count;
    // Below 1 the back item gets an empty image, which replaces any earlier badge.
    if (count < 1) {
        navigationItem().setBackBarButtonItem(
            BarButtonItem::withImage(QImage(), BarButtonItem::Style::Plain, {}));
    } else {
        navigationItem().setBackBarButtonItem(BarButtonItem::withImage(
            ZVUnreadBadge::badgeWithNumber(count), BarButtonItem::Style::Plain, {}));
    }
    setFilterTitles(count);
}

// Copies the globals' open conversation id into the list's selection; with no globals the
// selection is empty.
void ZVInboxViewController::updateSelection() {
    if (!dataSource_) {
        return;
    }
    const ZVGlobals* globals = ZVGlobals::globals();
    dataSource_->setConversationId(globals ? globals->conversationId() : QString());
}

// --- picks ---

void ZVInboxViewController::conversationSelected(const QString& conversationId) {
    // Any tap dismisses the search keyboard, even when the pick goes no further.
    if (searchBar_) {
        searchBar_->resignFirstResponder();
    }
    if (!session_ || conversationId.isEmpty()) {
        return;
    }
    // An id holding a colon names a message by conversation id and message number, and
    // openMessage() takes it.
    if (conversationId.contains(u':')) {
        openMessage(conversationId);
    } else {
        const auto conversation = session_->conversationFromId(conversationId);
        // Not in the session yet: fetchConversation() asks the service, and its answer calls back
        // here.
        if (!conversation) {
            fetchConversation(conversationId);
            return;
        }
        // Found, so the fetch mark is cleared; a later miss for this id will be fetched again.
        fetchedId_.clear();
        // Exchange empties pendingFile_ before setPendingFile(nullptr), so the file moved to the
        // conversation is not discarded as a dropped one.
        if (const auto file = std::exchange(pendingFile_, nullptr)) {
            closedForHandOff_.clear();
            conversation->addPendingFile(file);
            setPendingFile(nullptr);
            // The destination is picked: only now does the file go out.
            if (!conversation->pendingFiles().empty()) {
                startHandedFileUpload(conversation->pendingFiles().back());
            }
        }
        // A new conversation is pushed onto this navigation stack; any other opens through the
        // globals, whose observer then updates this list's selection.
        if (conversation->isNewConversation()) {
            if (auto screen = newConversationScreen(conversation, kNewConversationPage)) {
                if (platform::NavigationController* navigation = navigationController()) {
                    navigation->pushViewController(screen, true);
                }
            }
        } else if (ZVGlobals* globals = ZVGlobals::globals()) {
            globals->setConversationId(conversationId);
        }
        // On phones the search closes after kHideSearchDelay; the timer is kept in
        // hideSearchTimer_.
        if (isPhone()) {
            const auto weak = weakSelf();
            hideSearchTimer_ = platform::Scheduler::main().after(kHideSearchDelay, [weak] {
                if (const auto self = weak.lock()) {
                    self->hideSearch();
                }
            });
        }
    }
    table_->endEditing(true);
    updateUnreadCount();
}

void ZVInboxViewController::openMessage(const QString& guid) {
    // Example: "abc:42" gives conversation "abc" and message 42. A non-number after the colon
    // leaves numbered false, and nothing opens.
    const QString conversationId = guid.section(u':', 0, 0);
    bool numbered = false;
    const qint64 messageNr = guid.section(u':', 1).toLongLong(&numbered);
    const auto message = numbered ? session_->messageFromKey(conversationId, messageNr) : nullptr;
    ZVGlobals* globals = ZVGlobals::globals();
    if (message && globals) {
        globals->setConversationId(
            ZVOpenRequest{message->conversationId(), std::nullopt, message->messageNr()}, true);
    }
}

void ZVInboxViewController::fetchConversation(const QString& conversationId) {
    // The service's answer came and still lacked it: the pick ends here, or it would ask forever.
    if (fetchedId_ == conversationId) {
        fetchedId_.clear();
        ZVLogError(u"ZVInboxViewController: conversation %@ not found", conversationId);
        if (dataSource_) {
            dataSource_->setConversationId(QString());
        }
        return;
    }
    // Asks the service to sync the conversation. On success the retry runs only while the globals
    // hold no open conversation id, and it is marked with fetchedId_, so a second miss stops
    // above.
    const auto request = std::make_shared<ZVApiRequest>(
        u"conversation/sync/%@", conversationId, QJsonObject{{u"mk_direction"_s, u"ic_tiny"_s}});
    const auto weak = weakSelf();
    request->setSuccessHandler([weak, conversationId] {
        const auto self = weak.lock();
        const ZVGlobals* globals = ZVGlobals::globals();
        if (!self || (globals && !globals->conversationId().isEmpty())) {
            return;
        }
        self->fetchedId_ = conversationId;
        self->conversationSelected(conversationId);
    });
    // On failure the mark is cleared and the list's selection emptied, so the row does not stay
    // selected; an error object, when present, shows as an alert.
    request->setErrorHandler([weak](const ZVErrorPtr& error) {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        self->fetchedId_.clear();
        if (self->dataSource_) {
            self->dataSource_->setConversationId(QString());
        }
        if (error) {
            ZVAlertView::showError(*error, kOpenFailedTitle);
        }
    });
    // The stream may bring the conversation before this answer comes.
    session_->followLoad(request, conversationId);
    session_->sendRequest(request);
}

// Does nothing without a session. closedForNew_ remembers the conversation open before, so that
// viewWillAppear() can reopen it on return when nothing else is queued.
void ZVInboxViewController::newConversation() {
    ZVGlobals* globals = ZVGlobals::globals();
    if (!session_) {
        return;
    }
    if (globals) {
        closedForNew_ = globals->conversationId();
        globals->setConversationId(QString());
    }
    if (const auto created = session_->createNewConversation()) {
        conversationSelected(created->conversationId());
    }
}

// --- the pending file ---

void ZVInboxViewController::setPendingFile(const std::shared_ptr<File>& file) {
    // A file replaced or dropped before the user picked its conversation leaves nothing behind.
    if (const auto previous = std::exchange(pendingFile_, file); previous && previous != file) {
        discardHandedFile(previous);
    }
    (void)view();
    if (file) {
        if (!fileBanner_) {
            fileBanner_ = platform::View::make<ZVMessageBanner>();
            fileBanner_->setDelegate(weakSelf());
            if (platform::View* parent = table_->superview()) {
                parent->addSubview(fileBanner_);
            }
        }
        // A large file shows at once, its copy still being written: the banner follows it.
        pendingCopy_ =
            file->observe(QStringList{QStringLiteral("status"), QStringLiteral("uploadProgress")},
                          [this](const QString&) { updateFileBanner(); });
        updateFileBanner();
        // Re-applies the top inset so that it now includes the banner's height.
        setTopInset(topInset_);
        // An offset of minus the top inset shows the first row just under the banner.
        table_->setContentOffset({0, -table_->contentInset().top});
    } else {
        pendingCopy_ = {};
        if (fileBanner_) {
            fileBanner_->removeFromSuperview();
            fileBanner_.reset();
        }
        updateInsets();
        // The list had been moved down under the banner: without it, it starts at its top again
        // rather than below an empty band where the banner was.
        const QPointF offset = table_->contentOffset();
        const qreal top = -table_->contentInset().top;
        // Only an offset above the new top is moved. Example: top 0 after the banner leaves, with
        // offset -44, becomes 0, while a list scrolled down stays put.
        if (offset.y() < top) {
            table_->setContentOffset({offset.x(), top});
        }
    }
    view()->setNeedsLayout();
}

void ZVInboxViewController::updateFileBanner() {
    if (!pendingFile_ || !fileBanner_) {
        return;
    }
    // Example: status Uploading with progress 0.25 gives the text followed by " (copying, 25%)";
    // any other status, or no progress, shows the plain text.
    const QString text = platform::format(u"Select destination for '%@'", pendingFile_->fileName());
    // A handed file uploads only once its conversation is picked: until then "uploading" is its
    // copy being written.
    const float copied =
        pendingFile_->status() == File::Status::Uploading ? pendingFile_->uploadProgress() : 0.0F;
    fileBanner_->setMessage(
        copied > 0 ? platform::format(u"%@ (copying, %@%%)", text,
                                      QString::number(static_cast<int>(copied * kPercent)))
                   : text);
}

void ZVInboxViewController::bannerClosed(ZVMessageBanner&) {
    // The closed conversation is taken before setPendingFile() runs. It is reopened only on
    // non-phones, and only when nothing is queued to open next.
    const QString closed = std::exchange(closedForHandOff_, QString());
    setPendingFile(nullptr);
    ZVGlobals* globals = ZVGlobals::globals();
    if (!isPhone() && !closed.isEmpty() && globals && globals->nextConversationId().isEmpty()) {
        globals->setConversationId(closed);
    }
}

void ZVInboxViewController::setClosedForHandOff(const QString& conversationId) {
    // A second file handed while one waits finds the pane already emptied by the first.
    if (!pendingFile_) {
        closedForHandOff_ = conversationId;
    }
}

void ZVInboxViewController::setTopInset(qreal inset) {
    topInset_ = inset;
    updateInsets();
}

void ZVInboxViewController::updateInsets() {
    if (!table_) {
        return;
    }
    platform::EdgeInsets insets = table_->contentInset();
    // Example: a top inset of 64 with a 44-high banner gives 108; the bottom follows the
    // keyboard's height.
    insets.top = topInset_ + (fileBanner_ ? fileBanner_->bounds().height() : 0);
    insets.bottom = keyboardHeight();
    table_->setContentInset(insets);
}

void ZVInboxViewController::viewDidLayoutSubviews() {
    ZVViewController::viewDidLayoutSubviews();
    // The navigation's container puts the screen's own view back on top when it lays out.
    if (searchOverlay_) {
        if (platform::View* parent = searchOverlay_->superview()) {
            searchOverlay_->setFrame(parent->bounds());
            parent->bringSubviewToFront(searchOverlay_.get());
        }
    }
    // The banner spans the table's top edge at its own height and is raised above the table after
    // each layout.
    if (fileBanner_ && table_) {
        const QRectF frame = table_->frame();
        fileBanner_->setFrame(
            QRectF(frame.left(), frame.top(), frame.width(), fileBanner_->bounds().height()));
        if (platform::View* parent = fileBanner_->superview()) {
            parent->bringSubviewToFront(fileBanner_.get());
        }
    }
}

// --- appearance ---

void ZVInboxViewController::viewWillAppear(bool animated) {
    ZVViewController::viewWillAppear(animated);
    // Reopens the conversation closed by newConversation() unless another is queued; the exchange
    // clears the mark, so this happens only once.
    if (const QString closed = std::exchange(closedForNew_, QString()); !closed.isEmpty()) {
        ZVGlobals* globals = ZVGlobals::globals();
        if (globals && globals->nextConversationId().isEmpty()) {
            globals->setConversationId(closed);
        }
    }
    updateSelection();
    if (dataSource_) {
        dataSource_->setHeaderView(unreadFilter_);
    }
}

void ZVInboxViewController::viewDidAppear(bool animated) {
    ZVViewController::viewDidAppear(animated);
    // Adds the banner again so that it sits last among its parent's subviews, above the table.
    if (fileBanner_ && table_) {
        fileBanner_->removeFromSuperview();
        if (platform::View* parent = table_->superview()) {
            parent->addSubview(fileBanner_);
        }
    }
}

// Each keyboard change re-runs updateInsets() after the base class has handled the notification;
// the two handlers below do the same.
void ZVInboxViewController::keyboardWillShow(const platform::Notification& notification) {
    ZVViewController::keyboardWillShow(notification);
    updateInsets();
}

void ZVInboxViewController::keyboardWillChangeFrame(const platform::Notification& notification) {
    ZVViewController::keyboardWillChangeFrame(notification);
    updateInsets();
}

void ZVInboxViewController::keyboardWillHide(const platform::Notification& notification) {
    ZVViewController::keyboardWillHide(notification);
    updateInsets();
}

std::shared_ptr<ZVSlideInMenu> ZVInboxViewController::menuForSide(ZVMenuSide side) {
    const ZVGlobals* globals = ZVGlobals::globals();
    // Only the left side has a menu, the session menu's; no globals or no session menu gives null.
    if (side != ZVMenuSide::Left || !globals || !globals->sessionMenu()) {
        return nullptr;
    }
    return globals->sessionMenu()->slideInMenu();
}

void ZVInboxViewController::scrollToTop() {
    if (table_) {
        table_->setContentOffset({0, 0});
    }
}
