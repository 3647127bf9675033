// The smoke run's tour: every conversation opened, the e-mail's page shown again and again, a
// message forwarded as a user does it, and the window resized.
#include "app/zelvo/ZVSmokeRun.h"

#include "MessageEditor/ZVMessageEditor.h"
#include "MessageFlow/rows/ZVConversationCells.h"
#include "MessageFlow/rows/cells/ZVMessageCell.h"
#include "MessageFlow/screen/ZVConversationViewController.h"
#include "MessageFlow/views/ZVHtmlMessageView.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVMessageArray.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "app/inbox/cells/ZVInboxTableViewCell.h"
#include "app/inbox/screen/ZVForwardViewController.h"
#include "app/shell/ZVGlobals.h"
#include "platform/foundation/Application.h"
#include "platform/ui/animation/AnimationDriver.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/standins/WebView.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/view/Window.h"
#include "toolkit/tables/ZVTableView.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <iterator>

using namespace Qt::StringLiterals;

namespace {

// The tour's finger: apart from the mouse's touch.
constexpr int kTourTouch = 7;
// Times the tour goes back and forth between the e-mail and another conversation.
constexpr int kEmailVisits = 3;
// The sizes the window takes, in points: the smallest phone's, then a desktop's (within the
// virtual screen CI gives it).
constexpr QSize kSmallSize{320, 480};
constexpr QSize kLargeSize{1240, 900};

// On a phone, thenOpen first goes back to the inbox.
bool isPhone() {
    return platform::Application::shared().userInterfaceIdiom() ==
           platform::UserInterfaceIdiom::Phone;
}

// The newest message of the conversation the service has stored, as its number (0 for none).
std::int64_t newestStored(const Conversation& conversation) {
    // Starting at 0 means a conversation with no messages, or only pending ones, yields 0.
    // thenForward uses that as its baseline.
    std::int64_t newest = 0;
    if (const auto& list = conversation.messages()) {
        for (const auto& message : list->messages()) {
            if (!message->isPending()) {
                newest = std::max(newest, message->messageNr());
            }
        }
    }
    return newest;
}

// Depth-first search of the subview tree, returning the first T in child order. The root itself is
// not tested.
template <typename T>
T* findView(const platform::View& root) {
    for (const auto& child : root.subviews()) {
        if (auto* found = dynamic_cast<T*>(child.get())) {
            return found;
        }
        if (auto* found = findView<T>(*child)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

// Builds the tour as a queue of steps. There is one open step per conversation, then a step that
// inserts the e-mail visits and the forward once an e-mail conversation is known. Three resizes
// follow when a window is given.
void ZVSmokeRun::addTourSteps() {
    const auto session = globals_.session();
    if (!session) {
        return;
    }
    // In the inbox's order, newest first.
    std::vector<std::shared_ptr<Conversation>> conversations;
    std::ranges::copy_if(
        session->conversations(), std::back_inserter(conversations),
        [](const auto& conversation) { return !conversation->isNewConversation(); });
    // inboxTime descending, so a conversation with a later time is opened earlier.
    std::ranges::sort(conversations,
                      [](const auto& a, const auto& b) { return a->inboxTime() > b->inboxTime(); });
    for (const auto& conversation : conversations) {
        thenOpen(conversation->conversationId(), false);
    }
    // Queued after every open step, so by the time it runs thenOpen has recorded the conversations
    // showing an HTML e-mail. conversations is captured by value.
    then(u"no conversation of the tour showed an HTML e-mail"_s, [this, conversations] {
        if (emailConversations_.isEmpty()) {
            return false;
        }
        // The first e-mail conversation met in tour order is the one visited.
        const QString email = emailConversations_.front();
        // Another conversation to go to and from, and one the forward goes to.
        QString other;
        QString target;
        // other is the first non-e-mail conversation in inbox order, and target the first of them
        // that canPost; both may be the same one.
        for (const auto& conversation : conversations) {
            const QString id = conversation->conversationId();
            if (id == email) {
                continue;
            }
            if (other.isEmpty()) {
                other = id;
            }
            if (target.isEmpty() && conversation->canPost()) {
                target = id;
            }
        }
        // Ends the run with code 1 unless there is a conversation besides the e-mail and one that
        // accepts posts.
        if (other.isEmpty() || target.isEmpty()) {
            finish(1, u"the tour needs two conversations, one of them open to posts"_s);
            return false;
        }
        // Inserted before the steps that follow: the resizes and the end.
        std::deque<Step> rest = std::move(steps_);
        steps_.clear();
        // With kEmailVisits at 3 this adds six opens, alternating other and email. Each e-mail
        // open waits for the page.
        for (int visit = 0; visit < kEmailVisits; ++visit) {
            thenOpen(other, false);
            thenOpen(email, true);
        }
        thenForward(email, target);
        // The saved steps (the resizes and whatever follows) go back behind the new ones, in their
        // former order.
        for (Step& step : rest) {
            steps_.push_back(std::move(step));
        }
        return true;
    });
    // originalSize_ is read now, so the last resize restores the size the window had before the
    // tour.
    if (options_.window != nullptr) {
        originalSize_ = options_.window->size();
        thenResize(kSmallSize);
        thenResize(kLargeSize);
        thenResize(originalSize_);
    }
}

// On a phone, a back-to-inbox step comes first. The open step then runs in two passes: the first
// call selects the conversation and returns false, and later calls wait for its screen to settle.
void ZVSmokeRun::thenOpen(const QString& id, bool waitForPage) {
    if (isPhone()) {
        then(u"the inbox did not come back"_s, [this] { return backToInbox(); });
    }
    // Shared, so the flag persists between calls of one step's lambda and is separate for each
    // thenOpen.
    auto asked = std::make_shared<bool>(false);
    then(u"the conversation %1 did not show"_s.arg(id), [this, id, waitForPage, asked] {
        if (!*asked) {
            *asked = true;
            globals_.setConversationId(id);
            return false;
        }
        ZVConversationViewController* screen = conversationScreen(id);
        if (!screen || !settled()) {
            return false;
        }
        // Every conversation found showing an e-mail is recorded once, whether or not this step
        // waits for the page.
        bool pageShown = false;
        const bool email = showsHtmlEmail(*screen->view(), &pageShown);
        if (email && !emailConversations_.contains(id)) {
            emailConversations_.append(id);
        }
        // With waitForPage, the step also holds until the e-mail's web view shows its native
        // widget.
        if (waitForPage && !(email && pageShown)) {
            return false;
        }
        step(u"tour: \"%1\" shows its messages%2"_s.arg(
            screen->conversation()->topic(), email ? u" and an HTML e-mail"_s : QString()));
        return true;
    });
}

// Pops to the root with animation and reports false until only one controller is left and the
// screens have settled.
bool ZVSmokeRun::backToInbox() {
    const auto navigation = globals_.leftNavigationController();
    if (!navigation || !settled()) {
        return false;
    }
    if (navigation->viewControllers().size() > 1) {
        // As the bar's back button does.
        navigation->popToRootViewControllerAnimated(true);
        return false;
    }
    return true;
}

// Takes the first HTML message view under screen. pageShown is true only when that view has a web
// view showing its native widget.
bool ZVSmokeRun::showsHtmlEmail(const platform::View& screen, bool* pageShown) {
    auto* email = findView<ZVHtmlMessageView>(screen);
    *pageShown = email != nullptr && email->webView() && email->webView()->isShowingNativeWidget();
    return email != nullptr;
}

void ZVSmokeRun::tap(const platform::View& view) {
    const auto& window = globals_.window();
    // The view's centre, converted with a null target view, is sent as a began and then an ended
    // touch with the tour's own touch id.
    const QPointF at = view.convertRectTo(view.bounds(), nullptr).center();
    window->sendTouch(kTourTouch, platform::TouchPhase::Began, at);
    window->sendTouch(kTourTouch, platform::TouchPhase::Ended, at);
}

// Queues four steps. They present the forward picker for from's newest stored message, tap to's
// row in it, and tap send in to's composer. The last waits until to's newest stored number rises
// above the one read before the tap.
void ZVSmokeRun::thenForward(const QString& from, const QString& to) {
    // The picker, as the message menu's Forward shows it, for the newest stored message.
    then(u"the forward picker did not show"_s, [this, from] {
        const auto session = globals_.session();
        const auto source = session ? session->conversationFromId(from) : nullptr;
        const auto navigation = globals_.rightNavigationController();
        if (!source || !navigation || !settled()) {
            return false;
        }
        const auto message = source->messageByNumber(newestStored(*source), true);
        if (!message) {
            finish(1, u"the e-mail's conversation has no stored message to forward"_s);
            return false;
        }
        // The picker is wrapped in its own navigation controller and presented, animated, from the
        // right-hand navigation.
        navigation->presentViewController(std::make_shared<platform::NavigationController>(
                                              ZVForwardViewController::create(message)),
                                          true);
        return true;
    });
    // The target's row tapped where the picker draws it; the picker is the only owner of its
    // table, and lets go of it as the tap selects.
    then(u"the forward picker did not list the conversation to forward to"_s, [this, to] {
        const auto navigation = globals_.rightNavigationController();
        // Goes from the presented controller to its top controller; a missing link leaves picker
        // null and the step tries again.
        const auto presented = navigation
                                   ? std::dynamic_pointer_cast<platform::NavigationController>(
                                         navigation->presentedViewController())
                                   : nullptr;
        auto* picker = presented
                           ? dynamic_cast<ZVForwardViewController*>(presented->topViewController())
                           : nullptr;
        if (!picker || !picker->tableView() || !picker->tableView()->window() || !settled()) {
            return false;
        }
        for (const auto& cell : picker->tableView()->visibleCells()) {
            const auto* row = dynamic_cast<ZVInboxTableViewCell*>(cell.get());
            if (row && row->conversationId() == to && !cell->isHidden()) {
                const auto session = globals_.session();
                const auto target = session ? session->conversationFromId(to) : nullptr;
                // Read before the tap, so a message stored by the forward shows as a higher
                // number. A target without stored messages gives 0.
                forwardBaseline_ = target ? newestStored(*target) : 0;
                tap(*cell);
                return true;
            }
        }
        return false;
    });
    // The target opens with the message in its composer; its send button is tapped.
    then(u"the forwarded message did not reach the composer"_s, [this, to] {
        ZVConversationViewController* screen = conversationScreen(to);
        // Holds while the conversation still has a forwardedMessage, and until the send button
        // exists and is enabled.
        if (!screen || !settled() || screen->conversation()->forwardedMessage()) {
            return false;
        }
        const auto editor = std::dynamic_pointer_cast<ZVMessageEditor>(screen->messageEditor());
        if (!editor || !editor->sendButton() || !editor->sendButton()->isEnabled()) {
            return false;
        }
        tap(*editor->sendButton());
        return true;
    });
    then(u"the forwarded message was not stored by the service"_s, [this, to] {
        const auto session = globals_.session();
        const auto target = session ? session->conversationFromId(to) : nullptr;
        // Passes once a stored message numbered above the baseline appears; for example, baseline
        // 41 with newest 42 passes.
        if (!target || newestStored(*target) <= forwardBaseline_) {
            return false;
        }
        step(u"forward: \"%1\" holds the forwarded message as message %2"_s.arg(
            target->topic(), QString::number(newestStored(*target))));
        return true;
    });
}

// Checks each top conversation screen that is in a window and has a non-empty message list. The
// table must sit within 1 point of its bottom scroll position, and the newest message's row must
// end at most half a point below the composer's top. The first failure fills fault.
bool ZVSmokeRun::newestRowAboveComposer(QString* fault) const {
    for (ZVConversationViewController* screen : topConversationScreens()) {
        const auto& list = screen->window() && screen->conversation()
                               ? screen->conversation()->messages()
                               : nullptr;
        const auto& table = screen->table();
        const auto& composer = screen->bottomView();
        if (!list || list->isEmpty() || !table || !composer) {
            continue;
        }
        // The tour left the conversation at its end, where a resize must keep it.
        const auto newest = screen->cells()->cellByMessageNr(list->messages().back()->messageNr());
        const qreal composerTop = composer->convertRectTo(composer->bounds(), nullptr).top();
        const qreal newestBottom =
            newest ? newest->convertRectTo(newest->bounds(), nullptr).bottom() : 0;
        // For example, an offset of 800 against a bottom position of 802 fails, as does a row
        // bottom at 601 under a composer top at 600.
        if (!newest || std::abs(table->contentOffset().y() - table->bottomScrollPos()) > 1 ||
            newestBottom > composerTop + 0.5) {
            *fault =
                u"the newest message of \"%1\" is not shown whole above the composer "
                "(its bottom at %2, the composer's top at %3)"_s
                    .arg(screen->conversation()->topic())
                    .arg(newestBottom)
                    .arg(composerTop);
            return false;
        }
    }
    return true;
}

// Runs in two passes like thenOpen. The first call resizes the widget. Later calls update the
// platform window until its bounds match the widget's size, then save a picture and check the
// newest rows.
void ZVSmokeRun::thenResize(QSize size) {
    auto asked = std::make_shared<bool>(false);
    then(u"the window did not lay out at %1 x %2"_s.arg(size.width()).arg(size.height()), [this,
                                                                                           size,
                                                                                           asked] {
        if (!*asked) {
            *asked = true;
            options_.window->resize(size);
            return false;
        }
        const auto& window = globals_.window();
        window->updateNow();
        // Compared with the widget's actual size rather than the size asked for.
        if (!settled() || window->bounds().size() != QSizeF(options_.window->size())) {
            return false;
        }
        // Beside the run's picture, for the person checking the layout at each size.
        const QFileInfo image(options_.imagePath);
        // For an imagePath of out/run.png at 320 x 480, this writes out/run-320x480.png.
        const QString shot = image.dir().filePath(
            u"%1-%2x%3.png"_s.arg(image.completeBaseName()).arg(size.width()).arg(size.height()));
        window->render().save(shot, "PNG");
        QString fault;
        if (!newestRowAboveComposer(&fault)) {
            // A layout fault ends the run with code 1.
            finish(1, fault);
            return false;
        }
        step(
            u"resize: the screens laid out at %1 x %2, the newest message above the composer, "
            "saved to %3"_s.arg(options_.window->width())
                .arg(options_.window->height())
                .arg(shot));
        return true;
    });
}
