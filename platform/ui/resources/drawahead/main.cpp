// Draws the application's SVG images at the scales the screens draw at, once, at build time:
// zv_draw_images <folder of SVG images> <folder of pictures drawn ahead>. A launch then reads the
// pictures instead of parsing and drawing each SVG again (see Images::named).

#include "platform/ui/resources/SvgPictures.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtGui/QGuiApplication>

#include <cstdio>
#include <vector>

namespace {

constexpr int kArgumentCount = 3;

bool write(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace

int main(int argc, char** argv) {
    // The same platform the tests draw on; no picture drawn ahead holds text, so no font is used.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != kArgumentCount) {
        std::fprintf(stderr, "usage: %s <svg folder> <output folder>\n", argv[0]);
        return 2;
    }
    const QDir svgs(QString::fromLocal8Bit(argv[1]));
    QDir out(QString::fromLocal8Bit(argv[2]));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot make %s\n", argv[2]);
        return 1;
    }
    // Pictures of SVG files since removed go too.
    for (const QString& old : out.entryList({QStringLiteral("*.pictures")}, QDir::Files)) {
        out.remove(old);
    }
    for (const qreal scale : platform::SvgPictures::kDrawnAheadScales) {
        std::vector<platform::SvgPictures::Drawn> pictures;
        for (const QString& file : svgs.entryList({QStringLiteral("*.svg")}, QDir::Files)) {
            const QString path = svgs.filePath(file);
            QFile source(path);
            if (!source.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
                return 1;
            }
            const QByteArray svg = source.readAll();
            if (!platform::SvgPictures::isDrawnAhead(svg)) {
                continue;
            }
            QImage picture = platform::SvgPictures::draw(path, scale);
            if (!picture.isNull()) {
                pictures.push_back(
                    {file.chopped(QStringLiteral(".svg").size()), svg, std::move(picture)});
            }
        }
        const QString target = out.filePath(platform::SvgPictures::fileName(scale));
        if (!write(target, platform::SvgPictures::store(pictures, scale))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
            return 1;
        }
    }
    return 0;
}
