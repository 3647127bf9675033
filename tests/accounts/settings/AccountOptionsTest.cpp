/*
 * Checks the account settings switches and the notification options against the emulated service.
 * Each switch sends one client flag through "account/set_flag", while the e-mail interval and the
 * newsletter go through "account/configure", and only when their values change. The fixture
 * changes Anna's account in the emulator, appends her contact record to the event stream, and
 * waits for the stream to end. This lets tests show that changes from another device move the
 * switches without any request going back. Tests clear the recorded requests before the action
 * whose calls they count. One test checks that a switch empties the media loader's cache.
 */
#include "accounts/settings/ZVAccountSettingsViewController.h"
#include "accounts/settings/ZVNotificationOptionsViewController.h"

#include "tests/accounts/settings/SettingsTestSupport.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/support/media/ZVURLLoader.h"
#include "ZelvoKit/support/media/ZVURLRepresentation.h"
#include "ZelvoKit/support/text/ZVEmailInterval.h"
#include "tests/emulator/AccountRecords.h"
#include "tests/support/TestEnvironment.h"
#include "toolkit/dialogs/ZVOptionCell.h"
#include "toolkit/dialogs/ZVOptionCellGroup.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>

using namespace Qt::StringLiterals;

namespace settingstest {
namespace {

const QString kOptionsSetFlag = u"account/set_flag"_s;
const QString kOptionsConfigure = u"account/configure"_s;

class AccountOptionsTest : public SettingsTest {
protected:
    // The profile is read from the session on each call, not kept.
    std::shared_ptr<ZVUserProfile> profile() const { return session->profile(); }
    // The account's contact record as the service sends it after a change from another device.
    bool flagsArriveOnTheStream(const QStringList& flags) {
        // The emulator's account is changed first, so the contact record built from it carries the
        // new flags. This returns false if the stream does not end, and callers assert on that.
        const QString id = account(shelltest::kAnna);
        emulator.updateAccount(id, [&](zvemu::Account& account) { account.clientFlags = flags; });
        emulator.appendEvent(id, zvemu::contactRecord(*emulator.account(id)));
        return waitForStreamEnd(session);
    }
    // The bodies are returned in the order the emulator recorded them.
    QList<QJsonObject> flagCalls() const {
        QList<QJsonObject> bodies;
        for (const auto& request : emulator.requests(kOptionsSetFlag)) {
            bodies << request.body;
        }
        return bodies;
    }
};

TEST_F(AccountOptionsTest, EachSwitchWritesItsOwnFlagInItsOwnSense) {
    // Starting with no flags at all fixes the switches' first states.
    ASSERT_TRUE(flagsArriveOnTheStream({}));
    const auto screen = platform::ViewController::make<ZVAccountSettingsViewController>(session);
    push(screen);
    // With no flags set, the three "Show" switches are checked, because their flags hide things,
    // and the last two are unchecked. A tap flips each switch, so every flag ends up set: the
    // first three turn off and the last two turn on. That is why every case expects true.
    const bool checkedAtFirst[] = {true, true, true, false, false};
    const struct {
        const char* title;
        QLatin1StringView flag;
        bool flagAfterTap;
    } cases[] = {
        {"Show avatars", ZVUserProfile::NoAvatarInFlowFlag, true},
        {"Show picture previews", ZVUserProfile::NoInlineImagesFlag, true},
        {"Show link previews", ZVUserProfile::HideUrlPreviewsFlag, true},
        {"Post full size images", ZVUserProfile::NoResizePostedImagesFlag, true},
        {"Use standard menus", ZVUserProfile::StandardUiFlag, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.title);
        // Options are indexed in the same order as the cases.
        const auto& option = screen->options()[i];
        EXPECT_EQ(option->title(), QString::fromUtf8(c.title));
        EXPECT_EQ(option->checked(), checkedAtFirst[i]);
        // Clearing the requests first means exactly one set_flag call is counted per tap.
        emulator.clearRequests();
        option->cellTapped();
        EXPECT_EQ(profile()->isClientFlagSet(QString(c.flag)), c.flagAfterTap);
        // ASSERT stops the case before front() could be read on an empty list.
        ASSERT_EQ(calls(kOptionsSetFlag), 1);
        EXPECT_EQ(flagCalls().front().value(u"client_flag"_s).toString(), QString(c.flag));
        EXPECT_EQ(flagCalls().front().value(u"bool_value"_s), QJsonValue(true));
    }
    // Grouping: avatars to link previews, then one each.
    const auto& options = screen->options();
    // Options 0 to 2 form one group, while options 3 and 4 each begin and end a group of their
    // own.
    EXPECT_TRUE(options[0]->beginsGroup() && !options[0]->endsGroup());
    EXPECT_TRUE(!options[1]->beginsGroup() && !options[1]->endsGroup());
    EXPECT_TRUE(options[2]->endsGroup() && options[3]->beginsGroup() && options[3]->endsGroup());
    EXPECT_TRUE(options[4]->beginsGroup() && options[4]->endsGroup());
}

// Another device's change is taken, never sent back.
TEST_F(AccountOptionsTest, FlagsFromElsewhereMoveEverySwitchAndAreNotSentBack) {
    // The screen is pushed before the flags arrive, so its switches must follow the stream.
    const auto screen = platform::ViewController::make<ZVAccountSettingsViewController>(session);
    push(screen);
    emulator.clearRequests();
    // NoInlineImages turns off option 1, and StandardUi turns on option 4. Options 0, 2 and 3 keep
    // their states for no flags.
    ASSERT_TRUE(flagsArriveOnTheStream(
        {QString(ZVUserProfile::NoInlineImagesFlag), QString(ZVUserProfile::StandardUiFlag)}));
    const auto& options = screen->options();
    EXPECT_TRUE(options[0]->checked());
    EXPECT_FALSE(options[1]->checked());
    EXPECT_TRUE(options[2]->checked());
    EXPECT_FALSE(options[3]->checked());
    EXPECT_TRUE(options[4]->checked());
    // Nothing that arrived on the stream is written back.
    EXPECT_EQ(calls(kOptionsSetFlag), 0);

    // The next switch sends its own flag, and the others' stay as the service has them.
    options[0]->cellTapped();
    // Tapping the avatars switch sends only its own flag, not the whole set.
    ASSERT_EQ(calls(kOptionsSetFlag), 1);
    EXPECT_EQ(flagCalls().front().value(u"client_flag"_s).toString(),
              QString(ZVUserProfile::NoAvatarInFlowFlag));
    // Waiting for the stream to end lets the emulator's account reflect the write before its flags
    // are read.
    ASSERT_TRUE(waitForStreamEnd(session));
    const QStringList atService = emulator.account(shelltest::kAnna)->clientFlags;
    // The service keeps all three flags: the tap added its own without dropping the two from
    // elsewhere.
    EXPECT_TRUE(atService.contains(QString(ZVUserProfile::NoInlineImagesFlag)));
    EXPECT_TRUE(atService.contains(QString(ZVUserProfile::StandardUiFlag)));
    EXPECT_TRUE(atService.contains(QString(ZVUserProfile::NoAvatarInFlowFlag)));
}

// Pictures made under the old flags are not reused: a switch empties the media loader's cache.
TEST_F(AccountOptionsTest, ASwitchDropsTheCachedMedia) {
    // A local file in a new temp directory gives the loader a URL that needs no network.
    const QString path = zvtest::makeTempDir() + u"/note.txt"_s;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("picked");
    }
    // The callback stores the representation, and the wait polls until it is set. If the wait
    // fails, the result is empty and the failure is recorded.
    const auto load = [&] {
        std::shared_ptr<ZVURLRepresentation> loaded;
        ZVURLLoader::loader().representationForUrl(
            QUrl::fromLocalFile(path), [&](const auto& representation) { loaded = representation; },
            {});
        EXPECT_TRUE(waitUntil([&] { return loaded != nullptr; }));
        return loaded;
    };
    const auto first = load();
    ASSERT_TRUE(first);
    // Getting the same pointer back shows that the second load came from the cache.
    EXPECT_EQ(load(), first);
    const auto screen = platform::ViewController::make<ZVAccountSettingsViewController>(session);
    // The screen is not pushed. Tapping option 1, picture previews, is enough to clear the cache.
    screen->options()[1]->cellTapped();
    EXPECT_NE(load(), first);
}

TEST_F(AccountOptionsTest, TheStoredIntervalPicksItsOption) {
    // Unset and Default both select index 0, the hourly option.
    const struct {
        int stored;
        int index;
        const char* checkedTitle;
    } cases[] = {
        {ZVEmailInterval::Unset, 0, "Once an hour at most"},
        {ZVEmailInterval::Default, 0, "Once an hour at most"},
        {ZVEmailInterval::Daily, 1, "Once a day at most"},
        {ZVEmailInterval::Never, 2, "Do not send email notifications"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The value is stored before each new screen is made, and the check that follows expects
        // the screen to show it at once.
        profile()->setAccountEmailSetting(c.stored);
        const auto screen =
            platform::ViewController::make<ZVNotificationOptionsViewController>(session);
        // ASSERT keeps the title check from running at an unchecked index.
        ASSERT_EQ(screen->intervals()->checkedIndex(), c.index);
        EXPECT_EQ(screen->intervals()->optionAtIndex(c.index), QString::fromUtf8(c.checkedTitle));
    }
}

TEST_F(AccountOptionsTest, IntervalAndNewsletterGoOutOnlyWhenChanged) {
    profile()->setAccountEmailSetting(ZVEmailInterval::Daily);
    profile()->setIsNewsletterDisabled(false);
    const auto screen =
        platform::ViewController::make<ZVNotificationOptionsViewController>(session);
    push(screen);
    // The profile's own writes above go out first, and the service's echoes of them come back:
    // an echo that came in after a tap would move the radio group back until the tap's own echo.
    answerEverything();
    // Waiting drains the echoes of the two profile writes above, so none can arrive after a tap
    // and move the radio group.
    ASSERT_TRUE(waitForStreamEnd(session));
    emulator.clearRequests();

    // The stored interval chosen again: nothing.
    tapRow(screen->intervals()->cells()[1]);
    // Daily, at index 1, is already stored, so choosing it again sends nothing.
    EXPECT_EQ(calls(kOptionsConfigure), 0);

    tapRow(screen->intervals()->cells()[2]);
    ASSERT_EQ(calls(kOptionsConfigure), 1);
    EXPECT_EQ(profile()->accountEmailSetting(), ZVEmailInterval::Never);
    // The interval is sent in its word form, as given by wordOf.
    EXPECT_EQ(emulator.lastRequest(kOptionsConfigure)->body.value(u"email_interval"_s).toString(),
              ZVEmailInterval::wordOf(ZVEmailInterval::Never));

    // A change from another device moves the radio group and sends nothing back.
    const QString id = account(shelltest::kAnna);
    emulator.updateAccount(id, [](zvemu::Account& account) {
        account.emailInterval = ZVEmailInterval::wordOf(ZVEmailInterval::Hourly);
    });
    emulator.appendEvent(id, zvemu::contactRecord(*emulator.account(id)));
    ASSERT_TRUE(waitForStreamEnd(session));
    EXPECT_EQ(profile()->accountEmailSetting(), ZVEmailInterval::Hourly);
    // The Hourly value from the service selects index 0, and the configure count stays at the one
    // tap.
    EXPECT_EQ(screen->intervals()->checkedIndex(), 0);
    EXPECT_EQ(calls(kOptionsConfigure), 1);

    // The newsletter switch shows the inverse of isNewsletterDisabled: it is checked while the
    // value is false.
    EXPECT_TRUE(screen->newsletter()->checked());
    tapRow(screen->newsletter());
    EXPECT_TRUE(profile()->isNewsletterDisabled());
    ASSERT_EQ(calls(kOptionsConfigure), 2);
    EXPECT_EQ(emulator.lastRequest(kOptionsConfigure)->body.value(u"is_newsletter_disabled"_s),
              QJsonValue(true));
    // A direct write to the profile moves the switch back without any tap.
    profile()->setIsNewsletterDisabled(false);
    EXPECT_TRUE(screen->newsletter()->checked());
    EXPECT_EQ(ZVNotificationOptionsViewController::labelOfIndex(1), u"daily"_s);
}

}  // namespace
}  // namespace settingstest
