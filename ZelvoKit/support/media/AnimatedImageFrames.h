#pragma once

#include "ZelvoKit/support/media/AnimatedImage.h"

#include <QtGui/QImage>

#include <list>
#include <memory>

class ImageSource;

// The frames of one animated image as one player shows them: decoded when asked for, reading the
// source forward as a loop plays, and the most recently shown pictures kept up to a budget of
// bytes. The picture asked for last is always kept, whatever its size.
//
// One thread.
class AnimatedImageFrames {
public:
    // A few large pictures, or many small ones.
    static constexpr qsizetype kDefaultBudgetBytes = 4 * 1024 * 1024;

    explicit AnimatedImageFrames(std::shared_ptr<const AnimatedImage> image,
                                 qsizetype budgetBytes = kDefaultBudgetBytes);
    ~AnimatedImageFrames();
    AnimatedImageFrames(const AnimatedImageFrames&) = delete;
    AnimatedImageFrames& operator=(const AnimatedImageFrames&) = delete;

    const std::shared_ptr<const AnimatedImage>& image() const { return image_; }
    // Null outside 0 ..< frameCount(), or where the source cannot be decoded.
    QImage frameAt(int index);
    // The pictures held decoded now, and their bytes.
    int keptImageCount() const { return int(kept_.size()); }
    qsizetype keptBytes() const { return keptBytes_; }

private:
    struct Kept {
        int imageIndex = 0;
        QImage image;
    };

    QImage decode(int imageIndex);
    void keep(int imageIndex, const QImage& image);

    std::shared_ptr<const AnimatedImage> image_;
    qsizetype budgetBytes_;
    std::unique_ptr<ImageSource> source_;
    // Most recently used first.
    std::list<Kept> kept_;
    qsizetype keptBytes_ = 0;
};
