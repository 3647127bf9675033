#include "tests/app/ShellTestSupport.h"

#include "tests/app/inbox/InboxTestSupport.h"

#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/base/DataUtils.h"
#include "ZelvoKit/support/media/ZVFileURLRepresentation.h"
#include "app/inbox/cells/ZVInboxTableViewCell.h"
#include "app/inbox/screen/ZVInboxViewController.h"
#include "app/shell/ZVAppURLHandler.h"
#include "app/shell/ZVControlSocket.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/host/WindowHost.h"
#include "platform/ui/standins/FakeWebPage.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/view/Window.h"
#include "tests/platform/ui/HostKeys.h"
#include "tests/support/TestEnvironment.h"
#include "toolkit/alerts/ZVAlertButton.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/alerts/ZVAlertViewManager.h"
#include "toolkit/richtext/ZVMessageParser.h"
#include "toolkit/richtext/ZVRichText.h"
#include "toolkit/richtext/email/ZVEmailPage.h"
#include "toolkit/widgets/ZVMessageBanner.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>

using namespace Qt::StringLiterals;

namespace shelltest {
namespace {

enum class LinkSource { MessageMarkup, EmailPage, OpenUrlEvent, ControlSocket };
enum class LinkOutcome { Opened, Refused, FileWaiting, NotAttached, CallCard, Nothing };

const char* linkSourceName(LinkSource source) {
    switch (source) {
        case LinkSource::MessageMarkup:
            return "message markup";
        case LinkSource::EmailPage:
            return "e-mail page";
        case LinkSource::OpenUrlEvent:
            return "open-URL event";
        case LinkSource::ControlSocket:
            return "control socket";
    }
    return "";
}

// Anna signed in with the inbox on screen; what the desktop is asked to open is recorded.
class LinkSourcesTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ZVAppURLHandler::setSystemOpener([this](const QString& url) {
            system << url;
            return true;
        });
        platform::WebPage::setFactory([this] {
            page = std::make_shared<platform::FakeWebPage>();
            return page;
        });
        launch();
        session = signIn(kAnna);
        ASSERT_TRUE(session && waitForStreamEnd(session));
        ZVAlertViewManager::alertViewManager().setKeyWindow(globals().window());
        globals().window()->updateNow();
    }
    void TearDown() override {
        ZVAlertViewManager::alertViewManager().setCurrentAlertView(nullptr);
        mail.reset();
        platform::WebPage::setFactory({});
        ZVAppURLHandler::setSystemOpener(nullptr);
        session.reset();
        ShellTest::TearDown();
    }

    std::shared_ptr<ZVInboxViewController> inbox() {
        auto* screen = globals().inboxViewController();
        return screen ? std::dynamic_pointer_cast<ZVInboxViewController>(screen->viewController())
                      : nullptr;
    }
    // A conversation of the user's at the service, listed in the inbox where the user picks it.
    QString listedConversation(const QString& topic) {
        const QString owner = account(kAnna);
        const QString id = emulator.addConversation(topic, {owner});
        emulator.appendEvent(owner, inboxtest::labelRecord(u"all"_s, u"Recent"_s, u"recent"_s, 0));
        QJsonObject record = *emulator.conversationRecord(id, owner);
        record.insert(u"is_init"_s, true);
        emulator.appendEvent(owner, record);
        EXPECT_TRUE(waitForStreamEnd(session));
        return id;
    }
    // A file of the user's on this computer, alone in its folder.
    QString localFile(const QString& name, const QByteArray& bytes,
                      const QString& folder = u"tmp"_s) {
        const QString path = zvtest::makeTempDir(folder) + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The URL reaches the application the way the source hands it over.
    void deliver(LinkSource source, const QString& url) {
        switch (source) {
            case LinkSource::MessageMarkup: {
                // A message whose markup links to the URL, tapped where the link is drawn.
                // Parsed as a message row parses its body, with its formatting and links.
                ZVMessageParser parser;
                parser.allowFormatting = true;
                parser.parseMessage(
                    u"<msg><a href=\"%1\">see this</a></msg>"_s.arg(url.toHtmlEscaped()));
                auto window = platform::Window::make(
                    {platform::DeviceProfile::Idiom::Phone, {400, 300}, 1, 20});
                auto root = platform::View::make(QRectF(0, 0, 400, 300));
                auto text = platform::View::make<ZVRichText>();
                window->setRootView(root);
                root->addSubview(text);
                text->setFrame(QRectF(0, 0, 300, 100));
                text->setAttributedText(parser.attributedText());
                // Laid out as drawn: the link's place is known then.
                window->updateNow();
                ASSERT_FALSE(text->highlightFrame().isEmpty());
                const QPointF onLink =
                    text->convertPointTo(text->highlightFrame().center(), nullptr);
                window->sendTouch(1, platform::TouchPhase::Began, onLink);
                window->sendTouch(1, platform::TouchPhase::Ended, onLink);
                scheduler().advance(ZVRichText::kOpenDelay * 2);
                break;
            }
            case LinkSource::EmailPage: {
                // An HTML mail shown in its page; the reader clicks its link.
                mail = std::make_shared<ZVEmailPage>(QRectF(0, 0, 300, 300));
                mail->loadBody(u"<p><a href=\"%1\">see this</a></p>"_s.arg(url), QUrl());
                page->finishLoad();
                EXPECT_FALSE(page->tapLink(QUrl(url))) << "the mail's page never follows a link";
                break;
            }
            case LinkSource::OpenUrlEvent:
                platform::Application::shared().handleOpenURL(QUrl(url));
                break;
            case LinkSource::ControlSocket: {
                // The program hands the socket's URLs to its delegate, as here.
                ZVControlSocket control(
                    [this](const QString& text) { return delegate_->handleURL(text); });
                control.perform(u"open-url "_s + url, [](const QString&) {});
                break;
            }
        }
        scheduler().runPending();
    }
    static QString alertTitle() {
        const auto alert = ZVAlertViewManager::alertViewManager().currentAlertView();
        return alert ? alert->title() : QString();
    }
    // Taps the inbox row of the conversation, as the user picks a destination.
    void tapRow(const QString& conversationId) {
        globals().window()->updateNow();
        for (const auto& cell : inbox()->tableView()->visibleCells()) {
            const auto row = std::dynamic_pointer_cast<ZVInboxTableViewCell>(cell);
            if (row && row->conversation() &&
                row->conversation()->conversationId() == conversationId) {
                const QPointF at = row->convertPointTo(row->bounds().center(), nullptr);
                globals().window()->sendTouch(1, platform::TouchPhase::Began, at);
                globals().window()->sendTouch(1, platform::TouchPhase::Ended, at);
                return;
            }
        }
        ADD_FAILURE() << "no row for " << conversationId.toStdString();
    }

    std::shared_ptr<ZVRepositorySession> session;
    std::shared_ptr<platform::FakeWebPage> page;
    std::shared_ptr<ZVEmailPage> mail;
    QStringList system;
};

// Links someone wrote never reach the local disk and leave the application only as web or mail
// addresses, a mail address with no more than its subject and body; a file handed over by the
// desktop waits for its conversation, and is sent only once the user has picked one; a phone
// number is shown as written on the call card, and called once the user confirms.
TEST_F(LinkSourcesTest, WhatEachSourceMayOpen) {
    const QString plans = listedConversation(u"Plans"_s);
    const QString file = QUrl::fromLocalFile(localFile(u"secret.txt"_s, "private")).toString();
    QString upperFile = file;
    upperFile.replace(0, 4, u"FILE"_s);
    // Names of 255 bytes, the most a file system takes, of one and of two bytes a character.
    const QString longFile =
        QUrl::fromLocalFile(localFile(QString(251, u'n') + u".txt"_s, "private", u"long"_s))
            .toString();
    const QString wideFile =
        QUrl::fromLocalFile(localFile(QString(125, u'\u0436') + u"x.txt"_s, "private", u"wide"_s))
            .toString();
    // A file whose copy cannot be written: a file lies where the account's uploads go.
    const QString blockedFile =
        QUrl::fromLocalFile(localFile(u"blocked.txt"_s, "private", u"blocked"_s)).toString();
    const QString uploads =
        platform::Paths::cachesDirectory() + u'/' + session->sessionId() + u"/Uploads"_s;

    struct Case {
        QString url;
        LinkOutcome fromLinks;
        LinkOutcome fromEvents;
        // What the desktop is handed when not the URL itself; the number a call card shows.
        QString handedOn = {};
    };
    const Case cases[] = {
        {file, LinkOutcome::Refused, LinkOutcome::FileWaiting},
        {upperFile, LinkOutcome::Refused, LinkOutcome::FileWaiting},
        {longFile, LinkOutcome::Refused, LinkOutcome::FileWaiting},
        {wideFile, LinkOutcome::Refused, LinkOutcome::FileWaiting},
        {blockedFile, LinkOutcome::Refused, LinkOutcome::NotAttached},
        {u"https://example.com/a"_s, LinkOutcome::Opened, LinkOutcome::Opened},
        {u"HTTP://example.com/b"_s, LinkOutcome::Opened, LinkOutcome::Opened},
        {u"mailto:a@example.com"_s, LinkOutcome::Opened, LinkOutcome::Opened},
        {u"mailto:a@example.com?subject=Hi&attach=%2Fhome%2Fanna%2Fkey&cc=b@example.com&body=Yo"_s,
         LinkOutcome::Opened, LinkOutcome::Opened, u"mailto:a@example.com?subject=Hi&body=Yo"_s},
        {u"MailTo:a@example.com?ATTACH=/etc/passwd&Body=x#top"_s, LinkOutcome::Opened,
         LinkOutcome::Opened, u"MailTo:a@example.com?Body=x"_s},
        {u"tel://+1%20555%200100"_s, LinkOutcome::CallCard, LinkOutcome::CallCard,
         u"+1 555 0100"_s},
        {u"tel://%3Cb%3EWin%3C%2Fb%3E"
         u"%3Ca%20href%3D%22https%3A%2F%2Fevil.example%22%3Eclaim%3C%2Fa%3E"_s,
         LinkOutcome::CallCard, LinkOutcome::CallCard,
         u"<b>Win</b><a href=\"https://evil.example\">claim</a>"_s},
        {u"ftp://example.com/c"_s, LinkOutcome::Refused, LinkOutcome::Refused},
        {u"smb://host/share"_s, LinkOutcome::Refused, LinkOutcome::Refused},
    };
    for (const LinkSource source : {LinkSource::MessageMarkup, LinkSource::EmailPage,
                                    LinkSource::OpenUrlEvent, LinkSource::ControlSocket}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(linkSourceName(source)) + " " + c.url.toStdString());
            const bool link =
                source == LinkSource::MessageMarkup || source == LinkSource::EmailPage;
            LinkOutcome expected = link ? c.fromLinks : c.fromEvents;
            // A URL parser takes the number for a host and refuses it: sources that parse the
            // URL before handing it on lose a phone link.
            if (expected == LinkOutcome::CallCard &&
                (source == LinkSource::EmailPage || source == LinkSource::OpenUrlEvent)) {
                expected = LinkOutcome::Nothing;
            }
            system.clear();
            const bool blocked = c.url == blockedFile;
            if (blocked) {
                QDir(uploads).removeRecursively();
                QFile blocking(uploads);
                ASSERT_TRUE(blocking.open(QIODevice::WriteOnly));
            }
            deliver(source, c.url);
            if (blocked) {
                QFile::remove(uploads);
            }
            // Sources that hand over a parsed URL write its scheme in lower case: the same address.
            QStringList opened;
            for (const QString& url : system) {
                opened << QUrl(url).toString();
            }
            const QString handedOn = c.handedOn.isNull() ? c.url : c.handedOn;
            EXPECT_EQ(opened, expected == LinkOutcome::Opened
                                  ? QStringList{QUrl(handedOn).toString()}
                                  : QStringList{});
            EXPECT_EQ(alertTitle(), expected == LinkOutcome::Refused       ? u"Link not opened"_s
                                    : expected == LinkOutcome::CallCard    ? u"Call"_s
                                    : expected == LinkOutcome::NotAttached ? u"File not attached"_s
                                                                           : QString());
            // The user's own name, and why.
            const QString handedName = QUrl::fromPercentEncoding(c.url.section(u'/', -1).toUtf8());
            if (expected == LinkOutcome::NotAttached) {
                const auto alert = ZVAlertViewManager::alertViewManager().currentAlertView();
                ASSERT_TRUE(alert);
                EXPECT_TRUE(alert->message().startsWith(u"“blocked.txt” could not be copied: "_s))
                    << alert->message().toStdString();
                EXPECT_TRUE(alert->message().contains(u"cannot be created"_s))
                    << alert->message().toStdString();
                // Why, not where: no path of the application's data.
                EXPECT_FALSE(alert->message().contains(platform::Paths::root()))
                    << alert->message().toStdString();
                EXPECT_TRUE(QFile::exists(QUrl(c.url).toLocalFile()))
                    << "the user's own file stays";
            }
            EXPECT_EQ(inbox()->pendingFile() != nullptr, expected == LinkOutcome::FileWaiting);
            EXPECT_EQ(emulator.requestCount(u"file/upload"_s), 0);
            if (expected == LinkOutcome::Refused) {
                const auto alert = ZVAlertViewManager::alertViewManager().currentAlertView();
                ASSERT_TRUE(alert);
                EXPECT_EQ(alert->message(),
                          c.url.startsWith(u"file"_s, Qt::CaseInsensitive)
                              ? ZVURLHandler::kRefusedFileText.toString()
                              : ZVURLHandler::refusedText(ZVURLHandler::schemeOf(c.url)));
            }
            if (expected == LinkOutcome::CallCard) {
                const auto card = ZVAlertViewManager::alertViewManager().currentAlertView();
                ASSERT_TRUE(card);
                // Plain text in the card's own style: no bold run, no link to tap.
                const platform::AttributedString& shown = card->textLabel()->attributedText();
                EXPECT_EQ(shown.string(), c.handedOn);
                EXPECT_EQ(shown.runs().size(), 1u);
                EXPECT_FALSE(shown.attribute(platform::TextAttribute::Link, 0).isValid());
                // Called once confirmed, by the link as written.
                scheduler().advance(1);
                const auto& call = card->buttonViews().back();
                globals().window()->updateNow();
                const QPointF at = call->convertPointTo(call->bounds().center(), nullptr);
                globals().window()->sendTouch(1, platform::TouchPhase::Began, at);
                globals().window()->sendTouch(1, platform::TouchPhase::Ended, at);
                scheduler().advance(1);
                EXPECT_EQ(system, QStringList{c.url});
            }
            ZVAlertViewManager::alertViewManager().setCurrentAlertView(nullptr);
            if (inbox()->pendingFile()) {
                ASSERT_TRUE(inbox()->fileBanner());
                EXPECT_EQ(inbox()->fileBanner()->message(),
                          u"Select destination for '%1'"_s.arg(handedName));
                // Sent only once its conversation is picked, to that conversation.
                scheduler().advance(5);
                EXPECT_EQ(emulator.requestCount(u"file/upload"_s), 0);
                tapRow(plans);
                ASSERT_TRUE(scheduler().runUntil(
                    [&] { return emulator.requestCount(u"file/upload"_s) == 1; }));
                EXPECT_FALSE(inbox()->pendingFile());
                const auto conversation = session->conversationFromId(plans);
                ASSERT_EQ(conversation->pendingFiles().size(), 1u);
                const auto sent = conversation->pendingFiles().front();
                ASSERT_TRUE(scheduler().runUntil(
                    [&] { return sent->status() == File::Status::OnService; }));
                // Under the name the user gave it, whatever its copy is called here.
                EXPECT_EQ(sent->fileName(), handedName);
                const auto stored = emulator.storedFile(sent->fileUrl());
                ASSERT_TRUE(stored);
                EXPECT_EQ(stored->name, handedName);
                EXPECT_EQ(stored->data, "private");
                conversation->removePendingFile(sent);
                emulator.clearRequests();
                // Back in the inbox, where the next pick is a new one.
                globals().setConversationId(std::nullopt, false);
                scheduler().advance(1);
            }
        }
    }
}

// A handed file whose destination is never picked leaves nothing behind: not sent, no record, no
// copy; whether the banner is closed (its close button tapped, or a back key through the window's
// host), the application resigns active or the account signs out.
TEST_F(LinkSourcesTest, AFileNeverPickedIsNotSentAndLeavesNothing) {
    const QString path = localFile(u"notes.txt"_s, "my notes");
    const auto press = [this](const hostkeys::BackKey& key) {
        platform::WindowHost host(globals().window());
        hostkeys::press(host, key.key, key.modifiers);
    };
    const std::function<void()> dropping[] = {
        [&] { press(hostkeys::kBackKeys[0]); },
        [&] { press(hostkeys::kBackKeys[1]); },
        [&] {
            const auto close = inbox()->fileBanner()->closeButton();
            globals().window()->updateNow();
            const QPointF at = close->convertPointTo(close->bounds().center(), nullptr);
            globals().window()->sendTouch(1, platform::TouchPhase::Began, at);
            globals().window()->sendTouch(1, platform::TouchPhase::Ended, at);
        },
        [] { platform::Application::shared().resignActive(); },
        [] { ZVApi::api().logout(); },
    };
    for (const auto& drop : dropping) {
        ASSERT_TRUE(delegate_->handleURL(QUrl::fromLocalFile(path).toString()));
        ASSERT_TRUE(scheduler().runUntil([&] { return inbox() && inbox()->pendingFile(); }));
        const auto file = inbox()->pendingFile();
        const QString copy = QUrl(file->fileUrl()).toLocalFile();
        const QString hash = file->fileSha256();
        ASSERT_TRUE(QFile::exists(copy));

        drop();
        scheduler().advance(5);
        EXPECT_FALSE(QFile::exists(copy));
        EXPECT_TRUE(QFile::exists(path)) << "the user's own file stays";
        EXPECT_EQ(emulator.requestCount(u"file/upload"_s), 0);
        if (ZVApi::api().loginStatus() == ZVApi::LoginStatusSignedIn) {
            EXPECT_FALSE(inbox()->pendingFile());
            EXPECT_FALSE(inbox()->fileBanner());
            EXPECT_FALSE(session->fileByHash(hash));
            platform::Application::shared().becomeActive();
        }
    }
}

// A large file handed over shows at once, measured but not read: it is read, hashed and copied
// for its upload in pieces on a worker, and the main thread goes on meanwhile. The file shows as
// on its way until its copy is in, and is sent once it is.
TEST_F(LinkSourcesTest, ALargeHandedFileIsReadAndCopiedOffTheMainThread) {
    const QString plans = listedConversation(u"Plans"_s);
    const QByteArray bytes(int(ZVFileURLRepresentation::kLargeFileBytes) + 1, 'x');
    const QString path = localFile(u"large.bin"_s, bytes);
    ASSERT_TRUE(delegate_->handleURL(QUrl::fromLocalFile(path).toString()));
    const auto file = inbox()->pendingFile();
    ASSERT_TRUE(file) << "not shown at once";
    ASSERT_TRUE(inbox()->fileBanner());
    EXPECT_EQ(file->fileSize(), bytes.size());
    // Its copy is written on a worker: until it is whole, the file is on its way and names its
    // source, its hash not known yet.
    EXPECT_EQ(file->status(), File::Status::Uploading);
    EXPECT_EQ(QUrl(file->fileUrl()).toLocalFile(), path);
    EXPECT_TRUE(file->fileSha256().isEmpty());
    // Picked meanwhile: sent once the copy is in, whole, with the hash the copy found.
    tapRow(plans);
    ASSERT_TRUE(scheduler().runUntil([&] { return file->status() == File::Status::OnService; }));
    EXPECT_EQ(file->fileSha256(), sha256(bytes));
    EXPECT_EQ(emulator.requestCount(u"file/upload"_s), 1);
    const auto sent = emulator.lastRequest(u"file/upload"_s);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->rawBody, bytes);
}

}  // namespace
}  // namespace shelltest
