/*
 * Serves one AnimatedImage's frames to a player. Each frame maps to its source image, which is
 * looked up in a most-recently-used list. On a miss, the image is decoded through an ImageSource
 * that is opened on first need and stays open, so reading forward continues. The decoded image
 * then joins the list, which drops its oldest entries while over the byte budget.
 */
#include "ZelvoKit/support/media/AnimatedImageFrames.h"

#include "ZelvoKit/support/media/ImageSource.h"

#include <algorithm>

AnimatedImageFrames::AnimatedImageFrames(std::shared_ptr<const AnimatedImage> image,
                                         qsizetype budgetBytes)
    : image_(std::move(image)), budgetBytes_(budgetBytes) {}

AnimatedImageFrames::~AnimatedImageFrames() = default;

QImage AnimatedImageFrames::frameAt(int index) {
    const int imageIndex = image_ ? image_->imageIndexForFrame(index) : -1;
    if (imageIndex < 0) {
        return {};
    }
    const auto found = std::find_if(kept_.begin(), kept_.end(), [imageIndex](const Kept& k) {
        return k.imageIndex == imageIndex;
    });
    if (found != kept_.end()) {
        // On a hit, the entry moves to the front without being copied, marking it the most recent.
        kept_.splice(kept_.begin(), kept_, found);
        return kept_.front().image;
    }
    QImage decoded = decode(imageIndex);
    if (!decoded.isNull()) {
        keep(imageIndex, decoded);
    }
    return decoded;
}

QImage AnimatedImageFrames::decode(int imageIndex) {
    if (imageIndex == image_->imageIndexForFrame(0)) {
        return image_->firstImage();
    }
    if (!source_) {
        source_ = ImageSource::createWithData(image_->data());
        if (!source_) {
            return {};
        }
    }
    return source_->imageAtIndex(imageIndex);
}

void AnimatedImageFrames::keep(int imageIndex, const QImage& image) {
    kept_.push_front({imageIndex, image});
    keptBytes_ += image.sizeInBytes();
    // Eviction stops at one picture, so the newest one stays even when it alone exceeds the
    // budget.
    while (kept_.size() > 1 && keptBytes_ > budgetBytes_) {
        keptBytes_ -= kept_.back().image.sizeInBytes();
        kept_.pop_back();
    }
}
