/*
 * Draws a shared attributed text with its attachments (links, checkboxes, backgrounds) and handles
 * taps and long presses on them. setSharedAttributedText() stores the text and takes only a first
 * start of it. layoutFrame() picks the shown length for the current size, extracts that start's
 * attachments, lays it out into frame_ and gives each attachment its rectangles from the line
 * runs. Drawing, textWidth() and highlightFrame() lay out first whenever the size changed. Touches
 * mark an attachment tapped: a short press opens a link or toggles a checkbox after a delay, a
 * long one shows a share menu.
 */
#include "toolkit/richtext/ZVRichText.h"

#include "platform/ui/standins/EditMenu.h"
#include "platform/ui/view/EditAction.h"

#include "ZelvoKit/support/url/ZVURLHandler.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/SharedState.h"
#include "platform/ui/view/Touch.h"
#include "toolkit/richtext/attachments/ZVRichTextBackground.h"
#include "toolkit/richtext/attachments/ZVRichTextCheckbox.h"
#include "toolkit/richtext/attachments/ZVRichTextLink.h"
#include "toolkit/style/Geometry.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

#include <algorithm>
#include <typeinfo>

namespace {

// Links go to the one URL dispatcher as links someone wrote: it never opens a local file and
// lets only web and mail addresses out of the application.
ZVRichTextURLHandler defaultHandler() {
    return {[](const QString& url, const QRectF& rect, platform::View& view) {
                ZVURLHandler::handler().handle(url, rect, &view);
            },
            [](const QUrl& url, const QRectF& rect, platform::View& view,
               std::function<void()> completion) {
                ZVURLHandler::handler().showShareMenuForUrl(url.toString(), rect, &view,
                                                            std::move(completion));
            }};
}

// Made on first use and shared by every view; setURLHandler() replaces it for the whole process.
ZVRichTextURLHandler& urlHandler() {
    static ZVRichTextURLHandler handler = defaultHandler();
    return handler;
}

}  // namespace

ZVRichText::ZVRichText() {
    setBackgroundColor(Qt::white);
}

ZVRichText::~ZVRichText() {
    // The frame goes to ZVRichTextLayout::keepFrame(), as it does when the text changes.
    ZVRichTextLayout::keepFrame(std::move(frame_));
}

void ZVRichText::setURLHandler(ZVRichTextURLHandler handler) {
    // Registered once per process, so a shared-state reset puts the default handler back after any
    // replacement.
    static const bool registered = [] {
        platform::onResetSharedState([] { urlHandler() = defaultHandler(); });
        return true;
    }();
    (void)registered;
    urlHandler() = std::move(handler);
}

void ZVRichText::setAttributedText(const platform::AttributedString& text) {
    // An equal text on a view that keeps its lines is dropped before a shared copy is made.
    if (keepsLaidOut(text)) {
        return;
    }
    setSharedAttributedText(std::make_shared<const platform::AttributedString>(text));
}

void ZVRichText::setSharedAttributedText(std::shared_ptr<const platform::AttributedString> text) {
    // Null is taken as an empty text.
    if (!text) {
        text = std::make_shared<const platform::AttributedString>();
    }
    // A reused cell is handed its message's text again on every reload: the same text keeps its
    // lines, laid out again (when drawn or asked about) only if the size changed. Laying it out
    // here would use bounds that often are not yet the final ones.
    if (text == given_ ? keepsLaidOut() : keepsLaidOut(*text)) {
        // Equal: held from now on, so that it is known again by identity.
        given_ = std::move(text);
        return;
    }
    // givenPlain_ is set again below, once the new text's attachments are known.
    givenPlain_ = false;
    timer_.cancel();
    // Every subview is removed, last first.
    while (!subviews().empty()) {
        subviews().back()->removeFromSuperview();
    }
    attachments_.clear();
    given_ = std::move(text);
    // The whole text is extracted again by attributedText() only when asked for.
    wholeText_.reset();
    ZVRichTextLayout::keepFrame(std::move(frame_));
    // Only a first start is taken now, ending at a break within kFirstLaidOutLength and the
    // current height; layoutFrame() takes more or less of it once the size is known.
    takeAttachments(platform::TextFrame::startEndingAtBreak(
        given_->string(), platform::TextFrame::kFirstLaidOutLength, bounds().height()));
    // A text that yielded no attachments counts as plain and may keep its lines when an equal text
    // comes.
    givenPlain_ = attachments_.empty();
    // Laid out when first drawn or asked about: a new text usually comes with new bounds.
    setNeedsDisplay();
}

bool ZVRichText::keepsLaidOut() const {
    // A view with any attachment or subview is always rebuilt when a text is set.
    return givenPlain_ && attachments_.empty() && subviews().empty();
}

bool ZVRichText::keepsLaidOut(const platform::AttributedString& text) const {
    // The text's own length first: a different text is seldom compared run by run.
    return keepsLaidOut() && given_->length() == text.length() && *given_ == text;
}

const platform::AttributedString& ZVRichText::attributedText() const {
    // text_ is the whole text only when the start taken reaches its end; otherwise the whole text
    // is extracted once, with no attachment list, and cached until the text changes.
    if (takenLength_ >= given_->length()) {
        return text_;
    }
    if (!wholeText_) {
        wholeText_ = ZVRichTextLayout::extractAttachments(*given_, nullptr, {});
    }
    return *wholeText_;
}

void ZVRichText::takeAttachments(qsizetype length) {
    // Extracts text_ and the attachments of the first length characters of given_, or of all of it
    // when length reaches the end.
    ZVRichTextLayout::Attachments taken;
    text_ = ZVRichTextLayout::extractAttachments(
        length < given_->length() ? given_->substring(0, length) : *given_, &taken,
        weak_from_this());
    // Those of the start taken before keep their state (a checkbox ticked): only one that the
    // cut ended is taken anew, whole.
    for (std::size_t i = 0; i < attachments_.size() && i < taken.size(); ++i) {
        const ZVRichTextAttachment& before = *attachments_[i];
        const ZVRichTextAttachment& now = *taken[i];
        // Pairs are compared by index, so once the lists differ at one index, later attachments
        // usually meet other ranges and are taken anew.
        if (before.range().location == now.range().location &&
            before.range().length == now.range().length && typeid(before) == typeid(now)) {
            taken[i] = attachments_[i];
        }
    }
    attachments_ = std::move(taken);
    takenLength_ = length;
    const bool animating = std::any_of(attachments_.begin(), attachments_.end(),
                                       [](const auto& a) { return a->animating(); });
    // One timer serves all attachments; animate() cancels it at the first tick on which none
    // animates.
    if (animating && !timer_.isValid()) {
        timer_ = platform::Scheduler::main().every(kAnimationInterval, [this] { animate(); });
    }
}

void ZVRichText::layOutTaken(QSizeF size) {
    // A new frame is made only after frame_ was reset, which happens when the length taken
    // changes.
    if (frame_) {
        // The same text: laid out again only where the new size changes its lines.
        frame_->setSize(size);
        return;
    }
    platform::StyledText styled = ZVRichTextLayout::styledText(text_, attachments_);
    // A row's text was laid out at this width to measure the row a moment ago.
    if (attachments_.empty()) {
        // Only text without attachments reuses a measured frame; when none comes back, a new one
        // is made below.
        frame_ = ZVRichTextLayout::takeMeasuredFrame(styled, size.width());
    }
    if (frame_) {
        frame_->setSize(size);
    } else {
        frame_ = std::make_unique<platform::TextFrame>(std::move(styled), size);
    }
}

void ZVRichText::layoutSubviews() {
    layoutFrame();
}

void ZVRichText::layoutFrame() {
    const QSizeF size = bounds().size();
    // An unchanged size costs one comparison, so repeated draws and queries do not lay out again.
    if (frame_ && frame_->size() == size) {
        return;
    }
    if (text_.isEmpty()) {
        // An empty text leaves no frame, and the width and truncation state are cleared.
        frame_.reset();
        truncationState_ = kAllFits;
        textWidth_ = 0;
        oneLineWidthPending_ = false;
        return;
    }
    // A long text is taken apart further while the lines reach the end of its start.
    bool laidOut = false;
    // Lays out a start of the given length, taking its attachments anew when the length differs,
    // and tells whether its lines fill the frame before its end; ZVRichTextLayout::shownLength()
    // calls it to try lengths and is told the current one.
    const auto fillsFrame = [&](qsizetype length) {
        if (length != takenLength_) {
            frame_.reset();
            takeAttachments(length);
        }
        layOutTaken(size);
        laidOut = true;
        return frame_->fillsBeforeEnd();
    };
    const qsizetype shown =
        ZVRichTextLayout::shownLength(given_->string(), size.height(), fillsFrame, takenLength_);
    // The last length tried may differ from the one chosen, or none was laid out, so the chosen
    // one is laid out here.
    if (!laidOut || shown != takenLength_) {
        fillsFrame(shown);
    }
    const auto n = static_cast<std::size_t>(frame_->lineCount());
    // With several lines the width is the frame's; a one-line text gets its width from its runs,
    // below or in textWidth().
    textWidth_ = n < 2 ? 0 : size.width();
    if (truncationMode_ != kNoTruncation) {
        // kAllFits when the frame fits all of text_; a one-line cut fades at the right, a
        // several-line cut at the bottom (drawTruncationFade()).
        truncationState_ = frame_->fittedLength() >= text_.length() ? kAllFits
                           : n < 2                                  ? kCutOneLine
                                                                    : kCutSeveralLines;
    }
    // Without attachments there is nothing to place: the runs of a one-line text are measured
    // only when its width is asked for, which few views do.
    oneLineWidthPending_ = n == 1 && attachments_.empty();
    if (attachments_.empty()) {
        return;
    }
    // Walks runs in text order and attachments together: cursor moves past every attachment whose
    // range ends at or before the run and resets the next one's frames before it gathers
    // rectangles. The walk needs attachments_ in range order.
    std::size_t cursor = 0;
    attachments_.front()->resetFrame();
    for (const platform::TextLineInfo& line : frame_->lines()) {
        for (const platform::TextRunInfo& run : line.runs) {
            const auto endOf = [&](std::size_t i) {
                return attachments_[i]->range().location + attachments_[i]->range().length;
            };
            while (cursor < attachments_.size() && run.location >= endOf(cursor)) {
                if (++cursor < attachments_.size()) {
                    attachments_[cursor]->resetFrame();
                }
            }
            const bool belongs = cursor < attachments_.size() &&
                                 run.location >= attachments_[cursor]->range().location;
            // Runs outside every attachment matter only for a one-line text's width.
            if (!belongs && n != 1) {
                continue;
            }
            const QRectF rect = runRect(line, run);
            if (belongs) {
                QRectF touchable = rect;
                // A run lower than kMinimumAttachmentHeight gets a touch area that high, grown
                // upward so that it still ends at the run's bottom.
                if (touchable.height() < kMinimumAttachmentHeight) {
                    touchable.setTop(touchable.bottom() - kMinimumAttachmentHeight);
                }
                attachments_[cursor]->addFrame(touchable);
            }
            if (n == 1) {
                textWidth_ = std::max(textWidth_, rect.right());
            }
        }
    }
}

QRectF ZVRichText::runRect(const platform::TextLineInfo& line, const platform::TextRunInfo& run) {
    // line.origin is on the baseline: the rectangle starts ascent above it and is ascent plus
    // descent plus leading high.
    return {line.origin.x() + run.x, line.origin.y() - run.ascent, run.width,
            run.ascent + run.descent + run.leading};
}

qreal ZVRichText::textWidth() const {
    // A one-line text's runs are measured on the first ask after layout, and the result stays in
    // textWidth_.
    ensureLaidOut();
    if (oneLineWidthPending_ && frame_) {
        oneLineWidthPending_ = false;
        for (const platform::TextLineInfo& line : frame_->lines()) {
            for (const platform::TextRunInfo& run : line.runs) {
                textWidth_ = std::max(textWidth_, runRect(line, run).right());
            }
        }
    }
    return textWidth_;
}

void ZVRichText::drawRect(QPainter& painter, const QRectF&) {
    layoutFrame();
    for (const auto& attachment : attachments_) {
        attachment->draw(painter);
    }
    if (frame_) {
        frame_->draw(painter, QPointF(0, 0));
    }
    // With a fully transparent background the fade is skipped.
    if (truncationState_ != kAllFits && truncationMode_ == kTruncationFaded &&
        backgroundColor().alpha() != 0) {
        drawTruncationFade(painter);
    }
}

void ZVRichText::drawTruncationFade(QPainter& painter) const {
    // The gradient runs from the background colour at the edge to transparent inward, over a band
    // kFadeBand deep, or the whole view when it is smaller.
    QRectF rest = bounds();
    QColor transparent = backgroundColor();
    transparent.setAlpha(0);
    QRectF band;
    QLinearGradient gradient;
    if (truncationState_ == kCutSeveralLines) {
        band = CGRectExtractBottom(rest, std::min(rest.height(), kFadeBand));
        gradient = QLinearGradient(QPointF(band.center().x(), band.bottom()),
                                   QPointF(band.center().x(), band.top()));
    } else {
        band = CGRectExtractRight(rest, std::min(rest.width(), kFadeBand));
        gradient = QLinearGradient(QPointF(band.right(), band.center().y()),
                                   QPointF(band.left(), band.center().y()));
    }
    gradient.setColorAt(0, backgroundColor());
    gradient.setColorAt(1, transparent);
    painter.fillRect(band, gradient);
}

void ZVRichText::animate() {
    // Repaints while any attachment animates; with none left, the timer is cancelled.
    bool any = false;
    for (const auto& attachment : attachments_) {
        if (attachment->animating()) {
            attachment->animate();
            any = true;
        }
    }
    if (any) {
        setNeedsDisplay();
    } else {
        timer_.cancel();
    }
}

void ZVRichText::ensureLaidOut() const {
    // Layout updates cached state from const queries, so the const is cast away here.
    const_cast<ZVRichText*>(this)->layoutFrame();
}

QRectF ZVRichText::highlightFrame() const {
    ensureLaidOut();
    for (const auto& attachment : attachments_) {
        // The first background attachment's rectangle; empty when there is none.
        if (dynamic_cast<const ZVRichTextBackground*>(attachment.get())) {
            return attachment->boundingRect();
        }
    }
    return {};
}

std::shared_ptr<ZVRichTextAttachment> ZVRichText::activeAttachment() const {
    for (const auto& attachment : attachments_) {
        if (attachment->tapped()) {
            return attachment;
        }
    }
    return nullptr;
}

void ZVRichText::setActive(std::size_t index, bool tapped) {
    // Marks the attachment and every neighbour that continues it, in both directions, stopping at
    // the first that does not; e.g. with attachments 2, 3 and 4 continuing one another, tapping 3
    // marks all three.
    const ZVRichTextAttachment& active = *attachments_[index];
    attachments_[index]->setTapped(tapped);
    // i-- > 0 counts down from index - 1 to 0 without wrapping below zero.
    for (std::size_t i = index; i-- > 0 && attachments_[i]->continuesAttachment(active);) {
        attachments_[i]->setTapped(tapped);
    }
    for (std::size_t i = index + 1;
         i < attachments_.size() && attachments_[i]->continuesAttachment(active); ++i) {
        attachments_[i]->setTapped(tapped);
    }
}

void ZVRichText::deactivate() {
    // Clears the first tapped attachment found and those continuing it.
    for (std::size_t i = 0; i < attachments_.size(); ++i) {
        if (attachments_[i]->tapped()) {
            setActive(i, false);
            return;
        }
    }
}

void ZVRichText::touchesBegan(const platform::TouchSet& touches,
                              const platform::TouchEvent& event) {
    // Laid out first so that attachment frames match the current bounds; only the first touch is
    // hit-tested, and a miss passes the touch on.
    ensureLaidOut();
    const QPointF point = touches.front()->locationInView(this);
    for (std::size_t i = 0; i < attachments_.size(); ++i) {
        if (attachments_[i]->containsPoint(point)) {
            setActive(i, true);
            setNeedsDisplay();
            menuTimer_ = platform::Scheduler::main().after(kMenuDelay, [this] { presentMenu(); });
            return;
        }
    }
    View::touchesBegan(touches, event);
}

void ZVRichText::touchesEnded(const platform::TouchSet& touches,
                              const platform::TouchEvent& event) {
    // A press that ends before the menu's time is no long press.
    menuTimer_.cancel();
    // A tap counts only while no menu shows. The open runs after kOpenDelay and holds the
    // attachment through its shared pointer, while deactivate() clears the highlight at once.
    if (const auto active = activeAttachment(); active && !menuShowing_) {
        openTimer_ = platform::Scheduler::main().after(kOpenDelay, [this, active] {
            if (dynamic_cast<ZVRichTextLink*>(active.get())) {
                openURL(active);
            } else if (dynamic_cast<ZVRichTextCheckbox*>(active.get())) {
                checkboxTapped(active);
            }
        });
        deactivate();
    }
    setNeedsDisplay();
    View::touchesEnded(touches, event);
}

void ZVRichText::touchesCancelled(const platform::TouchSet& touches,
                                  const platform::TouchEvent& event) {
    menuTimer_.cancel();
    deactivate();
    setNeedsDisplay();
    View::touchesCancelled(touches, event);
}

void ZVRichText::openURL(const std::shared_ptr<ZVRichTextAttachment>& attachment) {
    const auto* link = dynamic_cast<const ZVRichTextLink*>(attachment.get());
    if (!link) {
        return;
    }
    // A delegate may refuse the link; with no delegate left it opens.
    if (const auto delegate = delegate_.lock(); delegate && !delegate->shouldOpenURL(link->url())) {
        return;
    }
    // open may be empty after setURLHandler().
    if (urlHandler().open) {
        urlHandler().open(link->url(), link->boundingRect(), *this);
    }
}

void ZVRichText::checkboxTapped(const std::shared_ptr<ZVRichTextAttachment>& attachment) {
    auto* box = dynamic_cast<ZVRichTextCheckbox*>(attachment.get());
    if (!box) {
        return;
    }
    // The box flips first, so the delegate hears the new value.
    box->setChecked(!box->checked());
    if (const auto delegate = delegate_.lock()) {
        delegate->checkboxToggled(box->checked());
    }
}

void ZVRichText::presentMenu() {
    const auto* link = dynamic_cast<const ZVRichTextLink*>(activeAttachment().get());
    if (!link || !urlHandler().showShareMenu) {
        return;
    }
    // Only a link whose URL parses strictly and is not empty gets the share menu.
    const QUrl url(link->url(), QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty()) {
        return;
    }
    // menuShowing_ keeps touchesEnded() from opening the link the long press was on. The menu's
    // end is heard both through the edit menu's hide notification and through the completion;
    // either clears the state, and each holds only a weak reference, so a view that is gone is
    // left alone.
    menuShowing_ = true;
    const std::weak_ptr<View> weak = weak_from_this();
    menuHidden_ = platform::NotificationCenter::defaultCenter().addObserverForName(
        platform::EditMenu::kDidHideNotification, [weak](const platform::Notification&) {
            if (const auto view = std::static_pointer_cast<ZVRichText>(weak.lock())) {
                view->menuDisappeared();
            }
        });
    urlHandler().showShareMenu(url, link->boundingRect(), *this, [weak] {
        if (const auto view = std::static_pointer_cast<ZVRichText>(weak.lock())) {
            view->menuHidden_ = {};
            view->menuShowing_ = false;
            view->deactivate();
            view->setNeedsDisplay();
        }
    });
}

void ZVRichText::menuDisappeared() {
    menuHidden_ = {};
    menuShowing_ = false;
    deactivate();
    setNeedsDisplay();
}

bool ZVRichText::canPerformAction(const QString& action) const {
    // Copy is the only edit action; copy() copies the tapped attachment, if there is one.
    return action == platform::EditAction::Copy;
}

bool ZVRichText::performAction(const QString& action) {
    if (!canPerformAction(action)) {
        return false;
    }
    copy();
    return true;
}

void ZVRichText::copy() {
    if (const auto active = activeAttachment()) {
        active->copyToPasteboard();
    }
}
