/*
 * Drives the running application through a chain of checks and reports each one that passes on
 * standard output. Each check is a `Step`: a poll and the failure text to report if it never
 * passes. `check` runs the step at the front of `steps_` every kPollInterval, and a single step
 * timer ends the run once one step has taken kTimeout. The constructor queues four steps, and the
 * fourth one appends the file, tour and other-account steps once it passes. `finish` reports the
 * outcome exactly once, and a claim-username screen is dismissed before any poll runs.
 */
#include "app/zelvo/ZVSmokeRun.h"

#include "MessageFlow/rows/ZVConversationCells.h"
#include "MessageFlow/rows/cells/ZVMessageCell.h"
#include "MessageFlow/screen/ZVConversationViewController.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVMessageArray.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "accounts/signin/claim/ZVClaimIdViewController.h"
#include "app/inbox/cells/ZVInboxTableViewCell.h"
#include "app/inbox/screen/ZVInboxViewController.h"
#include "app/shell/ZVControlSocket.h"
#include "app/shell/ZVGlobals.h"
#include "platform/ui/animation/AnimationDriver.h"
#include "platform/ui/controllers/SplitViewController.h"
#include "platform/ui/controllers/navigation/NavigationBar.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controls/ActivityIndicator.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/text/AttributedText.h"
#include "platform/ui/view/Window.h"
#include "toolkit/style/ZVColorTable.h"
#include "toolkit/tables/ZVTableView.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>
#include <QtGui/QImage>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Rows of the navigation bar sampled (every other one).
constexpr int kRowStep = 2;
// A drawn bar shows its background and its title, a drawn row or header its text on its
// background: at least this many colours.
constexpr int kMinimumDrawnColours = 2;

// The colours of the image within `rect` (points), every other pixel row.
QSet<QRgb> smokeColoursIn(const QImage& image, const QRectF& rect, qreal scale) {
    // Scales the rect from points to pixels and clips it to the image, so `pixel` never reads
    // outside it; e.g. (0,20,375×44) at scale 2 becomes (0,40,750×88) before clipping.
    const QRect pixels =
        QRectF(rect.topLeft() * scale, rect.size() * scale).toRect() & image.rect();
    QSet<QRgb> colours;
    // Both bounds are inclusive, and only every kRowStep-th row is read; a rect that clips to
    // nothing yields an empty set.
    for (int y = pixels.top(); y <= pixels.bottom(); y += kRowStep) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            colours.insert(image.pixel(x, y));
        }
    }
    // The caller compares this set's size with kMinimumDrawnColours, so a single flat colour
    // counts as "not drawn".
    return colours;
}

}  // namespace

// Queues the first four steps in the order they must pass, then starts polling and the first
// step's timeout right away.
ZVSmokeRun::ZVSmokeRun(ZVGlobals& globals, ZVControlSocket& control, Options options,
                       std::function<void(int, const QString&)> done)
    : globals_(globals), control_(control), options_(std::move(options)), done_(std::move(done)) {
    then(u"no signed-in window listing conversations under a section header in time"_s,
         [this] { return checkInbox(); });
    // `pushOpened_` is set only by the observation that `checkInbox` installs, so this step can
    // pass only after the inbox step.
    then(u"the tapped push did not reach the coordinator"_s, [this] { return pushOpened_; });
    then(u"the conversation's screen did not show its messages"_s,
         [this] { return checkOpened(); });
    // The later steps are appended only after this one has been popped, so they run after it in
    // this order: files, then the tour (if asked for), then the other account.
    then(u"the message sent was not stored and shown as sent in time"_s, [this] {
        if (!checkSent()) {
            return false;
        }
        addFileSteps();
        if (options_.tour) {
            addTourSteps();
        }
        addOtherAccountSteps();
        return true;
    });
    timers_.every(kPollInterval, [this] { check(); });
    // This timeout covers the first step; `check` restarts it each time a step passes.
    stepTimer_.after(kTimeout, [this] { timedOut(); });
}

void ZVSmokeRun::then(QString failure, std::function<bool()> poll) {
    // Steps run strictly in the order they were added, one at a time from the front.
    steps_.push_back({std::move(poll), std::move(failure)});
}

void ZVSmokeRun::check() {
    // Once `finish` has run, or nothing is queued, a tick does nothing.
    if (finished_ || steps_.empty()) {
        return;
    }
    // A tick that leaves the claim screen polls no step, and the step timer keeps running through
    // it.
    if (leftClaimScreen()) {
        return;
    }
    // Taken out while it runs: a step may add the steps that follow it.
    Step current = std::move(steps_.front());
    steps_.pop_front();
    // A poll that is not yet satisfied goes back to the front, ahead of any steps it may have
    // appended, and is retried on the next tick.
    if (!current.poll()) {
        steps_.push_front(std::move(current));
        return;
    }
    // A poll may already have ended the run itself; in that case nothing more is reported.
    if (finished_) {
        return;
    }
    // The step just passed was the last one queued, so the run succeeds with status 0.
    if (steps_.empty()) {
        finish(0, u"every step went through"_s);
        return;
    }
    // Each passed step gives the next one a full kTimeout of its own, measured from now.
    stepTimer_.cancelAll();
    stepTimer_.after(kTimeout, [this] { timedOut(); });
}

QString ZVSmokeRun::saveWindow(const QString& suffix) {
    // Beside the run's picture, for the person checking how the messages are drawn.
    const QFileInfo image(options_.imagePath);
    // E.g. imagePath "/tmp/run.png" with suffix "-opened" gives "/tmp/run-opened.png" in the same
    // folder.
    const QString shot = image.dir().filePath(image.completeBaseName() + suffix + u".png"_s);
    // Lays the window out and draws it now, so the picture shows its current state.
    globals_.window()->updateNow();
    globals_.window()->render().save(shot, "PNG");
    return shot;
}

bool ZVSmokeRun::leftClaimScreen() {
    const auto navigation = globals_.leftNavigationController();
    // Waits until no animation is running, so it never pops or dismisses in the middle of a
    // transition.
    if (!navigation || !settled()) {
        return false;
    }
    // Pushed over the inbox on a phone, presented over the split view on a tablet.
    if (dynamic_cast<ZVClaimIdViewController*>(navigation->topViewController())) {
        navigation->popViewControllerAnimated(true);
    } else if (std::dynamic_pointer_cast<ZVClaimIdViewController>(
                   navigation->presentedViewController())) {
        navigation->dismissViewController(true);
    } else {
        return false;
    }
    step(u"claim: the offer to claim a username was left as its back button leaves it"_s);
    return true;
}

void ZVSmokeRun::timedOut() {
    // What the window showed instead, for the person reading the failure.
    if (globals_.window()) {
        globals_.window()->updateNow();
        // This overwrites the run's main picture at imagePath.
        globals_.window()->render().save(options_.imagePath, "PNG");
    }
    // The front step is the one being polled when time ran out, so its failure text names what did
    // not happen.
    finish(1, steps_.empty() ? u"the run did not end in time"_s : steps_.front().failure);
}

void ZVSmokeRun::step(const QString& line) {
    std::fprintf(stdout, "%s\n", qPrintable(line));
    // Flushed at once so that whatever reads the output sees each line as it happens.
    std::fflush(stdout);
}

bool ZVSmokeRun::settled() const {
    // Settled means the shared animation driver has no animation running.
    return platform::AnimationDriver::shared().activeCount() == 0;
}

bool ZVSmokeRun::checkInbox() {
    const auto& window = globals_.window();
    const auto& session = globals_.session();
    // The inbox is the window's root on a phone, the split view's left side on a tablet.
    const auto root = window ? window->rootViewController() : nullptr;
    // Any missing piece leaves the step pending, and it is retried on the next tick.
    if (!globals_.isLoggedIn() || !window || !session || session->conversations().isEmpty() ||
        (root != globals_.leftNavigationController() && root != globals_.splitViewController())) {
        return false;
    }
    window->updateNow();
    // Sampled once the list has settled: rows and headers slide and fade in as they arrive.
    if (!settled()) {
        return false;
    }
    const std::optional<InboxRects> inbox = inboxRects();
    if (!inbox) {
        return false;
    }
    QString message;
    // A drawing failure ends the run here; the false return only puts the step back, and
    // `finished_` stops any further polling.
    if (!saveAndSampleWindow(*inbox, &message)) {
        finish(1, message);
        return false;
    }
    step(u"inbox: the signed-in window was drawn and saved to "_s + options_.imagePath);
    // The newest conversation the account may post in: the one a user would open first.
    std::shared_ptr<Conversation> newest;
    // Picks the postable conversation with the latest `inboxTime`; when two share a time, the
    // earlier one in the list wins.
    for (const auto& conversation : session->conversations()) {
        if (conversation->canPost() &&
            (!newest || conversation->inboxTime() > newest->inboxTime())) {
            newest = conversation;
        }
    }
    if (!newest) {
        finish(1, u"no conversation the account may post in"_s);
        return false;
    }
    conversationId_ = newest->conversationId();
    conversationObservation_ =
        globals_.observe(QString(ZVGlobals::kConversationIdKey), [this](const QString&) {
            if (!pushOpened_) {
                pushOpened_ = true;
                step(u"push: a tapped push opened "_s + conversationId_);
            }
        });
    // The command sent is "push " followed by the compact JSON
    // {"aps":{"badge":1},"zelvo":{"conversation_id":…}} and then " --tapped"; its answer is
    // ignored.
    const QJsonObject payload{{u"aps"_s, QJsonObject{{u"badge"_s, 1}}},
                              {u"zelvo"_s, QJsonObject{{u"conversation_id"_s, conversationId_}}}};
    control_.perform(u"push "_s +
                         QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact)) +
                         u" --tapped"_s,
                     [](const QString&) {});
    // This step passes once the push is sent; the next step waits for it to arrive.
    return true;
}

std::vector<ZVConversationViewController*> ZVSmokeRun::topConversationScreens() const {
    std::vector<ZVConversationViewController*> screens;
    // Checks the left navigation first and then the right one, and skips any that is null.
    for (const auto& navigation :
         {globals_.leftNavigationController(), globals_.rightNavigationController()}) {
        if (auto* screen = navigation ? dynamic_cast<ZVConversationViewController*>(
                                            navigation->topViewController())
                                      : nullptr) {
            screens.push_back(screen);
        }
    }
    return screens;
}

ZVConversationViewController* ZVSmokeRun::conversationScreen(const QString& id) const {
    for (ZVConversationViewController* screen : topConversationScreens()) {
        if (!screen->conversation() || screen->conversation()->conversationId() != id ||
            !screen->window() || screen->navigationController()->presentedViewController()) {
            continue;
        }
        const auto table = screen->cells() ? screen->cells()->tableView() : nullptr;
        const bool rows = table && std::ranges::any_of(table->visibleCells(), [](const auto& cell) {
                              return dynamic_cast<ZVMessageCell*>(cell.get()) != nullptr;
                          });
        // A conversation with no last message number, or with 0, has no rows to wait for, so its
        // screen counts as soon as it is on top.
        if (rows || screen->conversation()->lastMessageNr().value_or(0) == 0) {
            return screen;
        }
    }
    return nullptr;
}

bool ZVSmokeRun::checkOpened() {
    ZVConversationViewController* screen = conversationScreen(conversationId_);
    if (!screen || !settled()) {
        return false;
    }
    const auto conversation = screen->conversation();
    step(u"opened: \"%1\" shows its messages, saved to %2"_s.arg(conversation->topic(),
                                                                 saveWindow(u"-opened"_s)));
    // Milliseconds since the epoch make the text unique, which lets `checkSent` find this run's
    // row by its text alone.
    sentText_ = u"Smoke run %1"_s.arg(QDateTime::currentMSecsSinceEpoch());
    // As the composer hands it over.
    conversation->postMessage(sentText_, QString(), {});
    return true;
}

bool ZVSmokeRun::checkSent() {
    ZVConversationViewController* screen = conversationScreen(conversationId_);
    if (!screen) {
        return false;
    }
    const auto table = screen->cells()->tableView();
    for (const auto& cell : table->visibleCells()) {
        auto* row = dynamic_cast<ZVMessageCell*>(cell.get());
        const auto message = row ? row->message() : nullptr;
        // Only visible rows count; a row that is still pending, or that holds other text, is
        // skipped.
        if (!message || message->isPending() || !message->message().contains(sentText_)) {
            continue;
        }
        const auto& spinner = row->activityIndicator();
        // A spinner that is visible and still turning means the row does not show the message as
        // sent yet, so the step keeps waiting.
        if (spinner && spinner->isAnimating() && !spinner->isHidden()) {
            return false;
        }
        step(u"sent: \"%1\" is stored as message %2 and its row shows it sent"_s.arg(
            sentText_, QString::number(message->messageNr())));
        return true;
    }
    return false;
}

std::optional<ZVSmokeRun::InboxRects> ZVSmokeRun::inboxRects() const {
    ZVInboxScreen* screen = globals_.inboxViewController();
    const auto inbox =
        screen ? std::dynamic_pointer_cast<ZVInboxViewController>(screen->viewController())
               : nullptr;
    const auto table = inbox ? inbox->tableView() : nullptr;
    if (!table || !table->window()) {
        return std::nullopt;
    }
    // What of the list the window shows: on a tablet held upright the split view may keep it
    // aside.
    const QRectF shown = table->convertRectTo(table->bounds(), nullptr) & table->window()->bounds();
    if (shown.isEmpty()) {
        return std::nullopt;
    }
    std::optional<QRectF> row;
    for (const auto& cell : table->visibleCells()) {
        if (!dynamic_cast<ZVInboxTableViewCell*>(cell.get()) || cell->isHidden()) {
            continue;
        }
        const QRectF rect = cell->convertRectTo(cell->bounds(), nullptr) & shown;
        // Keeps the visible inbox row with the smallest top, which is the first one on screen,
        // clipped to the shown area.
        if (!rect.isEmpty() && (!row || rect.top() < row->top())) {
            row = rect;
        }
    }
    // With no row found, the `row` condition skips the header search and the result is none.
    for (int section = 0; row && section < table->numberOfSections(); ++section) {
        const auto header = table->headerViewForSection(section);
        if (!header || header->isHidden() || header->superview() == nullptr) {
            continue;
        }
        const QRectF rect = header->convertRectTo(header->bounds(), nullptr) & shown;
        if (!rect.isEmpty()) {
            return InboxRects{*row, rect};
        }
    }
    return std::nullopt;
}

bool ZVSmokeRun::saveAndSampleWindow(const InboxRects& inbox, QString* message) {
    const auto& window = globals_.window();
    const QImage image = window->render();
    if (!image.save(options_.imagePath, "PNG")) {
        *message = u"could not write "_s + options_.imagePath;
        return false;
    }
    const qreal scale = window->scale();
    // E.g. status bar 20 points, bar 44 points, scale 2: the bar spans pixel rows 40 to 128, with
    // 128 capped at the image height.
    const int top = int(window->profile().statusBarHeight * scale);
    const int bottom =
        std::min(image.height(), int(top + platform::NavigationBar::kHeight * scale));
    const QRectF bar(0, window->profile().statusBarHeight, image.width() / scale,
                     platform::NavigationBar::kHeight);
    if (smokeColoursIn(image, bar, scale).size() < kMinimumDrawnColours) {
        *message = u"the navigation bar was not drawn"_s;
        return false;
    }
    // The bar's right end holds no item: it shows the application's bar colour.
    const QColor expected = platform::resolveColor(
        ZVColorTable::colorWithName(QString(ZVGlobals::kNavigationBarColor)));
    // Samples the rightmost pixel column at the bar's middle pixel row, 84 in the example above;
    // the colours must match exactly.
    const QColor shown = image.pixelColor(image.width() - 1, (top + bottom) / 2);
    if (shown.rgb() != expected.rgb()) {
        *message = u"the navigation bar shows %1, not %2"_s.arg(shown.name(), expected.name());
        return false;
    }
    if (smokeColoursIn(image, inbox.row, scale).size() < kMinimumDrawnColours) {
        *message = u"the first conversation row was not drawn"_s;
        return false;
    }
    if (smokeColoursIn(image, inbox.header, scale).size() < kMinimumDrawnColours) {
        *message = u"the section header was not drawn"_s;
        return false;
    }
    return true;
}

void ZVSmokeRun::finish(int status, const QString& message) {
    if (finished_) {
        return;
    }
    finished_ = true;
    // Both timer groups are cancelled before `done_` runs, so no later tick or timeout can report
    // a second outcome.
    timers_.cancelAll();
    stepTimer_.cancelAll();
    done_(status, message);
}
