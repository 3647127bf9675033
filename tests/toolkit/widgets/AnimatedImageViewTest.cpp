#include "ZelvoKit/support/media/AnimatedImage.h"
#include "ZelvoKit/support/media/AnimatedImageFrames.h"
#include "platform/foundation/Scheduler.h"
#include "platform/ui/view/Window.h"
#include "tests/ZelvoKit/support/GifEncoder.h"
#include "toolkit/widgets/ZVAnimatedImageView.h"

#include <gtest/gtest.h>

using platform::Scheduler;

namespace {

// Red for 10 cs, then green for 20 cs: frames red, green, green over 0.3 s.
std::shared_ptr<const AnimatedImage> redThenGreen() {
    auto image = AnimatedImage::animatedImageWithAnimatedGIFData(
        zvtest::GifEncoder::encodeSolid({Qt::red, Qt::green}, {10, 20}));
    return image ? std::make_shared<const AnimatedImage>(*image) : nullptr;
}

QColor shown(const ZVAnimatedImageView& view) {
    return view.image().isNull() ? QColor() : view.image().pixelColor(0, 0);
}

// Many pictures of 0.1 s each, told apart by colour: picture i is kCycle[i % 6].
constexpr int kManyPictures = 150;
constexpr int kPictureSide = 24;
const QColor kCycle[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};

std::shared_ptr<const AnimatedImage> manyPictures() {
    std::vector<QColor> colours;
    for (int i = 0; i < kManyPictures; ++i) {
        colours.push_back(kCycle[i % 6]);
    }
    auto image = AnimatedImage::animatedImageWithAnimatedGIFData(zvtest::GifEncoder::encodeSolid(
        colours, std::vector<std::optional<int>>(kManyPictures, 10), kPictureSide));
    return image ? std::make_shared<const AnimatedImage>(*image) : nullptr;
}

}  // namespace

TEST(AnimatedImageView, PlaysInALoopChangingTheImageOnlyWithTheFrame) {
    auto window = platform::Window::make();
    auto view = std::make_shared<ZVAnimatedImageView>();
    window->addSubview(view);
    const auto gif = redThenGreen();
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->frameCount(), 3);

    view->setAnimatedImage(gif);
    EXPECT_TRUE(view->isAnimating());
    const QColor red(Qt::red);
    const QColor green(Qt::green);
    EXPECT_EQ(shown(*view), red);

    Scheduler::main().advance(0.05);
    EXPECT_EQ(shown(*view), red);
    Scheduler::main().advance(0.1);  // 0.15 s
    EXPECT_EQ(shown(*view), green);
    const qint64 greenKey = view->image().cacheKey();
    Scheduler::main().advance(0.1);  // 0.25 s: the second green frame is the same image
    EXPECT_EQ(shown(*view), green);
    EXPECT_EQ(view->image().cacheKey(), greenKey) << "not set again";
    Scheduler::main().advance(0.1);  // 0.35 s
    EXPECT_EQ(shown(*view), red) << "loops";
    Scheduler::main().advance(0.3 * 10);
    EXPECT_EQ(shown(*view), red) << "3.35 s is 0.05 s into the eleventh loop";
}

TEST(AnimatedImageView, TicksOnlyInAWindowAndShown) {
    auto window = platform::Window::make();
    auto view = std::make_shared<ZVAnimatedImageView>();
    view->setAnimatedImage(redThenGreen());
    EXPECT_FALSE(view->isAnimating()) << "not in a window";
    EXPECT_EQ(shown(*view), QColor(Qt::red)) << "the first frame shows still";

    window->addSubview(view);
    EXPECT_TRUE(view->isAnimating());
    Scheduler::main().advance(0.15);
    view->setHidden(true);
    EXPECT_FALSE(view->isAnimating());
    view->setHidden(false);
    EXPECT_TRUE(view->isAnimating());
    // Through the plain view too, as a superview or an animation hides it.
    platform::View& plain = *view;
    plain.setHidden(true);
    EXPECT_FALSE(view->isAnimating());
    plain.setHidden(false);
    EXPECT_TRUE(view->isAnimating());

    view->removeFromSuperview();
    EXPECT_FALSE(view->isAnimating());
    Scheduler::main().runPending();
    EXPECT_EQ(Scheduler::main().pendingCount(), 0u) << "no timer is left";
    const QColor before = shown(*view);
    Scheduler::main().advance(1);
    EXPECT_EQ(shown(*view), before);

    window->addSubview(view);
    view->setAnimatedImage(nullptr);
    EXPECT_FALSE(view->isAnimating());
    EXPECT_TRUE(view->image().isNull());
}

// A long GIF plays every picture in turn through two loops while the view keeps only as many
// decoded as its budget holds (four here), not all 150.
TEST(AnimatedImageView, ManyPicturesPlayWithAFewKept) {
    constexpr int kKept = 4;
    const auto gif = manyPictures();
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->frameCount(), kManyPictures);
    const qsizetype pictureBytes = gif->firstImage().sizeInBytes();
    auto window = platform::Window::make();
    auto view = std::make_shared<ZVAnimatedImageView>(kKept * pictureBytes);
    window->addSubview(view);

    view->setAnimatedImage(gif);
    int maxKept = 0;
    for (int step = 0; step < 2 * kManyPictures; ++step) {
        // Halfway into each picture's tenth of a second.
        Scheduler::main().advance(step == 0 ? 0.05 : 0.1);
        ASSERT_EQ(shown(*view), kCycle[step % kManyPictures % 6]) << "step " << step;
        maxKept = std::max(maxKept, view->frames()->keptImageCount());
        EXPECT_LE(view->frames()->keptBytes(), kKept * pictureBytes);
    }
    EXPECT_EQ(maxKept, kKept);

    // Out of the window it stops and lets its decoded pictures go.
    view->removeFromSuperview();
    EXPECT_EQ(view->frames()->keptImageCount(), 0);
    EXPECT_FALSE(view->image().isNull()) << "the picture on show stays";
}

// Decoding on demand gives each frame's own picture in any order, going back included.
TEST(AnimatedImageFrames, AnyFrameInAnyOrder) {
    const auto gif = manyPictures();
    ASSERT_TRUE(gif);
    AnimatedImageFrames frames(gif, 2 * gif->firstImage().sizeInBytes());
    for (const int index : {0, 149, 3, 2, 148, 75, 75, 0}) {
        EXPECT_EQ(frames.frameAt(index).pixelColor(0, 0), kCycle[index % 6]) << index;
        EXPECT_LE(frames.keptImageCount(), 2);
    }
    EXPECT_TRUE(frames.frameAt(kManyPictures).isNull());
    EXPECT_TRUE(frames.frameAt(-1).isNull());
}
