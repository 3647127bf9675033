#include "ZelvoKit/markup/ZVEmoticonMap.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Scheduler.h"
#include "platform/ui/standins/EditMenu.h"
#include "platform/ui/standins/input/MemoryPasteboard.h"
#include "platform/ui/text/TextFrame.h"
#include "platform/ui/view/EditAction.h"
#include "platform/ui/view/Window.h"
#include "tests/support/ImageBytes.h"
#include "toolkit/richtext/ZVMessageParser.h"
#include "toolkit/richtext/ZVRichText.h"
#include "toolkit/richtext/ZVRichTextLayout.h"
#include "toolkit/richtext/attachments/ZVRichTextCheckbox.h"
#include "toolkit/richtext/attachments/ZVRichTextParagraphBackground.h"
#include "toolkit/style/RichTextAttributes.h"
#include "toolkit/style/ZVTextStyles.h"

#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <algorithm>
#include <iterator>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace Attr = platform::TextAttribute;
using platform::AttributedString;
using platform::TouchPhase;

const QString kLink = QStringLiteral("http://x.test/page");
const QString kWords = QStringLiteral("words that go on and on and on well past the edge");

AttributedString bodyText(const QString& text, const platform::TextAttributes& extra = {}) {
    platform::TextAttributes attributes = ZVTextStyles::attributesForStyle(0);
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        attributes.insert(it.key(), it.value());
    }
    return AttributedString(text, attributes);
}

AttributedString linkText(const QString& text) {
    return bodyText(text, {{Attr::Link, kLink}, {ZVLinkIndexAttributeName, 1}});
}

struct LinkRecorder : ZVRichTextDelegate {
    std::vector<bool> toggles;
    void checkboxToggled(bool checked) override { toggles.push_back(checked); }
};

// A window at one pixel per point holding the view at its top-left corner.
class RichTextView : public ::testing::Test {
protected:
    RichTextView() {
        window->setRootView(root);
        root->setBackgroundColor(Qt::white);
        root->addSubview(view);
        ZVRichText::setURLHandler(
            {[this](const QString& url, const QRectF&, platform::View&) { opened.push_back(url); },
             [this](const QUrl& url, const QRectF&, platform::View&,
                    std::function<void()> completion) {
                 menus.push_back(url.toString());
                 closeMenu = std::move(completion);
             }});
    }

    void touch(TouchPhase phase, QPointF point) { window->sendTouch(1, phase, point); }
    void advance(double seconds) { platform::Scheduler::main().advance(seconds); }

    std::shared_ptr<platform::Window> window =
        platform::Window::make({platform::DeviceProfile::Idiom::Phone, {400, 300}, 1, 20});
    std::shared_ptr<platform::View> root = platform::View::make(QRectF(0, 0, 400, 300));
    std::shared_ptr<ZVRichText> view = platform::View::make<ZVRichText>();
    std::vector<QString> opened;
    std::vector<QString> menus;
    std::function<void()> closeMenu;
};

TEST_F(RichTextView, TextWidthOfOneLineAndOfSeveral) {
    view->setFrame(QRectF(0, 0, 300, 200));
    view->setAttributedText(bodyText(QStringLiteral("short")));
    EXPECT_GT(view->textWidth(), 10);
    EXPECT_LT(view->textWidth(), 100);

    view->setAttributedText(bodyText(kWords + kWords));
    EXPECT_EQ(view->textWidth(), 300);
}

// A reused cell hands its view an equal text on every reload. The lines laid out for it stay only
// while what they were laid out by stays: the size and the truncation mode.
TEST_F(RichTextView, AnEqualTextIsLaidOutAgainWhenTheSizeOrTheModeChanged) {
    const AttributedString text = bodyText(kWords + kWords + kWords);
    view->setFrame(QRectF(0, 0, 300, 40));
    view->setAttributedText(text);
    // Not watched without a mode.
    EXPECT_EQ(view->truncationState(), ZVRichText::kAllFits);

    view->setTruncationMode(ZVRichText::kTruncationNoted);
    view->setAttributedText(text);
    EXPECT_NE(view->truncationState(), ZVRichText::kAllFits);

    view->setFrame(QRectF(0, 0, 400, 300));
    view->setAttributedText(text);
    EXPECT_EQ(view->truncationState(), ZVRichText::kAllFits);

    view->setAttributedText(bodyText(QStringLiteral("short")));
    EXPECT_LT(view->textWidth(), 100);
}

// A message row hands its view the model's text shared: the same object again is known without
// comparing it, yet it is laid out again when the size or the mode changed, as an equal text is;
// another text, even of the same length, replaces it.
TEST_F(RichTextView, TheSameSharedTextIsLaidOutAgainWhenTheSizeOrTheModeChanged) {
    const auto text = std::make_shared<const AttributedString>(bodyText(kWords + kWords + kWords));
    view->setFrame(QRectF(0, 0, 300, 40));
    view->setSharedAttributedText(text);
    EXPECT_EQ(view->truncationState(), ZVRichText::kAllFits);

    view->setTruncationMode(ZVRichText::kTruncationNoted);
    view->setSharedAttributedText(text);
    EXPECT_NE(view->truncationState(), ZVRichText::kAllFits);

    view->setFrame(QRectF(0, 0, 400, 300));
    view->setSharedAttributedText(text);
    EXPECT_EQ(view->truncationState(), ZVRichText::kAllFits);

    QString same = kWords + kWords + kWords;
    same[0] = u'X';
    view->setSharedAttributedText(std::make_shared<const AttributedString>(bodyText(same)));
    EXPECT_EQ(view->attributedText().string(), same);
    view->setSharedAttributedText(nullptr);
    EXPECT_TRUE(view->isEmpty());
}

// A file row hands its label the same text twice before the row has its size: what the label
// shows at its final size is what a view given the text at that size shows.
TEST_F(RichTextView, AnEqualTextGivenBeforeTheSizeShowsAsAFreshViewAtTheSize) {
    const AttributedString text = bodyText(kWords + kWords + kWords);
    view->setTruncationMode(ZVRichText::kTruncationNoted);
    view->setAttributedText(text);
    view->setAttributedText(text);
    view->setFrame(QRectF(0, 0, 200, 45));

    const auto fresh = platform::View::make<ZVRichText>();
    root->addSubview(fresh);
    fresh->setTruncationMode(ZVRichText::kTruncationNoted);
    fresh->setFrame(QRectF(0, 100, 200, 45));
    fresh->setAttributedText(text);
    EXPECT_NE(view->truncationState(), ZVRichText::kAllFits);
    EXPECT_EQ(view->truncationState(), fresh->truncationState());
    EXPECT_EQ(view->textWidth(), fresh->textWidth());
    EXPECT_EQ(view->snapshot(1), fresh->snapshot(1));
}

TEST_F(RichTextView, AnEmptyTextAfterACutOneIsNotCut) {
    view->setFrame(QRectF(0, 0, 200, 24));
    view->setTruncationMode(ZVRichText::kTruncationFaded);
    view->setAttributedText(bodyText(kWords + kWords));
    ASSERT_NE(view->truncationState(), ZVRichText::kAllFits);

    view->setAttributedText({});
    EXPECT_EQ(view->truncationState(), ZVRichText::kAllFits);
}

// A view drawing a text just measured takes over the measure's layout: what it shows and reports
// must be what a layout of its own gives, whatever the measure's height or text was.
TEST_F(RichTextView, ATextMeasuredJustBeforeDrawsAsALayoutOfItsOwn) {
    // A frame drawn again where it was is copied from a kept drawing, which may round a level
    // apart from glyphs drawn straight; another layout would differ by far more.
    constexpr int kCopyRounding = 1;
    const QRectF bounds(0, 0, 300, 120);
    const auto shown = [&](const AttributedString& text) {
        view->setFrame(bounds);
        view->setTruncationMode(ZVRichText::kTruncationNoted);
        view->setAttributedText(text);
        view->layoutIfNeeded();
        return std::tuple(root->snapshot(1), view->truncationState(), view->textWidth());
    };
    const AttributedString longText = bodyText(kWords + kWords + kWords);
    const AttributedString shortText = bodyText(QStringLiteral("short"));
    const AttributedString tallText = bodyText((kWords + QStringLiteral("\n")).repeated(12));
    struct Case {
        const char* name;
        AttributedString measured;
        QSizeF measure;
        AttributedString drawn;
    };
    const std::vector<Case> cases{
        {"the same text with room for all of it", longText, {300, 1900}, longText},
        {"the same text cut short by the measure", longText, {300, 20}, longText},
        {"the same text cut short by the view", tallText, {300, 1900}, tallText},
        {"the same words in another look",
         bodyText(QStringLiteral("short"), {{Attr::UnderlineStyle, 1}}),
         {300, 1900},
         shortText},
        {"other words of the same length",
         bodyText(QStringLiteral("shirt")),
         {300, 1900},
         shortText},
        {"another width", shortText, {200, 1900}, shortText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Laid out by the view alone, nothing kept from before.
        view->removeFromSuperview();
        view = platform::View::make<ZVRichText>();
        root->addSubview(view);
        ZVRichTextLayout::dropKeptFrames();
        const auto alone = shown(c.drawn);
        view->removeFromSuperview();
        view = platform::View::make<ZVRichText>();
        root->addSubview(view);
        ZVRichTextLayout::dropKeptFrames();

        bool truncated = false;
        ZVRichTextLayout::heightForText(c.measured, c.measure, &truncated);
        const auto afterMeasure = shown(c.drawn);
        const int apartAfterMeasure =
            zvtest::largestChannelDifference(std::get<0>(afterMeasure), std::get<0>(alone));
        EXPECT_GE(apartAfterMeasure, 0);
        EXPECT_LE(apartAfterMeasure, kCopyRounding);
        EXPECT_EQ(std::get<1>(afterMeasure), std::get<1>(alone));
        EXPECT_EQ(std::get<2>(afterMeasure), std::get<2>(alone));

        // The view gone, its frame serves the next measure and view of the text.
        view->removeFromSuperview();
        view = platform::View::make<ZVRichText>();
        root->addSubview(view);
        bool truncatedAgain = false;
        EXPECT_EQ(ZVRichTextLayout::heightForText(c.measured, c.measure, &truncatedAgain),
                  ZVRichTextLayout::heightForText(c.measured, c.measure));
        EXPECT_EQ(truncatedAgain, truncated);
        const auto shownAgain = shown(c.drawn);
        const int apartShownAgain =
            zvtest::largestChannelDifference(std::get<0>(shownAgain), std::get<0>(alone));
        EXPECT_GE(apartShownAgain, 0);
        EXPECT_LE(apartShownAgain, kCopyRounding);
        EXPECT_EQ(std::get<1>(shownAgain), std::get<1>(alone));
        EXPECT_EQ(std::get<2>(shownAgain), std::get<2>(alone));
    }
}

TEST_F(RichTextView, TruncationFadeCoversTheCutEdgeOnlyOnAnOpaqueBackground) {
    view->setFrame(QRectF(0, 0, 200, 24));
    view->setTruncationMode(ZVRichText::kTruncationFaded);
    view->setAttributedText(bodyText(kWords.left(20) + QStringLiteral("\n") + kWords));
    EXPECT_EQ(view->truncationState(), ZVRichText::kCutOneLine);

    const auto darkPixelsInColumn = [&](int x) {
        const QImage image = root->snapshot(1);
        int dark = 0;
        for (int y = 0; y < 24; ++y) {
            dark += qGray(image.pixel(x, y)) < 128;
        }
        return dark;
    };
    // The text reaches the right end, but the fade hides it there and lets it show further in.
    EXPECT_EQ(darkPixelsInColumn(199), 0);
    EXPECT_GT(darkPixelsInColumn(20), 0);

    view->setBackgroundColor(Qt::transparent);
    view->setNeedsDisplay();
    int darkNearTheEnd = 0;
    for (int x = 150; x < 200; ++x) {
        darkNearTheEnd += darkPixelsInColumn(x);
    }
    EXPECT_GT(darkNearTheEnd, 0);

    // A new size lays the text out again.
    view->setFrame(QRectF(0, 0, 80, 60));
    view->layoutIfNeeded();
    EXPECT_EQ(view->truncationState(), ZVRichText::kCutSeveralLines);
}

TEST_F(RichTextView, ATapOpensTheLinkJustAfterTheFingerLifts) {
    view->setFrame(QRectF(0, 0, 300, 100));
    view->setAttributedText(linkText(QStringLiteral("open me")));
    const QPointF onLink = view->highlightFrame().center();
    ASSERT_FALSE(view->highlightFrame().isEmpty());

    touch(TouchPhase::Began, onLink);
    EXPECT_TRUE(view->attachments().front()->tapped());
    touch(TouchPhase::Ended, onLink);
    EXPECT_FALSE(view->attachments().front()->tapped());
    advance(0.09);
    EXPECT_TRUE(opened.empty());
    advance(0.02);
    EXPECT_EQ(opened, std::vector<QString>{kLink});
    // The long press was called off by the lift.
    advance(2);
    EXPECT_TRUE(menus.empty());
}

TEST_F(RichTextView, HoldingALinkShowsTheShareMenuInsteadOfOpeningIt) {
    view->setFrame(QRectF(0, 0, 300, 100));
    view->setAttributedText(linkText(QStringLiteral("open me")));
    const QPointF onLink = view->highlightFrame().center();

    touch(TouchPhase::Began, onLink);
    advance(1.0);
    EXPECT_EQ(menus, std::vector<QString>{kLink});
    EXPECT_TRUE(view->menuShowing());
    touch(TouchPhase::Ended, onLink);
    advance(1.0);
    EXPECT_TRUE(opened.empty());
    closeMenu();
    EXPECT_FALSE(view->menuShowing());
    EXPECT_FALSE(view->attachments().front()->tapped());
}

TEST_F(RichTextView, PressingOnePieceOfAWrappedLinkMarksEveryPiece) {
    view->setFrame(QRectF(0, 0, 120, 200));
    AttributedString text = linkText(QStringLiteral("a link long enough to wrap"));
    view->setAttributedText(text);
    ASSERT_GE(view->attachments().size(), 1u);
    // One link attachment holds both lines' pieces; its frame spans two lines.
    const QRectF box = view->highlightFrame();
    EXPECT_GT(box.height(), 40);
    touch(TouchPhase::Began, QPointF(box.left() + 5, box.bottom() - 5));
    for (const auto& attachment : view->attachments()) {
        EXPECT_TRUE(attachment->tapped());
    }
    touch(TouchPhase::Cancelled, QPointF(box.left() + 5, box.bottom() - 5));
    for (const auto& attachment : view->attachments()) {
        EXPECT_FALSE(attachment->tapped());
    }
}

TEST_F(RichTextView, ACheckboxTogglesAndTellsTheDelegate) {
    const auto recorder = std::make_shared<LinkRecorder>();
    view->setDelegate(recorder);
    view->setFrame(QRectF(0, 0, 300, 100));
    AttributedString text = bodyText(QStringLiteral("[ ]"), {{ZVCheckboxAttributeName, false}});
    text.append(bodyText(QStringLiteral(" buy milk")));
    view->setAttributedText(text);
    ASSERT_EQ(view->attachments().size(), 1u);
    const auto& box = dynamic_cast<ZVRichTextCheckbox&>(*view->attachments().front());
    const QPointF onBox = box.frame().center();

    touch(TouchPhase::Began, onBox);
    touch(TouchPhase::Ended, onBox);
    EXPECT_FALSE(box.checked());
    advance(0.1);
    EXPECT_TRUE(box.checked());
    EXPECT_EQ(recorder->toggles, std::vector<bool>{true});
    EXPECT_TRUE(opened.empty());
}

TEST_F(RichTextView, ReplacingTheTextStopsAFadingHighlight) {
    view->setFrame(QRectF(0, 0, 300, 100));
    const QDateTime now = platform::Scheduler::main().currentDate();
    view->setAttributedText(
        bodyText(QStringLiteral("hit"),
                 {{Attr::BackgroundColor, QVariant::fromValue(platform::Color{255, 230, 128, 255})},
                  {ZVFadingHighlightAttributeName, now}}));
    EXPECT_TRUE(view->isAnimating());
    view->setAttributedText(bodyText(QStringLiteral("plain")));
    EXPECT_FALSE(view->isAnimating());
}

// The emoji that the smile emoticon becomes is drawn from the colour emoji face in message text:
// strongly coloured pixels, where black text on white has none and a missing glyph's box neither.
TEST_F(RichTextView, AnEmoticonsEmojiDrawsInColour) {
    const QString emoji = ZVEmoticonMap::EmojiForEmoticon(QStringLiteral("esmile"));
    ASSERT_FALSE(emoji.isEmpty());
    view->setFrame(QRectF(0, 0, 200, 40));
    view->setAttributedText(bodyText(QStringLiteral("ok ") + emoji));
    const QImage image = root->snapshot(2);
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            coloured += colour.hsvSaturation() > 120 && colour.value() > 120 ? 1 : 0;
        }
    }
    EXPECT_GT(coloured, 40);
}

}  // namespace

TEST_F(RichTextView, TheEditMenuCopiesThePressedLinkAndItsHidingLetsTheLinkGo) {
    platform::Pasteboard::setGeneral(std::make_shared<platform::MemoryPasteboard>());
    view->setFrame(QRectF(0, 0, 300, 100));
    view->setAttributedText(linkText(QStringLiteral("open me")));
    EXPECT_TRUE(view->canBecomeFirstResponder());
    EXPECT_TRUE(view->canPerformAction(platform::EditAction::Copy));
    EXPECT_FALSE(view->canPerformAction(platform::EditAction::Paste));
    EXPECT_FALSE(view->performAction(platform::EditAction::Paste));

    touch(TouchPhase::Began, view->highlightFrame().center());
    advance(1.0);
    ASSERT_TRUE(view->menuShowing());
    EXPECT_TRUE(view->performAction(platform::EditAction::Copy));
    EXPECT_EQ(platform::Pasteboard::general()->string(), kLink);

    platform::NotificationCenter::defaultCenter().postNotificationName(
        platform::EditMenu::kDidHideNotification);
    EXPECT_FALSE(view->menuShowing());
    EXPECT_FALSE(view->attachments().front()->tapped());
    // The share menu's own ending afterwards changes nothing.
    closeMenu();
    EXPECT_FALSE(view->menuShowing());
}

// A code block typed after a line of text, as the composer sends it (the fences' line ends
// inside the element), starts its box right below that line: no blank line between. Below its
// last line the box keeps some room for the descenders, and what follows (a line of text, or the
// end of the message as measured) comes below the box.
TEST_F(RichTextView, ACodeBlocksBoxFollowsTheLineAboveItAndKeepsRoomBelowItsLastLine) {
    constexpr qreal kPadding = 3;
    constexpr qreal kInset = 5;
    const QString code = QStringLiteral(
        "<pre zvp=\"```\" zvs=\"```\">\n"
        "if (ready) {\n    ship(pkg);\n}\n</pre>");
    const std::vector<std::tuple<const char*, QString, QString>> cases = {
        {"text after", code, QStringLiteral("Then deploy.")},
        {"descenders last", QStringLiteral("<pre zvp=\"```\" zvs=\"```\">\ngetQueue(pj);\n</pre>"),
         QStringLiteral("ok")},
        {"code ends the message", code, QString()},
    };
    for (const auto& [name, block, after] : cases) {
        SCOPED_TRACE(name);
        ZVMessageParser parser;
        parser.defaultAttributes = ZVTextStyles::attributesForStyle(0);
        parser.allowFormatting = true;
        parser.parseMessage(QStringLiteral("<msg>The fix:<br/>") + block + after +
                            QStringLiteral("</msg>"));
        const AttributedString text = parser.attributedText();
        view->setFrame(QRectF(0, 0, 300, 200));
        view->setAttributedText(text);
        view->layoutIfNeeded();
        const auto box = std::find_if(
            view->attachments().begin(), view->attachments().end(), [](const auto& attachment) {
                return dynamic_cast<ZVRichTextParagraphBackground*>(attachment.get()) != nullptr;
            });
        ASSERT_NE(box, view->attachments().end());
        const QRectF boxRect = (*box)->boundingRect();
        const qreal lineAbove =
            ZVRichTextLayout::heightForText(bodyText(QStringLiteral("The fix:")), QSizeF(300, 200));
        EXPECT_NEAR(boxRect.top(), lineAbove, 2);

        // The lines as the view lays them out, found by where the box's text ends.
        ZVRichTextLayout::Attachments attachments;
        const AttributedString substituted =
            ZVRichTextLayout::extractAttachments(text, &attachments, {});
        const platform::TextFrame frame(ZVRichTextLayout::styledText(substituted, attachments),
                                        QSizeF(300, 200));
        const int codeEnd = (*box)->range().location + (*box)->range().length;
        const auto& lines = frame.lines();
        const auto next = std::find_if(lines.begin(), lines.end(),
                                       [&](const auto& line) { return line.location >= codeEnd; });
        ASSERT_NE(next, lines.begin());
        const platform::TextLineInfo& lastCode = *std::prev(next);
        // Each of the code's lines, its first too, is inset from the box's edge.
        const auto firstCode = std::find_if(lines.begin(), lines.end(), [&](const auto& line) {
            return line.location >= (*box)->range().location;
        });
        for (auto line = firstCode; line != next; ++line) {
            EXPECT_NEAR(line->origin.x(), lines.front().origin.x() + kInset, 0.01)
                << "line at " << line->location;
        }
        EXPECT_GE(boxRect.bottom(), lastCode.origin.y() + lastCode.descent + kPadding - 0.01);
        if (after.isEmpty()) {
            EXPECT_EQ(next, lines.end());
            EXPECT_GE(ZVRichTextLayout::heightForText(text, QSizeF(300, 200)), boxRect.bottom());
        } else {
            ASSERT_NE(next, lines.end());
            EXPECT_GE(next->origin.y() - next->ascent, boxRect.bottom() - 0.01);
        }
    }
}
