/*
 * Plays an AnimatedImage on the main scheduler's clock. update() decides whether the view should
 * run and starts the clock. tick() shows the frame for the elapsed time and schedules itself at
 * the next frame's start. showFrame() changes the image only when the source picture does. Decoded
 * pictures live in an AnimatedImageFrames that is rebuilt for each new image and again when the
 * view leaves its window.
 */
#include "toolkit/widgets/ZVAnimatedImageView.h"

#include "ZelvoKit/support/media/AnimatedImage.h"
#include "ZelvoKit/support/media/AnimatedImageFrames.h"

#include <cmath>

using platform::Scheduler;

// A budget of zero or less falls back to the frames' default.
ZVAnimatedImageView::ZVAnimatedImageView(qsizetype frameBudgetBytes)
    : frameBudget_(frameBudgetBytes > 0 ? frameBudgetBytes
                                        : AnimatedImageFrames::kDefaultBudgetBytes) {}

ZVAnimatedImageView::~ZVAnimatedImageView() {
    // The pending tick captures this, so it must not fire after the view is gone.
    timer_.cancel();
}

void ZVAnimatedImageView::setAnimatedImage(std::shared_ptr<const AnimatedImage> image) {
    timer_.cancel();
    animation_ = std::move(image);
    makeFrames();
    // Reset so that showFrame(0) sets the image even when the new first picture has the same index
    // as the last one shown.
    shownImage_ = -1;
    if (animation_) {
        showFrame(0);
    } else {
        setImage(QImage());
    }
    update();
}

void ZVAnimatedImageView::setHidden(bool hidden) {
    View::setHidden(hidden);
    update();
}

void ZVAnimatedImageView::didMoveToWindow() {
    ImageView::didMoveToWindow();
    update();
}

QSizeF ZVAnimatedImageView::sizeThatFits(QSizeF size) const {
    return animation_ ? animation_->size() : ImageView::sizeThatFits(size);
}

void ZVAnimatedImageView::update() {
    const bool shouldRun = animation_ && animation_->frameCount() > 1 &&
                           animation_->duration() > 0 && window() && !isHidden();
    if (!shouldRun) {
        timer_.cancel();
        // Off screen the decoded pictures go; the one showing stays as the view's image.
        if (frames_ && !window()) {
            makeFrames();
        }
        return;
    }
    // Already ticking: starting again would reset start_ and jump back to the first frame.
    if (timer_.isValid()) {
        return;
    }
    start_ = Scheduler::main().now();
    tick();
}

void ZVAnimatedImageView::tick() {
    if (!window() || isHidden()) {
        return;
    }
    const platform::TimeInterval elapsed = Scheduler::main().now() - start_;
    showFrame(animation_->frameIndexAtTime(elapsed));
    // Wake at the start of the next frame.
    const platform::TimeInterval frameLength = animation_->duration() / animation_->frameCount();
    // Example: a duration of 1 over 10 frames gives 0.1 per frame. At an elapsed time of 0.234 the
    // remainder is 0.034, so the next tick comes 0.066 later.
    const platform::TimeInterval remaining = frameLength - std::fmod(elapsed, frameLength);
    // The destructor cancels the timer, so the view outlives every tick.
    timer_ = Scheduler::main().after(std::max(remaining, kMinimumTick), [this] { tick(); });
}

void ZVAnimatedImageView::showFrame(int index) {
    const int picture = animation_->imageIndexForFrame(index);
    if (picture == shownImage_) {
        return;
    }
    const QImage frame = frames_->frameAt(index);
    // A picture that does not decode leaves the one before it showing.
    if (!frame.isNull() || shownImage_ < 0) {
        // shownImage_ moves only when a picture is shown, so a picture that failed to decode is
        // tried again on the next tick.
        shownImage_ = picture;
        setImage(frame);
    }
}

void ZVAnimatedImageView::makeFrames() {
    frames_ =
        animation_ ? std::make_unique<AnimatedImageFrames>(animation_, frameBudget_) : nullptr;
}
