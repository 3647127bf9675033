/*
 * Tests the display model of a chat message: the text it draws, its measured height and cut,
 * whether it expands, its file list, search highlights and the poster's name. Each test builds a
 * stored message with the fixture's `message` helper, sometimes after applying file or
 * conversation records, wraps it with `model` and checks what the model derives. Calling `message`
 * again with the same number updates the stored message, and `refresh` makes the model rebuild
 * from it. Height tests compare the model's shortened text and layout with a parse of the whole
 * body made by `wholeText`.
 */
#include "tests/toolkit/richtext/DisplayModelFixture.h"

#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/ZVMessageQueue.h"
#include "ZelvoKit/support/text/ZVLocalization.h"
#include "ZelvoKit/support/text/ZVNameUtils.h"
#include "platform/ui/text/TextFrame.h"
#include "toolkit/richtext/ZVMessageParser.h"
#include "toolkit/richtext/ZVRichText.h"
#include "toolkit/richtext/ZVRichTextLayout.h"
#include "toolkit/richtext/message/ZVFileThumbnailReset.h"
#include "toolkit/style/RichTextAttributes.h"
#include "toolkit/style/ZVColorTable.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/style/ZVTextStyles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace displaytest {
namespace {

// One emoji outside the Basic Multilingual Plane, so it counts as two UTF-16 units in the length
// cases below.
const QString kGrin = u"\U0001F600"_s;

QString fileElement(const QString& key) {
    return u"<file key=\"%1\">%1.png</file>"_s.arg(key);
}

// Attachment ids in the list's order; an empty optional gives an empty list.
QStringList keysOf(const std::optional<ZVMessageRepresentation::Files>& files) {
    QStringList keys;
    for (const auto& file : files.value_or(ZVMessageRepresentation::Files())) {
        keys.append(file->attachmentId());
    }
    return keys;
}

// Height of one line in style 5, used to turn line counts into heights.
double lineHeight() {
    return ZVTextStyles::lineHeightForStyle(5);
}

// A text message's whole text as a row of it draws it.
platform::AttributedString wholeText(const QString& body) {
    // Parses the whole body with formatting on and style 0 defaults, for comparison with the
    // shortened text a model keeps.
    ZVMessageParser parser;
    parser.allowFormatting = true;
    parser.defaultAttributes = ZVTextStyles::attributesForStyle(0);
    parser.parseMessage(body);
    return parser.takeAttributedText();
}

QString paragraphs(int count) {
    QString body = u"<msg>"_s;
    for (int i = 0; i < count; ++i) {
        body += u"<p>line %1</p>"_s.arg(i);
    }
    return body + u"</msg>"_s;
}

class MessageDisplayModel : public DisplayModelTest {};

// An empty body is shown as deleted. The notice names the account in edit_account_id only when
// that account is not the poster (kFox); with no editor, no name is given.
TEST_F(MessageDisplayModel, DeletedMessagesNameWhoDeletedThem) {
    struct Case {
        const char* name;
        QJsonObject fields;
        QString text;
    };
    const Case cases[] = {
        {"deleted by another",
         {{u"edit_account_id"_s, kOwl}},
         u"This message has been deleted by Owl Jones."_s},
        {"deleted by its author",
         {{u"edit_account_id"_s, kFox}},
         u"This message has been deleted."_s},
        {"deleted, nobody named", {}, u"This message has been deleted."_s},
    };
    // Pre-incrementing gives the cases the numbers 11, 12 and 13.
    std::int64_t nr = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shown = message(++nr, u"text"_s, u""_s, c.fields);
        const auto text = model(shown);
        EXPECT_EQ(text->localizedText(), c.text);
        EXPECT_EQ(text->attributedText(),
                  platform::AttributedString(c.text, ZVTextStyles::attributesForStyle(16)));
        EXPECT_FALSE(text->files());
        // Measuring at a narrow width would cut most text, yet a deleted message still does not
        // become expandable.
        text->formattedHeightForWidth(20);
        EXPECT_FALSE(text->expandable()) << "a deleted message is never expandable";
    }
}

TEST_F(MessageDisplayModel, AMessageOnItsWayIsGreyAndAFailedOneSaysSo) {
    const auto conversation = this->conversation();
    // Builds an in-memory message that has a pending number and is linked to the conversation, as
    // if queued for sending.
    const auto pending = [&](std::int64_t nr) {
        auto made = session_->repository()->createMemoryObjectOfClass<Message>(u"Message"_s);
        made->setConversationId(kConversationId);
        made->setMessageNr(nr);
        made->setMessageType(Message::TypeText);
        made->setMessage(u"<msg>on its way</msg>"_s);
        made->setConversation(conversation);
        return made;
    };
    const auto sending = pending(Message::kFirstPendingMessageNr);
    const auto text = model(sending);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->localizedText(), u"on its way"_s);
    EXPECT_EQ(text->attributedText()
                  .attribute(platform::TextAttribute::ForegroundColor, 0)
                  .value<platform::Color>(),
              ZVColors::gray());

    // After the queue fails, `refresh` rebuilds the text with the failure prefix, and the grey
    // color stays.
    conversation->messageQueue()->setFailed(true);
    text->refresh();
    EXPECT_EQ(text->localizedText(), u"Failed message: on its way"_s);
    EXPECT_EQ(text->attributedText()
                  .attribute(platform::TextAttribute::ForegroundColor, 0)
                  .value<platform::Color>(),
              ZVColors::gray());
}

TEST_F(MessageDisplayModel, OnlyShortEmoticonTextsAreDrawnLarge) {
    // An emoticon the application draws from its own image stands as one letter.
    const QString image = u"<emo kind=\"no-such-emoji\">x</emo>"_s;
    // Cases are counted in UTF-16 units: each grin is 2 and the image emoticon is 1. The large
    // font comes only when the text is nothing but emoticons and 2 to 10 units long, so 5 grins
    // (10) are large while 5 grins plus the image (11) are not.
    struct Case {
        const char* name;
        QString body;
        bool large;
    };
    const Case cases[] = {
        {"1 unit", image, false},
        {"2 units", kGrin, true},
        {"10 units", kGrin.repeated(5), true},
        {"11 units", kGrin.repeated(5) + image, false},
        {"text beside an emoticon", kGrin + u"ok"_s, false},
    };
    std::int64_t nr = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = model(message(++nr, u"text"_s, u"<msg>"_s + c.body + u"</msg>"_s));
        const auto font = text->attributedText()
                              .attribute(platform::TextAttribute::Font, 0)
                              .value<platform::FontDescription>();
        EXPECT_EQ(font == ZVTextStyles::fontForStyle(31), c.large);
    }

    // This client flag turns off the large font even for one grin.
    session_->profile()->setClientFlag(u"large_emoticons_disabled"_s, true);
    const auto text = model(message(20, u"text"_s, u"<msg>"_s + kGrin + u"</msg>"_s));
    EXPECT_NE(text->attributedText().attribute(platform::TextAttribute::Font, 0),
              QVariant::fromValue(ZVTextStyles::fontForStyle(31)));
}

TEST_F(MessageDisplayModel, ATaskStartsWithItsCheckbox) {
    const auto open = model(
        message(11, u"text"_s, u"<msg>Ship it</msg>"_s, {{u"tags"_s, QJsonArray{u"is_todo"_s}}}));
    const auto done = model(
        message(12, u"text"_s, u"<msg>Shipped</msg>"_s, {{u"tags"_s, QJsonArray{u"is_done"_s}}}));
    // The drawn text starts with a letter "X" carrying the checkbox attribute with the checked
    // state; the next character has no such attribute.
    for (const auto& [text, checked] : {std::pair{open, false}, std::pair{done, true}}) {
        const platform::AttributedString& drawn = text->attributedText();
        EXPECT_EQ(drawn.string().left(1), u"X"_s);
        EXPECT_EQ(drawn.attribute(ZVCheckboxAttributeName, 0), QVariant(checked));
        EXPECT_FALSE(drawn.attribute(ZVCheckboxAttributeName, 1).isValid());
    }
    EXPECT_TRUE(open->isTaskOrPin());
}

// Only the separator's number decides: 0 starts collapsed and 5 starts expanded.
TEST_F(MessageDisplayModel, SeparatorsStartExpandedOnlyWithAPositiveNumber) {
    EXPECT_FALSE(model(message(0, u"separator"_s, u"<msg>Backlog</msg>"_s))->expanded());
    EXPECT_TRUE(model(message(5, u"separator"_s, u"<msg>Sprint</msg>"_s))->expanded());
}

// An e-mail starts with every quote hidden, and a file marked "is_hidden" stays out of the list
// while quote 0 is hidden. Showing that quote adds its text, the file and height.
TEST_F(MessageDisplayModel, AnEmailHidesItsQuotesAndTheFilesMarkedHiddenUntilQuoteZeroShows) {
    apply({fileRecord(30, u"shown"_s), fileRecord(30, u"quoted"_s, {{u"is_hidden"_s, true}})});
    const auto mail = message(30, u"email"_s,
                              u"<msg>Reply%1<q>Earlier mail %2</q></msg>"_s.arg(
                                  fileElement(u"shown"_s), fileElement(u"quoted"_s)));
    const auto text = model(mail);
    // In hiddenQuotes(), bit i set means quote i is hidden.
    EXPECT_EQ(text->hiddenQuotes(), ZVRichMessageRepresentation::kAllQuotesHidden);
    EXPECT_EQ(keysOf(text->files()), QStringList{u"shown"_s});
    EXPECT_FALSE(text->attributedText().string().contains(u"Earlier mail"_s));
    const double hidden = text->formattedHeightForWidth(320);

    text->toggleQuote(0);
    EXPECT_EQ(text->hiddenQuotes() & 1u, 0u);
    EXPECT_EQ(keysOf(text->files()), (QStringList{u"shown"_s, u"quoted"_s}));
    EXPECT_TRUE(text->attributedText().string().contains(u"Earlier mail"_s));
    EXPECT_GT(text->formattedHeightForWidth(320), hidden);

    // Indexes past the mask have no bit: nothing changes.
    const std::uint32_t before = text->hiddenQuotes();
    // The mask is 32 bits wide, so indexes 32 and -1 have no bit and are ignored.
    text->toggleQuote(32);
    text->toggleQuote(-1);
    EXPECT_EQ(text->hiddenQuotes(), before);
}

// A pinned text message starts expanded if it is unread or was posted less than a minute ago (59 s
// yes, 61 s no). An e-mail never starts expanded, yet every case is expandable.
TEST_F(MessageDisplayModel, AnExpandableMessageStartsExpandedWhenUnreadOrRecentButAnEmailNever) {
    struct Case {
        const char* name;
        QString type;
        qint64 age;
        bool unread;
        bool expanded;
    };
    const Case cases[] = {
        {"pinned 59 s ago", u"text"_s, 59, false, true},
        {"pinned 61 s ago", u"text"_s, 61, false, false},
        {"pinned long ago, unread", u"text"_s, 3600, true, true},
        {"an e-mail pinned 59 s ago", u"email"_s, 59, false, false},
        {"an e-mail pinned long ago, unread", u"email"_s, 3600, true, false},
    };
    std::int64_t nr = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++nr;
        applyConversation(
            {{u"last_message_nr"_s, 100}, {u"read_message_nr"_s, c.unread ? 50 : 100}});
        // Posted `age` seconds before the scheduler's clock: with the clock at 1000, an age of 59
        // gives 941.
        const qint64 posted = static_cast<qint64>(scheduler().now()) - c.age;
        const auto text =
            model(message(nr, c.type, u"<msg>Pinned</msg>"_s,
                          {{u"tags"_s, QJsonArray{u"pin"_s}}, {u"posted_time"_s, posted}}));
        EXPECT_TRUE(text->expandable());
        EXPECT_EQ(text->expanded(), c.expanded);
    }
}

// Until expanded, spam shows a notice naming the editor, and the drawn text adds a "Show message"
// link to it. Expanding switches to the real body.
TEST_F(MessageDisplayModel, UnexpandedSpamReadsAsANoticeUntilShown) {
    for (const QString& type : {u"text"_s, u"email"_s}) {
        SCOPED_TRACE(type.toStdString());
        const auto text =
            model(message(type == u"text" ? 11 : 12, type, u"<msg>Buy now</msg>"_s,
                          {{u"tags"_s, QJsonArray{u"is_spam"_s}}, {u"edit_account_id"_s, kOwl}}));
        EXPECT_EQ(text->localizedText(), u"Owl Jones marked this message as spam."_s);
        EXPECT_EQ(text->attributedText().string(),
                  u"Owl Jones marked this message as spam. Show message"_s);
        // Measuring keeps the notice: no rebuild at every height.
        text->formattedHeightForWidth(320);
        EXPECT_EQ(text->localizedText(), u"Owl Jones marked this message as spam."_s);

        text->setExpanded(true);
        EXPECT_EQ(text->localizedText(), u"Buy now"_s);
    }
}

TEST_F(MessageDisplayModel, TheFileListKeepsItsObjectsAndSkipsDeletedFiles) {
    // The body names b, gone, missing and a, in that order. "gone" is deleted and "missing" has no
    // record, so only b and a are listed, in the body's order.
    apply({fileRecord(40, u"a"_s), fileRecord(40, u"b"_s),
           fileRecord(40, u"gone"_s, {{u"is_deleted"_s, true}})});
    const auto shown = message(
        40, u"text"_s,
        u"<msg>Files %1 %2 %3 %4</msg>"_s.arg(fileElement(u"b"_s), fileElement(u"gone"_s),
                                              fileElement(u"missing"_s), fileElement(u"a"_s)));
    const auto text = model(shown);
    const auto first = text->files();
    ASSERT_EQ(keysOf(first), (QStringList{u"b"_s, u"a"_s}));
    for (const auto& file : *first) {
        EXPECT_EQ(file->message(), shown);
    }

    // A rebuild shows the very objects shown before, with what they hold.
    (*first)[0]->setHighlightedName(platform::AttributedString(u"b.png"_s));
    text->refresh();
    const auto again = text->files();
    ASSERT_EQ(keysOf(again), (QStringList{u"b"_s, u"a"_s}));
    EXPECT_EQ((*again)[0], (*first)[0]);
    EXPECT_EQ((*again)[0]->highlightedName().string(), u"b.png"_s);
    EXPECT_FALSE(text->containsFilesOnly());

    // The file record arrives after the model was made; `refresh` picks it up, and a body of one
    // file element then counts as files only.
    const auto onlyFiles =
        model(message(41, u"text"_s, u"<msg>%1</msg>"_s.arg(fileElement(u"c"_s))));
    apply({fileRecord(41, u"c"_s)});
    onlyFiles->refresh();
    EXPECT_TRUE(onlyFiles->containsFilesOnly());
}

TEST_F(MessageDisplayModel, AMessageWithNeitherTextNorFilesSaysSo) {
    // A body of whitespace and no files gets the fixed notice in style 16.
    const auto text = model(message(11, u"text"_s, u"<msg> </msg>"_s));
    EXPECT_EQ(text->attributedText(),
              platform::AttributedString(u"This message contains no text."_s,
                                         ZVTextStyles::attributesForStyle(16)));
}

TEST_F(MessageDisplayModel, TheThumbnailsOfItsFilesAreDroppedWhenItBecomesOrStopsBeingAPin) {
    QStringList reset;
    // The hook captures the local `reset` list, so it is cleared at the end of the test.
    ZVFileThumbnailReset::setReset(
        [&](const std::shared_ptr<File>& file) { reset.append(file->attachmentId()); });
    apply({fileRecord(40, u"a"_s)});
    const auto shown = message(40, u"text"_s, u"<msg>%1</msg>"_s.arg(fileElement(u"a"_s)));
    const auto text = model(shown);
    // A rebuild with the pin state unchanged drops no thumbnail.
    text->refresh();
    EXPECT_TRUE(reset.isEmpty());
    // Same number, so this updates the shown message and adds the pin tag.
    message(40, u"text"_s, u"<msg>%1</msg>"_s.arg(fileElement(u"a"_s)),
            {{u"tags"_s, QJsonArray{u"pin"_s}}});
    text->refresh();
    // Becoming a pin drops the thumbnail of each file once; the next rebuild changes nothing and
    // drops none.
    EXPECT_EQ(reset, QStringList{u"a"_s});
    text->refresh();
    EXPECT_EQ(reset, QStringList{u"a"_s});
    ZVFileThumbnailReset::setReset(nullptr);
}

// Heights are rounded up to whole units. A width half a unit away reuses the last measure, while a
// whole unit away measures again, and `refresh` clears the measured width to 0.
TEST_F(MessageDisplayModel, AHeightIsMeasuredOncePerWidth) {
    const auto text = model(message(11, u"text"_s, paragraphs(3)));
    const double height = text->formattedHeightForWidth(320.0);
    EXPECT_EQ(height, std::ceil(height));
    EXPECT_EQ(text->formattedHeightForWidth(320.5), height);
    EXPECT_EQ(text->formatWidth(), 320.0) << "the second call measured again";
    text->formattedHeightForWidth(321.0);
    EXPECT_EQ(text->formatWidth(), 321.0);
    text->refresh();
    EXPECT_EQ(text->formatWidth(), 0.0);
}

TEST_F(MessageDisplayModel, HeightLimitsByKindAndState) {
    struct Case {
        const char* name;
        QString type;
        QString body;
        QJsonObject fields;
        bool unread;
        bool expand;
        // Heights are checked against these line counts in style-5 lines, with a small allowance.
        double maxLines;  // 0: not cut
        // Measured from a layout of the start that fills the height, not of the whole text.
        bool laidOutInPart = false;
    };
    // 40 paragraphs, well over the 30 lines an uncut message must exceed.
    const QString longBody = paragraphs(40);
    const QString longEvent = json({{u"sysmsg_text"_s, u"word "_s.repeated(400)}});
    // Far longer than the expanded limit holds: lines with a bold word each.
    const QString veryLongBody =
        u"<msg>%1</msg>"_s.arg(u"an entry of the list is <b>done</b><br/>"_s.repeated(6000));
    const QString veryLongLinks = u"<msg>%1</msg>"_s.arg(
        u"an entry, see <a href=\"https://ci.example.test/\">ci.example.test</a><br/>"_s.repeated(
            6000));
    // One line, far longer than the expanded limit holds, of what markers give: bold and italic
    // words, and links.
    const QString oneLineOfMarkers = u"<msg>%1</msg>"_s.arg(
        u"<b zvp=\"*\" zvs=\"*\">bold</b> word <i zvp=\"_\" zvs=\"_\">it</i> "_s.repeated(20000));
    const QString oneLineOfLinks =
        u"<msg>%1</msg>"_s.arg((u"<b zvp=\"*\" zvs=\"*\">bold</b> word "_s +
                                u"<a href=\"https://a.example/x\">https://a.example/x</a> "_s +
                                u"<i zvp=\"_\" zvs=\"_\">it</i> "_s)
                                   .repeated(6000));
    // How many style-5 lines fit in the expanded height limit; this can be fractional.
    const double expandedLines = ZVRichMessageRepresentation::kExpandedHeightLimit / lineHeight();
    const Case cases[] = {
        {"a read text message", u"text"_s, longBody, {}, false, false, 20},
        {"an unread text message", u"text"_s, longBody, {}, true, false, 0},
        {"an expanded text message", u"text"_s, longBody, {}, false, true, 0},
        {"a pin", u"text"_s, longBody, {{u"tags"_s, QJsonArray{u"pin"_s}}}, false, false, 3},
        {"an e-mail, quotes hidden", u"email"_s, longBody, {}, false, false, 20},
        {"a cut event shows two lines", u"sysmsg"_s, longEvent, {}, false, false, 2},
        {"an unread message longer than the expanded limit",
         u"text"_s,
         veryLongBody,
         {},
         true,
         false,
         expandedLines,
         true},
        {"an unread message of links longer than the expanded limit",
         u"text"_s,
         veryLongLinks,
         {},
         true,
         false,
         expandedLines,
         true},
        {"an unread one-line message longer than the expanded limit",
         u"text"_s,
         oneLineOfMarkers,
         {},
         true,
         false,
         expandedLines,
         true},
        {"an unread one-line message of links longer than the expanded limit",
         u"text"_s,
         oneLineOfLinks,
         {},
         true,
         false,
         expandedLines,
         true},
    };
    std::int64_t nr = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++nr;
        applyConversation(
            {{u"last_message_nr"_s, 100}, {u"read_message_nr"_s, c.unread ? 50 : 100}});
        const auto text = model(message(nr, c.type, c.body, c.fields));
        if (c.expand) {
            text->setExpanded(true);
        }
        const double height = text->formattedHeightForWidth(320);
        // Uncut cases must run past 30 lines. Cut cases must land between maxLines - 1 lines and
        // maxLines lines rounded up, plus 3.
        if (c.maxLines == 0) {
            EXPECT_FALSE(text->textIsTruncated());
            EXPECT_GT(height, 30 * lineHeight());
        } else {
            EXPECT_TRUE(text->textIsTruncated());
            EXPECT_TRUE(text->expandable());
            EXPECT_LE(height, std::ceil(c.maxLines * lineHeight()) + 3);
            EXPECT_GE(height, (c.maxLines - 1) * lineHeight());
        }
        // The model keeps only a prefix of the parse, under a quarter of the whole, which must
        // match the whole text's start exactly.
        if (c.laidOutInPart) {
            // Read only as far as a start of the text, a few times what the height shows; taken
            // apart, styled and laid out only as far as a start that fills the height: the frame
            // kept from the measure holds that start, and a view of the row's height takes the
            // attachments of that start alone, those of the whole text.
            const platform::AttributedString& shown = text->attributedText();
            const platform::AttributedString whole = wholeText(c.body);
            EXPECT_TRUE(text->textGoesOn());
            EXPECT_LT(shown.length(), whole.length() / 4);
            EXPECT_EQ(shown.string(), whole.string().left(shown.length()));
            ZVRichTextLayout::Attachments all;
            ZVRichTextLayout::extractAttachments(whole, &all, {});
            // Without attachments, the measured frame is rebuilt here. Prefixes ending at a break
            // are tried, at least doubling in length from kFirstLaidOutLength, until a frame comes
            // back. That frame must fit and fill the same as a frame of the whole text.
            if (all.empty()) {
                std::unique_ptr<platform::TextFrame> frame;
                for (int length = 0; !frame && length < shown.length();) {
                    length = platform::TextFrame::startEndingAtBreak(
                        shown.string(),
                        std::max(2 * length, platform::TextFrame::kFirstLaidOutLength),
                        ZVRichMessageRepresentation::kExpandedHeightLimit);
                    // Filled by extractAttachments and passed on to styledText along with the
                    // prefix it was taken from.
                    ZVRichTextLayout::Attachments attachments;
                    frame = ZVRichTextLayout::takeMeasuredFrame(
                        ZVRichTextLayout::styledText(
                            ZVRichTextLayout::extractAttachments(shown.substring(0, length),
                                                                 &attachments, {}),
                            attachments),
                        320);
                }
                ASSERT_NE(frame, nullptr);
                EXPECT_LT(frame->text().length(), whole.length() / 4);
                EXPECT_LT(frame->laidOutLength(), whole.length() / 4);
                const platform::TextFrame wholeFrame(
                    ZVRichTextLayout::styledText(whole, all),
                    QSizeF(320, ZVRichMessageRepresentation::kExpandedHeightLimit));
                EXPECT_EQ(frame->fittedLength(), wholeFrame.fittedLength());
                EXPECT_EQ(frame->usedSize(), wholeFrame.usedSize());
            } else {
                // With attachments, a view as high as the row takes them. It must get more than
                // half as many as there are lines and under a quarter of the whole text's, each at
                // the same range as the whole text's first ones.
                const auto view = platform::View::make<ZVRichText>();
                view->setFrame(QRectF(0, 0, 320, height));
                view->setAttributedText(shown);
                const ZVRichTextLayout::Attachments& taken = view->attachments();
                EXPECT_GT(taken.size(), c.maxLines / 2);
                EXPECT_LT(taken.size(), all.size() / 4);
                for (std::size_t i = 0; i < taken.size() && i < all.size(); ++i) {
                    EXPECT_EQ(taken[i]->range().location, all[i]->range().location) << i;
                    EXPECT_EQ(taken[i]->range().length, all[i]->range().length) << i;
                }
            }
        }
    }
}

// A long message is read as far as a start its row shows, and further where a wider row shows
// more: each height is the whole text's, and a view of the model's text shows what the whole
// text's would.
TEST_F(MessageDisplayModel, ALongTextIsReadFurtherWhereAWideRowShowsMore) {
    applyConversation({{u"last_message_nr"_s, 100}, {u"read_message_nr"_s, 50}});
    // 60 paragraphs of 600 "word bold" pairs, far past the expanded limit at either width.
    const QString body = u"<msg>%1</msg>"_s.arg(
        u"<p>%1</p>"_s.arg(u"word <b>bold</b> "_s.repeated(600)).repeated(60));
    const auto text = model(message(70, u"text"_s, body));
    const platform::AttributedString whole = wholeText(body);
    // The height the whole text would take under the expanded limit, rounded up, for comparison
    // with the model's.
    const auto wholeHeight = [&whole](double width, bool* truncated) {
        return std::ceil(ZVRichTextLayout::heightForText(
            whole, QSizeF(width, ZVRichMessageRepresentation::kExpandedHeightLimit), truncated));
    };
    qsizetype shownLength = 0;
    // Narrow, then wide, then narrow again. Each height must equal the whole text's, while the
    // text the model keeps is a prefix of under half the whole.
    for (const double width : {320.0, 1500.0, 320.0}) {
        SCOPED_TRACE(width);
        const std::uint64_t revision = text->revision();
        bool truncated = false;
        EXPECT_EQ(text->formattedHeightForWidth(width), wholeHeight(width, &truncated));
        EXPECT_TRUE(truncated);
        EXPECT_TRUE(text->textIsTruncated());
        const platform::AttributedString& shown = text->attributedText();
        EXPECT_TRUE(text->textGoesOn());
        EXPECT_LT(shown.length(), whole.length() / 2);
        EXPECT_EQ(shown.string(), whole.string().left(shown.length()));
        // Read further only for the wider row, which its views take up anew.
        EXPECT_EQ(shown.length() > shownLength, width > 320.0 || shownLength == 0);
        if (shownLength > 0) {
            EXPECT_EQ(text->revision() != revision, width > 320.0);
        }
        shownLength = std::max(shownLength, shown.length());
    }
}

// Whether a message is cut, and so offers "Show more", is settled by the width measured last: a
// narrow window's measure leaves nothing behind once the window widens. A pin always expands, and
// an expanded message keeps its way back.
TEST_F(MessageDisplayModel, ExpandabilityFollowsTheWidthMeasuredLast) {
    struct Case {
        const char* name;
        QString body;
        QJsonObject fields;
        bool expand;
        double narrow;
        bool expandableWide;
    };
    // Twelve repeats of "a few words ", which a 15-unit row cuts and a 1400-unit row shows whole.
    const QString sentence = u"<msg>%1</msg>"_s.arg(u"a few words "_s.repeated(12));
    const QJsonObject pinned{{u"tags"_s, QJsonArray{u"pin"_s}}};
    // At width 15 every case is cut and expandable. At 1400 nothing is cut, so only a pin or an
    // expanded message stays expandable.
    const Case cases[] = {
        {"a sentence in a row with room for a letter a line", sentence, {}, false, 15, false},
        {"a pin", u"<msg>Pinned</msg>"_s, pinned, false, 15, true},
        {"an expanded sentence", sentence, {}, true, 15, true},
    };
    std::int64_t nr = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = model(message(++nr, u"text"_s, c.body, c.fields));
        text->formattedHeightForWidth(c.narrow);
        ASSERT_TRUE(text->expandable()) << "cut at " << c.narrow;
        if (c.expand) {
            text->setExpanded(true);
        }
        text->formattedHeightForWidth(1400);
        EXPECT_FALSE(text->textIsTruncated());
        EXPECT_EQ(text->expandable(), c.expandableWide);
    }
}

// 40 quoted lines would be cut at 320, but with quote 0 shown the e-mail is not cut.
TEST_F(MessageDisplayModel, AnEmailShowingQuoteZeroIsNotCut) {
    const auto text = model(message(
        11, u"email"_s, u"<msg>Reply<q>%1</q></msg>"_s.arg(u"quoted line<br/>"_s.repeated(40))));
    text->toggleQuote(0);
    text->formattedHeightForWidth(320);
    EXPECT_FALSE(text->textIsTruncated());
}

TEST_F(MessageDisplayModel, ASubjectIsDistinctUnlessItRepeatsTheTopic) {
    applyConversation({{u"topic"_s, u"Quarterly plans"_s}});
    struct Case {
        QString subject;
        bool distinct;
    };
    // Empty, "No subject", or the topic itself is not distinct, even with different case, Re: or
    // Fw: prefixes and extra spaces. Added words, "Fwd:" and "Note:" make it distinct.
    const Case cases[] = {
        {u""_s, false},
        {u"No subject"_s, false},
        {u"Quarterly plans"_s, false},
        {u"RE: quarterly PLANS"_s, false},
        {u"Re: Fw:  Quarterly plans "_s, false},
        {u"Quarterly plans draft"_s, true},
        {u"Re: Quarterly plans draft"_s, true},
        {u"Fwd: Quarterly plans"_s, true},
        {u"Note: Quarterly plans"_s, true},
    };
    std::int64_t nr = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject.toStdString());
        const auto text =
            model(message(++nr, u"text"_s, u"<msg>Hi</msg>"_s, {{u"subject"_s, c.subject}}));
        EXPECT_EQ(text->hasDistinctSubject(), c.distinct);
    }
}

TEST_F(MessageDisplayModel, ALocalSearchHighlightsWordStarts) {
    const auto text = model(message(11, u"text"_s, u"<msg>plan the planet, replan</msg>"_s));
    // The match ignores case and counts only at word starts. In "plan the planet, replan", "plan"
    // begins at 0 and "planet" at 9, while 18 falls inside "replan", whose "plan" starts mid-word.
    EXPECT_TRUE(text->highlightMatch(u"PLAN"_s));
    EXPECT_TRUE(text->isShowingMatch());
    const platform::AttributedString& drawn = text->attributedText();
    const QVariant highlight = QVariant::fromValue(ZVColorTable::colorWithName(u"highlight"_s));
    for (qsizetype at : {0, 9}) {
        EXPECT_EQ(drawn.attribute(platform::TextAttribute::BackgroundColor, at), highlight) << at;
    }
    EXPECT_FALSE(drawn.attribute(platform::TextAttribute::BackgroundColor, 18).isValid())
        << "inside a word";

    EXPECT_FALSE(text->highlightMatch(u"moon"_s));
    EXPECT_FALSE(text->isShowingMatch());
    // An empty query matches nothing.
    EXPECT_FALSE(text->highlightMatch(u""_s));

    // A task's checkbox letter is no word of the text.
    const auto task = model(
        message(12, u"text"_s, u"<msg>xylophone</msg>"_s, {{u"tags"_s, QJsonArray{u"is_todo"_s}}}));
    // The checkbox "X" at 0 stays unhighlighted; the match is "x" at 1, the start of "xylophone".
    EXPECT_TRUE(task->highlightMatch(u"x"_s));
    EXPECT_EQ(task->attributedText().string(), u"Xxylophone"_s);
    EXPECT_FALSE(
        task->attributedText().attribute(platform::TextAttribute::BackgroundColor, 0).isValid());
    EXPECT_TRUE(
        task->attributedText().attribute(platform::TextAttribute::BackgroundColor, 1).isValid());
}

TEST_F(MessageDisplayModel, AMessageWithoutTextMatchesNothing) {
    // A system message whose body is not JSON has no text to search.
    const auto text = model(message(11, u"sysmsg"_s, u"not json"_s));
    EXPECT_FALSE(text->highlightMatch(u"any"_s));
    EXPECT_FALSE(text->isShowingMatch());
}

TEST_F(MessageDisplayModel, AServerHighlightSurvivesRefreshAndMarksFileNames) {
    apply({fileRecord(11, u"a"_s)});
    const QString body = u"<msg>quarterly report %1</msg>"_s.arg(fileElement(u"a"_s));
    const auto shown = message(11, u"text"_s, body);
    // A search answer brings the hit's highlight for the message held.
    message(11, u"text"_s, body,
            {{u"marked_text"_s,
              u"<msg><mark>quarterly</mark> report <file key=\"a\">"
              u"<mark>a</mark>.png</file></msg>"_s}});
    ASSERT_FALSE(shown->markedText().isEmpty());
    const auto text = model(shown);
    // The server's marks survive a rebuild: the text at 0 gets a fading highlight dated now, and
    // the file name gets a background plus the style-7 font.
    text->highlightSearchMatches();
    EXPECT_TRUE(text->highlighted());
    text->refresh();
    const platform::AttributedString& drawn = text->attributedText();
    EXPECT_EQ(drawn.attribute(ZVFadingHighlightAttributeName, 0).toDateTime(),
              scheduler().currentDate());
    const auto files = text->files();
    ASSERT_EQ(keysOf(files), QStringList{u"a"_s});
    const platform::AttributedString& name = (*files)[0]->highlightedName();
    EXPECT_EQ(name.string(), u"a.png"_s);
    EXPECT_TRUE(name.attribute(platform::TextAttribute::BackgroundColor, 0).isValid());
    EXPECT_EQ(name.attribute(platform::TextAttribute::Font, 2),
              ZVTextStyles::attributesForStyle(7).value(platform::TextAttribute::Font));

    // The preview puts the text first and then each file name on a line of its own.
    const platform::AttributedString preview = text->searchMatchText();
    // File names follow the text, each on a line of its own.
    EXPECT_EQ(preview.string(), u"quarterly report\na.png"_s);
}

TEST_F(MessageDisplayModel, PosterNamesComeFromTheSenderTheHookOrTheRoster) {
    // A hook record for this conversation, named "Builds", that messages can point to by hook_key.
    apply({modeltest::streamRecord(u"hook"_s, {{u"hook_key"_s, u"h1"_s},
                                               {u"conversation_id"_s, kConversationId},
                                               {u"account_id"_s, kFox},
                                               {u"hook_url"_s, u"https://hooks.example/1"_s},
                                               {u"is_active"_s, true},
                                               {u"hook_name"_s, u"Builds"_s}})});
    // A hook's name serves as both the full and the short poster name, and sender_name is
    // shortened with ZVNameUtils.
    const auto fromHook =
        model(message(11, u"text"_s, u"<msg>green</msg>"_s, {{u"hook_key"_s, u"h1"_s}}));
    EXPECT_EQ(fromHook->hookName(), u"Builds"_s);
    EXPECT_EQ(fromHook->posterName(), u"Builds"_s);
    EXPECT_EQ(fromHook->posterShortName(), u"Builds"_s);

    const auto named =
        model(message(12, u"text"_s, u"<msg>hi</msg>"_s, {{u"sender_name"_s, u"Dana Scully"_s}}));
    EXPECT_EQ(named->posterName(), u"Dana Scully"_s);
    EXPECT_EQ(named->posterShortName(), ZVNameUtils::shortenName(u"Dana Scully"_s));

    // With neither a hook nor a sender name, the name comes from the roster. The expected quote
    // header is dated an hour before now.
    const auto member = model(message(13, u"text"_s, u"<msg>hi</msg>"_s));
    EXPECT_EQ(member->posterName(), u"Fox Mulder"_s);
    EXPECT_FALSE(member->posterShortName().isEmpty());
    EXPECT_EQ(member->quoteHeader(),
              u"On %1 Fox Mulder wrote:"_s.arg(ZVLocalization::formatDateAndTime(
                  scheduler().currentDate().addSecs(-kHour), true)));
}

TEST_F(MessageDisplayModel, AModelWhoseSessionIsGoneAnswersFromWhatItHas) {
    const auto text = model(message(11, u"text"_s, u"<msg>short lived</msg>"_s));
    ASSERT_TRUE(text);
    const double height = text->formattedHeightForWidth(320);
    // Clearing `held`, the session and the shared API leaves the model without its message.
    held.clear();
    session_.reset();
    ZVApi::resetSharedApi();
    ASSERT_FALSE(text->message());

    // Every call must still return without the message. Text, name and height come from what was
    // built before, the 200 width reuses the 320 measure, and answers that need the message come
    // back empty or false.
    text->refresh();
    text->setExpanded(true);
    text->toggleQuote(0);
    text->highlightSearchMatches();
    text->updatePosterName();
    EXPECT_EQ(text->localizedText(), u"short lived"_s);
    EXPECT_EQ(text->posterName(), u"Fox Mulder"_s);
    EXPECT_EQ(text->formattedHeightForWidth(200), height);
    EXPECT_FALSE(text->hasDistinctSubject());
    EXPECT_EQ(text->quoteHeader(), u""_s);
}

}  // namespace
}  // namespace displaytest
