#include "tests/accounts/settings/SettingsTestSupport.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserCredentials.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "accounts/settings/ZVRequestsViewController.h"
#include "toolkit/richtext/ZVMessageParser.h"
#include "toolkit/screens/ZVViewController.h"

#include <QtCore/QFile>

#include <chrono>

using namespace Qt::StringLiterals;

namespace settingstest {
namespace {

const QString kPrivateTopic = u"Topic-Of-Anna"_s;
const QString kPrivateRenamed = u"Renamed-By-Anna"_s;
const QString kPrivateBody = u"Body-By-Anna"_s;

// What the user wrote and the session's ticket never reach "errors.log", which "Post to support"
// sends, nor the API status screen, whatever the client does with them.
class PrivateContentTest : public SettingsTest {};

TEST_F(PrivateContentTest, NoTopicBodyOrTicketReachesTheLogOrTheStatusScreen) {
    const QString owner = account(shelltest::kAnna);
    const QString id = emulator.addConversation(kPrivateTopic, {owner});
    emulator.appendEvent(owner, *emulator.conversationRecord(id));
    ASSERT_TRUE(waitForStreamEnd(session));
    const auto conversation = session->conversationFromId(id);
    ASSERT_TRUE(conversation);
    const QString ticket = session->credentials()->ticket();
    ASSERT_FALSE(ticket.isEmpty());
    ZVErrorLog::errorLog().deleteLogFile();
    std::shared_ptr<ZVRequestsViewController> status;

    struct Step {
        const char* name;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"opening a screen titled by the topic, and going back",
         [&] {
             auto screen = platform::ViewController::make<ZVViewController>();
             screen->setTitle(kPrivateTopic);
             push(screen);
             navigation()->popViewControllerAnimated(false);
             settle();
         }},
        {"editing the topic, once refused",
         [&] {
             emulator.injectFault(u"conversation/store/"_s + id, zvemu::Fault::withStatus(500));
             conversation->setTopic(kPrivateRenamed);
             ASSERT_TRUE(waitUntil([&] {
                 return emulator.requestCount(u"conversation/store/"_s + id) >= 1 && nothingOut();
             }));
             conversation->setTopic(kPrivateRenamed + u"!"_s);
             ASSERT_TRUE(waitUntil([&] {
                 return emulator.requestCount(u"conversation/store/"_s + id) >= 2 && nothingOut();
             }));
         }},
        {"failing to parse a body",
         [&] {
             ZVMessageParser parser;
             parser.parseMessage(u"<msg>"_s + kPrivateBody + u" <b>open</msg>"_s);
         }},
        {"listing an upload",
         [&] {
             // Held at the service, so the screen lists it while it runs.
             emulator.injectFault(u"file/upload"_s,
                                  zvemu::Fault::delayed(std::chrono::seconds(20)));
             ASSERT_TRUE(session->fileWithData("bytes", u"notes.txt"_s));
             ASSERT_TRUE(
                 waitUntil([] { return ZVApi::api().fileTransfers()->numberInProgress(); }));
             status = platform::ViewController::make<ZVRequestsViewController>();
             push(status);
             ASSERT_TRUE(
                 scheduler().runUntil([&] { return rowTexts(*status).contains(u"# UPLOADS"_s); }));
             const QString rows = rowTexts(*status).join(u'\n');
             EXPECT_TRUE(rows.contains(u"file/upload"_s)) << rows.toStdString();
             EXPECT_FALSE(rows.contains(ticket)) << rows.toStdString();
             emulator.releaseHeld();
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        ZVErrorLog::errorLog().flush();
        QFile file(ZVErrorLog::errorLog().logFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(file.readAll());
        EXPECT_FALSE(log.isEmpty());
        for (const QString& secret : {kPrivateTopic, kPrivateRenamed, kPrivateBody, ticket}) {
            EXPECT_FALSE(log.contains(secret)) << secret.toStdString() << " in:\n"
                                               << log.toStdString();
        }
    }
}

}  // namespace
}  // namespace settingstest
