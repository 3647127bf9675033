#include "tests/MessageFlow/rows/RowsTestSupport.h"

#include "MessageFlow/rows/accessories/ZVMessageDateView.h"
#include "MessageFlow/rows/accessories/ZVMessageLoadMoreViewTop.h"
#include "MessageFlow/rows/accessories/ZVMessageNewIndicatorView.h"
#include "MessageFlow/rows/accessories/ZVMessageResendControlsView.h"
#include "MessageFlow/rows/cells/ZVAccessorizedMessageCellWithNew.h"
#include "MessageFlow/views/ZVBaseMessageView.h"
#include "ZelvoKit/ZelvoApi/api/ZVApiRequest.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/base/ZVError.h"
#include "app/inbox/cells/ZVInboxTableViewCell.h"
#include "app/inbox/decorators/ZVConversationDecorator.h"
#include "files/thumbnails/ZVFileThumbnail.h"
#include "files/views/ZVPreviewFileView.h"
#include "files/views/ZVThumbnailFileView.h"
#include "platform/foundation/AttributedString.h"
#include "platform/foundation/TextAttributes.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/text/AttributedText.h"
#include "platform/ui/view/Touch.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/TestEnvironment.h"
#include "toolkit/richtext/ZVRichText.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/widgets/avatars/ZVAvatarView.h"

#include <QtCore/QFile>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <cmath>

namespace rowstest {
namespace {

class MessageAccessories : public RowsTest {
protected:
    // A finger on the middle of the button, where the window draws it.
    void tapWhereDrawn(const platform::View& button) {
        window->updateNow();
        const QPointF at = button.convertPointTo(button.bounds().center(), nullptr);
        window->sendTouch(1, platform::TouchPhase::Began, at);
        window->sendTouch(1, platform::TouchPhase::Ended, at);
    }
};

// The gap bar above a row says how long the gap spans once its row tells it, and its button asks
// the conversation for the messages missing before the row.
TEST_F(MessageAccessories, TheTopGapBarTellsTheIntervalAndFillsTheGap) {
    ZVMessageLoadMoreViewTop bare{std::weak_ptr<ZVMessageCell>()};
    EXPECT_EQ(bare.label()->text(), u"More messages"_s);
    bare.setInterval(5);
    EXPECT_EQ(bare.label()->text(), u"A few seconds of messages"_s);

    const auto before = row(1, 0);
    const auto after = row(9, 0, u"text"_s, u"<msg>Later</msg>"_s,
                           {{u"prev_message_nr"_s, 5}, {u"posted_time"_s, baseTime() + 3}});
    show(listOf({before, after}));
    const auto cell = std::dynamic_pointer_cast<ZVAccessorizedMessageCell>(cellAt(1));
    ASSERT_TRUE(cell);
    auto* bar = dynamic_cast<ZVMessageLoadMoreViewTop*>(cell->topAccessory().get());
    ASSERT_TRUE(bar);
    EXPECT_DOUBLE_EQ(bar->interval(), 3);
    EXPECT_EQ(bar->label()->text(), u"A few seconds of messages"_s);
    bar->button()->sendActionsForEvents(platform::Control::TouchUpInside);
    const auto& request = conversation()->loadRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->type(), ZVConversationLoadRequest::GapBefore);
    EXPECT_EQ(request->messageNr(), 9);
}

// A day line shows the row's date; the resend strip's buttons resend or drop the failed message.
TEST_F(MessageAccessories, TheResendStripResendsOrDeletes) {
    const auto yesterday = row(1, -kDay / kMinute);
    const auto failed = failedMessage();
    show(listOf({yesterday, failed}));
    auto cell = std::dynamic_pointer_cast<ZVAccessorizedMessageCell>(cellAt(1));
    ASSERT_TRUE(cell);
    auto* date = dynamic_cast<ZVMessageDateView*>(cell->topAccessory().get());
    ASSERT_TRUE(date);
    EXPECT_EQ(date->text()->text(), u"Today"_s);
    auto* strip = dynamic_cast<ZVMessageResendControlsView*>(cell->bottomAccessory().get());
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->label()->text(), u"Sending failed"_s);

    strip->resendButton()->sendActionsForEvents(platform::Control::TouchUpInside);
    const auto queue = conversation()->messageQueue();
    EXPECT_NE(queue->status(), ZVMessageQueue::Failed);

    const auto again = failedMessage(u"Refused again"_s);
    show(listOf({yesterday, again}));
    cell = std::dynamic_pointer_cast<ZVAccessorizedMessageCell>(cellAt(1));
    ASSERT_TRUE(cell && cell->message() == again);
    strip = dynamic_cast<ZVMessageResendControlsView*>(cell->bottomAccessory().get());
    ASSERT_TRUE(strip);
    strip->deleteButton()->sendActionsForEvents(platform::Control::TouchUpInside);
    EXPECT_EQ(queue->messages().indexOfMessageNr(again->messageNr()), ZVMessageArray::kNotFound);
}

// An edited row shows the spinner until the service has the edit; refused, the failed strip says
// why under that row, though it is not the last, and its buttons send the edit again or drop it:
// dropped, the row shows the message as it was at once, from what the client holds, and so does
// the conversation's inbox line, which showed the edit's words from Done.
TEST_F(MessageAccessories, AnEditShowsPendingThenFailedWithItsReason) {
    const auto edited = row(1, 0);
    const auto later = row(2, 1);
    edited->setConversation(conversation());
    applyConversation({{u"inbox_message_nr"_s, 1}});
    const auto inboxRow = platform::View::make<ZVInboxTableViewCell>();
    inboxRow->setItem(conversation());
    const auto inboxLine = [&] {
        // Told after the conversation's batching delay, redrawn after the row's.
        scheduler().advance(ZVManagedObject::kNotificationDelay +
                            ZVConversationDecorator::kRefreshDelay);
        return inboxRow->detailTextLabel()->text();
    };
    ASSERT_TRUE(inboxLine().endsWith(u"Hello there"_s)) << inboxLine().toStdString();
    // Whatever sends the edit is refused.
    emulator.injectFault(u"message/store/"_s + displaytest::kConversationId,
                         zvemu::Fault::withStatus(403, u"refused"_s), -1);
    const auto refuse = [&] {
        if (const auto request = edited->getStoreRequest(false)) {
            request->errorHandler()(ZVError::errorWithCode(403));
        }
    };
    const QString before = edited->message();
    edited->edit(u"Changed"_s);
    show(listOf({edited, later}));
    ASSERT_TRUE(cellAt(0));
    EXPECT_TRUE(cellAt(0)->activityIndicator()) << "pending: not shown as made";
    EXPECT_EQ(cells->bottomAccessoryForMessageAtIndex(0), ZVMessageAccessoryClass::None);
    EXPECT_TRUE(inboxLine().endsWith(u"Changed"_s)) << inboxLine().toStdString();

    refuse();
    ASSERT_EQ(edited->editState(), Message::EditState::Failed);
    show(listOf({edited, later}));
    auto cell = std::dynamic_pointer_cast<ZVAccessorizedMessageCell>(cellAt(0));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->activityIndicator());
    auto* strip = dynamic_cast<ZVMessageResendControlsView*>(cell->bottomAccessory().get());
    ASSERT_TRUE(strip);
    const QString said = strip->label()->text();
    EXPECT_TRUE(said.startsWith(u"Sending failed: "_s) && said.size() > 16) << said.toStdString();
    EXPECT_EQ(cells->bottomAccessoryForMessageAtIndex(1), ZVMessageAccessoryClass::None);

    strip->resendButton()->sendActionsForEvents(platform::Control::TouchUpInside);
    EXPECT_EQ(edited->editState(), Message::EditState::Pending) << "sent again";

    refuse();
    EXPECT_TRUE(inboxLine().endsWith(u"Changed"_s)) << "refused, the user's words stay";
    show(listOf({edited, later}));
    cell = std::dynamic_pointer_cast<ZVAccessorizedMessageCell>(cellAt(0));
    ASSERT_TRUE(cell);
    strip = dynamic_cast<ZVMessageResendControlsView*>(cell->bottomAccessory().get());
    ASSERT_TRUE(strip);
    tapWhereDrawn(*strip->deleteButton());
    EXPECT_EQ(edited->editState(), Message::EditState::None);
    EXPECT_EQ(edited->uncommittedFields(), 0u) << "dropped, not sent";
    EXPECT_EQ(edited->message(), before);
    EXPECT_FALSE(conversation()->loadRequest()) << "nothing to load for it";
    EXPECT_TRUE(inboxLine().endsWith(u"Hello there"_s)) << inboxLine().toStdString();
}

// An edit's picture whose upload failed is drawn as failed, whole and saying so, not dimmed under
// a bar as if it still went up; RESEND, tapped where the strip draws it, uploads it again.
TEST_F(MessageAccessories, AnEditsPictureWhoseUploadFailedIsDrawnFailed) {
    const QString path = zvtest::makeTempDir(u"picked"_s) + u"/beach.png"_s;
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(zvtest::solidImageBytes({400, 300}, Qt::blue));
    out.close();
    std::shared_ptr<File> picture;
    session_->fileWithLocalUrl(
        QUrl::fromLocalFile(path), [&](std::shared_ptr<File> made) { picture = std::move(made); },
        [](const ZVErrorPtr&) {}, ZVRepositorySession::Upload::Later);
    ASSERT_TRUE(scheduler().runUntil([&] { return picture != nullptr; }));
    emulator.injectFault(u"file/upload"_s, zvemu::Fault::withStatus(413), -1);

    const auto edited = row(1, 0);
    const auto later = row(2, 1);
    edited->setConversation(conversation());
    edited->editBody(u"Look"_s, {picture});
    ASSERT_TRUE(
        scheduler().runUntil([&] { return edited->editState() == Message::EditState::Failed; }));
    show(listOf({edited, later}));
    // As the account shows pictures by default.
    cells->setShowFilePreviews(true);
    window->updateNow();
    const auto cell = std::dynamic_pointer_cast<ZVAccessorizedMessageCell>(cellAt(0));
    ASSERT_TRUE(cell);
    auto* strip = dynamic_cast<ZVMessageResendControlsView*>(cell->bottomAccessory().get());
    ASSERT_TRUE(strip);
    auto* view = dynamic_cast<ZVBaseMessageView*>(cell->messageView().get());
    ASSERT_TRUE(view && view->fileViews().size() == 1);
    const auto shown = std::dynamic_pointer_cast<ZVPreviewFileView>(view->fileViews().front());
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->progressView());
    EXPECT_EQ(shown->preview()->alpha(), 1);
    const platform::AttributedString caption = shown->label()->attributedText();
    const qsizetype failed = caption.string().indexOf(u"(Failed)"_s);
    ASSERT_GE(failed, 0) << caption.string().toStdString();
    const auto colour = caption.attribute(platform::TextAttribute::ForegroundColor, failed)
                            .value<platform::Color>();
    EXPECT_EQ(platform::resolveColor(colour), ZVThumbnailFileView::kFailedColor);

    // The service holds the second upload: the picture shows it going up.
    emulator.clearFaults(u"file/upload"_s);
    emulator.injectFault(u"file/upload"_s, zvemu::Fault::delayed(zvemu::ServiceEmulator::kMaxHold));
    tapWhereDrawn(*strip->resendButton());
    ASSERT_EQ(picture->status(), File::Status::Uploading);
    scheduler().advance(File::kNotificationDelay);
    EXPECT_TRUE(shown->progressView());
    EXPECT_EQ(shown->preview()->alpha(), ZVPreviewFileView::kPendingAlpha);
    EXPECT_EQ(shown->label()->attributedText().string().indexOf(u"(Failed)"_s), -1);
    emulator.releaseHeld();
}

// The failed strip shows its reason whole at a phone's width: a short one on the buttons' line, as
// the strip always was; a long one wrapped above them, the strip and its row growing with it.
// Either way RESEND is drawn inside the row, and a tap where it is drawn sends the edit again.
TEST_F(MessageAccessories, TheFailedStripShowsItsReasonWholeWithItsButtonsWhereDrawn) {
    struct Case {
        const char* name;
        std::int64_t nr;
        QString reason;
        bool oneLine;
    };
    const Case cases[] = {
        {"a short reason", 1, u"Not allowed"_s, true},
        {"a long reason", 11,
         u"File not found on this device: it was moved or deleted before it was sent. Remove "
         u"it, or pick it again."_s,
         false},
    };
    emulator.injectFault(u"message/store/"_s + displaytest::kConversationId,
                         zvemu::Fault::withStatus(403, u"refused"_s), -1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto edited = row(c.nr, 0);
        const auto later = row(c.nr + 1, 1);
        edited->setConversation(conversation());
        edited->edit(u"Changed"_s);
        if (const auto request = edited->getStoreRequest(false)) {
            request->errorHandler()(
                ZVError::errorWithCode(403, {{ZVError::ErrorMessageKey, c.reason}}));
        }
        ASSERT_EQ(edited->editState(), Message::EditState::Failed);
        show(listOf({edited, later}));
        const auto cell = std::dynamic_pointer_cast<ZVAccessorizedMessageCell>(cellAt(0));
        ASSERT_TRUE(cell);
        auto* strip = dynamic_cast<ZVMessageResendControlsView*>(cell->bottomAccessory().get());
        ASSERT_TRUE(strip);
        const auto& label = strip->label();
        EXPECT_EQ(label->text(), u"Sending failed: "_s + c.reason);
        EXPECT_FALSE(label->isTruncated());
        EXPECT_TRUE(strip->bounds().contains(label->frame()));
        EXPECT_TRUE(cell->bounds().contains(strip->frame()));
        EXPECT_LE(cell->messageView()->frame().bottom(), strip->frame().top());
        EXPECT_DOUBLE_EQ(cell->frame().height(), cells->heightForRowAtIndex(0));
        const QRectF resend = strip->resendButton()->frame();
        const QRectF remove = strip->deleteButton()->frame();
        EXPECT_TRUE(strip->bounds().contains(resend) && strip->bounds().contains(remove));
        EXPECT_LT(resend.right(), remove.left());
        if (c.oneLine) {
            EXPECT_DOUBLE_EQ(strip->frame().height(), ZVMessageResendControlsView::kHeight);
            EXPECT_NEAR(resend.center().y(), label->frame().center().y(), 1);
            EXPECT_LE(label->frame().right(), resend.left());
        } else {
            EXPECT_GT(strip->frame().height(), ZVMessageResendControlsView::kHeight);
            EXPECT_GE(resend.top(), label->frame().bottom());
        }

        tapWhereDrawn(*strip->resendButton());
        EXPECT_EQ(edited->editState(), Message::EditState::Pending) << "sent again";
    }
}

// A row with all three strips drawn offscreen: the day line, the orange marker rule, and the
// orange failed strip, whose arrow points at the avatar column only when there is one.
TEST_F(MessageAccessories, TheResendArrowShowsOnlyWithAvatars) {
    const auto yesterday = row(1, -kDay / kMinute);
    const auto failed = failedMessage();
    const QColor orange = platform::resolveColor(ZVColors::orange());
    for (const int avatarSize : {2, 0}) {
        SCOPED_TRACE(avatarSize);
        show(listOf({yesterday, failed}), kPhoneWidth, avatarSize);
        cells->setReadMessageNr(1);
        cells->reloadData();
        window->updateNow();
        const auto cell = std::dynamic_pointer_cast<ZVAccessorizedMessageCellWithNew>(cellAt(1));
        ASSERT_TRUE(cell);
        const QImage image = cell->snapshot(1);
        const QRectF bottom = cell->bottomAccessory()->frame();
        const qreal edge = cells->screenEdgeSpacing();
        const qreal arrowX = edge + ZVAvatarView::pointsForSize(avatarSize) / 2;
        // The strip below its arrow band is orange; the band is orange only at the arrow's tip
        // line when avatars show.
        const QColor strip = image.pixelColor(int(bottom.center().x()), int(bottom.bottom() - 3));
        EXPECT_EQ(strip.rgb(), orange.rgb());
        const QColor tip = image.pixelColor(int(arrowX), int(bottom.top() + 4));
        EXPECT_EQ(tip.rgb() == orange.rgb(), avatarSize != 0);
        const QRectF marker = cell->newIndicator()->frame();
        const QColor rule =
            image.pixelColor(20, int(marker.top() + std::floor(marker.height() / 2)));
        EXPECT_EQ(rule.rgb(), orange.rgb());
    }
}

}  // namespace
}  // namespace rowstest
