/*
 * Tests the screen that shows an HTML e-mail message, against a signed-in session on the service
 * emulator. SetUp replaces the URL handler factory with one whose handlers only record URLs into a
 * shared list, then creates and delivers a conversation titled "Plans". TearDown puts the
 * application's handler back. The email helper delivers an own text message carrying cleaned_html.
 * The evaluate helper runs JavaScript in the screen's web view and drives the scheduler until the
 * callback has answered.
 */
#include "MessageFlow/menus/ZVShowEmailViewController.h"

#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/support/url/ZVURLHandler.h"
#include "app/shell/ZVAppURLHandler.h"
#include "platform/foundation/Scheduler.h"
#include "tests/ZelvoKit/model/RepositoryTestSupport.h"
#include "toolkit/richtext/email/ZVEmailPage.h"

#include <QtCore/QJsonArray>

#include <optional>
#include <vector>

namespace {

using namespace Qt::Literals::StringLiterals;

// Waits are bounded by the scheduler's own run-until limit.
constexpr int kEmailPageTimeoutMs = platform::Scheduler::kRunUntilLimitMs;

// Writes down the outside links it is asked to open.
class RecordingURLHandler : public ZVURLHandler {
public:
    // A function-local static, so the list outlives the handler instances the factory creates;
    // SetUp clears it before each test.
    static std::vector<QString>& opened() {
        static std::vector<QString> urls;
        return urls;
    }
    // Returns true after recording, so nothing is opened outside the test.
    bool handleSystemUrl(const QString& url) override {
        opened().push_back(url);
        return true;
    }
};

// E-mail messages of a conversation of the signed-in account, whose API base is the loopback
// service's.
class ShowEmailViewTest : public modeltest::SignedInTest {
protected:
    void SetUp() override {
        SignedInTest::SetUp();
        RecordingURLHandler::opened().clear();
        ZVURLHandler::setUrlHandlerClass([] { return std::make_unique<RecordingURLHandler>(); });
        // The signed-in account is the only member; its title "Plans" is the title used when a
        // mail has no subject.
        const QString conversationId =
            emulator.addConversation(u"Plans"_s, {session_->sessionId()});
        emulator.appendEvent(session_->sessionId(), *emulator.conversationRecord(conversationId));
        // The stream must finish before conversationFromId can find the new conversation.
        ASSERT_TRUE(waitForStreamEnd(session_));
        conversation_ = session_->conversationFromId(conversationId);
    }
    void TearDown() override {
        // Restores the application's handler so that later tests do not record.
        ZVURLHandler::setUrlHandlerClass([] { return std::make_unique<ZVAppURLHandler>(); });
        SignedInTest::TearDown();
    }

    std::shared_ptr<Message> email(std::int64_t nr, const QString& subject, const QString& html) {
        QJsonObject record = modeltest::streamRecord(
            u"message"_s, {{u"conversation_id"_s, conversation_->conversationId()},
                           {u"message_nr"_s, qint64(nr)},
                           {u"account_id"_s, session_->sessionId()},
                           {u"mk_message_type"_s, u"text"_s},
                           {u"message"_s, u"<msg>mail</msg>"_s},
                           {u"html_email_data"_s, QJsonObject{{u"cleaned_html"_s, html}}}});
        // Only a null subject leaves the key out; an empty but non-null string is still sent as
        // the subject.
        if (!subject.isNull()) {
            record.insert(u"subject"_s, subject);
        }
        EXPECT_TRUE(deliver(session_, {record}));
        // This can return null if delivery failed, so the callers assert on the result.
        return session_->messageFromKey(conversation_->conversationId(), nr);
    }
    static bool waitFor(const std::function<bool()>& done) {
        return scheduler().runUntil(done, kEmailPageTimeoutMs);
    }
    static QVariant evaluate(ZVShowEmailViewController& screen, const QString& script) {
        std::optional<QVariant> result;
        screen.emailPage()->webView()->evaluateScript(
            script, [&](const QVariant& value) { result = value; });
        // On timeout this fails, names the script and returns an empty QVariant.
        EXPECT_TRUE(waitFor([&] { return result.has_value(); })) << script.toStdString();
        return result.value_or(QVariant());
    }

    std::shared_ptr<Conversation> conversation_;
};

TEST_F(ShowEmailViewTest, TheTitleIsTheSubjectElseTheTopic) {
    const auto withSubject = email(1, u"Quarterly report"_s, u"<p>1</p>"_s);
    const auto withoutSubject = email(2, QString(), u"<p>2</p>"_s);
    ASSERT_TRUE(withSubject && withoutSubject);
    EXPECT_EQ(ZVShowEmailViewController(withSubject).title(), u"Quarterly report"_s);
    EXPECT_EQ(ZVShowEmailViewController(withoutSubject).title(), u"Plans"_s);
}

// The body shows on the screen's own view: relative images resolve against the service, the
// body's script and its refresh tag do nothing, and a tapped link goes to the application's URL
// handling while the mail stays.
TEST_F(ShowEmailViewTest, TheMailShowsWithTheEmailPagesPolicy) {
    // Served publicly as HTML, so the refresh tag below has a real page it could load.
    const QString away =
        emulator.storeFile(u"away.html"_s, "<p>elsewhere</p>",
                           zvemu::ServiceEmulator::Access::Public, "text/html; charset=utf-8");
    const auto message = email(
        1, u"News"_s,
        u"<meta http-equiv=\"refresh\" content=\"0; url=%1\">"
        u"<p id=\"p\">Hello</p><a id=\"l\" href=\"conversation/abc\">open</a>"
        u"<script>document.getElementById('p').textContent = 'script ran';</script>"_s.arg(away));
    ASSERT_TRUE(message);
    const auto screen = std::make_shared<ZVShowEmailViewController>(message);
    EXPECT_EQ(screen->view(), screen->emailPage()->webView());
    ASSERT_TRUE(waitFor([&] { return screen->emailPage()->isLoaded(); }));
    const QUrl base(emulator.baseUrl());
    // The page's URL is the service's base, so the relative href "conversation/abc" resolves
    // against it.
    EXPECT_EQ(screen->emailPage()->webView()->url(), base);
    EXPECT_EQ(evaluate(*screen, u"document.getElementById('p').textContent"_s).toString(),
              u"Hello"_s);

    evaluate(*screen, u"document.getElementById('l').click()"_s);
    // The expected URL is the href resolved against that base, exactly as the handler should
    // receive it.
    const QString target = base.resolved(QUrl(u"conversation/abc"_s)).toString();
    ASSERT_TRUE(waitFor([] { return !RecordingURLHandler::opened().empty(); }));
    EXPECT_EQ(RecordingURLHandler::opened(), std::vector<QString>{target});
    // The body still starts with "Hello": the link did not navigate the page away.
    EXPECT_EQ(evaluate(*screen, u"document.body.innerText"_s).toString().left(5), u"Hello"_s);
    EXPECT_EQ(screen->emailPage()->webView()->url(), base);
    // No request reached the refresh target, so the meta refresh never fired.
    EXPECT_EQ(emulator.requestCount(QUrl(away).path()), 0);
}

}  // namespace
