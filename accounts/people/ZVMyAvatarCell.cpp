/*
 * Builds a header row for one contact: a cloud background and an opaque content view, both painted
 * in a colour derived from the contact's account id, with the avatar centred near the top and the
 * name and a second line stacked below it, all centred. The constructor styles the parts and ends
 * with refresh, which recolours the row and rewrites its texts; call refresh again whenever the
 * contact changes. setCanChange attaches or detaches a tap recognizer that forwards to the
 * avatar-tap callback, and addBackButton places a white arrow above the content.
 */
#include "accounts/people/ZVMyAvatarCell.h"

#include "ZelvoKit/model/Contact.h"
#include "accounts/pages/ZVCloudsView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/gesture/TapGestureRecognizer.h"
#include "platform/ui/resources/Images.h"
#include "platform/ui/text/AttributedText.h"
#include "toolkit/style/ColorUtils.h"
#include "toolkit/style/Geometry.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/style/ZVTextStyles.h"
#include "toolkit/widgets/avatars/ZVAvatarView.h"

ZVMyAvatarCell::ZVMyAvatarCell(std::shared_ptr<Contact> contact)
    : ZVDialogCell(Style::Subtitle, QString()), contact_(std::move(contact)) {
    setIndents(false);
    setHeight(kRowHeight);
    setBackgroundColor(platform::resolveColor(ZVColors::background()));
    background_ = View::make<ZVCloudsView>();
    background_->setBackgroundColor(platform::resolveColor(ZVColors::logo()));
    // The clouds go behind the content view, so anything on the content view draws over them.
    insertSubviewBelow(background_, contentView().get());
    avatar_ = View::make<ZVAvatarView>();
    avatar_->setSize(kAvatarSize);
    avatar_->setContact(contact_);
    contentView()->addSubview(avatar_);
    ZVTextStyles::styleLabel(*textLabel(), kNameStyle);
    ZVTextStyles::styleLabel(*detailTextLabel(), kSecondLineStyle);
    textLabel()->setTextAlignment(platform::TextAlignment::Center);
    detailTextLabel()->setTextAlignment(platform::TextAlignment::Center);
    textLabel()->setBackgroundColor(Qt::transparent);
    detailTextLabel()->setBackgroundColor(Qt::transparent);
    // Replaces the logo colour set above with the contact's own colour and fills the labels, so
    // the row never shows the placeholder colour.
    refresh();
}

ZVMyAvatarCell::~ZVMyAvatarCell() = default;

void ZVMyAvatarCell::refresh() {
    // The cell needs a contact: refresh and updateTexts read contact_ without a check.
    const QColor color = platform::resolveColor(colorFromGUID(contact_->accountId()));
    background_->setBackgroundColor(color);
    contentView()->setBackgroundColor(color);
    updateTexts();
}

void ZVMyAvatarCell::updateTexts() {
    textLabel()->setText(contact_->displayName());
    // A local contact shows its friendly email and any other contact shows its last-seen text. The
    // text is set even when the line is hidden below.
    detailTextLabel()->setText(contact_->isLocalContact() ? contact_->friendlyEmail()
                                                          : contact_->lastSeenText());
    detailTextLabel()->setHidden(!contact_->isZelvoContact());
    // layoutSubviews sizes the labels to fit their text, so new text needs a new layout pass.
    setNeedsLayout();
}

void ZVMyAvatarCell::setCanChange(bool canChange) {
    // Returning when the state is unchanged keeps repeated true calls from stacking a second
    // recognizer on the avatar.
    if (canChange == this->canChange()) {
        return;
    }
    avatar_->setCanChange(canChange);
    if (canChange) {
        tap_ = std::make_shared<platform::TapGestureRecognizer>();
        // Captures this without ownership. The recognizer is held by tap_ and sits on the cell's
        // own avatar, so it goes when the cell goes.
        tap_->addTarget([this](platform::GestureRecognizer&) {
            if (onAvatarTap_) {
                onAvatarTap_(*this);
            }
        });
        avatar_->addGestureRecognizer(tap_);
    } else {
        // The recognizer is detached from the avatar before the cell lets go of it.
        avatar_->removeGestureRecognizer(tap_.get());
        tap_.reset();
    }
}

std::shared_ptr<platform::Button> ZVMyAvatarCell::addBackButton() {
    auto button = platform::Button::make(platform::Button::Type::Custom);
    button->setImage(platform::Images::named(kBackImage), 0);
    button->imageView()->setRenderingMode(platform::ImageRenderingMode::AlwaysTemplate);
    button->setTintColor(Qt::white);
    button->sizeToFit();
    const QRectF fitted = button->frame();
    // Grows the touch area by kBackButtonGrowth on every side while the image stays centred. For
    // example, a fitted 24×24 frame with a growth of 10 becomes 44×44.
    button->setFrame(fitted.adjusted(-kBackButtonGrowth, -kBackButtonGrowth, kBackButtonGrowth,
                                     kBackButtonGrowth));
    button->setCenter(kBackButtonCenter);
    // In front of the content view, which is opaque in the contact's colour: behind it the arrow
    // would be neither seen nor touched. The background fills the cell, so the centre is the same.
    addSubview(button);
    // Returned so the caller can attach its own action.
    return button;
}

void ZVMyAvatarCell::layoutSubviews() {
    ZVDialogCell::layoutSubviews();
    // Both the clouds and the content view fill the whole cell, so the colour reaches every edge.
    background_->setFrame(bounds());
    contentView()->setFrame(bounds());
    // CGRectExtractTop cuts a band off the top of rect and shrinks rect to match. The steps below
    // take, in order: the kTop space, the avatar strip, the kAvatarGap, the name, the kNameGap and
    // then the second line.
    QRectF rect = contentView()->bounds().adjusted(kMargin, 0, -kMargin, 0);
    CGRectExtractTop(rect, kTop);
    const QRectF strip = CGRectExtractTop(rect, avatar_->frame().height());
    // The avatar keeps the size set in the constructor. Only its centre moves, to the middle of
    // its strip.
    avatar_->setCenter(CGRectGetCenter(strip));
    CGRectExtractTop(rect, kAvatarGap);
    const auto& name = textLabel();
    name->sizeToFit();
    // sizeToFit supplies only the height. The width comes from rect, so the centred text centres
    // across the row minus its margins.
    name->setFrame(CGRectExtractTop(rect, name->frame().height()));
    CGRectExtractTop(rect, kNameGap);
    const auto& second = detailTextLabel();
    second->sizeToFit();
    second->setFrame(CGRectExtractTop(rect, second->frame().height()));
}
