/*
 * Renders file views made by ZVFileView::viewForFile for each kind and checks them in two ways.
 * Snapshot pixels are checked for borders, backgrounds, the fade of a cut tiny row and the
 * descenders of a row's name. Label and picture frames are checked for caption truncation and link
 * card layout, both side by side and stacked. `darkest` and `near` read and compare pixels. The
 * fixture's `link` builds a preview record whose stored picture is sized in pixels from points
 * times the screen scale, so that previewSize reads back in points.
 */
#include "tests/files/FileViewTestSupport.h"

#include "ZelvoKit/support/text/ZVLocalization.h"
#include "files/thumbnails/ZVFileThumbnail.h"
#include "files/views/FileUrlPreview.h"
#include "files/views/ZVLabel.h"
#include "files/views/ZVPreviewFileView.h"
#include "files/views/ZVThumbnailFileView.h"
#include "files/views/ZVTinyFileView.h"
#include "files/views/ZVUrlPreviewFileView.h"
#include "platform/foundation/Application.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/text/AttributedText.h"
#include "toolkit/richtext/ZVRichText.h"
#include "toolkit/richtext/ZVRichTextLayout.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/style/ZVTextStyles.h"

#include <gtest/gtest.h>

#include <QtGui/QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace filetest {
namespace {

using namespace Qt::Literals::StringLiterals;

// The darkest grey level in a band of the picture.
int darkest(const QImage& image, const QRect& band) {
    // Starting at 255, white, the band's darkest grey wins. Loops run to bottom() and right()
    // inclusive, which for a QRect covers exactly its width and height.
    int level = 255;
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = band.left(); x <= band.right(); ++x) {
            level = std::min(level, qGray(image.pixel(x, y)));
        }
    }
    return level;
}

// Each channel may differ by up to 8 to allow for blending at edges.
bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
}

class FileViewRender : public FileViewTest {
protected:
    // A link card whose picture is `points` wide.
    std::shared_ptr<File> link(qreal points, const QString& title) {
        // At scale 2, a 100 pt card gives 200 px, so "card200.png" is stored at 200×100: a 2:1
        // picture.
        const int pixels = static_cast<int>(points * platform::Application::shared().screenScale());
        // The pixel count in the name gives each size its own sha and stored file.
        const QString name = u"card%1.png"_s.arg(pixels);
        return makeFile({{u"mk_rec_type"_s, u"preview"_s},
                         {u"conversation_id"_s, u"c1"_s},
                         {u"message_nr"_s, 1},
                         {u"attached_url"_s, u"https://www.example.org/a"_s},
                         {u"title"_s, title},
                         {u"description"_s, u"A description of the page."_s},
                         {u"file_name"_s, name},
                         {u"file_size"_s, 1000},
                         {u"file_sha256"_s, name + u"-sha"_s},
                         {u"width"_s, pixels},
                         {u"height"_s, pixels / 2},
                         {u"file_url"_s, storePicture(name, {pixels, pixels / 2})}});
    }
};

TEST_F(FileViewRender, ARowHasItsBorderAndACutTinyRowFadesOut) {
    const auto file = makeFile({{u"file_name"_s, u"quarterly report of the northern office.pdf"_s},
                                {u"file_size"_s, 2048},
                                {u"file_url"_s, u"https://files.example/r.pdf"_s}});
    const auto row = ZVFileView::viewForFile(file, ZVFileView::kMessageWithoutPreviews);
    row->layoutIfNeeded();
    const QImage drawn = row->snapshot(1);
    const QColor border = platform::resolveColor(ZVColors::border());
    // Column 0 is the row's left edge and must be border coloured; (150, 58) lies inside and must
    // be background.
    EXPECT_TRUE(near(drawn.pixelColor(0, 30), border));
    EXPECT_TRUE(near(drawn.pixelColor(150, 58), platform::resolveColor(ZVColors::background())));
    const auto thumbnailRow = std::dynamic_pointer_cast<ZVThumbnailFileView>(row);
    // The 43-character name is cut to 28 characters at this row's width.
    EXPECT_EQ(thumbnailRow->label()->attributedText().length(), 28);
    EXPECT_EQ(thumbnailRow->thumbnail()->frame(), QRectF(10, 12, 32, 37));

    const auto tiny = std::dynamic_pointer_cast<ZVTinyFileView>(
        ZVFileView::viewForFile(file, ZVFileView::kTinyRows));
    tiny->layoutIfNeeded();
    // The top-left 100×20 band is where the name's first letters are drawn.
    const QRect band(0, 0, 100, 20);
    const int plain = darkest(tiny->snapshot(1), band);
    tiny->setTruncated(true);
    EXPECT_TRUE(tiny->truncated());
    const int faded = darkest(tiny->snapshot(1), band);
    // Uncut, the band holds dark text; cutting must lighten its darkest pixel by more than 30
    // levels.
    EXPECT_LT(plain, 128);
    EXPECT_GT(faded, plain + 30);
}

// A file row's name keeps the tails of g, p and y: the size's line below it, with its background,
// starts under the name's line, not across its descenders. The files page's row lays out alike.
TEST_F(FileViewRender, ARowsNameKeepsItsDescenders) {
    struct Case {
        const char* name;
        QString fileName;
        int kind;
    };
    const Case cases[] = {
        {"message row", u"lemur-plan.pdf"_s, ZVFileView::kMessageWithoutPreviews},
        {"files page row", u"lemur-big.mp4"_s, ZVFileView::kFilesPage},
    };
    const qreal descent =
        QFontMetricsF(ZVTextStyles::qfontForStyle(ZVThumbnailFileView::kNameStyle)).descent();
    // A descent of at least 3 keeps the band below at least one pixel high, since it is descent −
    // 2 rows tall.
    ASSERT_GE(descent, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = makeFile({{u"file_name"_s, c.fileName},
                                    {u"file_size"_s, 4096},
                                    {u"posted_time"_s, 1700000000},
                                    {u"file_url"_s, u"https://files.example/"_s + c.fileName}});
        const auto row =
            std::dynamic_pointer_cast<ZVThumbnailFileView>(ZVFileView::viewForFile(file, c.kind));
        ASSERT_TRUE(row);
        row->layoutIfNeeded();
        const QRectF name = row->label()->frame();
        EXPECT_EQ(row->label()->attributedText().string(), c.fileName);
        // The detail line may start no higher than the name's bottom, so its background cannot
        // cover the descenders.
        EXPECT_LE(name.bottom(), row->detailLabel()->frame().top());
        EXPECT_LE(row->detailLabel()->frame().bottom(), row->bounds().bottom());
        // The name sits on its line's floor: its descenders fill the band above it.
        const qreal floor =
            name.top() + ZVTextStyles::lineHeightForStyle(ZVThumbnailFileView::kNameStyle);
        const QRect descenders(static_cast<int>(name.left()),
                               static_cast<int>(std::ceil(floor - descent + 1)),
                               static_cast<int>(name.width()), static_cast<int>(descent) - 2);
        // Below 160 means ink from the g or p tails reaches the band.
        EXPECT_LT(darkest(row->snapshot(1), descenders), 160);
    }
}

// A picture's caption too long for the picture's width keeps to its one line, its name cut with
// an ellipsis before the extension and its size still shown.
TEST_F(FileViewRender, APicturesLongCaptionEndsInAnEllipsis) {
    struct Case {
        QString fileName;
        qreal width;
    };
    const Case cases[] = {
        {u"lemur-small-picture-long-name.png"_s, 120},
        {u"smoke-1797314451520.png"_s, 120},
    };
    const qreal scale = platform::Application::shared().screenScale();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName.toStdString());
        // A square picture of c.width points in pixels, so the preview is c.width points wide.
        const QSize pixels(static_cast<int>(c.width * scale), static_cast<int>(c.width * scale));
        const auto file = makeFile(pictureFields(c.fileName, pixels, c.fileName + u"-sha"_s));
        ASSERT_EQ(file->previewSize().width(), c.width);
        const auto view = std::dynamic_pointer_cast<ZVPreviewFileView>(
            ZVFileView::viewForFile(file, ZVFileView::kMessageWithPreviews));
        ASSERT_TRUE(view);
        view->layoutIfNeeded();
        const auto& label = *view->label();
        const QString caption = label.attributedText().string();
        const QString size = ZVLocalization::formatFileSize(1000);
        EXPECT_TRUE(caption.endsWith(u' ' + size)) << caption.toStdString();
        // The extension runs from the last dot, e.g. ".png".
        const QString extension = c.fileName.mid(c.fileName.lastIndexOf(u'.'));
        EXPECT_TRUE(caption.startsWith(c.fileName.left(3))) << caption.toStdString();
        // The ellipsis must sit right before the extension, which is followed by a space and then
        // the size.
        EXPECT_TRUE(caption.contains(u"..."_s + extension + u' ')) << caption.toStdString();
        // Laid out on its own, the caption takes one line of the label's width.
        bool cut = true;
        ZVRichTextLayout::heightForText(
            label.attributedText(), QSizeF(label.frame().width(), label.frame().height()), &cut);
        EXPECT_FALSE(cut) << caption.toStdString();
        EXPECT_EQ(label.truncationState(), ZVRichText::kAllFits);
    }

    // Under a picture too narrow for the name and the size, a short name keeps the line, whole.
    constexpr qreal kNarrow = 80;
    // At 80 pt there is no room for the name and the size together.
    const QSize pixels(static_cast<int>(kNarrow * scale), static_cast<int>(kNarrow * scale));
    const auto logo = makeFile(pictureFields(u"logo.png"_s, pixels, u"logo-sha"_s));
    const auto view = std::dynamic_pointer_cast<ZVPreviewFileView>(
        ZVFileView::viewForFile(logo, ZVFileView::kMessageWithPreviews));
    ASSERT_TRUE(view);
    view->layoutIfNeeded();
    // The caption is the whole name only, with no size after it.
    EXPECT_EQ(view->label()->attributedText().string(), u"logo.png"_s);
    EXPECT_EQ(view->label()->truncationState(), ZVRichText::kAllFits);
}

TEST_F(FileViewRender, ALinkCardPutsItsTitleBesideANarrowPicture) {
    struct Case {
        const char* name;
        qreal pictureWidth;
        QString title;
        bool sideBySide;
    };
    // A 100 pt picture with a title goes side by side; at 120 pt, or with no title, the texts
    // stack below.
    const Case cases[] = {
        {"100 pt with a title", 100, u"Title"_s, true},
        {"120 pt with a title", 120, u"Title"_s, false},
        {"100 pt without a title", 100, QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = link(c.pictureWidth, c.title);
        ASSERT_EQ(file->previewSize().width(), c.pictureWidth);
        EXPECT_EQ(FileUrlPreview::showSideBySide(*file), c.sideBySide);
        const auto card = std::dynamic_pointer_cast<ZVUrlPreviewFileView>(
            ZVFileView::viewForFile(file, ZVFileView::kMessageWithoutPreviews));
        ASSERT_TRUE(card);
        card->layoutIfNeeded();
        ASSERT_TRUE(card->preview());
        // The picture sits at the 5 pt inset in every case.
        EXPECT_EQ(card->preview()->frame().topLeft(), QPointF(5, 5));
        EXPECT_EQ(card->titleLabel()->isHidden(), c.title.isEmpty());
        EXPECT_EQ(card->domainLabel()->text(), u"example.org"_s);
        const qreal pictureHeight = file->previewSize().height();
        const QRectF description = card->descriptionLabel()->frame();
        if (c.sideBySide) {
            // Beside the picture: its 5 pt inset, its width, then another 5 pt gap.
            EXPECT_EQ(card->titleLabel()->frame().topLeft(), QPointF(5 + c.pictureWidth + 5, 5));
            EXPECT_GE(description.top(), 5 + pictureHeight);
        } else {
            // Stacked texts begin under the picture. The first is the title, or the description
            // when the title is hidden.
            const qreal below = 5 + pictureHeight;
            const QRectF texts = c.title.isEmpty() ? description : card->titleLabel()->frame();
            EXPECT_EQ(texts.topLeft(), QPointF(5, below));
        }
        // The card holds its texts: the domain's line ends 5 pt above its bottom.
        EXPECT_EQ(card->domainLabel()->frame().bottom(), card->frame().height() - 5);
        EXPECT_GE(card->domainLabel()->frame().top(), description.bottom());
    }

    const auto card =
        ZVFileView::viewForFile(link(100, u"Title"_s), ZVFileView::kMessageWithoutPreviews);
    card->layoutIfNeeded();
    const QImage drawn = card->snapshot(1);
    // Mid-height on the left edge must be border, so the card draws its own outline.
    EXPECT_TRUE(near(drawn.pixelColor(0, static_cast<int>(card->frame().height() / 2)),
                     platform::resolveColor(ZVColors::border())));
}

// A card with less room than its own width shows its picture smaller, within its insets and its
// shape kept, above the texts; the height it takes for that width holds them all.
TEST_F(FileViewRender, ANarrowLinkCardFitsItsPicture) {
    const auto file = link(280, u"Title"_s);
    const QSizeF own = file->previewSize();
    ASSERT_EQ(own.width(), 280);
    const auto card = ZVFileView::viewForFile(file, ZVFileView::kMessageWithPreviews);
    ASSERT_TRUE(card);
    // A fresh card's height already equals heightForWidth at kWidth.
    EXPECT_DOUBLE_EQ(card->heightForWidth(ZVUrlPreviewFileView::kWidth), card->frame().height());
    constexpr qreal kNarrow = 160;
    // The frame is narrowed to 160 pt with the height the card asks for at that width.
    card->setFrame(QRectF(0, 0, kNarrow, card->heightForWidth(kNarrow)));
    card->layoutIfNeeded();
    const auto& shown = dynamic_cast<ZVUrlPreviewFileView&>(*card);
    const QRectF picture = shown.preview()->frame();
    // A 280×140 pt picture at 150 pt wide keeps its 2:1 shape, giving 150×75 at the insets.
    EXPECT_EQ(picture, QRectF(5, 5, kNarrow - 10, (kNarrow - 10) * own.height() / own.width()));
    EXPECT_GE(shown.titleLabel()->frame().top(), picture.bottom());
    // The 1e-9 tolerance absorbs floating-point rounding in the layout.
    EXPECT_GE(shown.descriptionLabel()->frame().height() + 1e-9,
              FileUrlPreview::descriptionHeightForWidth(*file, kNarrow - 10));
    EXPECT_EQ(shown.domainLabel()->frame().bottom(), card->frame().height() - 5);
}

}  // namespace
}  // namespace filetest
