#include "platform/foundation/Resources.h"
#include "platform/ui/resources/Images.h"
#include "platform/ui/resources/SvgPictures.h"
#include "tests/support/TestEnvironment.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThreadPool>

#include <array>
#include <cstdlib>
#include <utility>

#include <gtest/gtest.h>

using namespace platform;

TEST(Images, NamedImagesComeFromTheResourcesAtTheAskedScale) {
    const QImage one = Images::named(QStringLiteral("icon-checkbox-selected"), 1);
    const QImage two = Images::named(QStringLiteral("icon-checkbox-selected"), 2);
    ASSERT_FALSE(one.isNull());
    EXPECT_EQ(one.size(), QSize(20, 20));
    EXPECT_EQ(two.size(), QSize(40, 40));
    EXPECT_EQ(Images::pointSize(two), QSizeF(20, 20));
    // Drawn, not blank: the box is filled, its corner left clear.
    EXPECT_EQ(two.pixelColor(20, 6).alpha(), 255);
    EXPECT_EQ(two.pixelColor(0, 0).alpha(), 0);
    EXPECT_TRUE(Images::named(QStringLiteral("no-such-image")).isNull());
    EXPECT_TRUE(Images::named(QStringLiteral("../images/icon-close-white")).isNull());
}

TEST(Images, PngFallbackAndTemplateTinting) {
    const QString dir = zvtest::makeTempDir(QStringLiteral("resources"));
    QDir(dir).mkpath(QStringLiteral("images"));
    QImage mark(8, 4, QImage::Format_ARGB32_Premultiplied);
    mark.fill(Qt::transparent);
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) {
            mark.setPixelColor(x, y, QColor(0, 0, 0, 128));
        }
    }
    ASSERT_TRUE(mark.save(dir + QStringLiteral("/images/mark@2x.png")));
    Resources::setDirectory(dir);
    const QImage loaded = Images::named(QStringLiteral("mark"));
    Resources::setDirectory(QString());
    ASSERT_FALSE(loaded.isNull());
    EXPECT_EQ(Images::pointSize(loaded), QSizeF(4, 2));

    const QImage tinted = Images::tinted(loaded, QColor(0, 200, 0));
    const QColor inside = tinted.pixelColor(1, 1);
    EXPECT_EQ(inside.alpha(), 128) << "the shape keeps its own opacity";
    EXPECT_NEAR(inside.green(), 200, 2);
    EXPECT_EQ(inside.red(), 0);
    EXPECT_EQ(tinted.pixelColor(6, 1).alpha(), 0);
}

namespace {

// Tinting done here by hand, pixel by pixel: the template's alpha over the colour.
QImage tintedByHand(const QImage& image, const QColor& tint) {
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(image.devicePixelRatio());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QColor colour = tint;
            colour.setAlphaF(tint.alphaF() * image.pixelColor(x, y).alphaF());
            result.setPixelColor(x, y, colour);
        }
    }
    return result;
}

bool sameTint(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.devicePixelRatio() != b.devicePixelRatio()) {
        return false;
    }
    constexpr int kRounding = 2;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            if (std::abs(p.alpha() - q.alpha()) > kRounding ||
                (q.alpha() > 0 && (std::abs(p.red() - q.red()) > kRounding ||
                                   std::abs(p.green() - q.green()) > kRounding ||
                                   std::abs(p.blue() - q.blue()) > kRounding))) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// A tinted image is kept for the next draw; whatever changes the result (the template's pixels
// changed in place, another template, another colour, another scale) gives a fresh one.
TEST(Images, TintedImagesFollowEveryChangeOfTemplateColourAndScale) {
    QImage shape(6, 6, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    for (int i = 0; i < 6; ++i) {
        shape.setPixelColor(i, i, QColor(0, 0, 0, 255));
        shape.setPixelColor(5 - i, i, QColor(0, 0, 0, 96));
    }
    shape.setDevicePixelRatio(2);
    const QColor red(220, 0, 0);
    ASSERT_TRUE(sameTint(Images::tinted(shape, red), tintedByHand(shape, red)));

    QImage edited = shape;
    edited.setPixelColor(0, 3, QColor(0, 0, 0, 255));
    QImage rescaled = shape;
    rescaled.setDevicePixelRatio(3);
    QImage other(6, 6, QImage::Format_ARGB32_Premultiplied);
    other.fill(QColor(0, 0, 0, 200));
    other.setDevicePixelRatio(2);

    const struct {
        const char* change;
        const QImage& image;
        QColor tint;
    } cases[] = {
        {"the same again", shape, red},
        {"another colour", shape, QColor(0, 0, 240)},
        {"a translucent colour", shape, QColor(0, 160, 0, 128)},
        {"a pixel changed in a copy", edited, red},
        {"another scale", rescaled, red},
        {"another template", other, red},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        EXPECT_TRUE(sameTint(Images::tinted(c.image, c.tint), tintedByHand(c.image, c.tint)));
    }

    // The very image drawn on in place after it was tinted.
    QImage painted = shape;
    ASSERT_TRUE(sameTint(Images::tinted(painted, red), tintedByHand(painted, red)));
    painted.setPixelColor(2, 0, QColor(0, 0, 0, 255));
    EXPECT_TRUE(sameTint(Images::tinted(painted, red), tintedByHand(painted, red)));
    EXPECT_FALSE(sameTint(Images::tinted(painted, red), Images::tinted(shape, red)));
}

TEST(Images, PreloadedImagesMatchTheOnesDrawnWhenAsked) {
    const QStringList names = {
        QStringLiteral("icon-cloud-1"), QStringLiteral("icon-checkbox-selected"),
        QStringLiteral("no-such-image"), QStringLiteral("../images/icon-cloud-2")};
    std::vector<QImage> drawn;
    for (const QString& name : names) {
        drawn.push_back(Images::named(name, 3));
    }
    Images::clearCache();
    Images::preload(names, 3);
    for (qsizetype i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_EQ(Images::named(names[i], 3), drawn[size_t(i)]);
    }
    EXPECT_FALSE(drawn[0].isNull());
    EXPECT_EQ(drawn[0].format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(drawn[0].devicePixelRatio(), 3);
    // Forgotten while still being drawn: nothing is left behind or delivered late.
    Images::preload(names, 1);
    Images::clearCache();
    EXPECT_EQ(Images::named(names[0], 1).size(), QSize(60, 30));
}

TEST(Images, MorePicturesThanFreeThreadsAreAllDrawnAhead) {
    const QStringList names = {QStringLiteral("icon-cloud-1"), QStringLiteral("icon-cloud-2"),
                               QStringLiteral("icon-checkbox-selected")};
    const QString dir = zvtest::makeTempDir(QStringLiteral("preload"));
    ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("images")));
    std::vector<QImage> drawn;
    for (const QString& name : names) {
        drawn.push_back(Images::named(name, 2));
        // Not the build's SVG byte for byte, so not a picture drawn ahead: drawn on the pool.
        QFile svg(Resources::pathForResource("images/" + name, QStringLiteral("svg")));
        QFile copy(dir + "/images/" + name + ".svg");
        ASSERT_TRUE(svg.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly));
        ASSERT_TRUE(copy.write(svg.readAll() + "<!-- a copy -->\n") > 0);
    }
    Images::clearCache();
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    // Pictures an earlier test left being drawn would hold the one thread.
    pool->waitForDone();
    pool->setMaxThreadCount(1);
    Resources::setDirectory(dir);
    Images::preload(names, 2);
    pool->waitForDone();
    // Gone from the resources: only a picture drawn ahead can still be shown.
    ASSERT_TRUE(QDir(dir + "/images").removeRecursively());
    for (qsizetype i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_EQ(Images::named(names[i], 2), drawn[size_t(i)]);
    }
    Resources::setDirectory(QString());
    pool->setMaxThreadCount(threads);
    Images::clearCache();
}

namespace {

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString svgPath(const QString& name) {
    return Resources::pathForResource("images/" + name, QStringLiteral("svg"));
}

// The image named `name` with the resources read from `dir`: asked for, then preloaded, each
// from empty caches, which are emptied again after.
std::pair<QImage, QImage> askedAndPreloaded(const QString& dir, const QString& name) {
    Resources::setDirectory(dir);
    Images::clearCache();
    QImage asked = Images::named(name);
    Images::clearCache();
    Images::preload({name});
    QImage preloaded = Images::named(name);
    Resources::setDirectory(QString());
    Images::clearCache();
    return {std::move(asked), std::move(preloaded)};
}

}  // namespace

// Every SVG the build draws ahead is shown exactly as drawing it anew shows it, every pixel and
// its alpha; SVGs with text are always drawn where they are shown.
TEST(Images, PicturesDrawnAheadAreTheSvgsDrawnAnew) {
    const QDir images(Resources::directory() + QStringLiteral("/images"));
    int drawnAhead = 0;
    for (const qreal scale : SvgPictures::kDrawnAheadScales) {
        const auto stock = SvgPictures::Stock::open(
            QDir(Images::drawnAheadFolder()).filePath(SvgPictures::fileName(scale)), scale);
        ASSERT_TRUE(stock);
        for (const QString& file : images.entryList({QStringLiteral("*.svg")}, QDir::Files)) {
            const QString name = file.chopped(4);
            SCOPED_TRACE(name.toStdString());
            const QByteArray svg = contentsOf(images.filePath(file));
            const bool ahead = SvgPictures::isDrawnAhead(svg);
            // Taken as it is, not drawn anew behind the test's back.
            ASSERT_EQ(!stock->picture(name, svg).isNull(), ahead);
            Images::clearCache();
            const QImage shown = Images::named(name, scale);
            const QImage anew = SvgPictures::draw(images.filePath(file), scale);
            ASSERT_FALSE(anew.isNull());
            EXPECT_EQ(shown, anew);
            EXPECT_EQ(shown.format(), anew.format());
            EXPECT_EQ(shown.devicePixelRatio(), anew.devicePixelRatio());
            drawnAhead += ahead ? 1 : 0;
        }
    }
    EXPECT_GT(drawnAhead, 0);
    Images::clearCache();
}

// An SVG changed after the build (here: another picture under the same name) is drawn anew,
// whether asked for or preloaded: a picture drawn ahead never stands for another SVG.
TEST(Images, APictureDrawnAheadIsTakenOnlyForItsOwnSvg) {
    const QString name = QStringLiteral("icon-cloud-1");
    const QString other = svgPath(QStringLiteral("icon-checkbox-selected"));
    const auto stock = SvgPictures::Stock::open(
        QDir(Images::drawnAheadFolder()).filePath(SvgPictures::fileName(Images::kDefaultScale)),
        Images::kDefaultScale);
    ASSERT_TRUE(stock && stock->svgSize(name) >= 0);
    const QString dir = zvtest::makeTempDir(QStringLiteral("changed"));
    ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("images")));
    ASSERT_TRUE(QFile::copy(other, dir + "/images/" + name + ".svg"));
    const QImage expected = SvgPictures::draw(other, Images::kDefaultScale);
    const auto [asked, preloaded] = askedAndPreloaded(dir, name);
    EXPECT_EQ(asked.size(), QSize(40, 40));
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(preloaded, expected);
    EXPECT_NE(Images::named(name), expected) << "the build's own SVG again";
}

// The build's own SVG with a byte more or fewer is another SVG: it is drawn as it now is, whether
// asked for or preloaded, not taken for the stored picture of the whole file. (A byte at the end
// draws alike; a file cut short draws otherwise, which shows the stored picture is not taken.)
TEST(Images, AnSvgLongerOrShorterThanItsPictureIsDrawnAnew) {
    const QString name = QStringLiteral("icon-cloud-1");
    const QByteArray own = contentsOf(svgPath(name));
    ASSERT_FALSE(own.isEmpty());
    const struct {
        const char* change;
        QByteArray svg;
        bool drawsOtherwise;
    } cases[] = {
        {"a byte more", own + "<", false},
        {"a byte less", own.chopped(1), false},
        {"its end cut off", own.left(own.size() / 2), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        const QString dir = zvtest::makeTempDir(QStringLiteral("resized"));
        ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("images")));
        QFile file(dir + "/images/" + name + ".svg");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(c.svg) == c.svg.size());
        file.close();
        const QImage expected = SvgPictures::draw(file.fileName(), Images::kDefaultScale);
        const auto [asked, preloaded] = askedAndPreloaded(dir, name);
        EXPECT_EQ(asked, expected);
        EXPECT_EQ(preloaded, expected);
        if (c.drawsOtherwise) {
            EXPECT_NE(asked, Images::named(name)) << "the stored picture of the build's own SVG";
        }
    }
}

// Stored pictures come back only for the SVG, scale and Qt they were drawn from, from a whole
// file, and outlive the file's stock.
TEST(Images, StoredPicturesComeBackOnlyForWhatMadeThem) {
    const QString cloud = QStringLiteral("icon-cloud-1");
    const QString box = QStringLiteral("icon-checkbox-selected");
    const QByteArray svg = contentsOf(svgPath(cloud));
    const QImage picture = SvgPictures::draw(svgPath(cloud), 2);
    ASSERT_FALSE(picture.isNull());
    // A name outside ASCII, looked up as the file holds it.
    const QString accented = QStringLiteral("ic\u00f4ne-nuage");
    const QByteArray stored =
        SvgPictures::store({{box, contentsOf(svgPath(box)), SvgPictures::draw(svgPath(box), 2)},
                            {cloud, svg, picture},
                            {accented, svg, picture}},
                           2);
    QByteArray otherQt = stored;
    otherQt.replace(QByteArray(qVersion()), QByteArray(qVersion()).replace('.', '-'));
    QByteArray otherSvg = svg;
    otherSvg[otherSvg.size() / 2] = otherSvg[otherSvg.size() / 2] == ' ' ? '\n' : ' ';
    struct Case {
        const char* what;
        QByteArray stored;
        qreal scale;
        QString name;
        QByteArray svg;
        bool comesBack;
    };
    const std::array cases{
        Case{"the same", stored, 2, cloud, svg, true},
        Case{"another SVG", stored, 2, cloud, svg + ' ', false},
        Case{"another SVG of the same length", stored, 2, cloud, otherSvg, false},
        Case{"another picture's SVG", stored, 2, box, svg, false},
        Case{"no picture of the name", stored, 2, QStringLiteral("icon-cloud-2"), svg, false},
        Case{"a stored name's beginning", stored, 2, QStringLiteral("icon-cloud"), svg, false},
        Case{"a name outside ASCII", stored, 2, accented, svg, true},
        Case{"the name outside ASCII without its accent", stored, 2, QStringLiteral("icone-nuage"),
             svg, false},
        Case{"another scale", stored, 3, cloud, svg, false},
        Case{"drawn by another Qt", otherQt, 2, cloud, svg, false},
        Case{"cut short", stored.chopped(1), 2, cloud, svg, false},
        Case{"longer", stored + QByteArray(16, '\0'), 2, cloud, svg, false},
        Case{"no file", QByteArray(), 2, cloud, svg, false},
        Case{"not pictures", QByteArray(64, 'x'), 2, cloud, svg, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto stock = SvgPictures::Stock::over(c.stored, c.scale);
        const QImage back = stock ? stock->picture(c.name, c.svg) : QImage();
        EXPECT_EQ(!back.isNull(), c.comesBack);
        if (c.comesBack) {
            EXPECT_EQ(back, picture);
            EXPECT_EQ(back.format(), QImage::Format_ARGB32_Premultiplied);
            EXPECT_EQ(back.devicePixelRatio(), 2);
        }
    }
    QImage kept;
    {
        const auto stock = SvgPictures::Stock::over(stored, 2);
        ASSERT_TRUE(stock);
        kept = stock->picture(cloud, svg);
    }
    EXPECT_EQ(kept, picture) << "the image holds the stored bytes it was made over";
}
