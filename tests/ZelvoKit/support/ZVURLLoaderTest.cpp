/*
 * Exercises ZVURLLoader, which turns a file URL or a photo-library URL into a representation and
 * caches what it read. The representation holds the bytes, name, size, upright image size and a
 * thumbnail, plus a reduced copy for large pictures. Helpers build pictures in memory and place
 * them either in a temporary folder or in the photo library's directory. load() asks the loader,
 * then pumps the main scheduler until either handler answers, noting whether the answer came
 * inside the call. The tests check the sizes computed, immediate and deferred answers, shared
 * results, re-reads after a change or reset, and cached failures.
 */
#include "ZelvoKit/support/media/ZVURLLoader.h"

#include "ZelvoKit/support/media/ImageUtils.h"
#include "ZelvoKit/support/media/ZVFileURLRepresentation.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Scheduler.h"
#include "platform/media/PhotoLibrary.h"
#include "tests/ZelvoKit/support/GifEncoder.h"
#include "tests/support/TestEnvironment.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;
using platform::PhotoLibrary;
using platform::PhotoLibraryError;

namespace {

// Set as the application's screen scale before every test; the thumbnail sizes expected below are
// those seen at this scale.
constexpr double kScreenScale = 2;
// No picture, no thumbnail, no reduced copy.
constexpr QSize kNone(0, 0);

enum class Source { File, Library };

QImage solid(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// Red on the left half, blue on the right.
QImage halves(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, Qt::red);
    // width - width / 2 covers the last column when the width is odd.
    painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    return image;
}

QByteArray encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // EXPECT rather than ASSERT, since gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

QByteArray gif(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    return zvtest::GifEncoder::encode({{image, std::nullopt}});
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // Creates missing parent folders first, as nested test folders and the library directory may
    // not exist yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Sets the file's modification time, to the nanosecond.
void setModified(const QString& path, long long seconds, long nanoseconds) {
    // Access and modification times are both set to the same instant; flags 0 makes utimensat
    // follow a symbolic link.
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Gives `to` the modification time of `from`.
void copyModified(const QString& from, const QString& to) {
    struct ::stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(from).constData(), &info), 0);
    // st_mtim carries the nanoseconds, so the copy matches to the nanosecond, not just the second.
    setModified(to, info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
}

QUrl libraryUrl(const QString& name) {
    std::vector<PhotoLibrary::AssetPtr> assets;
    bool answered = false;
    PhotoLibrary::shared().enumerateSavedPhotos(
        platform::AssetsFilter::AllAssets,
        [&](std::vector<PhotoLibrary::AssetPtr> found) {
            assets = std::move(found);
            answered = true;
        },
        [&](const PhotoLibraryError&) { answered = true; });
    // The enumeration may answer later, so the scheduler runs until either callback has fired; on
    // error the list stays empty and the lookup below fails.
    platform::Scheduler::main().runUntil([&] { return answered; });
    // The first asset with the name wins, which is why every library photo in these tests has a
    // distinct name.
    for (const auto& asset : assets)
        if (asset->defaultRepresentation()->filename() == name)
            return asset->url();
    ADD_FAILURE() << "no asset named " << name.toStdString();
    return {};
}

// Puts the bytes where the source finds them and returns the URL to ask for.
QUrl place(Source source, const QString& name, const QByteArray& bytes) {
    if (source == Source::File) {
        const QString path = zvtest::makeTempDir(QStringLiteral("picked")) + u'/' + name;
        writeFile(path, bytes);
        return QUrl::fromLocalFile(path);
    }
    // A photo is added by writing its file into the library's directory and then finding its URL
    // by enumerating the library.
    writeFile(QDir(PhotoLibrary::shared().directory()).filePath(name), bytes);
    return libraryUrl(name);
}

struct Outcome {
    ZVURLRepresentationPtr representation;
    ZVErrorPtr error;
    // Success and error answers are counted together, so a request answered twice would show 2.
    int answers = 0;
    bool answeredAtOnce = false;
};

// Asks the loader and waits for the answer, noting whether it came within the call.
Outcome load(const QUrl& url) {
    Outcome outcome;
    ZVURLLoader::loader().representationForUrl(
        url,
        [&](const ZVURLRepresentationPtr& representation) {
            outcome.representation = representation;
            ++outcome.answers;
        },
        [&](const ZVErrorPtr& error) {
            outcome.error = error;
            ++outcome.answers;
        });
    // Read before the scheduler runs, so only answers given inside representationForUrl count as
    // at once.
    outcome.answeredAtOnce = outcome.answers > 0;
    platform::Scheduler::main().runUntil([&] { return outcome.answers > 0; });
    return outcome;
}

QImage decode(const QByteArray& bytes, QByteArray* format = nullptr,
              QImageIOHandler::Transformations* transformation = nullptr) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // With auto-transform off, the reader reports the orientation tag through transformation
    // instead of turning the pixels, and the size is that of the stored pixels.
    reader.setAutoTransform(false);
    if (format)
        *format = reader.format();
    const QImage image = reader.read();
    if (transformation)
        *transformation = reader.transformation();
    return image;
}

bool near(QRgb pixel, QColor expected) {
    // 40 per channel absorbs JPEG loss and the blending from scaling; red and blue differ by 255
    // in two channels, so the wrong half cannot pass.
    constexpr int kTolerance = 40;
    return std::abs(qRed(pixel) - expected.red()) <= kTolerance &&
           std::abs(qGreen(pixel) - expected.green()) <= kTolerance &&
           std::abs(qBlue(pixel) - expected.blue()) <= kTolerance;
}

class ZVURLLoaderTest : public testing::Test {
protected:
    void SetUp() override { platform::Application::shared().setScreenScale(kScreenScale); }
};

TEST_F(ZVURLLoaderTest, PicturesGetAThumbnailAndOnlyLargeOnesAReducedCopy) {
    struct Case {
        Source source;
        QString name;
        QByteArray bytes;
        QSize imageSize;
        QSize thumbnail;
        QSize reduced;
        QByteArray reducedFormat;
    };
    // Worked numbers: 2000x1000 gives a 576x288 thumbnail and a 1024x512 copy; for 800x2000 the
    // short sides 230.4 and 409.6 are expected as 231 and 410. The 1024x800 picture is not above
    // 1024 on its long side, so it gets no reduced copy.
    const Case cases[] = {
        {Source::File,
         u"wide photo.png"_s,
         encode(solid(2000, 1000), "PNG"),
         {2000, 1000},
         {576, 288},
         {1024, 512},
         "png"},
        {Source::File,
         u"tall.JPG"_s,
         encode(solid(800, 2000), "JPEG"),
         {800, 2000},
         {231, 576},
         {410, 1024},
         "jpeg"},
        {Source::File,
         u"plain.png"_s,
         encode(solid(1024, 800), "PNG"),
         {1024, 800},
         {576, 450},
         kNone,
         {}},
        // Not a picture to this loader, however large.
        {Source::File, u"anim.gif"_s, gif(1200, 600), kNone, kNone, kNone, {}},
        {Source::File, u"notes.txt"_s, QByteArray("hello"), kNone, kNone, kNone, {}},
        {Source::Library,
         u"IMG_0001.PNG"_s,
         encode(solid(2000, 1000), "PNG"),
         {2000, 1000},
         {576, 288},
         {1024, 512},
         "png"},
        {Source::Library,
         u"IMG_0002.jpeg"_s,
         encode(solid(1024, 800), "JPEG"),
         {1024, 800},
         {576, 450},
         kNone,
         {}},
        // The library shows every photo, but only pictures of the known kinds are reduced.
        {Source::Library, u"IMG_0003.GIF"_s, gif(1200, 600), {1200, 600}, {576, 288}, kNone, {}},
        {Source::Library, u"clip.mov"_s, QByteArray(64, 'v'), kNone, kNone, kNone, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const Outcome outcome = load(place(c.source, c.name, c.bytes));
        ASSERT_TRUE(outcome.representation);
        ASSERT_FALSE(outcome.error);
        // A file is read in the call; a photo answers later.
        EXPECT_EQ(outcome.answeredAtOnce, c.source == Source::File);

        const ZVURLRepresentation& loaded = *outcome.representation;
        // The representation keeps the source bytes as they were, not a re-encoding.
        EXPECT_EQ(loaded.data(), c.bytes);
        EXPECT_EQ(loaded.fileName(), c.name);
        EXPECT_EQ(loaded.fileSize(), c.bytes.size());
        EXPECT_EQ(loaded.imageSize(), QSizeF(c.imageSize));
        EXPECT_EQ(loaded.thumbnail().size(), c.thumbnail);

        // kNone is an empty size, so these cases expect no reduced copy at all.
        if (c.reduced.isEmpty()) {
            EXPECT_FALSE(loaded.resized());
            continue;
        }
        ASSERT_TRUE(loaded.resized());
        // The reduced copy is itself a representation: its bytes decode to the expected size in
        // the source's format, its fileSize counts those bytes, it keeps the source's name and it
        // has no reduced copy of its own.
        const ZVURLRepresentation& reduced = *loaded.resized();
        ASSERT_TRUE(reduced.data());
        QByteArray format;
        EXPECT_EQ(decode(*reduced.data(), &format).size(), c.reduced);
        EXPECT_EQ(format, c.reducedFormat);
        EXPECT_EQ(reduced.imageSize(), QSizeF(c.reduced));
        EXPECT_EQ(reduced.fileSize(), reduced.data()->size());
        EXPECT_EQ(reduced.fileName(), c.name);
        EXPECT_FALSE(reduced.resized());
    }
}

TEST_F(ZVURLLoaderTest, APhotoTakenTurnedIsShownAndReducedUpright) {
    // Stored on its side: turned a quarter clockwise, red comes on top and blue below.
    const QByteArray sideways =
        ImageToJpeg(halves(1600, 800), {{QLatin1String(kImageMetadataOrientation), 6}});
    for (const Source source : {Source::File, Source::Library}) {
        SCOPED_TRACE(source == Source::File ? "file" : "library");
        const Outcome outcome = load(place(source, u"turned.jpg"_s, sideways));
        ASSERT_TRUE(outcome.representation);
        const ZVURLRepresentation& loaded = *outcome.representation;

        // The 1600x800 stored pixels are reported as 800x1600, the size once turned, so the
        // thumbnail's long side of 576 is its height.
        EXPECT_EQ(loaded.imageSize(), QSizeF(800, 1600));
        const QImage& thumbnail = loaded.thumbnail();
        ASSERT_EQ(thumbnail.size(), QSize(288, 576));
        // (144, 20) lies near the top centre and (144, 556) near the bottom centre of the 288x576
        // thumbnail, so red above and blue below shows the turn was applied.
        EXPECT_TRUE(near(thumbnail.pixel(144, 20), Qt::red));
        EXPECT_TRUE(near(thumbnail.pixel(144, 556), Qt::blue));

        ASSERT_TRUE(loaded.resized() && loaded.resized()->data());
        // The copy's pixels are upright, so no reader needs a tag to show it right.
        QImageIOHandler::Transformations transformation;
        const QImage reduced = decode(*loaded.resized()->data(), nullptr, &transformation);
        EXPECT_EQ(transformation, QImageIOHandler::TransformationNone);
        ASSERT_EQ(reduced.size(), QSize(512, 1024));
        // As in the thumbnail, the points sit 40 pixels from the top and the bottom of the
        // 512x1024 copy.
        EXPECT_TRUE(near(reduced.pixel(256, 40), Qt::red));
        EXPECT_TRUE(near(reduced.pixel(256, 984), Qt::blue));
    }
}

TEST_F(ZVURLLoaderTest, RequestsForAPhotoThatIsLoadingAreAnsweredInTheirOrderOnTheMainThread) {
    const QUrl url = place(Source::Library, u"IMG_0010.png"_s, encode(solid(300, 200), "PNG"));
    std::vector<int> order;
    std::vector<ZVURLRepresentationPtr> answers;
    const auto handler = [&](int request) {
        return [&, request](const ZVURLRepresentationPtr& representation) {
            // Every answer must arrive on the application's main thread.
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            order.push_back(request);
            answers.push_back(representation);
        };
    };
    // Both requests are made before the scheduler runs, so the second arrives while the first is
    // still loading.
    ZVURLLoader::loader().representationForUrl(url, handler(1), nullptr);
    ZVURLLoader::loader().representationForUrl(url, handler(2), nullptr);
    EXPECT_TRUE(order.empty());

    ASSERT_TRUE(platform::Scheduler::main().runUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // Equal pointers: both waiting requests received one and the same representation.
    EXPECT_EQ(answers[0], answers[1]);

    // Loaded: a later request is answered within the call, with the same representation.
    ZVURLLoader::loader().representationForUrl(url, handler(3), nullptr);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(answers[2], answers[0]);
}

// What was read is served again only while its source is as it was: a file or a photo changed in
// any way since, or a cache reset, has it read again.
TEST_F(ZVURLLoaderTest, ASourceIsReadAgainOnceItChangedOrTheCacheIsReset) {
    // One second of the file's times, and two moments within it.
    constexpr long long kSecond = 1765800000;
    // Two nanosecond parts of one second, so moving from kEarly to kLate changes nothing a
    // seconds-only comparison would see.
    constexpr long kEarly = 100000000;
    constexpr long kLate = 600000000;
    const QByteArray picture = encode(solid(300, 200), "PNG");
    const QByteArray otherPicture = encode(halves(200, 300), "PNG");

    struct Case {
        const char* name;
        Source source;
        QByteArray before;
        QByteArray after;
        // Puts `after` in place of what `path` holds, or leaves it.
        std::function<void(const QString& path, const QByteArray& after)> change;
        bool readAgain;
    };
    const Case cases[] = {
        {"a file left as it was", Source::File, "first", "first", {}, false},
        {"a file left as it was, the cache reset", Source::File, "first", "first",
         [](const QString&, const QByteArray&) { ZVURLLoader::loader().resetCache(); }, true},
        // Each of the file's facts changed alone: its size, its time within the second, its inode.
        {"an empty file written to 193 bytes, its time kept", Source::File, "",
         QByteArray(193, 'z'),
         [&](const QString& path, const QByteArray& after) {
             writeFile(path, after);
             // The time is put back to what the first load saw, so only the size has changed.
             setModified(path, kSecond, kEarly);
         },
         true},
        {"a file rewritten to its size within the same second", Source::File, "first", "other",
         [&](const QString& path, const QByteArray& after) {
             writeFile(path, after);
             // "first" and "other" are both five bytes, so only the nanoseconds of the time tell
             // the two versions apart.
             setModified(path, kSecond, kLate);
         },
         true},
        // As a copy that keeps its times is moved over it.
        {"a file replaced by one of its size and times", Source::File, "first", "other",
         [](const QString& path, const QByteArray& after) {
             // The replacement takes the old file's size and times, and rename puts a file with a
             // new inode at the path, so only the inode differs.
             const QString replacement = path + u".new"_s;
             writeFile(replacement, after);
             copyModified(path, replacement);
             ASSERT_EQ(::rename(QFile::encodeName(replacement).constData(),
                                QFile::encodeName(path).constData()),
                       0);
         },
         true},
        {"a photo overwritten by another picture of its name", Source::Library, picture,
         otherPicture, [](const QString& path, const QByteArray& after) { writeFile(path, after); },
         true},
    };
    // round gives each case a fresh name, so nothing cached by an earlier case can answer for this
    // one.
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = u"pick-%1.png"_s.arg(++round);
        const QUrl url = place(c.source, name, c.before);
        const QString path = c.source == Source::File
                                 ? url.toLocalFile()
                                 : QDir(PhotoLibrary::shared().directory()).filePath(name);
        if (c.source == Source::File)
            setModified(path, kSecond, kEarly);
        const Outcome first = load(url);
        ASSERT_TRUE(first.representation);
        EXPECT_EQ(first.representation->data(), c.before);
        if (c.change)
            c.change(path, c.after);

        const Outcome again = load(url);
        ASSERT_TRUE(again.representation);
        // A different pointer means the source was read again; the same pointer means the cache
        // answered.
        EXPECT_EQ(again.representation != first.representation, c.readAgain);
        EXPECT_EQ(again.representation->data(), c.after);
        EXPECT_EQ(again.representation->fileSize(), c.after.size());
        // What shows is the picture sent.
        EXPECT_EQ(again.representation->imageSize(), QSizeF(decode(c.after).size()));
        if (!c.readAgain) {
            // A cache hit is answered within the call.
            EXPECT_TRUE(again.answeredAtOnce);
        }
    }
}

TEST_F(ZVURLLoaderTest, AFailedLoadAnswersEveryErrorHandlerNowAndLater) {
    const QString folder = zvtest::makeTempDir(QStringLiteral("picked"));
    // The file inside makes the folder exist as a directory that the loader is pointed at.
    writeFile(folder + u"/inner/x.txt"_s, "x");
    // Placed first, while the library can still be read, so its URL is found before access is
    // denied.
    const QUrl denied = place(Source::Library, u"IMG_0020.png"_s, encode(solid(10, 10), "PNG"));

    struct Case {
        const char* name;
        QUrl url;
        QString domain;
        int code;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"missing file",
         QUrl::fromLocalFile(folder + u"/gone.png"_s),
         ZVFileURLRepresentation::FileReadingDomain,
         ZVFileURLRepresentation::FileReadNoSuchFile,
         {}},
        // Its attributes can be read but its contents cannot; nobody may be left waiting.
        {"folder",
         QUrl::fromLocalFile(folder + u"/inner"_s),
         ZVFileURLRepresentation::FileReadingDomain,
         ZVFileURLRepresentation::FileReadUnknown,
         {}},
        {"photo not in the library",
         QUrl(
             u"assets-library://asset/asset.JPG?id=00000000-0000-0000-0000-000000000000&ext=JPG"_s),
         PhotoLibraryError::kDomain,
         PhotoLibraryError::DataUnavailable,
         {}},
        {"library access denied", denied, PhotoLibraryError::kDomain,
         PhotoLibraryError::AccessUserDenied,
         [] {
             // The Denied status is set just before the last case and is not put back within this
             // test.
             PhotoLibrary::shared().setAuthorizationStatus(
                 platform::PhotoLibraryAuthorizationStatus::Denied);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.prepare)
            c.prepare();
        const Outcome first = load(c.url);
        ASSERT_TRUE(first.error);
        EXPECT_FALSE(first.representation);
        // Exactly one answer, from the error handler.
        EXPECT_EQ(first.answers, 1);
        EXPECT_EQ(first.error->domain(), c.domain);
        EXPECT_EQ(first.error->code(), c.code);
        EXPECT_FALSE(first.error->localizedDescription().isEmpty());

        const Outcome later = load(c.url);
        // The repeated request gets the same error object within the call, so the failure is kept
        // and not retried.
        EXPECT_TRUE(later.answeredAtOnce);
        EXPECT_EQ(later.error, first.error);
        EXPECT_FALSE(later.representation);
    }
}

// Colour that changes from pixel to pixel, so that its JPEG is large.
QImage noise(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed seed makes the picture the same on every run; each pixel takes the next value of a
    // multiply-add step, its top 24 bits as colour and alpha forced to opaque.
    quint32 seed = 2026;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525U + 1013904223U;
            line[x] = 0xff000000U | (seed >> 8);
        }
    }
    return image;
}

TEST_F(ZVURLLoaderTest, ALargeFileIsMeasuredNotHeldAndItsPictureDecodedSmall) {
    const QByteArray photo = ImageToJpeg(noise(3000, 2000));
    const QByteArray turned =
        ImageToJpeg(noise(3000, 2000), {{QLatin1String(kImageMetadataOrientation), 6}});
    // Guards the premise: the photo must be larger than kLargeFileBytes, or the cases below would
    // test the ordinary path.
    ASSERT_GT(photo.size(), ZVFileURLRepresentation::kLargeFileBytes);
    struct Case {
        Source source;
        QString name;
        QByteArray bytes;
        QSize imageSize;
        QSize thumbnail;
        QSize reduced;
    };
    // 3000x2000 scales to 576x384 and to 1024x683 (2000*1024/3000 = 682.7); the turned file
    // reports the upright 2000x3000 and the same sizes swapped.
    const Case cases[] = {
        {Source::File, u"photo.jpg"_s, photo, {3000, 2000}, {576, 384}, {1024, 683}},
        {Source::File, u"turned.jpg"_s, turned, {2000, 3000}, {384, 576}, {683, 1024}},
        {Source::File, u"film.mov"_s, QByteArray(3 * 1024 * 1024, 'm'), kNone, kNone, kNone},
        {Source::Library, u"clip.mp4"_s, QByteArray(3 * 1024 * 1024, 'c'), kNone, kNone, kNone},
        // Named a picture, but nothing the library can decode.
        {Source::Library, u"scan.tiff"_s, QByteArray(2 * 1024 * 1024, 's'), kNone, kNone, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const Outcome outcome = load(place(c.source, c.name, c.bytes));
        ASSERT_TRUE(outcome.representation);
        ASSERT_FALSE(outcome.error);
        // Only a picture waits for the pool, where it is decoded; the library always answers later.
        if (c.source == Source::File) {
            // From a file, a picture is answered later and anything else at once, so
            // answeredAtOnce is expected exactly when no image size is.
            EXPECT_EQ(outcome.answeredAtOnce, c.imageSize.isEmpty());
        }
        const ZVURLRepresentation& loaded = *outcome.representation;
        // The bytes stay where they are, for the upload copy to read in pieces.
        EXPECT_TRUE(loaded.isLoaded());
        // No bytes are held and no SHA-256 is computed, yet isLoaded is true and the size is
        // known.
        EXPECT_FALSE(loaded.data());
        EXPECT_TRUE(loaded.sha256().isEmpty());
        EXPECT_EQ(loaded.fileSize(), c.bytes.size());
        EXPECT_EQ(loaded.imageSize(), QSizeF(c.imageSize));
        EXPECT_EQ(loaded.thumbnail().size(), c.thumbnail);
        if (c.reduced.isEmpty()) {
            EXPECT_FALSE(loaded.resized());
            continue;
        }
        ASSERT_TRUE(loaded.resized() && loaded.resized()->data());
        // The reduced copy is still held in memory, unlike the large original.
        EXPECT_EQ(decode(*loaded.resized()->data()).size(), c.reduced);
    }
}

TEST_F(ZVURLLoaderTest, AnotherSchemeFailsAtOnceWithTheUrlInTheError) {
    const QUrl url(u"http://files.example.com/a%20b.png"_s);
    bool handled = false;
    ZVErrorPtr error;
    ZVURLLoader::loader().representationForUrl(
        url, [&](const ZVURLRepresentationPtr&) { handled = true; },
        [&](const ZVErrorPtr& e) { error = e; });

    // The error handler is called within the call, and the success handler never is.
    EXPECT_FALSE(handled);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), ZVError::Domain);
    EXPECT_EQ(error->code(), ZVError::UnsupportedUrl);
    // UrlKey holds the URL's text with its escape %20 as written.
    EXPECT_EQ(error->userInfo().value(ZVError::UrlKey).toString(),
              u"http://files.example.com/a%20b.png"_s);
    // Without an error handler it is simply not loaded.
    ZVURLLoader::loader().representationForUrl(url, nullptr, nullptr);
}

TEST_F(ZVURLLoaderTest, ForgettingAPhotoWhileItLoadsStillAnswersEveryoneWaiting) {
    const QUrl url = place(Source::Library, u"IMG_0030.png"_s, encode(solid(40, 30), "PNG"));
    std::vector<int> answered;
    ZVURLLoader::loader().representationForUrl(
        url,
        [&](const ZVURLRepresentationPtr& representation) {
            // The first handler resets the cache from inside its own answer, while the other
            // requests may still be waiting.
            EXPECT_TRUE(representation->data());
            answered.push_back(1);
            // The cache held the last other reference.
            ZVURLLoader::loader().resetCache();
        },
        nullptr);
    ZVURLLoader::loader().representationForUrl(
        url,
        [&](const ZVURLRepresentationPtr& representation) {
            EXPECT_EQ(representation->fileName(), u"IMG_0030.png"_s);
            answered.push_back(2);
        },
        nullptr);
    // Resetting between requests leaves the third with no cached entry to find; it must still be
    // answered.
    ZVURLLoader::loader().resetCache();
    ZVURLLoader::loader().representationForUrl(
        url, [&](const ZVURLRepresentationPtr&) { answered.push_back(3); }, nullptr);
    ZVURLLoader::loader().resetCache();

    ASSERT_TRUE(platform::Scheduler::main().runUntil([&] { return answered.size() == 3; }));
    // Sorted because the resets leave the order of answers open; the check is that each request is
    // answered exactly once.
    std::sort(answered.begin(), answered.end());
    EXPECT_EQ(answered, (std::vector<int>{1, 2, 3}));
}

TEST(ZVURLLoaderIsLocalURLTest, OnlyFileAndPhotoLibraryTextsAreLocal) {
    const std::pair<const char*, bool> cases[] = {
        {"file:///tmp/a.png", true},
        {"assets-library://asset/asset.JPG?id=1&ext=JPG", true},
        {"https://files.example.com/a.png", false},
        {"", false},
        {"/tmp/a.png", false},
    };
    // Only the text's scheme is judged: file and assets-library count as local, while a bare path
    // and an empty text do not.
    for (const auto& [text, local] : cases)
        EXPECT_EQ(ZVURLLoader::isLocalURL(QString::fromUtf8(text)), local) << text;
}

}  // namespace
