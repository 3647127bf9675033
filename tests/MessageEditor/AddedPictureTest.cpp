#include "tests/MessageEditor/MessageEditorTestSupport.h"

#include "MessageEditor/ZVFlatMessageEditor.h"
#include "MessageFlow/screen/ZVConversationViewController.h"
#include "MessageFlow/screen/actions/ZVConversationMessageActions.h"
#include "files/views/ZVFileView.h"
#include "platform/ui/controllers/navigation/BarButtonItem.h"
#include "platform/ui/controllers/navigation/NavigationBar.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "tests/support/TestEnvironment.h"

#include <QtCore/QBuffer>
#include <QtCore/QRandomGenerator>
#include <QtGui/QImage>

#include <cstdlib>

namespace {

using namespace Qt::Literals::StringLiterals;
using namespace editortest;

// The full file of a picture above this many bytes never serves as its own preview.
constexpr qsizetype kLargestOwnPreview = 512 * 1024;

class AddedPictureTest : public MessageEditorTest {
protected:
    // A photo-like picture: noise, which no encoder makes small, so its PNG is well above the
    // size whose full file may serve as its preview.
    static QByteArray photo(int width, int height, quint32 seed) {
        QImage image(width, height, QImage::Format_RGB32);
        QRandomGenerator random(seed);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                image.setPixel(x, y, random.generate());
            }
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    }

    // Sent from the composer, as its Send does.
    void sendFromComposer(const QString& text, const std::shared_ptr<File>& file) {
        openEditor();
        ASSERT_TRUE(editor->becomeFirstResponder());
        type(text);
        conversation->addPendingFile(file);
        editor->updateFiles();
        scheduler().advance(ZVMessageEditor::kSendFadeDuration * 2);
        tap(*editor->sendButton());
        closeEditor();
    }

    // Added to the stored message in its flat editor, over the conversation's page: Done tapped
    // where the bar draws it.
    void addByEdit(std::int64_t nr, const QString& text, const std::shared_ptr<File>& file) {
        conversation->loadMessages();
        ASSERT_TRUE(settleRequests([&] { return !conversation->isLoading(); }));
        const auto message = conversation->messageByNumber(nr);
        ASSERT_TRUE(message);
        const auto screen = ZVConversationViewController::make(conversation, 0);
        const auto navigation = std::make_shared<platform::NavigationController>(screen);
        const auto page = platform::Window::make();
        page->setRootViewController(navigation);
        page->updateNow();
        screen->editMessage(message);
        scheduler().advance(ZVConversationMessageActions::kEditorDuration + 0.1);
        const auto flat = ZVConversationMessageActions::editor(*screen);
        ASSERT_TRUE(flat);
        flat->textView()->setText(text);
        flat->addFile(file);
        page->updateNow();
        auto& bar = navigation->navigationBar();
        bool tapped = false;
        for (const auto& [item, frame] : bar.itemFrames()) {
            if (item && item->title() == u"Done"_s) {
                const QPointF at = bar.convertPointTo(frame.center(), nullptr);
                page->sendTouch(1, platform::TouchPhase::Began, at);
                page->sendTouch(1, platform::TouchPhase::Ended, at);
                tapped = true;
                break;
            }
        }
        ASSERT_TRUE(tapped) << "no Done in the bar";
        ASSERT_FALSE(screen->isEditing());
    }

    // The message's one file, as the account's conversation shows it: a picture from the
    // service, the one sent, not a file's row.
    void expectShownAsPicture(const QString& email, std::int64_t nr, const QByteArray& sent) {
        SCOPED_TRACE(email.toStdString());
        const auto account = sessionOf(email);
        ASSERT_TRUE(account);
        ASSERT_TRUE(waitForStreamEnd(account));
        const auto shown = account->conversationFromId(conversationId);
        ASSERT_TRUE(shown);
        shown->loadMessages();
        ASSERT_TRUE(settleRequests([&] { return !shown->isLoading(); }));
        const auto message = shown->messageByNumber(nr);
        ASSERT_TRUE(message);
        const auto files = message->representation()->files().value_or(Message::Files());
        ASSERT_EQ(files.size(), 1U);
        const auto& file = files.front();
        EXPECT_EQ(file->status(), File::Status::OnService);
        EXPECT_EQ(ZVFileView::identifyViewClass(file.get(), ZVFileView::kMessageWithPreviews),
                  ZVFileView::ViewClass::Preview)
            << "file " << file->fileName().toStdString() << ", thumbnails "
            << file->thumbUrls().toStdString();
        const auto preview = emulator.storedFile(file->previewUrl());
        ASSERT_TRUE(preview) << file->previewUrl().toStdString();
        const QImage picture = QImage::fromData(preview->data);
        const QImage original = QImage::fromData(sent);
        ASSERT_FALSE(picture.isNull());
        EXPECT_LE(
            std::abs(picture.height() * original.width() / original.height() - picture.width()), 1)
            << picture.width() << " x " << picture.height();
        EXPECT_FALSE(file->thumbnailUrl().isEmpty());
    }
};

// A large picture added to a stored message by an edit shows as a picture, as one sent with a new
// message does: for the user and for the other member, after a restart, and after the user's data
// was reset in between.
TEST_F(AddedPictureTest, ShowsAsAPictureForEveryoneAsWhenSentWithAMessage) {
    struct Row {
        const char* name;
        bool byEdit;
        bool resetBetween;
    };
    const Row rows[] = {
        {"sent with a new message", false, false},
        {"added by an edit", true, false},
        {"added by an edit, then the data reset", true, true},
    };
    ASSERT_TRUE(signIn(kEditorBen));
    int round = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ++round;
        const QByteArray bytes = photo(1000, 800, quint32(round));
        ASSERT_GT(bytes.size(), kLargestOwnPreview);
        const QString path = zvtest::makeTempDir(u"added-%1"_s.arg(round)) + u"/photo.png"_s;
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes), bytes.size());
        out.close();

        session = sessionOf(kEditorAnna);
        conversation = session->conversationFromId(conversationId);
        ASSERT_TRUE(conversation);
        const QString text = u"%1 (%2)"_s.arg(QString::fromUtf8(row.name)).arg(round);
        std::int64_t nr = 0;
        if (row.byEdit) {
            conversation->postMessage(u"to get a picture %1"_s.arg(round), QString(), {});
            ASSERT_TRUE(settleRequests([&] {
                const auto queue = conversation->messageQueue(false);
                return queue && queue->count() == 0;
            }));
            ASSERT_TRUE(waitForStreamEnd(session));
            nr = lastStored();
            addByEdit(nr, text, pick(path));
            ASSERT_FALSE(HasFatalFailure());
        } else {
            nr = lastStored() + 1;
            sendFromComposer(text, pick(path));
            ASSERT_FALSE(HasFatalFailure());
        }
        ASSERT_EQ(storedFileOf(nr, text), bytes);
        ASSERT_TRUE(settleRequests([&] {
            const auto message = conversation->messageByNumber(nr);
            return message && message->editState() == Message::EditState::None;
        }));
        if (row.resetBetween) {
            // As "Reset local data" does: the account's store is made again from the service.
            const auto before = session;
            conversation.reset();
            session.reset();
            before->endSession(ZVApiSession::EndReason::Resync);
            ASSERT_TRUE(scheduler().runUntil([&] {
                const auto again = sessionOf(kEditorAnna);
                return again && again != before;
            }));
        }
        for (const QString& email : {kEditorAnna, kEditorBen}) {
            expectShownAsPicture(email, nr, bytes);
        }
        // What the stores keep shows it as well.
        conversation.reset();
        session.reset();
        quit();
        launch();
        window->setRootView(root);
        ZVAlertViewManager::alertViewManager().setKeyWindow(window);
        platform::Keyboard::setShared(std::make_shared<platform::FakeKeyboard>());
        for (const QString& email : {kEditorAnna, kEditorBen}) {
            ASSERT_TRUE(scheduler().runUntil([&] { return sessionOf(email) != nullptr; }));
            expectShownAsPicture(email, nr, bytes);
        }
        if (HasFatalFailure()) {
            return;
        }
    }
}

}  // namespace
