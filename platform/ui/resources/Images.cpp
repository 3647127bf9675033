#include "platform/ui/resources/Images.h"

#include "platform/foundation/Resources.h"
#include "platform/foundation/SharedState.h"
#include "platform/ui/resources/SvgPictures.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QSemaphore>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtGui/QPainter>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <future>
#include <memory>
#include <vector>

namespace platform {

using namespace Qt::StringLiterals;

namespace {

const QString kFolder = QStringLiteral("images/");
const QString kRetinaSuffix = QStringLiteral("@2x");
constexpr qreal kRetinaScale = 2;

// A picture by its name and scale: looked up with every icon a view is given, so no key text is
// formatted for it.
struct ImageKey {
    QString name;
    qreal scale = 0;
    bool operator==(const ImageKey&) const = default;
};

size_t qHash(const ImageKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.name, key.scale);
}

QHash<ImageKey, QImage>& cache() {
    static QHash<ImageKey, QImage>* images = [] {
        auto* made = new QHash<ImageKey, QImage>();
        onResetSharedState([made] { made->clear(); });
        return made;
    }();
    return *images;
}

// Pictures being drawn ahead of need, by cache key.
QHash<ImageKey, std::shared_future<QImage>>& pending() {
    static QHash<ImageKey, std::shared_future<QImage>>* drawing = [] {
        auto* made = new QHash<ImageKey, std::shared_future<QImage>>();
        onResetSharedState([made] { made->clear(); });
        return made;
    }();
    return *drawing;
}

// Tinted copies, by the template's identity (which changes with any change to its pixels), the
// colour and the scale, so that a control redrawn with the same icon and tint does not recolour it
// again. Bounded: the controls of a few screens use a few dozen.
struct TintKey {
    qint64 image = 0;
    QRgba64 tint;
    qreal scale = 0;
    bool operator==(const TintKey&) const = default;
};

size_t qHash(const TintKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.image, quint64(key.tint), key.scale);
}

constexpr qsizetype kMostTinted = 128;

QHash<TintKey, QImage>& tintedCache() {
    static QHash<TintKey, QImage>* images = [] {
        auto* made = new QHash<TintKey, QImage>();
        onResetSharedState([made] { made->clear(); });
        return made;
    }();
    return *images;
}

QImage tintedAnew(const QImage& image, const QColor& tint) {
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(image.devicePixelRatio());
    result.fill(tint);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(QPointF(0, 0), image);
    return result;
}

bool isValidName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1String(".."));
}

QString svgPath(const QString& name) {
    return Resources::pathForResource(kFolder + name, QStringLiteral("svg"));
}

// Qt splits a blend of many spans (an antialiased shape with some transparency) across the global
// thread pool, unless it already runs on one of its threads. For icon-sized pictures the hand-offs
// cost more than the drawing, and on a busy machine the caller waits for every piece, so the whole
// picture is drawn in one task there when a thread is free.
QImage drawInOneTask(const std::function<QImage()>& draw) {
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread())) {
        return draw();
    }
    QImage image;
    QSemaphore done;
    if (pool->tryStart([&] {
            image = draw();
            done.release();
        })) {
        done.acquire();
        return image;
    }
    return draw();
}

// The pictures the build drew ahead, by scale, each file read in place once a launch; null where
// there is none.
QHash<qreal, std::shared_ptr<const SvgPictures::Stock>>& stocks() {
    static QHash<qreal, std::shared_ptr<const SvgPictures::Stock>>* opened = [] {
        auto* made = new QHash<qreal, std::shared_ptr<const SvgPictures::Stock>>();
        onResetSharedState([made] { made->clear(); });
        return made;
    }();
    return *opened;
}

const std::shared_ptr<const SvgPictures::Stock>& stockFor(qreal scale) {
    auto it = stocks().find(scale);
    if (it == stocks().end()) {
        it = stocks().insert(
            scale,
            SvgPictures::Stock::open(
                QDir(Images::drawnAheadFolder()).filePath(SvgPictures::fileName(scale)), scale));
    }
    return *it;
}

// Up to `most` bytes of a file, all of it when shorter; empty when it cannot be read. Opened and
// read directly: the few icons a launch checks against their pictures cost three calls each, not
// the six a QFile makes (it looks the file up twice more).
QByteArray readAtMost(const QString& path, qsizetype most) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    QByteArray bytes(most, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < most) {
        const ssize_t read = ::read(fd, bytes.data() + got, std::size_t(most - got));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            if (read < 0) {
                got = 0;
                bytes.clear();
            }
            break;
        }
        got += read;
    }
    ::close(fd);
    bytes.truncate(got);
    return bytes;
}

// The picture the build drew ahead from this very SVG at this scale, if there is one. The SVG is
// read without looking for it first: a picture drawn ahead is found for it anyway.
QImage drawnAhead(const QString& name, qreal scale) {
    const std::shared_ptr<const SvgPictures::Stock>& stock = stockFor(scale);
    const qsizetype size = stock ? stock->svgSize(name) : -1;
    if (size < 0) {
        return {};
    }
    // A byte more than the SVG the picture was drawn from: a longer file does not match either.
    return stock->picture(
        name,
        readAtMost(QDir(Resources::directory()).filePath(kFolder + name + u".svg"_s), size + 1));
}

QImage readPng(const QString& name) {
    QString path =
        Resources::pathForResource(kFolder + name + kRetinaSuffix, QStringLiteral("png"));
    qreal scale = kRetinaScale;
    if (path.isNull()) {
        path = Resources::pathForResource(kFolder + name, QStringLiteral("png"));
        scale = 1;
    }
    if (path.isNull()) {
        return {};
    }
    QImage image(path);
    image.setDevicePixelRatio(scale);
    return image;
}

// A picture not in the cache: drawn ahead of need, by the build or on another thread, else drawn
// now.
QImage load(const QString& name, const ImageKey& key, qreal scale) {
    if (const auto drawing = pending().find(key); drawing != pending().end()) {
        QImage drawn = drawing->get();
        pending().erase(drawing);
        return drawn;
    }
    if (QImage ahead = drawnAhead(name, scale); !ahead.isNull()) {
        return ahead;
    }
    if (const QString svg = svgPath(name); !svg.isNull()) {
        return drawInOneTask([&] { return SvgPictures::draw(svg, scale); });
    }
    return readPng(name).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

QImage Images::named(const QString& name, qreal scale) {
    if (!isValidName(name)) {
        return {};
    }
    const ImageKey key{name, scale};
    if (const auto it = cache().constFind(key); it != cache().constEnd()) {
        return *it;
    }
    const QImage image = load(name, key, scale);
    if (!image.isNull()) {
        cache().insert(key, image);
    }
    return image;
}

void Images::preload(const QStringList& names, qreal scale) {
    struct Drawing {
        ImageKey key;
        QString svg;
        std::shared_ptr<std::promise<QImage>> promise;
    };
    std::vector<Drawing> drawings;
    for (const QString& name : names) {
        const ImageKey key{name, scale};
        if (!isValidName(name) || cache().contains(key) || pending().contains(key) ||
            std::ranges::any_of(drawings, [&](const Drawing& d) { return d.key == key; })) {
            continue;
        }
        // Read at once: cheaper than handing it to another thread.
        if (QImage ready = drawnAhead(name, scale); !ready.isNull()) {
            cache().insert(key, ready);
            continue;
        }
        const QString svg = svgPath(name);
        if (svg.isNull()) {
            continue;
        }
        drawings.push_back({key, svg, std::make_shared<std::promise<QImage>>()});
    }
    if (drawings.empty()) {
        return;
    }
    // One task a free thread, each drawing its share in the order asked: more pictures than free
    // threads are all drawn ahead, not only the first few, and the first asked are done first.
    QThreadPool* pool = QThreadPool::globalInstance();
    const auto tasks = std::min(
        drawings.size(),
        static_cast<std::size_t>(std::max(1, pool->maxThreadCount() - pool->activeThreadCount())));
    std::vector<std::vector<Drawing>> shares(tasks);
    for (std::size_t i = 0; i < drawings.size(); ++i) {
        shares[i % tasks].push_back(drawings[i]);
    }
    for (const std::vector<Drawing>& share : shares) {
        // Without a free thread the pictures are simply drawn when they are first asked for.
        if (pool->tryStart([share, scale] {
                for (const Drawing& drawing : share) {
                    drawing.promise->set_value(SvgPictures::draw(drawing.svg, scale));
                }
            })) {
            for (const Drawing& drawing : share) {
                pending().insert(drawing.key, drawing.promise->get_future().share());
            }
        }
    }
}

QImage Images::tinted(const QImage& image, const QColor& tint) {
    if (image.isNull()) {
        return tintedAnew(image, tint);
    }
    const TintKey key{image.cacheKey(), tint.rgba64(), image.devicePixelRatio()};
    QHash<TintKey, QImage>& cache = tintedCache();
    if (const auto it = cache.constFind(key); it != cache.constEnd()) {
        return *it;
    }
    if (cache.size() >= kMostTinted) {
        cache.clear();
    }
    QImage result = tintedAnew(image, tint);
    cache.insert(key, result);
    return result;
}

QSizeF Images::pointSize(const QImage& image) {
    return QSizeF(image.size()) / image.devicePixelRatio();
}

QString Images::drawnAheadFolder() {
    return QStringLiteral(ZV_DRAWN_IMAGES_DIR);
}

void Images::clearCache() {
    cache().clear();
    pending().clear();
    stocks().clear();
    tintedCache().clear();
}

}  // namespace platform
