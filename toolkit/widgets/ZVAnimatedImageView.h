#pragma once

#include "platform/foundation/Scheduler.h"
#include "platform/ui/controls/ImageView.h"

#include <memory>

class AnimatedImage;
class AnimatedImageFrames;

// An image view that plays an animated image in a loop: it shows the frame for the time since it
// started, on the main scheduler's clock, and changes its image only when the picture does. It
// ticks only while it is in a window and not hidden. Pictures are decoded as they come up, and
// only the last few are kept (AnimatedImageFrames' budget), however many the image has.
class ZVAnimatedImageView : public platform::ImageView {
public:
    // A tick that lands a hair before a frame's start (clock rounding) comes back this soon.
    static constexpr platform::TimeInterval kMinimumTick = 0.001;

    // `frameBudgetBytes`: the decoded pictures kept (AnimatedImageFrames' default when 0).
    explicit ZVAnimatedImageView(qsizetype frameBudgetBytes = 0);
    ~ZVAnimatedImageView() override;

    const std::shared_ptr<const AnimatedImage>& animatedImage() const { return animation_; }
    // Starts from the first frame; none shows nothing.
    void setAnimatedImage(std::shared_ptr<const AnimatedImage> image);
    // Hides or shows, stopping or resuming the animation.
    void setHidden(bool hidden) override;
    bool isAnimating() const { return timer_.isValid(); }
    // The decoded pictures this view holds; none without an animated image.
    const AnimatedImageFrames* frames() const { return frames_.get(); }

    QSizeF sizeThatFits(QSizeF size) const override;

protected:
    void didMoveToWindow() override;

private:
    void update();
    void tick();
    void showFrame(int index);
    void makeFrames();

    std::shared_ptr<const AnimatedImage> animation_;
    qsizetype frameBudget_;
    std::unique_ptr<AnimatedImageFrames> frames_;
    platform::TimerHandle timer_;
    platform::TimeInterval start_ = 0;
    // The source picture shown; -1 for none.
    int shownImage_ = -1;
};
