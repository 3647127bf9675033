/*
 * Builds an animation of equally long frames from an ImageSource. Each image's delay is read in
 * centiseconds, and a tolerant common divisor of all the delays becomes the frame length. Each
 * decodable image then fills as many consecutive frames (a Run) as its delay holds of that length.
 * Only the encoded bytes and the first run's picture are kept. A time maps to a frame by its share
 * of the duration, and a frame maps to its image by a binary search over the runs.
 */
#include "ZelvoKit/support/media/AnimatedImage.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr double kFrameDelayUnitsPerSecond = 100.0;
// A GIF cannot state a longer delay; other sources are held to it so the sums stay exact.
constexpr double kMaxDelaySeconds = 655.35;
// The remainder the common delay tolerates, as a share of the larger delay.
constexpr double kDelayTolerance = 0.1;

}  // namespace

int AnimatedImage::delayCentiseconds(const std::optional<ImageSource::GifProperties>& properties) {
    int delay = 1;
    if (!properties)
        return delay;
    std::optional<double> value = properties->unclampedDelayTime;
    if (!value || *value == 0)
        value = properties->delayTime;
    if (value && *value > 0)
        delay = int(std::lrint(std::min(*value, kMaxDelaySeconds) * kFrameDelayUnitsPerSecond));
    return delay;
}

int AnimatedImage::commonDelay(const std::vector<int>& delays) {
    if (delays.empty())
        return 0;
    int common = delays.front();
    // Each delay is folded into the running divisor, so the result never exceeds the smallest
    // delay, or 1 when a delay is 0. Example: 10 and 11 give 10 (tolerance 1, remainder 1); then
    // 10 and 15 give remainders 5 and 0, so the result is 5.
    for (std::size_t i = 1; i < delays.size(); ++i) {
        int a = std::max(common, delays[i]);
        int b = std::min(common, delays[i]);
        const int tolerance = int(a * kDelayTolerance);
        int divisor = 0;
        int remainder = 0;
        do {
            // A delay of 0 would divide by zero, so 1 stands in for it: delays 0 and 10 share 1.
            divisor = std::max(b, 1);
            remainder = a % divisor;
            a = b;
            b = remainder;
        } while (remainder > tolerance);
        common = divisor;
    }
    return common;
}

std::vector<int> AnimatedImage::frameRepeats(const std::vector<int>& delays, int usableImages) {
    // Delays past `usableImages` get no entry, but they still count in the slots below.
    const int usable = std::clamp(usableImages, 0, int(delays.size()));
    std::vector<int> repeats(usable, 0);
    const int common = commonDelay(delays);
    if (common <= 0)
        return repeats;
    const long long total = std::accumulate(delays.begin(), delays.end(), 0LL);
    // The slots cover the whole animation, with every image's delay counted. Example: delays 10,
    // 11 and 20 share 10 and total 41, giving 4 slots; the repeats become 1, 1 and 2.
    long long slotsLeft = total / common;
    for (int i = 0; i < usable; ++i) {
        // An image whose delay is below the common delay (one that rounded to 0) gets 0 repeats
        // and no frame.
        repeats[i] = int(std::min<long long>(delays[i] / common, slotsLeft));
        slotsLeft -= repeats[i];
    }
    return repeats;
}

std::optional<AnimatedImage> AnimatedImage::animatedImageWithAnimatedGIFData(
    const QByteArray& data) {
    const std::unique_ptr<ImageSource> source = ImageSource::createWithData(data);
    if (!source)
        return std::nullopt;
    return animatedImageWithImageSource(*source);
}

std::optional<AnimatedImage> AnimatedImage::animatedImageWithAnimatedGIFURL(const QUrl& url) {
    const std::unique_ptr<ImageSource> source = ImageSource::createWithURL(url);
    if (!source)
        return std::nullopt;
    return animatedImageWithImageSource(*source);
}

std::optional<AnimatedImage> AnimatedImage::animatedImageWithImageSource(ImageSource& source) {
    const int count = source.count();
    std::vector<int> delays(count);
    for (int i = 0; i < count; ++i)
        delays[i] = delayCentiseconds(source.gifPropertiesAtIndex(i));

    // Every picture is decoded once, to find where a damaged one ends the animation, but only the
    // first is kept.
    QImage first;
    int usable = 0;
    // Decoding stops at kMaxImages, although the delays of every image were read above.
    const int wanted = std::min(count, kMaxImages);
    for (; usable < wanted; ++usable) {
        QImage image = source.imageAtIndex(usable);
        // A damaged image ends the animation with the images before it.
        if (image.isNull())
            break;
        if (first.isNull())
            first = std::move(image);
    }

    const std::vector<int> repeats = frameRepeats(delays, usable);
    AnimatedImage animated;
    // Runs are appended in image order with rising first frames, which the binary search in
    // imageIndexForFrame relies on. Images with 0 repeats get no run.
    for (int i = 0; i < usable; ++i) {
        if (repeats[i] == 0)
            continue;
        animated.runs_.push_back({i, animated.frameCount_, repeats[i]});
        animated.frameCount_ += repeats[i];
    }
    // There is no animation when no image decoded (the first one is damaged) or when every repeat
    // is 0.
    if (animated.frameCount_ == 0)
        return std::nullopt;
    // Every image's delay counts, including those past the usable ones, so the frames share that
    // whole length.
    const long long total = std::accumulate(delays.begin(), delays.end(), 0LL);
    animated.duration_ = double(total) / kFrameDelayUnitsPerSecond;
    animated.data_ = source.data();
    // The first run's picture is the first decoded unless earlier ones fill no frame.
    animated.first_ = animated.runs_.front().imageIndex == 0
                          ? std::move(first)
                          : source.imageAtIndex(animated.runs_.front().imageIndex);
    return animated;
}

int AnimatedImage::imageIndexForFrame(int index) const {
    if (index < 0 || index >= frameCount_)
        return -1;
    // This finds the first run starting after `index`, and the run before it holds `index`. That
    // run always exists because the first run starts at frame 0. Example: with runs starting at 0,
    // 1 and 2, frame 3 gives end, so the last run.
    const auto run = std::upper_bound(runs_.begin(), runs_.end(), index,
                                      [](int at, const Run& r) { return at < r.firstFrame; });
    return std::prev(run)->imageIndex;
}

QImage AnimatedImage::frameAt(int index) const {
    const int image = imageIndexForFrame(index);
    if (image < 0)
        return {};
    // Only this picture is held decoded; any other picture needs a fresh source on each call.
    if (image == runs_.front().imageIndex)
        return first_;
    const std::unique_ptr<ImageSource> source = ImageSource::createWithData(data_);
    return source ? source->imageAtIndex(image) : QImage();
}

int AnimatedImage::frameIndexAtTime(double seconds) const {
    if (frameCount_ == 0 || duration_ <= 0 || !std::isfinite(seconds))
        return 0;
    // fmod keeps the sign of `seconds`, so adding the duration makes negative times count back
    // from the end.
    double into = std::fmod(seconds, duration_);
    if (into < 0)
        into += duration_;
    const int index = int(into / duration_ * frameCount_);
    // A tiny negative remainder plus the duration can round to exactly the duration and give
    // frameCount_; the cap turns that into the last frame. Example: with a duration of 0.41 s and
    // 4 frames, 0.5 s is 0.09 s in, which gives 0.878 and so frame 0.
    return std::min(index, frameCount_ - 1);
}

QImage AnimatedImage::imageAtTime(double seconds) const {
    if (frameCount_ == 0)
        return {};
    return frameAt(frameIndexAtTime(seconds));
}

QSizeF AnimatedImage::size() const {
    // deviceIndependentSize divides the pixel size by the picture's device pixel ratio.
    return first_.isNull() ? QSizeF() : first_.deviceIndependentSize();
}
