#pragma once

#include "ZelvoKit/support/media/ImageSource.h"

#include <QtCore/QByteArray>
#include <QtCore/QSizeF>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <optional>
#include <vector>

// An image played as a sequence of equally long frames over a duration, built from an animated
// GIF. A GIF image shown longer than others fills several consecutive frames. Only the encoded
// bytes and the first picture are kept: a GIF of a hundred large frames would otherwise hold every
// one of them decoded. Players decode the others as they go (AnimatedImageFrames).
class AnimatedImage {
public:
    // Only this many images of a source become frames; the delays of all of them count.
    static constexpr int kMaxImages = 1024;

    // None when the data is not an image or yields no frame.
    static std::optional<AnimatedImage> animatedImageWithAnimatedGIFData(const QByteArray& data);
    // A local file; none as above, and for a file that cannot be read.
    static std::optional<AnimatedImage> animatedImageWithAnimatedGIFURL(const QUrl& url);
    static std::optional<AnimatedImage> animatedImageWithImageSource(ImageSource& source);

    // --- the arithmetic of the builder, in centiseconds ---

    // The delay of one image: 1 without GIF properties; else the unclamped delay, or the delay
    // when that is missing or 0, rounded to centiseconds when it is above 0.
    static int delayCentiseconds(const std::optional<ImageSource::GifProperties>& properties);
    // A greatest common divisor that tolerates a remainder of up to a tenth of the larger delay,
    // so that delays of 10 and 11 share 10. 0 for no delays or a single delay of 0.
    static int commonDelay(const std::vector<int>& delays);
    // How many frames each of the first `usableImages` images fills: its delay divided by the
    // common delay; all 0 when the common delay is 0.
    static std::vector<int> frameRepeats(const std::vector<int>& delays, int usableImages);

    // --- the animation ---

    int frameCount() const { return frameCount_; }
    // Null outside 0 ..< frameCount(). Any frame but those of the first picture is decoded anew
    // at each call; a player keeps them in an AnimatedImageFrames instead.
    QImage frameAt(int index) const;
    // Which of the source's pictures frame `index` shows; -1 outside 0 ..< frameCount().
    int imageIndexForFrame(int index) const;
    // The frame shown `seconds` after the animation started, playing in a loop; 0 without frames.
    int frameIndexAtTime(double seconds) const;
    // The picture shown first, decoded.
    const QImage& firstImage() const { return first_; }
    // The encoded source the pictures are decoded from.
    const QByteArray& data() const { return data_; }
    double duration() const { return duration_; }
    // The frame shown `seconds` after the animation started, playing in a loop.
    QImage imageAtTime(double seconds) const;
    // The point size of the frames.
    QSizeF size() const;

private:
    struct Run {
        int imageIndex = 0;
        int firstFrame = 0;
        int count = 0;
    };

    AnimatedImage() = default;

    std::vector<Run> runs_;
    QByteArray data_;
    QImage first_;
    int frameCount_ = 0;
    double duration_ = 0;
};
