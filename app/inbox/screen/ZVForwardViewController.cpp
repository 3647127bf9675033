/*
 * Presents a picker of the account's conversations so that one message can be sent on to one of
 * them. create() builds the controller and wires its cancel button and search bar, and loadView()
 * puts that bar atop a plain table. On each appearance the inbox screen gives up its session, and
 * a ZVInboxDataSource over the message's own session fills the table. Its conversation-id change
 * drives picked(), which hands the conversation and message to the process-wide forwarder
 * installed by setForwarder(). On leaving, unless a screen is presented above it, the picker drops
 * its data source and the inbox gets the global session back.
 */
#include "app/inbox/screen/ZVForwardViewController.h"

#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "app/inbox/screen/ZVInboxViewController.h"
#include "app/inbox/sections/ZVInboxDataSource.h"
#include "app/shell/ZVGlobals.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controllers/navigation/NavigationItem.h"
#include "platform/ui/table/TableView.h"
#include "toolkit/widgets/ZVSearchBar.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Function-local static, so every picker shares one forwarder built on first use. It stays empty
// until setForwarder() fills it, and picked() then only logs.
ZVForwardViewController::Forwarder& forwarder() {
    static ZVForwardViewController::Forwarder forward;
    return forward;
}

// Yields null for a null message and also when the message's session is not a ZVRepositorySession;
// either way the picker shows no list.
std::shared_ptr<ZVRepositorySession> sessionOf(const std::shared_ptr<Message>& message) {
    return message ? std::dynamic_pointer_cast<ZVRepositorySession>(message->session()) : nullptr;
}

}  // namespace

void ZVForwardViewController::setForwarder(Forwarder forward) {
    forwarder() = std::move(forward);
}

// setUp() relies on shared_from_this(), which only works once a shared_ptr owns the object, so it
// runs here after make_shared and not in the constructor.
std::shared_ptr<ZVForwardViewController> ZVForwardViewController::create(
    const std::shared_ptr<Message>& message) {
    auto made = std::make_shared<ZVForwardViewController>(message);
    made->setUp();
    return made;
}

ZVForwardViewController::ZVForwardViewController(std::shared_ptr<Message> message)
    : message_(std::move(message)) {}

// Ends the pick observation before the data source lets go of its observers, the same order
// viewWillDisappear uses.
ZVForwardViewController::~ZVForwardViewController() {
    pickObservation_ = {};
    if (dataSource_) {
        dataSource_->releaseObservers();
    }
}

void ZVForwardViewController::setUp() {
    navigationItem().setTitle(kTitle);
    // The button and search bar callbacks hold only a weak reference, so neither keeps the
    // controller alive.
    const std::weak_ptr<ZVForwardViewController> weak =
        std::static_pointer_cast<ZVForwardViewController>(shared_from_this());
    auto cancel = platform::BarButtonItem::withTitle(
        kCancelTitle, platform::BarButtonItem::Style::Plain, [weak](auto&) {
            if (const auto self = weak.lock()) {
                self->cancel();
            }
        });
    cancel->setAnswersBackKeys(true);
    navigationItem().setLeftBarButtonItem(cancel);
    searchBar_ = platform::View::make<ZVSearchBar>();
    searchBar_->sizeToFit();
    searchBar_->setDelegate(weak);
    searchBar_->setShowSeparator(false);
}

void ZVForwardViewController::loadView() {
    table_ = platform::View::make<platform::TableView>(QRectF(), platform::TableView::Style::Plain);
    table_->setSeparatorColor(Qt::transparent);
    table_->setTableHeaderView(searchBar_);
    setView(table_);
}

void ZVForwardViewController::cancel() {
    if (platform::ViewController* presenting = presentingViewController()) {
        presenting->dismissViewController(true);
    }
}

void ZVForwardViewController::viewWillAppear(bool animated) {
    ZVViewController::viewWillAppear(animated);
    ZVGlobals* globals = ZVGlobals::globals();
    // Only one data source may be the labels' delegate: the inbox lets go while this shows.
    if (globals && globals->inboxViewController()) {
        globals->inboxViewController()->setSession(nullptr);
    }
    const auto session = sessionOf(message_);
    // No session means no list. A data source already present means the picker is reappearing
    // after a screen it presented has closed, and its list, search and scroll place are kept as
    // they were.
    if (!session || dataSource_) {
        return;
    }
    dataSource_ = ZVInboxDataSource::create(table_, session);
    // Options are set before the table is bound and reloaded, so the first load already reflects
    // them.
    dataSource_->setAllowMessageSearch(false);
    dataSource_->setShowNew(true);
    table_->setDataSource(dataSource_);
    table_->setDelegate(dataSource_);
    table_->reloadData();
    const std::weak_ptr<ZVForwardViewController> weak =
        std::static_pointer_cast<ZVForwardViewController>(shared_from_this());
    // A change of the data source's conversation id is a tap on a row, and it is what leads to
    // picked().
    pickObservation_ = dataSource_->observe(QString(ZVInboxDataSource::kConversationIdKey),
                                            [weak](const QString&) {
                                                if (const auto self = weak.lock()) {
                                                    self->picked();
                                                }
                                            });
}

void ZVForwardViewController::viewWillDisappear(bool animated) {
    ZVViewController::viewWillDisappear(animated);
    // A screen presented over the picker (the new conversation) leaves it in place.
    if (presentedViewController()) {
        return;
    }
    // The table is unbound before the data source is released, so the table no longer calls into
    // it.
    if (table_) {
        table_->setDataSource({});
        table_->setDelegate({});
    }
    pickObservation_ = {};
    if (dataSource_) {
        dataSource_->releaseObservers();
        dataSource_.reset();
    }
    ZVGlobals* globals = ZVGlobals::globals();
    if (globals && globals->inboxViewController()) {
        // Gives the inbox back the global session that viewWillAppear took from it.
        globals->inboxViewController()->setSession(globals->session());
    }
}

// Resolves the tapped id in the message's session; an empty or unknown id ends the pick quietly.
// The message is forwarded before any screen changes. A new conversation then gets its screen
// presented over the picker, which viewWillDisappear leaves in place. Any other conversation is
// opened through the globals: once the picker's dismissal completes, or at once when nothing
// presented it.
void ZVForwardViewController::picked() {
    const auto session = sessionOf(message_);
    const QString id = dataSource_ ? dataSource_->conversationId() : QString();
    const auto conversation = session ? session->conversationFromId(id) : nullptr;
    if (!conversation) {
        return;
    }
    if (const auto& forward = forwarder()) {
        forward(conversation, message_);
    } else {
        ZVLogError(u"ZVForwardViewController: forwarding is not available in this version");
    }
    if (conversation->isNewConversation()) {
        if (auto screen = ZVInboxViewController::newConversationScreen(
                conversation, ZVInboxViewController::kNewConversationPage)) {
            presentViewController(std::make_shared<platform::NavigationController>(screen), true);
        }
        return;
    }
    platform::ViewController* presenting = presentingViewController();
    // Captures only the id, so the completion does not depend on the controller outliving its
    // dismissal.
    const auto open = [id] {
        if (ZVGlobals* globals = ZVGlobals::globals()) {
            globals->setConversationId(id);
        }
    };
    if (presenting) {
        presenting->dismissViewController(false, open);
    } else {
        open();
    }
}

void ZVForwardViewController::searchBarTextDidChange(platform::View&, const QString& text) {
    if (dataSource_) {
        dataSource_->setSearchText(text);
    }
}

void ZVForwardViewController::searchBarCancelButtonClicked(platform::View&) {
    searchBar_->setText(QString(""));
    searchBar_->resignFirstResponder();
}

void ZVForwardViewController::searchBarTextDidBeginEditing(platform::View&) {
    searchBar_->setShowClose(true);
}

void ZVForwardViewController::searchBarTextDidEndEditing(platform::View&) {
    searchBar_->setShowClose(false);
}
