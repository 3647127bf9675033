/*
 * A search field in a white rounded box, with a search icon, a clear button and a sliding CLOSE
 * button, that reports to a weakly held delegate. The text field's editing callbacks reach the bar
 * through FieldDelegate. The field's EditingChanged target and the buttons' targets reach it
 * through lambdas on this. Each handler forwards to the delegate and passes dummySearchBar_ as the
 * bar. layoutSubviews places the close and clear buttons at the right of the inset bounds and the
 * icon at the left, with the text field in what remains.
 */
#include "toolkit/widgets/ZVSearchBar.h"

#include "platform/ui/animation/ViewAnimation.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/resources/Images.h"
#include "platform/ui/text/AttributedText.h"
#include "toolkit/style/Geometry.h"
#include "toolkit/style/ViewLayout.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/style/ZVTextStyles.h"
#include "toolkit/widgets/ZVBranding.h"

using platform::resolveColor;

namespace {

constexpr int kFieldStyle = 0;
// fieldShouldChange treats a replacement of exactly this string as the return key.
const QString kLineBreak = QStringLiteral("\n");

}  // namespace

class ZVSearchBar::FieldDelegate : public platform::TextFieldDelegate {
public:
    // Keeps a reference to the bar, which owns this delegate through fieldDelegate_.
    explicit FieldDelegate(ZVSearchBar& bar) : bar_(bar) {}
    void textFieldDidBeginEditing(platform::TextField&) override { bar_.fieldDidBeginEditing(); }
    void textFieldDidEndEditing(platform::TextField&) override { bar_.fieldDidEndEditing(); }
    bool textFieldShouldChangeCharacters(platform::TextField&, platform::TextRange,
                                         const QString& replacement) override {
        // Returning false refuses the edit.
        return bar_.fieldShouldChange(replacement);
    }
    // This field's return key does not arrive as a typed line break: it searches all the same.
    bool textFieldShouldReturn(platform::TextField&) override {
        bar_.searchClicked();
        return false;
    }

private:
    ZVSearchBar& bar_;
};

ZVSearchBar::ZVSearchBar()
    : textField_(std::make_shared<platform::TextField>()),
      image_(std::make_shared<platform::ImageView>(
          platform::Images::named(QStringLiteral("icon-search")))),
      background_(platform::View::make()),
      clearButton_(ZVBranding::buttonWithImage(QStringLiteral("icon-search-close"))),
      cancelButton_(ZVBranding::createPlainButtonWithTitle(QStringLiteral("CLOSE"))),
      fieldDelegate_(std::make_shared<FieldDelegate>(*this)),
      dummySearchBar_(std::make_unique<platform::View>()) {
    setBackgroundColor(resolveColor(ZVColors::background()));

    background_->setBackgroundColor(Qt::white);
    background_->layer().setCornerRadius(kCornerRadius);
    background_->layer().setBorderColor(resolveColor(ZVColors::border()));
    background_->layer().setBorderWidth(1);
    addSubview(background_);

    textField_->setReturnKeyType(platform::ReturnKeyType::Search);
    textField_->setFont(ZVTextStyles::fontForStyle(kFieldStyle));
    textField_->setDelegate(fieldDelegate_);
    textField_->addTarget(platform::Control::EditingChanged,
                          [this](platform::Control&) { textFieldChanged(); });
    addSubview(textField_);

    image_->sizeToFit();
    addSubview(image_);

    const qreal grow = kButtonGrowth;
    // Enlarges the frame beyond the image by kButtonGrowth on every side, for a larger tap area.
    clearButton_->setFrame(clearButton_->frame().adjusted(-grow, -grow, grow, grow));
    clearButton_->addTarget(platform::Control::TouchUpInside,
                            [this](platform::Control&) { clearClicked(); });
    // Hidden until there is text; textFieldChanged shows it.
    clearButton_->setHidden(true);
    addSubview(clearButton_);

    cancelButton_->setTitleColor(resolveColor(ZVColors::text()), platform::Button::Normal);
    cancelButton_->addTarget(platform::Control::TouchUpInside,
                             [this](platform::Control&) { cancelClicked(); });
    cancelButton_->setHidden(true);
    // Shown, it is the way out of the search: the back keys close it as a tap does.
    cancelButton_->setAnswersBackKeys(true);
    addSubview(cancelButton_);
}

ZVSearchBar::~ZVSearchBar() = default;

QString ZVSearchBar::text() const {
    return textField_->text();
}

void ZVSearchBar::setText(const QString& text) {
    textField_->setText(text);
    // Text set in code gets the same delegate call and clear-button update as typed text.
    textFieldChanged();
}

QString ZVSearchBar::placeholder() const {
    return textField_->placeholder();
}

void ZVSearchBar::setPlaceholder(const QString& placeholder) {
    textField_->setPlaceholder(placeholder);
}

void ZVSearchBar::clearClicked() {
    setText(QStringLiteral(""));
}

void ZVSearchBar::cancelClicked() {
    if (auto delegate = delegate_.lock()) {
        delegate->searchBarCancelButtonClicked(*dummySearchBar_);
    }
}

void ZVSearchBar::searchClicked() {
    if (auto delegate = delegate_.lock()) {
        delegate->searchBarSearchButtonClicked(*dummySearchBar_);
    }
}

bool ZVSearchBar::showIcons() const {
    return !image_->isHidden();
}

void ZVSearchBar::setShowIcons(bool show) {
    image_->setHidden(!show);
    // The clear button shows only when icons are on and the text is not empty.
    clearButton_->setHidden(!show || text().isEmpty());
    setNeedsLayout();
}

void ZVSearchBar::setShowClose(bool show) {
    if (show == showClose_) {
        return;
    }
    // Settles any pending layout first, so the animation starts from the current positions.
    layoutIfNeeded();
    showClose_ = show;
    if (show) {
        // Unhidden before the animation so it is seen sliding in. When hiding, it stays visible
        // until the slide ends.
        cancelButton_->setHidden(false);
    }
    platform::ViewAnimation::animate(
        kCloseDuration,
        [this] {
            setNeedsLayout();
            layoutIfNeeded();
        },
        [button = cancelButton_, show](bool) {
            if (!show) {
                button->setHidden(true);
            }
        });
}

void ZVSearchBar::setShowSeparator(bool show) {
    showSeparator_ = show;
    setNeedsDisplay();
}

void ZVSearchBar::setHeaderStyle(bool headerStyle) {
    headerStyle_ = headerStyle;
    if (headerStyle) {
        cancelButton_->setTitleColor(Qt::white, platform::Button::Normal);
    }
    setNeedsLayout();
}

bool ZVSearchBar::becomeFirstResponder() {
    return textField_->becomeFirstResponder();
}

bool ZVSearchBar::isFirstResponder() const {
    return textField_->isFirstResponder();
}

bool ZVSearchBar::resignFirstResponder() {
    // The view's own resign runs only when the field's returns false.
    return textField_->resignFirstResponder() || View::resignFirstResponder();
}

void ZVSearchBar::textFieldChanged() {
    if (auto delegate = delegate_.lock()) {
        delegate->searchBarTextDidChange(*dummySearchBar_, text());
    }
    // Shown whenever the text is not empty.
    clearButton_->setHidden(text().isEmpty());
    setNeedsLayout();
}

void ZVSearchBar::fieldDidBeginEditing() {
    // Lays out before the delegate hears that editing began, so the delegate sees the bar in its
    // settled layout.
    layoutIfNeeded();
    if (auto delegate = delegate_.lock()) {
        delegate->searchBarTextDidBeginEditing(*dummySearchBar_);
    }
}

void ZVSearchBar::fieldDidEndEditing() {
    if (auto delegate = delegate_.lock()) {
        delegate->searchBarTextDidEndEditing(*dummySearchBar_);
    }
}

bool ZVSearchBar::fieldShouldChange(const QString& replacement) {
    // Only a replacement that is exactly one line break searches and is refused. A longer
    // replacement that contains a line break goes in as typed.
    if (replacement == kLineBreak) {
        searchClicked();
        return false;
    }
    return true;
}

QSizeF ZVSearchBar::sizeThatFits(QSizeF /*size*/) const {
    // The offered size is ignored: the width is always kWidth, and the height is the header height
    // in header style.
    return {kWidth, headerStyle_ ? kHeaderHeight : kHeight};
}

void ZVSearchBar::layoutSubviews() {
    // Header style insets the bounds by its own margins.
    QRectF r = headerStyle_
                   ? bounds().adjusted(kHeaderInsetX, kHeaderInsetY, -kHeaderInsetX, -kHeaderInsetY)
                   : bounds().adjusted(kInsetX, kInsetY, -kInsetX, -kInsetY);
    const qreal closeWidth = cancelButton_->bounds().width();
    if (showClose_) {
        cancelButton_->setCenter(CGRectExtractRight(r, closeWidth + kButtonSlack).center());
        // Sets aside kGap beside the close button.
        CGRectExtractRight(r, kGap);
    } else {
        // Just outside the field, where it slides in from.
        cancelButton_->setCenter(QPointF(r.right() + kGap + closeWidth / 2, r.center().y()));
    }
    // The box is placed after the close button's space is set aside and before the clear button's,
    // so the clear button sits inside the box.
    background_->setFrame(r);
    if (!clearButton_->isHidden()) {
        clearButton_->setCenter(
            CGRectExtractRight(r, clearButton_->bounds().width() + kButtonSlack).center());
    }
    if (image_->isHidden()) {
        // Without the icon, the field keeps only a margin on each side.
        r.adjust(kIconMargin, 0, -kIconMargin, 0);
    } else {
        CGRectExtractLeft(r, kIconMargin);
        image_->setCenter(CGRectExtractLeft(r, image_->bounds().width()).center());
        CGRectExtractLeft(r, kGap);
    }
    textField_->setFrame(r);
}

void ZVSearchBar::drawRect(QPainter& painter, const QRectF& rect) {
    View::drawRect(painter, rect);
    if (showSeparator_) {
        drawSeparator(painter, bounds(), false, true);
    }
}
