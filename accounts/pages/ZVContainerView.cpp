/*
 * Builds and lays out one page of the sign-in screens. Callers push parts once, top to bottom.
 * placeChildren() then stacks them in that order, measures the text parts again at the page's
 * width, wraps the boxed parts in a background view it creates on first layout, and sets the
 * page's height to what the parts used. The page is the delegate of every field it pushes, and
 * each edit schedules a deferred updateActionButton(). That call enables the first button only
 * while the page is enabled and every field holds non-blank text. Number-pad fields are filtered
 * as a code and get a dash after the third digit.
 */
#include "accounts/pages/ZVContainerView.h"

#include "accounts/pages/ZVBorderedTextField.h"
#include "accounts/pages/ZVPreLoginViewController.h"
#include "accounts/pages/ZVSeparatorView.h"
#include "accounts/pages/ZVSuccessView.h"
#include "platform/foundation/Scheduler.h"
#include "platform/ui/controls/ActivityIndicator.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/resources/Images.h"
#include "platform/ui/text/AttributedText.h"
#include "platform/ui/view/Window.h"
#include "toolkit/richtext/ZVRichTextLayout.h"
#include "toolkit/screens/ZVScreenCoordinator.h"
#include "toolkit/style/Geometry.h"
#include "toolkit/style/RichTextAttributes.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/style/ZVTextStyles.h"
#include "toolkit/widgets/ZVBranding.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Style numbers handed to ZVTextStyles, for the action links, for their font and for the field
// placeholders.
constexpr int kLinkStyle = 25;
constexpr int kLinkFontStyle = 20;
constexpr int kPlaceholderStyle = 13;
// The characters a number-pad field accepts; acceptCodeEdit() checks every character of a
// replacement against this set.
const QString kCodeCharacters = u"01234567890-"_s;

}  // namespace

ZVContainerView::ZVContainerView(std::weak_ptr<platform::ViewController> viewController)
    : viewController_(std::move(viewController)) {
    // Qualified so that the page itself is painted clear; this class's own setBackgroundColor()
    // only records the colour used for the box.
    View::setBackgroundColor(Qt::transparent);
    layer().setCornerRadius(kCornerRadius);
}

ZVContainerView::~ZVContainerView() = default;

void ZVContainerView::setBottomLine(bool shown) {
    // Asking for the current state does nothing, so a second setBottomLine(true) does not create a
    // second line.
    if (shown == bottomLine()) {
        return;
    }
    if (!shown) {
        bottomLine_->removeFromSuperview();
        bottomLine_.reset();
        return;
    }
    // The frame is only provisional; placeChildren() sizes the line to the bottom pixel row of the
    // box.
    bottomLine_ = platform::View::make(QRectF(0, 0, 100, 1));
    bottomLine_->setBackgroundColor(platform::resolveColor(ZVColors::border()));
    // Before the first layout there is no box; placeChildren() adds the stored line when it
    // creates the box.
    if (background_) {
        background_->addSubview(bottomLine_);
    }
    setNeedsLayout();
}

void ZVContainerView::setEnabled(bool enabled) {
    enabled_ = enabled;
    // Every button and every field follows the flag; the action button is then narrowed again
    // below.
    for (const auto& part : parts()) {
        if (auto* button = dynamic_cast<platform::Button*>(part.get())) {
            button->setEnabled(enabled);
        } else if (auto* field = dynamic_cast<ZVBorderedTextField*>(part.get())) {
            field->textField()->setEnabled(enabled);
        }
    }
    // Re-applies the fields' fill state, so enabling a page that has a blank field still leaves
    // its action button off.
    updateActionButton();
}

// --- building ---

template <typename T>
std::shared_ptr<T> ZVContainerView::push(std::shared_ptr<T> part, qreal height) {
    // Only the height matters here; placeChildren() sets each part's position and its inset width
    // later.
    part->setFrame(QRectF(0, 0, bounds().width(), height));
    addSubview(part);
    return part;
}

void ZVContainerView::pushLogo() {
    const QImage image = platform::Images::tinted(platform::Images::named(u"icon-logo-login"_s),
                                                  platform::resolveColor(ZVColors::logo()));
    auto logo = std::make_shared<platform::ImageView>(image);
    logo->setContentMode(platform::ContentMode::Center);
    const QSizeF size = platform::Images::pointSize(image);
    // The frame keeps the image's own width and adds kLogoPadding above and below, and the centred
    // content mode puts the image in the middle. The logo goes in with addSubview() rather than
    // push(); placeChildren() later stretches it to full width as an image part.
    logo->setFrame(QRectF(0, 0, size.width(), size.height() + 2 * kLogoPadding));
    addSubview(logo);
}

std::shared_ptr<ZVRichText> ZVContainerView::pushTextView(const platform::AttributedString& text,
                                                          qreal spacing) {
    auto view = std::make_shared<ZVRichText>();
    view->setAttributedText(text);
    view->setBackgroundColor(Qt::transparent);
    // Recorded so placeChildren() can measure the text again once the page has its final width.
    // The reference is weak, so a text view that is gone is simply skipped.
    texts_.emplace_back(view, spacing);
    return push(view, textPartHeight(text, bounds().width(), spacing));
}

qreal ZVContainerView::textPartHeight(const platform::AttributedString& text, qreal pageWidth,
                                      qreal spacing) {
    // A negative spacing draws the next part closer, but never over the text's own lines: the
    // text is drawn within its frame.
    const qreal height = ZVRichTextLayout::heightForText(text, pageWidth - kTextWidthLoss);
    // Example: a text 60 points tall with spacing 12 gives 72; with spacing -8 it gives 60.
    return height + std::max<qreal>(spacing, 0);
}

std::shared_ptr<ZVRichText> ZVContainerView::pushTextActions(
    const std::vector<std::pair<QString, QString>>& nameAndTitle, qreal spacing) {
    using platform::TextAttribute::ForegroundColor;
    const platform::TextAttributes base = ZVTextStyles::attributesForStyle(kLinkStyle);
    const QVariant colour = QVariant::fromValue(ZVColors::suppressedText());
    platform::TextAttributes dot = base;
    dot.insert(ForegroundColor, colour);
    platform::AttributedString text;
    int index = 0;
    for (const auto& [name, title] : nameAndTitle) {
        // The separator goes only between titles, so three pairs give "A • B • C". If the first
        // title is empty, the text stays empty and the next title gets no separator.
        if (!text.isEmpty()) {
            text.append(u" • "_s, dot);
        }
        platform::TextAttributes link = base;
        link.insert(platform::TextAttribute::Link, name);
        // Indexes run 0, 1, 2… in the order given, one per pair, while the link value is the
        // pair's name.
        link.insert(ZVLinkIndexAttributeName, index++);
        link.insert(ForegroundColor, colour);
        link.insert(platform::TextAttribute::Font,
                    QVariant::fromValue(ZVTextStyles::fontForStyle(kLinkFontStyle)));
        text.append(title, link);
    }
    return pushTextView(text, spacing);
}

std::shared_ptr<ZVBorderedTextField> ZVContainerView::pushTextFieldWithPlaceholder(
    const QString& placeholder) {
    // The previously pushed part, if it is a field, switches its return key to Next. This chains
    // the fields so only the last one pushed keeps Done, and textFieldShouldReturn() acts on these
    // keys.
    const auto existing = parts();
    if (!existing.empty()) {
        if (auto* previous = dynamic_cast<ZVBorderedTextField*>(existing.back().get())) {
            previous->textField()->setReturnKeyType(platform::ReturnKeyType::Next);
        }
    }
    auto field = std::make_shared<ZVBorderedTextField>();
    const auto& text = field->textField();
    platform::TextAttributes style = ZVTextStyles::attributesForStyle(kPlaceholderStyle);
    text->setAttributedPlaceholder(platform::AttributedString(placeholder, style));
    text->setReturnKeyType(platform::ReturnKeyType::Done);
    text->setClearButtonMode(platform::TextFieldViewMode::WhileEditing);
    // The aliasing shared_ptr points at the delegate base but shares ownership of the page. The
    // page must therefore already be held by a shared_ptr when this is called, or
    // shared_from_this() fails.
    text->setDelegate(std::shared_ptr<platform::TextFieldDelegate>(
        shared_from_this(), static_cast<platform::TextFieldDelegate*>(this)));
    // Edits that reach no delegate question (a paste of the input method) count as well.
    const std::weak_ptr<platform::View> weak = weak_from_this();
    text->addTarget(platform::Control::EditingChanged, [weak](auto&) {
        // The capture is weak, so an edit that arrives after the page is gone does nothing.
        if (const auto self = std::static_pointer_cast<ZVContainerView>(weak.lock())) {
            self->scheduleActionButtonUpdate();
        }
    });
    return push(field, kFieldHeight);
}

std::shared_ptr<platform::Button> ZVContainerView::pushButtonWithTitle(const QString& title,
                                                                       int style) {
    auto button = ZVBranding::createActionButtonWithTitle(title, style);
    // The branding helper sizes the button, and its own height is kept.
    return push(button, button->frame().height());
}

void ZVContainerView::pushSeparator(const QString& text) {
    // Only a null string gives the hairline; an empty but non-null string still makes a
    // ZVSeparatorView.
    if (text.isNull()) {
        auto line = platform::View::make();
        line->setBackgroundColor(platform::resolveColor(ZVColors::border()));
        push(line, 1);
        return;
    }
    auto separator = std::make_shared<ZVSeparatorView>(text);
    push(separator, separator->frame().height());
}

std::shared_ptr<platform::ImageView> ZVContainerView::pushIllustration(const QString& imageName) {
    // Illustrations are line drawings in the page's colour: the texts' white on the onboarding
    // background, the logo's colour inside a box.
    const platform::Color colour = boxesOnlyControls() ? ZVColors::lightText() : ZVColors::logo();
    auto view = ZVBranding::templateImageView(imageName, platform::resolveColor(colour));
    // Added at its own size rather than through push(); placeChildren() turns it into a full-width
    // strip like the other image parts.
    addSubview(view);
    return view;
}

std::shared_ptr<platform::ActivityIndicator> ZVContainerView::pushActivityIndicator() {
    auto indicator = std::make_shared<platform::ActivityIndicator>(
        platform::ActivityIndicator::Style::WhiteLarge);
    // Keeps the spinner's natural size; placeChildren() only moves its centre.
    indicator->sizeToFit();
    addSubview(indicator);
    return indicator;
}

void ZVContainerView::pushSuccessView() {
    auto view = std::make_shared<ZVSuccessView>();
    push(view, view->frame().height());
}

// --- parts ---

std::vector<std::shared_ptr<platform::View>> ZVContainerView::parts() const {
    std::vector<std::shared_ptr<platform::View>> result;
    for (const auto& view : subviews()) {
        // placeChildren() inserts the box as subview 0, so it is filtered out here to keep the
        // parts in push order.
        if (view != background_) {
            result.push_back(view);
        }
    }
    return result;
}

std::vector<std::shared_ptr<ZVBorderedTextField>> ZVContainerView::textFields() const {
    std::vector<std::shared_ptr<ZVBorderedTextField>> fields;
    for (const auto& part : parts()) {
        if (auto field = std::dynamic_pointer_cast<ZVBorderedTextField>(part)) {
            fields.push_back(std::move(field));
        }
    }
    return fields;
}

std::shared_ptr<ZVBorderedTextField> ZVContainerView::firstTextField() const {
    const auto fields = textFields();
    return fields.empty() ? nullptr : fields.front();
}

std::shared_ptr<platform::Button> ZVContainerView::actionButton() const {
    // The first button in push order is the action button, even when later buttons exist.
    for (const auto& part : parts()) {
        if (auto button = std::dynamic_pointer_cast<platform::Button>(part)) {
            return button;
        }
    }
    return nullptr;
}

bool ZVContainerView::boxesOnlyControls() const {
    // A controller that is gone counts as not pre-login, so every part is boxed.
    return dynamic_cast<ZVPreLoginViewController*>(viewController_.lock().get()) != nullptr;
}

bool ZVContainerView::isTablet() const {
    // A page is first laid out before it joins its controller's view.
    const platform::Window* shown = window();
    const auto controller = viewController_.lock();
    if (!shown && controller) {
        shown = controller->window();
    }
    // The coordinator's window is held in fallback so the raw pointer stays valid through the
    // check below. With no window anywhere, the page is not treated as a tablet.
    const auto fallback = shown ? nullptr : ZVScreenCoordinator::shared().window();
    if (!shown) {
        shown = fallback.get();
    }
    return shown && shown->profile().idiom == platform::DeviceProfile::Idiom::Tablet;
}

// --- layout ---

void ZVContainerView::placeChildren() {
    QRectF r = bounds();
    // A zero width means the page has no size yet, so the texts keep their earlier heights.
    if (r.width() > 0) {
        for (const auto& [weakText, spacing] : texts_) {
            if (const auto text = weakText.lock()) {
                const qreal height = textPartHeight(text->attributedText(), r.width(), spacing);
                text->setFrame(QRectF(text->frame().topLeft(), QSizeF(r.width(), height)));
            }
        }
    }
    const qreal superWidth = superview() ? superview()->bounds().width() : 0;
    // Example: in a 375-wide superview, a 355-wide page gets kMargin and a 340-wide page gets
    // kNarrowMargin. With no superview the width is compared with -20, so kMargin is used.
    const qreal m = r.width() >= superWidth - kNarrowSlack ? kMargin : kNarrowMargin;
    const bool onlyControls = boxesOnlyControls();
    std::optional<QRectF> box;
    const auto all = parts();
    for (const auto& part : all) {
        // Outside a ZVPreLoginViewController every part is boxed; inside one, only fields and
        // buttons open the box.
        const bool boxed = !onlyControls || dynamic_cast<ZVBorderedTextField*>(part.get()) ||
                           dynamic_cast<platform::Button*>(part.get());
        // The box opens at the first boxed part, starting at r's current top and taking a margin
        // of m above that part. Each CGRectExtractTop() call takes its strip off the top of r.
        if (boxed && !box) {
            const QRectF above = CGRectExtractTop(r, m);
            box = QRectF(r.x(), above.top(), r.width(), 0);
        }
        if (dynamic_cast<platform::ActivityIndicator*>(part.get())) {
            part->setCenter(CGRectGetCenter(r));
            // The indicator takes what is left of the page.
            r = QRectF(r.x(), r.height(), r.width(), 0);
        } else if (dynamic_cast<platform::ImageView*>(part.get())) {
            // Image parts take a full-width strip with no gap after it.
            part->setFrame(CGRectExtractTop(r, part->frame().height()));
        } else {
            // Parts placed before the box opens are inset by kOutsideInset on each side, and every
            // later part by m, boxed or not. Each of these parts is followed by kGap.
            const qreal inset = box ? m : kOutsideInset;
            const QRectF strip = CGRectExtractTop(r, part->frame().height());
            part->setFrame(strip.adjusted(inset, 0, -inset, 0));
            CGRectExtractTop(r, kGap);
        }
    }
    if (box) {
        // Made once, on the first layout that has a boxed part, and kept behind all parts at index
        // 0.
        if (!background_) {
            background_ = platform::View::make();
            if (isTablet()) {
                background_->layer().setCornerRadius(kCornerRadius);
            }
            background_->View::setBackgroundColor(boxColor_);
            insertSubview(background_, 0);
            if (bottomLine_) {
                background_->addSubview(bottomLine_);
            }
        }
        // The box ends where the last gap ends. Example with m 20 and every part boxed: the margin
        // runs 0–20, a 48 field reaches 68, the gap 78, a 44 button 122 and its gap 132, so the
        // box is 132 tall.
        box->setBottom(r.top());
        background_->setFrame(*box);
        if (bottomLine_) {
            bottomLine_->setFrame(QRectF(0, box->height() - 1, box->width(), 1));
        }
    } else if (all.empty() || !dynamic_cast<platform::ImageView*>(all.back().get())) {
        CGRectExtractTop(r, kTrailingSpace);
    }
    QRectF frame = this->frame();
    // The height becomes the top of what r has left, which is everything the parts and their
    // spacing took.
    frame.setHeight(r.top());
    setFrame(frame);
}

// --- the action button ---

void ZVContainerView::updateActionButton() {
    const auto button = actionButton();
    if (!button) {
        return;
    }
    // Example: on an enabled page, fields holding "ab" and "  " give false, because trimmed blank
    // text counts as empty. A page with no fields follows enabled_ alone.
    bool filled = enabled_;
    for (const auto& field : textFields()) {
        filled = filled && !field->textField()->text().trimmed().isEmpty();
    }
    button->setEnabled(filled);
}

void ZVContainerView::scheduleActionButtonUpdate() {
    // A check already due reads the fields as they are then, this edit included.
    if (actionButtonTimer_.isValid()) {
        return;
    }
    const std::weak_ptr<platform::View> weak = weak_from_this();
    actionButtonTimer_ = platform::Scheduler::main().after(kActionButtonDelay, [weak] {
        if (const auto self = std::static_pointer_cast<ZVContainerView>(weak.lock())) {
            self->updateActionButton();
        }
    });
}

bool ZVContainerView::becomeFirstResponder() {
    const auto field = firstTextField();
    // Returns false when the page has no field or when the field refuses the focus.
    return field && field->textField()->becomeFirstResponder();
}

bool ZVContainerView::resignFirstResponder() {
    // Only the first focused field is asked to resign; with no field focused, the call goes to
    // View.
    for (const auto& field : textFields()) {
        if (field->textField()->isFirstResponder()) {
            return field->textField()->resignFirstResponder();
        }
    }
    return View::resignFirstResponder();
}

// --- text fields ---

bool ZVContainerView::textFieldShouldReturn(platform::TextField& field) {
    // Done submits through the action button only while it is enabled, that is, while every field
    // is filled. Next moves the focus to the field after this one, and on the last field nothing
    // happens. True is returned in every case.
    if (field.returnKeyType() == platform::ReturnKeyType::Done) {
        const auto button = actionButton();
        if (button && button->isEnabled()) {
            button->sendActionsForEvents(platform::Control::TouchUpInside);
        }
    } else if (field.returnKeyType() == platform::ReturnKeyType::Next) {
        const auto fields = textFields();
        for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
            if (fields[i]->textField().get() == &field) {
                fields[i + 1]->textField()->becomeFirstResponder();
                break;
            }
        }
    }
    return true;
}

bool ZVContainerView::textFieldShouldChangeCharacters(platform::TextField& field,
                                                      platform::TextRange range,
                                                      const QString& replacement) {
    // Only number-pad fields are filtered as codes; other fields accept any edit.
    if (field.keyboardType() == platform::KeyboardType::NumberPad &&
        !acceptCodeEdit(field, range, replacement)) {
        return false;
    }
    // Deferred, so the check reads the text after this edit has been applied.
    scheduleActionButtonUpdate();
    return true;
}

bool ZVContainerView::acceptCodeEdit(platform::TextField& field, platform::TextRange range,
                                     const QString& replacement) {
    // An empty replacement, which is a deletion, passes this loop.
    for (const QChar c : replacement) {
        if (!kCodeCharacters.contains(c)) {
            return false;
        }
    }
    const QString current = field.text();
    // A range outside the current text is refused instead of being passed to replace().
    if (range.location < 0 || range.length < 0 || range.location + range.length > current.size()) {
        return false;
    }
    QString result = current;
    result.replace(range.location, range.length, replacement);
    // Example: "123-456" is 7 characters long, so any further character is refused.
    if (result.size() > kCodeMaxLength) {
        return false;
    }
    // A code holds one dash; two in a row are a slip of the finger, however they came.
    if (result.contains(u"--"_s)) {
        return false;
    }
    // True only for an insertion at the end with nothing selected, which covers typing and also a
    // paste at the end.
    const bool typedAtEnd =
        !replacement.isEmpty() && range.length == 0 && range.location == current.size();
    // Only a typed digit brings the dash, and only while the code has none: "12" and a typed "-"
    // already has it.
    if (typedAtEnd && result.size() == kCodeDashPosition && replacement.back().isDigit() &&
        !result.contains(u'-')) {
        const auto text = std::static_pointer_cast<platform::TextField>(field.shared_from_this());
        const std::weak_ptr<platform::TextField> weakField = text;
        const std::weak_ptr<platform::View> weak = weak_from_this();
        // The dash comes a moment later because the accepted edit is applied only after this
        // returns. Both captures are weak, so a page or field that is gone simply gets no dash.
        codeDashTimer_ = platform::Scheduler::main().after(kCodeDashDelay, [weak, weakField] {
            if (const auto self = std::static_pointer_cast<ZVContainerView>(weak.lock())) {
                self->insertCodeDash(weakField);
            }
        });
    }
    return true;
}

void ZVContainerView::insertCodeDash(const std::weak_ptr<platform::TextField>& weakField) {
    const auto field = weakField.lock();
    if (!field) {
        return;
    }
    const QString text = field->text();
    // Checked again when the timer fires, because the text may have changed during the delay; a
    // text that already has a dash, or is full length, gets none.
    if (text.contains(u'-') || text.size() >= kCodeMaxLength) {
        return;
    }
    // Clamped so an out-of-range cursor still gives a valid split. Example: "123" with the cursor
    // at 3 becomes "123-" with the cursor at 4.
    const int cursor = std::clamp(field->selectedRange().location, 0, int(text.size()));
    field->setText(text.left(cursor) + u'-' + text.mid(cursor));
    field->setSelectedRange({cursor + 1, 0});
    // Queues a button check that also covers the inserted dash.
    scheduleActionButtonUpdate();
}
