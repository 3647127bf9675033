/*
 * Tests the request status screen. Signed in, it lists pending and recent requests. The long
 * poll's elapsed text is refreshed on a timer without rebuilding the list, while a new request
 * rebuilds it at once, and a covered screen stops both. Selecting a row opens a card with the
 * description cut short; its Log button writes the description whole to the error log. Signed out,
 * the screen has no rows. The fixture pushes the screen to open it and finds a request's row by
 * scanning the screen's entries.
 */
#include "accounts/settings/ZVRequestsViewController.h"

#include "tests/accounts/settings/SettingsTestSupport.h"

#include "ZelvoKit/ZelvoApi/api/ZVApiRequest.h"
#include "ZelvoKit/markup/XMLEncoding.h"
#include "accounts/settings/ZVErrorLogViewController.h"
#include "accounts/settings/ZVRequestCell.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

using namespace Qt::StringLiterals;

namespace settingstest {
namespace {

class ApiStatusTest : public SettingsTest {
protected:
    // Returns the pushed screen so tests can read its rows, rebuild counter and refresh state.
    std::shared_ptr<ZVRequestsViewController> open() {
        auto screen = platform::ViewController::make<ZVRequestsViewController>();
        push(screen);
        return screen;
    }
    // Returns null when no row matches, and tests assert on that before using the row.
    static std::shared_ptr<ZVRequestCell> rowOf(ZVRequestsViewController& screen,
                                                const std::shared_ptr<ZVApiRequest>& request) {
        for (int i = 0; i < screen.count(); ++i) {
            // Entries that are not dialog cells give a null pointer from get_if and are skipped.
            const auto* cell = std::get_if<std::shared_ptr<ZVDialogCell>>(&screen[i]);
            // Matching is by pointer identity of the request object, so a row for an equal but
            // distinct request would not match.
            if (const auto row = cell ? std::dynamic_pointer_cast<ZVRequestCell>(*cell) : nullptr;
                row && row->request() == request) {
                return row;
            }
        }
        return nullptr;
    }
};

TEST_F(ApiStatusTest, SectionsFollowTheClientAndTheElapsedTimeTicksWithoutARebuild) {
    const auto screen = open();
    QStringList rows = rowTexts(*screen);
    // The account's waiting poll is in flight; the sign-in and the first answers are done.
    ASSERT_TRUE(rows.contains(u"# PENDING REQUESTS"_s)) << rows.join(u" | ").toStdString();
    EXPECT_TRUE(rows.contains(u"# RECENT REQUESTS"_s));
    EXPECT_FALSE(rows.contains(u"# QUEUED REQUESTS"_s));
    EXPECT_FALSE(rows.contains(u"# UPLOADS"_s));
    // Exactly one long poll must be in flight, or the row lookup below would be ambiguous.
    const auto polls = api().requestsWithTag(ZVApiRequest::TagLongPoll, nullptr);
    ASSERT_EQ(polls.size(), 1u);
    const auto poll = rowOf(*screen, polls.front());
    ASSERT_TRUE(poll);
    EXPECT_EQ(poll->labelText(), u"account/poll"_s);
    EXPECT_TRUE(poll->beginsGroup());

    // Baseline for the rebuild counter, taken before time passes.
    const int built = screen->rebuildCount();
    const QString before = poll->detailText();
    // Three refresh intervals ensure at least one tick fires. The row must then show the request's
    // current status text and differ from before, with no rebuild, so the cell was updated in
    // place.
    scheduler().advance(3 * ZVRequestsViewController::kRefreshInterval);
    EXPECT_EQ(poll->detailText(), polls.front()->statusText());
    EXPECT_NE(poll->detailText(), before);
    EXPECT_EQ(screen->rebuildCount(), built);

    // A new request in flight rebuilds at once.
    session->setMyDisplayName(u"Anna K"_s);
    // Changing the display name sends a request, which must rebuild the list.
    EXPECT_GT(screen->rebuildCount(), built);

    // Off screen: no timer, no rebuilds.
    push(platform::ViewController::make<ZVDialogCells>());
    EXPECT_FALSE(screen->isRefreshing());
    const int hidden = screen->rebuildCount();
    session->setMyPhoneNumber(u"+15550100"_s);
    // A new request and passing time while covered must leave the counter where it was.
    scheduler().advance(2);
    EXPECT_EQ(screen->rebuildCount(), hidden);
}

TEST_F(ApiStatusTest, ALongDescriptionIsCutOnTheCardAndLoggedWhole) {
    // A long text the log shows: ids (what the user typed is masked to its length).
    const QString longText(1500, u'x');
    auto request = std::make_shared<ZVApiRequest>(
        u"contact/sync/all"_s, QJsonObject{{u"ignore"_s, QJsonArray{longText + u"<&>"_s}}});
    session->sendRequest(request);
    // Runs until the request has an HTTP status, so it has finished and belongs under recent
    // requests.
    ASSERT_TRUE(scheduler().runUntil([&] { return request->httpStatus() != 0; }));
    const auto screen = open();
    const auto row = rowOf(*screen, request);
    ASSERT_TRUE(row);
    const QString description = request->description();
    // Without this the card's cut would not be exercised.
    ASSERT_GT(description.size(), ZVRequestsViewController::kDescriptionLimit);

    screen->didSelectRow(rowOfCell(*screen, row));
    ASSERT_TRUE(card());
    EXPECT_EQ(card()->title(), u"Request"_s);
    // The card shows the first 1024 characters, compared after XML encoding.
    EXPECT_EQ(card()->message(), xmlEncoded(description.left(1024)));
    // Before Log is tapped the full description must not be in the log, so the later check proves
    // the button wrote it.
    EXPECT_FALSE(ZVErrorLogViewController::logText().contains(description));
    ASSERT_TRUE(tapCardButton(u"Log"_s));
    EXPECT_TRUE(ZVErrorLogViewController::logText().contains(description));
}

// Signed out, the client has nothing to list.
class ApiStatusSignedOutTest : public shelltest::ShellTest {};

// Launches without signing in and calls viewWillAppear directly instead of pushing, so both counts
// must be zero.
TEST_F(ApiStatusSignedOutTest, NothingPendingQueuedTransferringOrRecentShowsNothing) {
    launch();
    const auto screen = platform::ViewController::make<ZVRequestsViewController>();
    screen->viewWillAppear(false);
    EXPECT_EQ(screen->count(), 0);
    EXPECT_EQ(screen->numberOfRows(), 0);
}

}  // namespace
}  // namespace settingstest
