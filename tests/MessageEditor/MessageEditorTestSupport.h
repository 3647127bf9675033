#pragma once

#include "MessageEditor/ZVMessageEditor.h"
#include "tests/app/ShellTestSupport.h"

#include "MessageEditor/ZVAutoCompletePicker.h"
#include "MessageEditor/ZVClipboardMessage.h"
#include "MessageEditor/ZVClipboardMessageView.h"
#include "MessageEditor/ZVEmoticonPicker.h"
#include "MessageFlow/screen/ZVConversationComposer.h"
#include "ZelvoKit/markup/ZVMarkupEncoder.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVMember.h"
#include "ZelvoKit/model/ZVMessageQueue.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "platform/foundation/Application.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/standins/FakeWebPage.h"
#include "platform/ui/standins/input/FakeKeyboard.h"
#include "platform/ui/standins/input/Pasteboard.h"
#include "platform/ui/text/AttributedText.h"
#include "platform/ui/text/TextFrame.h"
#include "platform/ui/view/Window.h"
#include "tests/ZelvoKit/model/RepositoryTestSupport.h"
#include "toolkit/alerts/ZVActionMenu.h"
#include "toolkit/alerts/ZVActionMenuButton.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/alerts/ZVAlertViewManager.h"
#include "toolkit/tables/ZVTableView.h"
#include "toolkit/tables/ZVTextView.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace editortest {

using namespace Qt::Literals::StringLiterals;

inline const QString kEditorAnna = u"anna.editor@example.org"_s;
inline const QString kEditorBen = u"ben.editor@example.org"_s;
inline const QString kEditorFoxId = u"5c0ffee0-2b3f-4e5a-8c6d-9e0f1a2b3c4d"_s;
inline constexpr qreal kEditorWindowWidth = 375;
// Picked from the photo library: its one asset.
inline const QString kFromLibrary = u"library"_s;

// The editor of a conversation of Anna and Ben, signed in as Anna on the loopback service, docked
// at the bottom of a phone window and resized as the conversation screen resizes it.
class MessageEditorTest : public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        platform::Keyboard::setShared(std::make_shared<platform::FakeKeyboard>());
        platform::WebPage::setFactory([] { return std::make_shared<platform::FakeWebPage>(); });
        launch();
        session = signIn(kEditorAnna);
        ASSERT_TRUE(session);
        conversationId = addConversation(u"Editor plans"_s, false);
        otherId = addConversation(u"Elsewhere"_s, false);
        conversation = session->conversationFromId(conversationId);
        ASSERT_TRUE(conversation);
        ZVAlertViewManager::alertViewManager().setKeyWindow(window);
        window->setRootView(root);
    }
    void TearDown() override {
        closeEditor();
        platform::WebPage::setFactory({});
        ShellTest::TearDown();
    }

    // A conversation of Anna and Ben where Anna may post, in Anna's stream.
    QString addConversation(const QString& topic, bool emailSubject) {
        const QString id =
            emulator.addConversation(topic, {account(kEditorAnna), account(kEditorBen)});
        QJsonObject record = *emulator.conversationRecord(id);
        record.insert(u"can_post"_s, true);
        if (emailSubject) {
            record.insert(u"has_email_subject"_s, true);
        }
        emulator.appendEvent(account(kEditorAnna), record);
        EXPECT_TRUE(waitForStreamEnd(session));
        return id;
    }

    // The editor docked at the bottom of the window, resized as the conversation screen does.
    std::shared_ptr<ZVMessageEditor> openEditor() {
        closeEditor();
        editor = ZVMessageEditor::make(conversation, nullptr);
        root->addSubview(editor);
        place();
        heightObservation = editor->observe(ZVMessageEditor::kRequestedHeightKey,
                                            [this](const QString&) { place(); });
        return editor;
    }
    void closeEditor() {
        heightObservation = {};
        if (editor) {
            editor->removeFromSuperview();
            editor.reset();
        }
    }
    void place() {
        const qreal height = editor->requestedHeight();
        editor->setFrame(QRectF(0, window->bounds().height() - height, kEditorWindowWidth, height));
    }

    void type(const QString& text) {
        for (const QChar c : text) {
            if (c == u'\n') {
                window->sendKey({Qt::Key_Return, Qt::NoModifier, u"\r"_s});
            } else {
                window->sendKey({0, Qt::NoModifier, QString(c)});
            }
        }
    }
    void controlReturn() { window->sendKey({Qt::Key_Return, Qt::ControlModifier, u"\r"_s}); }
    // Everything in the focused field selected and deleted, by keys.
    void clearByKeys() {
        window->sendKey({Qt::Key_A, Qt::ControlModifier, QString()});
        window->sendKey({Qt::Key_Backspace, Qt::NoModifier, QString()});
    }
    // A tap where `view` is drawn once laid out, through the window's hit testing.
    void tap(const platform::View& view) {
        window->updateNow();
        const QPointF at = view.convertPointTo(view.bounds().center(), nullptr);
        window->sendTouch(1, platform::TouchPhase::Began, at);
        window->sendTouch(1, platform::TouchPhase::Ended, at);
    }
    // Lets the deferred suggestion and subject steps run.
    void settle() {
        scheduler().advance(ZVMessageEditor::kDeferDelay * 2);
        window->updateNow();
    }

    // Waits until `done`: queued requests go out on the virtual clock, answers come in real
    // time, so the clock moves only while no request but the long poll is out.
    bool settleRequests(const std::function<bool()>& done) {
        return modeltest::runQueueUntil(done);
    }

    // A file picked as the picker picks it, from a path or the library's one asset
    // (kFromLibrary): read, copied among the uploads, its upload started (or left for later, as a
    // handed file's).
    std::shared_ptr<File> pick(const QString& source, ZVRepositorySession::Upload upload =
                                                          ZVRepositorySession::Upload::Now) {
        std::shared_ptr<File> picked;
        const auto take = [&](const QUrl& url) {
            session->fileWithLocalUrl(
                url, [&](std::shared_ptr<File> file) { picked = std::move(file); },
                [](const ZVErrorPtr&) { ADD_FAILURE() << "the pick failed"; }, upload);
        };
        if (source == kFromLibrary) {
            platform::PhotoLibrary::shared().enumerateSavedPhotos(
                platform::AssetsFilter::AllAssets,
                [&](const std::vector<platform::PhotoLibrary::AssetPtr>& assets) {
                    ASSERT_EQ(assets.size(), 1U);
                    take(assets.front()->url());
                },
                nullptr);
        } else {
            take(QUrl::fromLocalFile(source));
        }
        EXPECT_TRUE(scheduler().runUntil([&] { return picked != nullptr; }));
        return picked;
    }

    std::int64_t lastStored() const {
        return emulator.conversationRecord(conversationId)->value(u"last_message_nr"_s).toInteger();
    }
    // Waits until the stored message at `nr` has the text and one file, and gives the file's
    // bytes at the service.
    QByteArray storedFileOf(std::int64_t nr, const QString& text) {
        const auto holds = [&] {
            const auto record = emulator.messageRecord(conversationId, nr);
            return record && record->value(u"message"_s).toString().contains(text) &&
                   record->value(u"attachments"_s).toArray().size() == 1;
        };
        // And the client has the answer: nothing of it is left to send.
        const auto answered = [&] {
            const auto queue = conversation->messageQueue(false);
            return !queue || queue->count() == 0;
        };
        EXPECT_TRUE(settleRequests([&] { return lastStored() >= nr && holds() && answered(); }))
            << "message " << nr << ": "
            << QJsonDocument(emulator.messageRecord(conversationId, nr).value_or(QJsonObject()))
                   .toJson()
                   .toStdString();
        if (!holds()) {
            return {};
        }
        const QJsonArray attachments =
            emulator.messageRecord(conversationId, nr)->value(u"attachments"_s).toArray();
        const auto stored = emulator.storedFile(attachments[0].toString());
        return stored ? stored->data : QByteArray();
    }

    QString storePath() const { return u"message/store/"_s + conversationId; }
    // Waits for the n-th store request of the conversation and returns its body.
    QJsonObject nthStore(int n) {
        EXPECT_TRUE(settleRequests([&] { return emulator.requestCount(storePath()) >= n; }));
        const auto stores = emulator.requests(storePath());
        return stores.size() >= n ? stores[n - 1].body : QJsonObject();
    }

    // A message from Fox in the conversation with its subject: an HTML e-mail unless `html` is
    // false.
    std::shared_ptr<Message> mail(std::int64_t nr, const QString& subject, bool html = true) {
        QJsonObject fields{{u"conversation_id"_s, conversationId},
                           {u"message_nr"_s, qint64(nr)},
                           {u"mk_message_type"_s, u"text"_s},
                           {u"message"_s, u"<msg>plain form</msg>"_s},
                           {u"subject"_s, subject},
                           {u"account_id"_s, kEditorFoxId},
                           {u"posted_time"_s, qint64(scheduler().now()) - 3600}};
        if (html) {
            fields.insert(u"html_email_data"_s,
                          QJsonObject{{u"cleaned_html"_s, u"<p>Hello</p>"_s}});
        }
        emulator.appendEvent(account(kEditorAnna), modeltest::streamRecord(u"message"_s, fields));
        EXPECT_TRUE(waitForStreamEnd(session));
        auto made = session->messageFromKey(conversationId, nr);
        EXPECT_TRUE(made);
        if (made && !made->conversation()) {
            made->setConversation(conversation);
        }
        return made;
    }

    std::shared_ptr<ZVRepositorySession> session;
    QString conversationId;
    QString otherId;
    std::shared_ptr<Conversation> conversation;
    std::shared_ptr<platform::Window> window = platform::Window::make();
    std::shared_ptr<platform::View> root = platform::View::make(window->bounds());
    std::shared_ptr<ZVMessageEditor> editor;
    platform::Observation heightObservation;
};

}  // namespace editortest
