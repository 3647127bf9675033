/*
 * Tests the model of an HTML e-mail message, which shows the mail's cleaned HTML in a web view,
 * measures the loaded page and from that picks its row height and whether it can expand. The
 * fixture swaps in a URL handler that records every address it gets, and builds each mail with a
 * read position that makes it unread or read. Tests first ask for the web view, which starts the
 * load, and then run the shared scheduler until the model reaches the state they expect. The
 * `waitFor` and `evaluate` helpers turn the page's asynchronous callbacks into blocking steps with
 * a time limit.
 */
#include "tests/toolkit/richtext/DisplayModelFixture.h"

#include "ZelvoKit/support/url/ZVURLHandler.h"
#include "platform/foundation/Scheduler.h"
#include "platform/ui/standins/WebView.h"
#include "toolkit/richtext/email/ZVLocalizedMessage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace displaytest {
namespace {

// Upper bound, in milliseconds, for each wait on a page load, a measure or a script result.
constexpr int kPageTimeoutMs = platform::Scheduler::kRunUntilLimitMs;

// One paragraph holding the sentence 80 times, which the tests expect to measure taller than the
// collapsed height.
QString longBody() {
    return u"<p>%1</p>"_s.arg(
        u"Lorem ipsum dolor sit amet, consectetur adipiscing elit. "_s.repeated(80));
}

// Takes the web addresses it is handed, as the application's handler passes them to the desktop.
class RecordingURLHandler : public ZVURLHandler {
public:
    // Keeps a reference to the fixture's vector, so the handler must not outlive the fixture that
    // owns it.
    explicit RecordingURLHandler(std::vector<QString>& opened) : opened_(opened) {}
    // Records the address and returns true, so the caller treats the link as handled and nothing
    // reaches the desktop.
    bool handleSystemUrl(const QString& url) override {
        opened_.push_back(url);
        return true;
    }

private:
    std::vector<QString>& opened_;
};

class HtmlEmailMessage : public DisplayModelTest {
protected:
    void SetUp() override {
        DisplayModelTest::SetUp();
        // The factory captures `this`, so every handler made during the test appends to this
        // fixture's `opened`.
        ZVURLHandler::setUrlHandlerClass(
            [this] { return std::make_unique<RecordingURLHandler>(opened); });
    }
    void TearDown() override {
        // Puts back a factory for the plain handler, so no later test reaches this fixture's
        // vector after it is destroyed.
        ZVURLHandler::setUrlHandlerClass([] { return std::make_unique<ZVURLHandler>(); });
        DisplayModelTest::TearDown();
    }

    // An HTML e-mail as message `nr`, unread or read.
    std::shared_ptr<ZVLocalizedMessage> mail(std::int64_t nr, const QString& html, bool unread,
                                             QJsonObject fields = {}) {
        // A read position of nr - 1 leaves message nr unread; 100 marks every message up to the
        // last one as read. For example, nr 60 unread gives read_message_nr 59.
        applyConversation(
            {{u"last_message_nr"_s, 100}, {u"read_message_nr"_s, qint64(unread ? nr - 1 : 100)}});
        // `fields` is taken by value, so adding the HTML here leaves the caller's object
        // unchanged.
        fields.insert(u"html_email_data"_s, QJsonObject{{u"cleaned_html"_s, html}});
        const auto made = message(nr, u"text"_s, u"<msg>plain form</msg>"_s, fields);
        EXPECT_TRUE(made && made->isOfType(Message::TypeHtmlEmail));
        // Yields null if the model is not a ZVLocalizedMessage, which is why the tests assert on
        // the result.
        return std::dynamic_pointer_cast<ZVLocalizedMessage>(model(made));
    }
    static bool waitFor(const std::function<bool()>& done) {
        // Returns false when the limit passes before `done` holds.
        return scheduler().runUntil(done, kPageTimeoutMs);
    }
    // Script results arrive through a callback, so this waits for it; on a timeout the failure
    // names the script and an invalid QVariant comes back.
    QVariant evaluate(platform::WebView& view, const QString& script) {
        std::optional<QVariant> result;
        view.evaluateScript(script, [&](const QVariant& value) { result = value; });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); })) << script.toStdString();
        return result.value_or(QVariant());
    }

    // Every address the recording handler received, in the order they arrived.
    std::vector<QString> opened;
};

TEST_F(HtmlEmailMessage, AnUnreadLongMailIsMeasuredAndTheMessageListTold) {
    // Unread: the reserved collapsed height applies until the page is measured, then the height
    // becomes the page's content height rounded up.
    const auto shown = mail(60, longBody(), true);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->formattedHeightForWidth(320), ZVLocalizedMessage::kCollapsedHeight);
    EXPECT_FALSE(shown->expandable());
    EXPECT_EQ(shown->webViewState(), ZVLocalizedMessage::kNotLoaded);

    int told = 0;
    // Kept alive until the end of the test so that every "messages" notification gets counted.
    const auto observation =
        conversation()->observe(u"messages"_s, [&](const QString&) { ++told; });
    const auto view = shown->webView();
    ASSERT_TRUE(view);
    EXPECT_EQ(shown->webView(), view) << "made once";
    EXPECT_FALSE(view->scriptsEnabled());
    ASSERT_TRUE(waitFor([&] { return shown->webViewState() == ZVLocalizedMessage::kMeasured; }));
    const double height = std::ceil(view->contentHeight());
    EXPECT_GT(height, ZVLocalizedMessage::kCollapsedHeight);
    EXPECT_EQ(shown->formattedHeightForWidth(320), height);
    // Advancing one tick lets any deferred notification reach the observer before the count is
    // checked.
    scheduler().advance(1);
    EXPECT_GE(told, 1);

    // A rebuild of the text keeps the measured page.
    shown->refresh();
    EXPECT_EQ(shown->formattedHeightForWidth(320), height);
}

// Read: the height stays collapsed both before and after the measure. It becomes expandable only
// once the measure shows more content, and it stops being expandable once expanded.
TEST_F(HtmlEmailMessage, AReadMailStaysCollapsedUntilExpanded) {
    const auto shown = mail(60, longBody(), false);
    // Until the page is measured there is nothing known to show more of.
    EXPECT_EQ(shown->formattedHeightForWidth(320), ZVLocalizedMessage::kCollapsedHeight);
    EXPECT_FALSE(shown->expandable());
    shown->webView();
    ASSERT_TRUE(waitFor([&] { return shown->webViewState() == ZVLocalizedMessage::kMeasured; }));
    EXPECT_EQ(shown->formattedHeightForWidth(320), ZVLocalizedMessage::kCollapsedHeight);
    EXPECT_TRUE(shown->expandable());

    shown->setExpanded(true);
    EXPECT_GT(shown->formattedHeightForWidth(320), ZVLocalizedMessage::kCollapsedHeight);
    EXPECT_FALSE(shown->expandable());
}

// A mail shorter than its reserved height, unread or read: shown whole in it, and a read one offers
// no "SHOW MORE" that would only add blank space.
TEST_F(HtmlEmailMessage, AShortMailKeepsItsReservedHeightAndNothingMoreToShow) {
    for (const bool unread : {true, false}) {
        SCOPED_TRACE(unread ? "unread" : "read");
        // Each state uses its own message number, so each pass builds a separate message.
        const auto shown = mail(unread ? 60 : 61, u"<p>Thanks!</p>"_s, unread);
        shown->webView();
        ASSERT_TRUE(
            waitFor([&] { return shown->webViewState() != ZVLocalizedMessage::kNotLoaded; }));
        // Not asserted: it only waits for layout to report a content height before the state is
        // checked.
        scheduler().runUntil([&] { return shown->webView()->contentHeight() > 0; }, kPageTimeoutMs);
        // A page that fits inside the reserved height stays in the loaded state and never becomes
        // measured.
        EXPECT_EQ(shown->webViewState(), ZVLocalizedMessage::kLoaded);
        EXPECT_EQ(shown->formattedHeightForWidth(320), ZVLocalizedMessage::kCollapsedHeight);
        EXPECT_FALSE(shown->expandable());
    }
}

TEST_F(HtmlEmailMessage, ALinkTappedInTheMailGoesToTheURLHandlerAndThePageStays) {
    const auto shown =
        mail(60, u"<p id=\"p\">Hello</p><a id=\"l\" href=\"news/today\">read</a>"_s, true);
    const auto view = shown->webView();
    ASSERT_TRUE(waitFor([&] { return shown->webViewState() != ZVLocalizedMessage::kNotLoaded; }));
    // The page is loaded at the service's base address, so the relative href resolves against it.
    const QUrl base = ZVApi::api().baseURL();
    EXPECT_EQ(view->url(), base) << "the service's address resolves the mail's links";
    evaluate(*view, u"document.getElementById('l').click()"_s);
    ASSERT_TRUE(waitFor([&] { return !opened.empty(); }));
    // QUrl::resolved follows relative-reference rules, so the expected address depends on whether
    // the base path ends in a slash.
    EXPECT_EQ(opened, std::vector<QString>{base.resolved(QUrl(u"news/today"_s)).toString()});
    EXPECT_EQ(evaluate(*view, u"document.getElementById('p').textContent"_s).toString(),
              u"Hello"_s);
    EXPECT_EQ(view->url(), base);
}

TEST_F(HtmlEmailMessage, OnlyAnHtmlMailThatIsNotDeletedHasAWebView) {
    // The "is_deleted" tag stops the web view even for an HTML e-mail, and a plain text message
    // never gets one.
    const auto deleted = mail(60, longBody(), true, {{u"tags"_s, QJsonArray{u"is_deleted"_s}}});
    ASSERT_TRUE(deleted);
    EXPECT_FALSE(deleted->webView());
    const auto text = std::dynamic_pointer_cast<ZVLocalizedMessage>(
        model(message(61, u"text"_s, u"<msg>hi</msg>"_s)));
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->webView());
}

// The test keeps the view while the fixture's `held` and the local pointer both let go, so the
// model is destroyed mid-load.
TEST_F(HtmlEmailMessage, AModelDroppedWhileItsPageLoadsIsNotCalledBack) {
    auto shown = mail(60, longBody(), true);
    // The message view may keep the web view after the model went.
    const auto view = shown->webView();
    held.clear();
    shown.reset();
    // With the model gone the view has no delegate, so nothing can call back into it.
    EXPECT_FALSE(view->delegate());
    // The load ends and is measured with nobody to tell.
    ASSERT_TRUE(waitFor([&] { return view->contentHeight() > 0; }));
    // One more tick runs anything the finished load deferred. The test passes as long as that
    // reaches no model.
    scheduler().advance(1);
}

}  // namespace
}  // namespace displaytest
