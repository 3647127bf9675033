#include "app/inbox/cells/ZVInboxTableViewCell.h"

#include "tests/app/inbox/InboxTestSupport.h"

#include "ZelvoKit/model/Conversation.h"
#include "app/inbox/decorators/ZVConversationDecorator.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/view/Window.h"
#include "toolkit/widgets/ZVUnreadBadge.h"
#include "toolkit/widgets/avatars/ZVAvatarView.h"

#include <functional>
#include <vector>

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr qreal kCellHeight = 70;
constexpr qreal kCellWidth = 375;
constexpr int kShownAvatarSize = 2;

// Rows given one item after another, beside a row made afresh for each.
class InboxCellTest : public inboxtest::InboxTest {
protected:
    void SetUp() override {
        InboxTest::SetUp();
        reused_ = platform::View::make<ZVInboxTableViewCell>();
        window_->setRootView(root_);
        root_->addSubview(reused_);
        place(*reused_);
    }
    void TearDown() override {
        root_->removeFromSuperview();
        InboxTest::TearDown();
    }

    static void place(ZVInboxTableViewCell& cell) {
        cell.setAvatarSize(kShownAvatarSize);
        cell.setFrame(QRectF(0, 0, kCellWidth, kCellHeight));
    }
    std::shared_ptr<Conversation> conversationNumbered(int n) {
        return session_->conversationFromId(id(n));
    }
    // Everything the row's texts are drawn from.
    struct Shown {
        platform::AttributedString title, detail, timestamp;
        QString badge, initials;
        platform::FontDescription titleFont, detailFont, timestampFont;
        QColor titleColor, detailColor, timestampColor, badgeTextColor;
        bool timestampHidden = false;
        bool badgeHidden = false;
        bool operator==(const Shown&) const = default;
    };
    static Shown shownBy(ZVInboxTableViewCell& cell) {
        cell.layoutIfNeeded();
        const auto& badge = *cell.unreadBadge();
        return {cell.textLabel()->attributedText(),
                cell.detailTextLabel()->attributedText(),
                cell.timestampLabel()->attributedText(),
                badge.text(),
                cell.avatarView()->nameLabel()->text(),
                cell.textLabel()->font(),
                cell.detailTextLabel()->font(),
                cell.timestampLabel()->font(),
                cell.textLabel()->textColor(),
                cell.detailTextLabel()->textColor(),
                cell.timestampLabel()->textColor(),
                badge.isGray() ? QColor(Qt::gray) : QColor(Qt::white),
                cell.timestampLabel()->isHidden(),
                badge.isHidden()};
    }
    // What a row made for the item alone shows.
    static Shown freshRow(const ZVInboxRowItem& item) {
        const auto fresh = platform::View::make<ZVInboxTableViewCell>();
        place(*fresh);
        fresh->setItem(item);
        return shownBy(*fresh);
    }

    std::shared_ptr<platform::Window> window_ = platform::Window::make();
    std::shared_ptr<platform::View> root_ =
        platform::View::make<platform::View>(QRectF(0, 0, kCellWidth, 667));
    std::shared_ptr<ZVInboxTableViewCell> reused_;
};

// A row keeps what its labels show while its item says the same: then it must still show what a
// new row would, whatever it showed before and whatever changed in the conversation meanwhile.
TEST_F(InboxCellTest, AReusedRowShowsWhatAFreshRowShows) {
    ASSERT_TRUE(
        deliver(session_, {conversation(1, u"Quarterly plan"_s, 1000),
                           conversation(2, u"Team lunch"_s, 2000, {}, {{u"unread_count"_s, 3}}),
                           conversation(3, u"Muted room"_s, 3000, {},
                                        {{u"unread_count"_s, 1}, {u"snooze_interval"_s, -5}})}));
    struct Step {
        const char* name;
        std::function<void()> act;
        int shown;
        // Handed to the row as a table hands it; else the row follows its conversation.
        bool handed = true;
    };
    const std::vector<Step> steps{
        {"a read row", [] {}, 1},
        {"an unread row after a read one", [] {}, 2},
        {"a muted row after an unread one", [] {}, 3},
        {"the read row again", [] {}, 1},
        {"the row's conversation renamed and made unread",
         [&] {
             ASSERT_TRUE(deliver(session_, {conversation(1, u"Yearly plan"_s, 4000, {},
                                                         {{u"unread_count"_s, 2}})}));
         },
         1, false},
        {"the row's conversation read again",
         [&] {
             ASSERT_TRUE(deliver(session_, {conversation(1, u"Yearly plan"_s, 4000, {},
                                                         {{u"unread_count"_s, 0}})}));
         },
         1, false},
        // First laid out with a blank preview, as a conversation that has just arrived.
        {"the first message of the row's conversation",
         [&] { ASSERT_TRUE(deliver(session_, {message(1, 1, u"Agenda attached"_s, 4100)})); }, 1,
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        const auto shown = conversationNumbered(step.shown);
        ASSERT_TRUE(shown);
        if (step.handed) {
            reused_->prepareForReuse();
            reused_->setItem(shown);
        } else {
            scheduler().advance(ZVConversationDecorator::kRefreshDelay);
        }
        EXPECT_EQ(reused_->textLabel()->text(), shown->topicText());
        EXPECT_EQ(reused_->unreadBadge()->number(), shown->unreadCount().value_or(0));
        EXPECT_TRUE(shownBy(*reused_) == freshRow(shown));
        // The title keeps to its own line, over the preview's.
        EXPECT_LE(reused_->textLabel()->frame().bottom(),
                  reused_->detailTextLabel()->frame().top());
    }
}

// Handed the item it shows, unchanged, a row asks for no repaint: a reloaded list hands most of
// its rows their own items again.
TEST_F(InboxCellTest, TheSameItemAgainRepaintsNothing) {
    ASSERT_TRUE(
        deliver(session_, {conversation(1, u"Team lunch"_s, 2000, {}, {{u"unread_count"_s, 3}})}));
    const auto shown = conversationNumbered(1);
    ASSERT_TRUE(shown);
    reused_->setItem(shown);
    QRegion changed;
    const int observer = window_->addDisplayObserver([&] { changed += window_->changedRegion(); });
    window_->updateNow();
    changed = QRegion();

    // As the table hands a row back to the same item.
    reused_->prepareForReuse();
    reused_->setItem(shown);
    reused_->setSelected(false, false);
    reused_->setHighlighted(false, false);
    window_->updateNow();
    EXPECT_TRUE(changed.isEmpty())
        << changed.boundingRect().width() << "x" << changed.boundingRect().height();
    window_->removeDisplayObserver(observer);
}

// Initials lie well inside the circle: they are drawn unclipped, the same pixels as clipped.
TEST_F(InboxCellTest, AnAvatarClipsOnlyWhatMayReachOutsideItsCircle) {
    const auto avatar = platform::View::make<ZVAvatarView>();
    avatar->setSize(kShownAvatarSize);
    avatar->setPlaceholder(u"AB"_s);
    avatar->layoutIfNeeded();
    EXPECT_FALSE(avatar->clipsToBounds());
    const QImage unclipped = avatar->snapshot(2);
    avatar->setClipsToBounds(true);
    EXPECT_EQ(avatar->snapshot(2), unclipped);

    // The overlay of a changeable avatar is a band across the circle.
    avatar->setCanChange(true);
    avatar->layoutIfNeeded();
    EXPECT_TRUE(avatar->clipsToBounds());
}

}  // namespace
