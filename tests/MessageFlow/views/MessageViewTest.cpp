#include "tests/MessageFlow/views/MessageViewsTestSupport.h"

#include "MessageFlow/views/ZVBaseMessageView.h"
#include "MessageFlow/views/ZVEmailMessageView.h"
#include "files/views/ZVFileView.h"
#include "files/views/ZVThumbnailFileView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/view/ViewRenderer.h"
#include "toolkit/style/ZVTextStyles.h"

#include <QtCore/QJsonArray>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

namespace viewstest {
namespace {

using ViewClass = ZVFileView::ViewClass;

class MessageView : public MessageViewsTest {
protected:
    static ZVBaseMessageView& base(const LaidOut& laid) {
        return dynamic_cast<ZVBaseMessageView&>(*laid.view);
    }
    static std::vector<const ZVFileView*> shownFiles(const LaidOut& laid) {
        std::vector<const ZVFileView*> shown;
        for (const auto& view : base(laid).fileViews()) {
            if (!view->isHidden()) {
                shown.push_back(view.get());
            }
        }
        return shown;
    }
    FakeCells cells;
};

// A collapsed pin with five files lists three tiny rows, the third marked as cut, and is measured
// for three; expanded it shows all five in their full form.
TEST_F(MessageView, ACollapsedMessageListsThreeTinyRowsTheLastMarkedCut) {
    const auto pin =
        messageWithFiles(10, u"text"_s, u"Plans"_s, 5, true, {{u"tags"_s, QJsonArray{u"pin"_s}}});
    const auto model = ZVRichMessageRepresentation::of(pin);
    model->setExpanded(false);
    const LaidOut collapsed = layOut(ZVMessageViewClass::Pinned, pin, 375, cells);
    ASSERT_EQ(collapsed.view->expandState(), ZVMessageView::kCollapsed);
    const auto tiny = shownFiles(collapsed);
    ASSERT_EQ(tiny.size(), 3u);
    // The link card is not among the views of a collapsed message.
    EXPECT_EQ(base(collapsed).fileViews().size(), 5u);
    for (std::size_t i = 0; i < tiny.size(); ++i) {
        EXPECT_EQ(tiny[i]->frame().height(), ZVFileView::heightForFile(nullptr, 4));
        EXPECT_EQ(tiny[i]->truncated(), i == 2) << i;
        if (i > 0) {
            // Tiny rows stand without gaps, in file order from the top.
            EXPECT_EQ(tiny[i]->frame().top(), tiny[i - 1]->frame().bottom());
        }
    }
    EXPECT_EQ(ZVBaseMessageView::filesHeight(*model, ZVFileView::kTinyRows,
                                             ZVMessageView::kCollapsed, 375),
              3 * ZVFileView::heightForFile(nullptr, 4) + ZVBaseMessageView::kTextFilesGap);

    model->setExpanded(true);
    const LaidOut expanded = layOut(ZVMessageViewClass::Pinned, pin, 375, cells);
    const auto all = shownFiles(expanded);
    ASSERT_EQ(all.size(), 6u);
    EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](auto* v) { return v->truncated(); }));
    EXPECT_TRUE(all.back()->file()->isUrlPreview());
    EXPECT_GT(expanded.height, collapsed.height);
}

// A collapsed message whose text is cut shows no files at all; an unread one always shows them.
TEST_F(MessageView, ACutCollapsedTextShowsNoFilesButAnUnreadOneDoes) {
    const QString longText = u"Many words in a long line of text. "_s.repeated(80);
    const auto cut = messageWithFiles(20, u"text"_s, longText, 3, false);
    const auto model = ZVRichMessageRepresentation::of(cut);
    const LaidOut laid = layOut(ZVMessageViewClass::Text, cut, 375, cells);
    ASSERT_TRUE(model->textIsTruncated());
    ASSERT_EQ(laid.view->expandState(), ZVMessageView::kCollapsed);
    EXPECT_TRUE(base(laid).fileViews().empty());
    EXPECT_EQ(ZVBaseMessageView::fileViewKindForMessage(*cut, *model, true), ZVFileView::kNoFiles);
    // The button shows "SHOW MORE" in the strip the height counted.
    const auto& button = laid.view->expandButton();
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(button->titleForState(platform::Button::Normal), u"SHOW MORE"_s);
    EXPECT_GE(button->frame().top(), base(laid).text()->frame().bottom() - 3);

    applyConversation({{u"last_message_nr"_s, 100}, {u"read_message_nr"_s, 10}});
    const auto unread = messageWithFiles(30, u"text"_s, longText, 3, false);
    const auto unreadModel = ZVRichMessageRepresentation::of(unread);
    ASSERT_TRUE(unread->isUnconsumed());
    const LaidOut shown = layOut(ZVMessageViewClass::Text, unread, 375, cells);
    EXPECT_EQ(shownFiles(shown).size(), 3u);
    cells.previews = false;
    EXPECT_EQ(ZVBaseMessageView::fileViewKindForMessage(*unread, *unreadModel, false),
              ZVFileView::kMessageWithoutPreviews);
}

// Files without text: the text is hidden and the row is the files alone, with no gap above them.
TEST_F(MessageView, FilesWithoutTextHaveNoGapAbove) {
    const auto files = messageWithFiles(40, u"text"_s, QString(), 2, false);
    const LaidOut laid = layOut(ZVMessageViewClass::Text, files, 375, cells);
    EXPECT_TRUE(base(laid).text()->isHidden());
    const auto shown = shownFiles(laid);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown.front()->frame().top(), 0);
    EXPECT_EQ(shown.back()->frame().bottom(), laid.height);
}

// However narrow the row, a file's box stays within it, and a name wider than the box is cut
// further, its extension kept, so that it keeps to its line; widened again, the row shows the name
// as before.
TEST_F(MessageView, AFileBoxKeepsWithinItsRow) {
    struct Case {
        const char* name;
        QString fileName;
        qreal width;
        bool cutFurther;
    };
    const QString longName = u"quarterly-planning-notes-final.txt"_s;
    const Case cases[] = {
        {"a short name in a wide row", u"minutes.txt"_s, 375, false},
        {"a short name at a phone's narrowest", u"minutes.txt"_s, 245, false},
        {"a long name at a phone's narrowest", longName, 245, true},
        {"a long name in a row narrower still", longName, 150, true},
        {"a long name widened again", longName, 375, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t nr = c.fileName == longName ? 51 : 50;
        const QString key = u"doc%1"_s.arg(nr);
        apply({fileRecord(nr, key, {{u"file_name"_s, c.fileName}})});
        const auto shown = message(nr, u"text"_s, u"<msg>Notes%1</msg>"_s.arg(fileElement(key)));
        const LaidOut laid = layOut(ZVMessageViewClass::Text, shown, c.width, cells);
        ASSERT_EQ(shownFiles(laid).size(), 1u);
        const auto box =
            std::dynamic_pointer_cast<ZVThumbnailFileView>(base(laid).fileViews().front());
        ASSERT_TRUE(box);
        // As the window's next pass does.
        box->layoutIfNeeded();
        EXPECT_GE(box->frame().left(), 0);
        EXPECT_LE(box->frame().right(), c.width);
        EXPECT_EQ(box->frame().width(), std::min(c.width, ZVThumbnailFileView::kWidth));
        for (const platform::View* part :
             {static_cast<const platform::View*>(box->label().get()),
              static_cast<const platform::View*>(box->detailLabel().get())}) {
            EXPECT_LE(part->frame().right(), box->bounds().right());
        }
        const auto& name = box->label();
        const QString text = name->attributedText().string();
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(name->truncationState(), ZVRichText::kAllFits);
        EXPECT_TRUE(text.endsWith(u".txt"_s));
        const QString usual =
            ZVFileView::truncateFileName(platform::AttributedString(c.fileName)).string();
        EXPECT_EQ(text.length() < usual.length(), c.cutFurther);
        if (!c.cutFurther) {
            EXPECT_EQ(text, usual);
        }
    }
}

// A "toggle-quote:" link with a number from 0 to 31 flips that quote and asks for a new height
// without animation; anything else after the prefix flips nothing; neither is opened. Other links
// open.
TEST_F(MessageView, QuoteLinksToggleTheirQuoteAndAreNeverOpened) {
    const auto quoted = messageWithFiles(50, u"text"_s, u"See below"_s, 0, false);
    const auto model = ZVRichMessageRepresentation::of(quoted);
    const LaidOut laid = layOut(ZVMessageViewClass::Text, quoted, 375, cells);
    auto& view = base(laid);
    struct Case {
        QString url;
        bool opens;
        std::uint32_t flipped;
    };
    const std::vector<Case> cases{
        {u"toggle-quote:3"_s, false, 1u << 3},
        {u"toggle-quote:31"_s, false, 1u << 31},
        {u"toggle-quote:0"_s, false, 1u},
        {u"toggle-quote:32"_s, false, 0},
        {u"toggle-quote:x"_s, false, 0},
        {u"toggle-quote:"_s, false, 0},
        {u"toggle-quote:-1"_s, false, 0},
        {u"toggle-quote:+3"_s, false, 0},
        {u"toggle-quote: 3"_s, false, 0},
        {u"toggle-quote:4294967299"_s, false, 0},
        {u"https://example.org/toggle-quote:3"_s, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const std::uint32_t before = model->hiddenQuotes();
        const int notices = laid.cell->heightNotices;
        EXPECT_EQ(view.shouldOpenURL(c.url), c.opens);
        EXPECT_EQ(model->hiddenQuotes() ^ before, c.flipped);
        EXPECT_EQ(laid.cell->heightNotices - notices, c.flipped ? 1 : 0);
        EXPECT_FALSE(laid.cell->lastAnimated);
    }
}

// Ticking a task's box marks it done; ticking a done task opens it again.
TEST_F(MessageView, TheCheckboxFlipsTheTaskBothWays) {
    const auto task = messageWithFiles(60, u"text"_s, u"Ship it"_s, 0, false,
                                       {{u"tags"_s, QJsonArray{u"is_todo"_s}}});
    const LaidOut laid = layOut(ZVMessageViewClass::Task, task, 375, cells);
    auto& view = base(laid);
    view.checkboxToggled(true);
    EXPECT_TRUE(task->isCompletedTask());
    EXPECT_FALSE(task->hasTag(Message::TagTodo));
    view.checkboxToggled(false);
    EXPECT_FALSE(task->isCompletedTask());
    EXPECT_TRUE(task->hasTag(Message::TagTodo));
    // The view shows the task as it now is.
    EXPECT_EQ(view.message(), task);
}

// The subject line shows exactly when the table says so, and the height counts it.
TEST_F(MessageView, TheSubjectLineFollowsTheTable) {
    const auto mail = messageWithFiles(70, u"email"_s, u"Numbers attached"_s, 0, false,
                                       {{u"subject"_s, u"Quarterly report"_s}});
    cells.subject = true;
    const LaidOut with = layOut(ZVMessageViewClass::Email, mail, 375, cells);
    auto& view = dynamic_cast<ZVEmailMessageView&>(*with.view);
    ASSERT_TRUE(view.subjectLabel());
    EXPECT_FALSE(view.subjectLabel()->isHidden());
    EXPECT_EQ(view.subjectText()->text(), u"Quarterly report"_s);
    EXPECT_EQ(view.subjectLabel()->text(), u"Subject: "_s);
    EXPECT_LE(view.subjectText()->frame().bottom(), view.text()->frame().top());

    cells.subject = false;
    const LaidOut without = layOut(ZVMessageViewClass::Email, mail, 375, cells);
    EXPECT_EQ(with.height - without.height,
              ZVTextStyles::lineHeightForStyle(ZVEmailMessageView::kSubjectStyle) +
                  ZVEmailMessageView::kSubjectGap);
    // A reused view hides the line for a message that has none shown.
    view.setMessage(mail);
    EXPECT_TRUE(view.subjectLabel()->isHidden());
}

// The bare view draws nothing and measures nothing.
// The row as a window lays it out and draws it, at scale 2 on a white page.
QImage rendered(ZVMessageView& view, qreal width, qreal height) {
    constexpr qreal kScale = 2;
    view.setNeedsLayout();
    view.layoutIfNeeded();
    QImage page(QSize(qCeil(width * kScale), qCeil(height * kScale)),
                QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.scale(kScale, kScale);
    platform::ViewRenderer::drawContents(view, painter);
    return page;
}

// A reused row shows another message as a row made for it does: its text, file rows, previews
// and link card follow the message, none left over from the one before, and each file row shows
// its file's present state (looked up once, on the way out of the views' cache).
TEST_F(MessageView, AReusedRowDrawsAnotherMessageAsAFreshRowDoes) {
    constexpr qreal kWidth = 375;
    const auto plain = messageWithFiles(90, u"text"_s, u"Just words"_s, 0, false);
    const auto pictures = messageWithFiles(91, u"text"_s, u"Two pictures, one file"_s, 3, false);
    const auto linked = messageWithFiles(92, u"text"_s, u"Read this"_s, 1, true);
    const auto other = messageWithFiles(93, u"text"_s, u"Other files"_s, 2, false);
    const struct {
        std::shared_ptr<Message> before;
        std::shared_ptr<Message> after;
    } cases[] = {{plain, pictures}, {pictures, linked}, {linked, plain},
                 {pictures, other}, {other, pictures},  {pictures, pictures}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before->messageNr() * 100 + c.after->messageNr());
        LaidOut reused = layOut(ZVMessageViewClass::Text, c.before, kWidth, cells);
        rendered(*reused.view, kWidth, reused.height);
        const qreal height = ZVMessageViewHeight(ZVMessageViewClass::Text, c.after, kWidth, cells);
        reused.view->setExpandState(
            ZVMessageView::expandStateOf(*ZVRichMessageRepresentation::of(c.after)));
        reused.view->setMessage(c.after);
        reused.view->setFrame(QRectF(0, 0, kWidth, height));
        reused.view->layoutSubviews();
        const QImage again = rendered(*reused.view, kWidth, height);
        // The fresh row is made once the reused one has let its file views go back to the cache.
        reused.view->setMessage(nullptr);
        const LaidOut fresh = layOut(ZVMessageViewClass::Text, c.after, kWidth, cells);
        ASSERT_EQ(fresh.height, height);
        EXPECT_EQ(again, rendered(*fresh.view, kWidth, fresh.height));
    }
}

TEST_F(MessageView, TheBareViewMeasuresNothing) {
    const auto hidden = messageWithFiles(80, u"text"_s, u"Hidden"_s, 2, true);
    EXPECT_EQ(ZVMessageViewHeight(ZVMessageViewClass::Plain, hidden, 375, cells), 0);
}

}  // namespace
}  // namespace viewstest
