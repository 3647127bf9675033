/*
 * Checks two editor views: a card that shows a forwarded HTML e-mail and opens it in a pushed page
 * after a tap, and the small member row used for "@" suggestions. Before each test the fixture
 * installs a fake web page factory, signs in, and adds a conversation and one contact. It then
 * waits for the emulated event stream to reach the session. mail() appends a message event and
 * reads that message back from the session. tap() sends a full touch and checks the highlight both
 * while the finger is down and after it lifts. TearDown removes the factory again.
 */
#include "MessageEditor/ZVClipboardMessageView.h"

#include "tests/app/ShellTestSupport.h"

#include "MessageEditor/ZVSmallMemberCell.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVMember.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/standins/FakeWebPage.h"
#include "platform/ui/view/Window.h"
#include "tests/ZelvoKit/model/RepositoryTestSupport.h"
#include "toolkit/richtext/email/ZVEmailPage.h"
#include "toolkit/widgets/avatars/ZVAvatarView.h"

#include <QtCore/QJsonObject>

namespace {

using namespace Qt::Literals::StringLiterals;
using shelltest::kAnna;

// Account id of the contact who sends every mail here; the member tests look it up again through
// the session.
const QString kFoxId = u"7a1e0c4d-2b3f-4e5a-8c6d-9e0f1a2b3c4d"_s;

class ClipboardMessageViewTest : public shelltest::ShellTest {
protected:
    // The factory goes in before launch(), so web pages made while the test runs are FakeWebPage
    // objects; the first test casts to that type to read what was loaded.
    void SetUp() override {
        ShellTest::SetUp();
        platform::WebPage::setFactory([] { return std::make_shared<platform::FakeWebPage>(); });
        launch();
        session = signIn(kAnna);
        ASSERT_TRUE(session);
        // The conversation exists only in the emulator until its record is appended as an event to
        // the signed-in account.
        conversationId = emulator.addConversation(u"Quarterly plans"_s, {account(kAnna)});
        emulator.appendEvent(account(kAnna), *emulator.conversationRecord(conversationId));
        emulator.appendEvent(
            account(kAnna),
            modeltest::streamRecord(u"contact"_s, {{u"account_id"_s, kFoxId},
                                                   {u"display_name"_s, u"Fox Mulder"_s},
                                                   {u"email"_s, u"fox@example.org"_s}}));
        // Every later lookup of the conversation or the contact depends on the session having
        // consumed these appended events.
        ASSERT_TRUE(waitForStreamEnd(session));
    }
    void TearDown() override {
        // Resetting to an empty factory stops the fake from leaking into later tests.
        platform::WebPage::setFactory({});
        ShellTest::TearDown();
    }

    // An HTML e-mail from Fox in the conversation.
    std::shared_ptr<Message> mail(std::int64_t nr, const QString& subject) {
        // The html_email_data object is what makes the message an HTML e-mail, as the first test
        // checks with isOfType. Its posted_time lies 3600 scheduler units before now.
        QJsonObject fields{
            {u"conversation_id"_s, conversationId},
            {u"message_nr"_s, qint64(nr)},
            {u"mk_message_type"_s, u"text"_s},
            {u"message"_s, u"<msg>plain form</msg>"_s},
            {u"account_id"_s, kFoxId},
            {u"posted_time"_s, qint64(scheduler().now()) - 3600},
            {u"html_email_data"_s,
             QJsonObject{{u"cleaned_html"_s, u"<p>Quarter <a href=\"x\">x</a></p>"_s}}}};
        // A null subject leaves the field out entirely, which is how the second test gets a mail
        // without a subject.
        if (!subject.isNull()) {
            fields.insert(u"subject"_s, subject);
        }
        emulator.appendEvent(account(kAnna), modeltest::streamRecord(u"message"_s, fields));
        // These are EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in
        // functions that return void.
        EXPECT_TRUE(waitForStreamEnd(session));
        auto made = session->messageFromKey(conversationId, nr);
        EXPECT_TRUE(made);
        // The card needs the conversation to fall back to its topic as the page title, so the
        // message is linked to it here if the session did not link it.
        if (made && !made->conversation()) {
            made->setConversation(session->conversationFromId(conversationId));
        }
        return made;
    }
    // updateNow() lays the window out first, so the view's centre converts to correct window
    // coordinates (nullptr means the window). The view should turn grey at 0.9 while touched and
    // white again after the touch ends.
    void tap(const std::shared_ptr<platform::View>& view) {
        const auto window = globals().window();
        window->updateNow();
        const QPointF at = view->convertPointTo(view->bounds().center(), nullptr);
        window->sendTouch(1, platform::TouchPhase::Began, at);
        EXPECT_EQ(view->backgroundColor(), QColor::fromRgbF(0.9, 0.9, 0.9, 1));
        window->sendTouch(1, platform::TouchPhase::Ended, at);
        EXPECT_EQ(view->backgroundColor(), QColor(Qt::white));
    }

    std::shared_ptr<ZVRepositorySession> session;
    QString conversationId;
};

TEST_F(ClipboardMessageViewTest, TheCardShowsTheMailAndATapOpensItInAPage) {
    const auto forwarded = mail(40, u"Budget"_s);
    ASSERT_TRUE(forwarded && forwarded->isOfType(Message::TypeHtmlEmail));
    const auto card = platform::View::make<ZVClipboardMessageView>(forwarded);
    EXPECT_EQ(card->subjectLabel()->text(), u"Budget"_s);
    EXPECT_EQ(card->senderLabel()->text(), u"Fox Mulder - fox@example.org"_s);
    EXPECT_FALSE(card->timestampLabel()->text().isEmpty());
    // The 10 is 5 points above the icon and 5 below it, which matches subject.top() == 5 and the
    // timestamp ending 5 above the bottom; an icon 40 high would make a card 50 high.
    EXPECT_EQ(card->frame().height(), card->iconView()->frame().height() + 10);
    EXPECT_GT(card->iconView()->frame().height(), 0);

    // As the editor holds it: widened, at the bottom of the window.
    const auto navigation = globals().rightNavigationController();
    ASSERT_TRUE(navigation);
    const auto host = navigation->topViewController()->view();
    host->addSubview(card);
    // Only the origin and the width change; the height the card chose for itself is kept.
    card->setFrame(QRectF(0, 400, 320, card->frame().height()));
    card->layoutIfNeeded();
    const QRectF subject = card->subjectLabel()->frame();
    const QRectF time = card->timestampLabel()->frame();
    // Horizontally the icon sits 13 in from the left, the subject starts 5 past the icon, and the
    // subject ends at 320 - 13 = 307.
    EXPECT_EQ(card->iconView()->frame().left(), 13);
    EXPECT_EQ(subject.left(), card->iconView()->frame().right() + 5);
    EXPECT_EQ(subject.top(), 5);
    EXPECT_EQ(time.bottom(), card->bounds().height() - 5);
    EXPECT_EQ(subject.right(), 320 - 13);
    // The card is tall enough for its three lines: none covers another.
    const QRectF sender = card->senderLabel()->frame();
    EXPECT_LE(subject.bottom(), sender.top());
    EXPECT_LE(sender.bottom(), time.top());

    // The stack depth is recorded before the tap, so the push can be counted as exactly one.
    const std::size_t depth = navigation->viewControllers().size();
    tap(card);
    // Shown only once the highlight had its moment.
    EXPECT_EQ(navigation->viewControllers().size(), depth);
    // Advancing by kShowDelay, and by no more, is what triggers the push.
    scheduler().advance(ZVClipboardMessageView::kShowDelay);
    ASSERT_EQ(navigation->viewControllers().size(), depth + 1);
    EXPECT_EQ(navigation->topViewController()->title(), u"Budget"_s);
    ASSERT_TRUE(card->emailPage());
    EXPECT_EQ(navigation->topViewController()->view(), card->emailPage()->webView());
    // This cast holds only because SetUp installed the fake factory.
    auto& page = dynamic_cast<platform::FakeWebPage&>(card->emailPage()->webView()->page());
    ASSERT_EQ(page.loads().size(), 1u);
    // The page loads the message's cleaned_html, not its plain "message" form, with the API base
    // URL and with scripts off.
    EXPECT_TRUE(page.loads()[0].html.contains(u"<p>Quarter <a href=\"x\">x</a></p>"_s));
    EXPECT_EQ(page.loads()[0].url, api().baseURL());
    EXPECT_FALSE(page.scriptsEnabled());
}

TEST_F(ClipboardMessageViewTest, AMailWithoutSubjectOpensTitledWithTheTopicAndCancelShowsNothing) {
    const auto card = platform::View::make<ZVClipboardMessageView>(mail(41, QString()));
    const auto navigation = globals().rightNavigationController();
    navigation->topViewController()->view()->addSubview(card);
    card->setFrame(QRectF(0, 400, 320, card->frame().height()));
    const std::size_t depth = navigation->viewControllers().size();

    // A touch the system takes back opens nothing.
    const QPointF at = card->convertPointTo(card->bounds().center(), nullptr);
    globals().window()->updateNow();
    globals().window()->sendTouch(1, platform::TouchPhase::Began, at);
    // The touch is cancelled rather than ended, so the highlight is dropped at once, and one
    // scheduler unit later nothing has been pushed.
    globals().window()->sendTouch(1, platform::TouchPhase::Cancelled, at);
    EXPECT_EQ(card->backgroundColor(), QColor(Qt::white));
    scheduler().advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), depth);

    // After the cancelled touch, a normal tap on the same card still opens the page.
    tap(card);
    scheduler().advance(ZVClipboardMessageView::kShowDelay);
    ASSERT_EQ(navigation->viewControllers().size(), depth + 1);
    // With no subject, the title is the name passed to addConversation in SetUp.
    EXPECT_EQ(navigation->topViewController()->title(), u"Quarterly plans"_s);
}

TEST_F(ClipboardMessageViewTest, AMemberRowShowsTheHandleAndTypesTheShortName) {
    // A member built from the SetUp contact; its short name is set by hand because the handle
    // depends on it.
    const auto fox = ZVMember::withContact(session->contactFromId(kFoxId));
    ASSERT_TRUE(fox);
    fox->setUniqueShortName(u"fox"_s);
    ZVSmallMemberCell cell(platform::TableViewCell::Style::Default, u"member"_s);
    // The cell reports Subtitle even though Default was asked for, which gives it a detail label
    // for the handle.
    EXPECT_EQ(cell.style(), platform::TableViewCell::Style::Subtitle);
    // matchString records which part of the name matched; setItem reads that to mark the text, so
    // it must run before setItem.
    ASSERT_TRUE(fox->matchString(u"Mul"_s));
    cell.setItem(QVariant::fromValue(fox));
    EXPECT_EQ(cell.textLabel()->text(), u"Fox Mulder"_s);
    // The matched part of the name is marked.
    EXPECT_GT(cell.textLabel()->attributedText().runs().size(), 1u);
    // Without a username the handle is the unique short name.
    EXPECT_EQ(cell.detailTextLabel()->text(), u"@fox"_s);
    EXPECT_EQ(cell.avatar()->contact(), fox->contact());
    // text() is the short name plus a trailing space, the string that goes into the message when
    // this row is picked.
    EXPECT_EQ(cell.text(), u"fox "_s);

    // At 320 by 42 the row places avatar, name and handle from left to right, with the avatar 5 in
    // from the edge.
    cell.setFrame(QRectF(0, 0, 320, 42));
    cell.layoutIfNeeded();
    const QRectF avatar = cell.avatar()->frame();
    EXPECT_EQ(avatar.left(), 5);
    EXPECT_LT(avatar.right(), cell.textLabel()->frame().left());
    EXPECT_LT(cell.textLabel()->frame().right(), cell.detailTextLabel()->frame().left());
}

// A row handed from member to member, the typed part marked differently at each, and back, shows
// what a fresh row shows for each: name, handle and initials, where a fresh row puts them.
TEST_F(ClipboardMessageViewTest, AMemberRowReusedForOthersShowsWhatAFreshRowShows) {
    // A second contact, so the row can be handed between two different members.
    const QString danaId = u"0b9c8d7e-6f5a-4b3c-9d2e-1f0a9b8c7d6e"_s;
    emulator.appendEvent(account(kAnna), modeltest::streamRecord(
                                             u"contact"_s, {{u"account_id"_s, danaId},
                                                            {u"display_name"_s, u"Dana Scully"_s},
                                                            {u"email"_s, u"dana@example.org"_s}}));
    ASSERT_TRUE(waitForStreamEnd(session));
    const auto fox = ZVMember::withContact(session->contactFromId(kFoxId));
    const auto dana = ZVMember::withContact(session->contactFromId(danaId));
    ASSERT_TRUE(fox && dana);
    fox->setUniqueShortName(u"fox"_s);
    dana->setUniqueShortName(u"dana"_s);
    // shown() builds a new row each time, with the frame set before setItem, to serve as the
    // reference for how each state should look.
    const auto shown = [](const std::shared_ptr<ZVMember>& member) {
        auto row = std::make_shared<ZVSmallMemberCell>(platform::TableViewCell::Style::Default,
                                                       u"member"_s);
        row->setFrame(QRectF(0, 0, 320, 42));
        row->setItem(QVariant::fromValue(member));
        row->layoutIfNeeded();
        return row;
    };
    // The steps switch members, repeat a member with a longer or shorter match, and include an
    // empty match word. This exercises marking that has to be removed as well as added.
    const std::vector<std::pair<std::shared_ptr<ZVMember>, QString>> steps = {
        {fox, u"Mul"_s}, {dana, u"Sc"_s}, {fox, u"M"_s}, {fox, u"Mul"_s},
        {dana, u""_s},   {dana, u"Sc"_s}, {fox, u"fo"_s}};
    // The row starts on the second member, so the first step already reuses it for a different
    // one.
    auto row = shown(dana);
    for (const auto& [member, word] : steps) {
        SCOPED_TRACE((member->displayName() + u' ' + word).toStdString());
        ASSERT_TRUE(member->matchString(word));
        row->setItem(QVariant::fromValue(member));
        row->layoutIfNeeded();
        const auto fresh = shown(member);
        // Each member must show its own initials whatever the row showed before.
        EXPECT_EQ(row->avatar()->nameLabel()->text(), member == fox ? u"FM"_s : u"DS"_s);
        for (const auto& [label, expected] :
             {std::pair{row->textLabel(), fresh->textLabel()},
              std::pair{row->detailTextLabel(), fresh->detailTextLabel()},
              std::pair{row->avatar()->nameLabel(), fresh->avatar()->nameLabel()}}) {
            // Attributed text is compared, not plain text, so a mark left over from the previous
            // match fails the test.
            EXPECT_EQ(label->attributedText(), expected->attributedText());
            EXPECT_EQ(label->frame(), expected->frame());
        }
        // The rendered images must match as well, which catches drawing left behind that the label
        // checks cannot see.
        EXPECT_EQ(row->snapshot(2), fresh->snapshot(2));
    }
}

}  // namespace
