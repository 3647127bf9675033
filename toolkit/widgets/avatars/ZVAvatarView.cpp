/*
 * Shows one owner at a time (a contact, a conversation, a hook or a placeholder); setting one
 * owner resets the others and passes any cached picture to setAvatar. setAvatar drops the old
 * loading observation and calls updateImage, which chooses between the cached picture, an icon for
 * the type, or the initials on a tint of their colour, and sets the background and border for
 * sizes below large. layoutSubviews centres the initials and picture, places the change overlay
 * and spinner, and asks needsClip whether to clip. deleteAvatar and setContactAvatar put up a
 * spinner, and their answers go through Answer::arrived, which acts only while the view shows the
 * same contact. Moving onto or off a superview registers the view with the avatar manager or
 * removes it.
 */
#include "toolkit/widgets/avatars/ZVAvatarView.h"

#include "ZelvoKit/ZelvoApi/images/ZVCachedImage.h"
#include "ZelvoKit/ZelvoApi/session/ZVApiSession.h"
#include "ZelvoKit/model/Contact.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/Hook.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "platform/ui/controls/ActivityIndicator.h"
#include "platform/ui/controls/ColorValue.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/resources/Images.h"
#include "platform/ui/text/AttributedText.h"
#include "toolkit/style/ColorUtils.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/style/ZVTextStyles.h"
#include "toolkit/widgets/avatars/ZVAvatarManager.h"

#include <cmath>

using platform::resolveColor;

namespace {

// Contact, conversation and placeholder types get an empty name; icon turns that into a null
// image, which updateImage takes as the cue to show initials.
QString iconForType(int type) {
    switch (type) {
        case ZVAvatarView::kHook:
            return QStringLiteral("icon-avatar-hook");
        case ZVAvatarView::kPin:
        case ZVAvatarView::kFadedPin:
            return QStringLiteral("icon-avatar-pin");
        case ZVAvatarView::kTaskCompleted:
        case ZVAvatarView::kTaskCompletedToo:
            return QStringLiteral("icon-avatar-task-completed");
        case ZVAvatarView::kSystemMessage:
            return QStringLiteral("icon-avatar-systemmessage");
        case ZVAvatarView::kNew:
            return QStringLiteral("icon-avatar-new");
        case ZVAvatarView::kTeam:
            return QStringLiteral("icon-team");
        default:
            return {};
    }
}

// An empty name returns a null image without looking anything up.
QImage icon(const QString& name) {
    return name.isEmpty() ? QImage() : platform::Images::named(name);
}

}  // namespace

// Type starts as kContact with no avatar, so the updateImage here finds no icon and shows the
// initials label, still empty.
ZVAvatarView::ZVAvatarView()
    : nameLabel_(std::make_shared<platform::Label>()),
      image_(std::make_shared<platform::ImageView>()) {
    ZVTextStyles::styleLabel(*nameLabel_, kSmallLabelStyle);
    addSubview(image_);
    addSubview(nameLabel_);
    setSize(ZVAvatarManager::kMedium);
    updateImage();
}

ZVAvatarView::~ZVAvatarView() = default;

qreal ZVAvatarView::pointsForSize(int size) {
    return ZVAvatarManager::sizeForSize(size);
}

void ZVAvatarView::preloadAvatarForContact(const Contact& contact, int size) {
    if (const auto manager = ZVAvatarManager::instance()) {
        (void)manager->avatarForContact(contact, size);
    }
}

void ZVAvatarView::setContact(const std::shared_ptr<Contact>& contact) {
    // Compares pointers, not contents: the same Contact object returns at once even if its data
    // changed, while another object for the same account reloads.
    if (contact == contact_) {
        return;
    }
    // setType only clears the owners when the type changes, so a view already in kPlaceholder
    // keeps whatever it held.
    if (!contact) {
        setType(kPlaceholder);
        return;
    }
    type_ = kContact;
    conversation_.reset();
    hook_.reset();
    contact_ = contact;
    // The initials and their colour are set before setAvatar because updateImage reads the label's
    // text colour to tint the background when there is no picture.
    showInitials(contact->initials(), contact->accountId());
    const auto manager = ZVAvatarManager::instance();
    // With no manager the avatar is null and the initials show.
    setAvatar(manager ? manager->avatarForContact(*contact, size_) : nullptr);
}

void ZVAvatarView::setConversation(const std::shared_ptr<Conversation>& conversation) {
    if (conversation == conversation_) {
        // The same conversation again, perhaps renamed: its initials follow its topic.
        if (conversation && type_ == kConversation) {
            // Only the text is compared; the colour is keyed by the conversation id, which stays
            // the same.
            if (const QString initials = conversation->initials(); initials != nameLabel_->text()) {
                showInitials(initials, conversation->conversationId());
                setNeedsLayout();
            }
        }
        return;
    }
    if (!conversation) {
        setType(kPlaceholder);
        return;
    }
    // A dialog is drawn as its partner's contact. Afterwards conversation_ is empty, so passing
    // the same conversation again does not return early and runs this lookup again.
    const QString partner = conversation->dialogPartner();
    if (!partner.isEmpty()) {
        if (const auto session = conversation->repositorySession()) {
            setContact(session->contactFromId(partner));
            return;
        }
    }
    type_ = kConversation;
    contact_.reset();
    hook_.reset();
    conversation_ = conversation;
    showInitials(conversation->initials(), conversation->conversationId());
    // A reused view must not keep the picture of what it showed before.
    setAvatar(nullptr);
}

void ZVAvatarView::setHook(const std::shared_ptr<Hook>& hook) {
    if (hook == hook_) {
        return;
    }
    if (!hook) {
        setType(kPlaceholder);
        return;
    }
    // The label text is left as it was, since a hook's fallback is the hook icon rather than
    // initials.
    type_ = kHook;
    contact_.reset();
    conversation_.reset();
    hook_ = hook;
    const auto manager = ZVAvatarManager::instance();
    setAvatar(manager ? manager->avatarForHook(*hook, size_) : nullptr);
}

// The text is also the colour key, so equal placeholder texts get equal colours. setAvatar runs
// even when setType returned early.
void ZVAvatarView::setPlaceholder(const QString& text) {
    setType(kPlaceholder);
    placeholder_ = text;
    showInitials(text, text);
    setAvatar(nullptr);
}

void ZVAvatarView::setType(int type) {
    if (type == type_) {
        return;
    }
    type_ = type;
    contact_.reset();
    conversation_.reset();
    hook_.reset();
    setAvatar(nullptr);
}

void ZVAvatarView::showInitials(const QString& text, const QString& colourId) {
    nameLabel_->setText(text);
    nameLabel_->setTextColor(resolveColor(colorFromGUID(colourId)));
}

void ZVAvatarView::setAvatar(const std::shared_ptr<ZVCachedImage>& avatar) {
    // Dropping the observation first keeps a late load of the previous picture from calling
    // updateImage on this view.
    loading_.reset();
    avatar_ = avatar;
    updateImage();
}

void ZVAvatarView::updateImage() {
    // At large size the white ring set by setSize is left alone; only smaller sizes get their
    // border changed here.
    const bool belowLarge = size_ < ZVAvatarManager::kLarge;
    if (avatar_) {
        QImage picture = avatar_->image();
        // A picture still loading is observed once; the callback reruns updateImage, which resets
        // the observation when loading has finished.
        if (avatar_->loading()) {
            if (!loading_.isActive()) {
                loading_ = avatar_->observe(QString(ZVCachedImage::LoadingKey),
                                            [this](const QString&) { updateImage(); });
            }
        } else {
            loading_.reset();
        }
        // A hook whose picture is missing or not yet loaded falls back to the hook icon.
        if (picture.isNull() && type_ == kHook) {
            picture = icon(iconForType(kHook));
        }
        image_->setImage(picture);
        image_->setAlpha(1);
        setOwnBackground(Qt::white);
        if (belowLarge) {
            layer().setBorderColor(QColor());
            layer().setBorderWidth(0);
        }
    } else {
        // Without an avatar the type decides: an icon for special rows, or a null image for
        // contacts, conversations and placeholders.
        image_->setImage(icon(iconForType(type_)));
        image_->setAlpha(type_ == kFadedPin ? kFadedIconAlpha : 1);
        const bool team = type_ == kTeam;
        // The team icon sits on the neutral background with the normal border; every other icon
        // sits on the logo colour.
        setOwnBackground(resolveColor(team ? ZVColors::background() : ZVColors::logo()));
        if (belowLarge) {
            layer().setBorderColor(resolveColor(team ? ZVColors::border() : ZVColors::logo()));
            layer().setBorderWidth(kBorderWidth);
        }
    }

    // Decided from the image actually set, so a picture still loading with no pixels also shows
    // the initials.
    const bool noPicture = image_->image().isNull();
    image_->setHidden(noPicture);
    nameLabel_->setHidden(!noPicture);
    if (noPicture) {
        // The owner's colour at alpha 0.1 blended over white gives a background about ninety
        // percent white with a trace of that colour.
        const platform::Color tint =
            colorWithAlpha(platform::colorValue(nameLabel_->textColor()), kTintAlpha);
        setOwnBackground(resolveColor(colorByBlendingWithColor(colorWithWhite(1), tint)));
        // The label gets the same background so it blends into the circle.
        nameLabel_->setBackgroundColor(backgroundColor());
        if (belowLarge) {
            layer().setBorderColor(resolveColor(colorWithName(QStringLiteral("avatar_border"))));
            layer().setBorderWidth(kBorderWidth);
        }
    }
    setNeedsLayout();
}

void ZVAvatarView::setSize(int size) {
    if (size == size_) {
        return;
    }
    size_ = size;
    const qreal side = pointsForSize(size);
    // The top-left corner is kept and the side comes from the manager; a radius of half the side
    // makes a circle, for example side 40 gives radius 20.
    setFrame(QRectF(frame().topLeft(), QSizeF(side, side)));
    layer().setCornerRadius(side / 2);
    // Only the large size gets the 3-point white ring; smaller ones start with no border, and
    // updateImage may add a 1-point one.
    if (size == ZVAvatarManager::kLarge) {
        layer().setBorderColor(Qt::white);
        layer().setBorderWidth(kLargeRingWidth);
    } else {
        layer().setBorderColor(resolveColor(ZVColors::border()));
        layer().setBorderWidth(0);
    }
    // Set again in layoutSubviews from needsClip.
    setClipsToBounds(true);
    // The font only: the initials keep their owner's colour.
    nameLabel_->setFont(ZVTextStyles::fontForStyle(
        size == ZVAvatarManager::kLarge ? kLargeLabelStyle : kSmallLabelStyle));
    updateImage();
}

void ZVAvatarView::setCanChange(bool canChange) {
    // canChange is read from whether the overlay exists, so the overlay and label are never added
    // or removed twice.
    if (canChange == this->canChange()) {
        return;
    }
    if (canChange) {
        // The overlay takes no touches, so they reach this view and drive the highlight.
        overlay_ = platform::View::make();
        overlay_->setBackgroundColor(Qt::black);
        overlay_->setAlpha(kOverlayAlpha);
        overlay_->setUserInteractionEnabled(false);
        addSubview(overlay_);
        changeLabel_ = std::make_shared<platform::Label>();
        platform::FontDescription font = ZVTextStyles::mainFont();
        font.pointSize = kChangeFontSize;
        changeLabel_->setFont(font.bold());
        changeLabel_->setTextColor(Qt::white);
        changeLabel_->setBackgroundColor(QColor());
        changeLabel_->setText(kChangeText);
        addSubview(changeLabel_);
    } else {
        overlay_->removeFromSuperview();
        changeLabel_->removeFromSuperview();
        overlay_.reset();
        changeLabel_.reset();
    }
    setNeedsLayout();
}

void ZVAvatarView::setHighlighted(bool highlighted) {
    // The layout runs at once so the overlay grows to the whole circle while the finger is down.
    highlighted_ = highlighted;
    setNeedsLayout();
    layoutIfNeeded();
}

void ZVAvatarView::layoutSubviews() {
    const QRectF b = bounds();
    nameLabel_->sizeToFit();
    QRectF label = nameLabel_->frame();
    // The size is rounded up, then the origin. For example a 17.3 by 14.6 label in 40-point bounds
    // becomes 18 by 15 at (11, 12.5), and then at (11, 13).
    label.setSize(QSizeF(std::ceil(label.width()), std::ceil(label.height())));
    label.moveCenter(b.center());
    label.moveTopLeft(QPointF(std::ceil(label.x()), std::ceil(label.y())));
    nameLabel_->setFrame(label);

    // The frame is the picture's own point size centred on the circle, not the bounds; the clip
    // cuts off anything outside.
    QRectF picture(QPointF(), platform::Images::pointSize(image_->image()));
    picture.moveCenter(b.center());
    image_->setFrame(picture);

    if (overlay_) {
        // With a height of 80 the overlay starts at 60 and is 20 high; the change label stays
        // centred in that strip even when the overlay is highlighted and fills the circle.
        const qreal top = b.height() * kOverlayTop;
        const QRectF quarter(0, top, b.width(), b.height() - top);
        overlay_->setFrame(highlighted_ ? b : quarter);
        changeLabel_->sizeToFit();
        changeLabel_->setCenter(quarter.center());
    }
    if (activity_) {
        activity_->setCenter(b.center());
    }
    setClipsToBounds(needsClip());
}

bool ZVAvatarView::needsClip() const {
    // Clipping to the circle masks every draw: initials well inside it need none.
    if (!image_->isHidden() || overlay_ || activity_) {
        return true;
    }
    if (nameLabel_->isHidden()) {
        return false;
    }
    const QRectF b = bounds();
    // The circle's radius comes from the shorter side of the bounds.
    const qreal radius = std::min(b.width(), b.height()) / 2;
    const QPointF centre = b.center();
    const QRectF label = nameLabel_->frame();
    for (const QPointF& corner :
         {label.topLeft(), label.topRight(), label.bottomLeft(), label.bottomRight()}) {
        const QPointF offset = corner - centre;
        // Any corner outside the circle needs the clip. With the label at (11, 13) in 40-point
        // bounds, the farthest corner lies about 11.4 from the centre, inside the radius of 20.
        if (std::hypot(offset.x(), offset.y()) > radius) {
            return true;
        }
    }
    return false;
}

void ZVAvatarView::touchesBegan(const platform::TouchSet& touches,
                                const platform::TouchEvent& event) {
    setHighlighted(true);
    // The base class is still called so the usual touch handling goes on after the highlight.
    View::touchesBegan(touches, event);
}

void ZVAvatarView::touchesEnded(const platform::TouchSet& touches,
                                const platform::TouchEvent& event) {
    setHighlighted(false);
    View::touchesEnded(touches, event);
}

void ZVAvatarView::touchesCancelled(const platform::TouchSet& touches,
                                    const platform::TouchEvent& event) {
    setHighlighted(false);
    View::touchesCancelled(touches, event);
}

void ZVAvatarView::showActivity() {
    // Any spinner already shown is removed first, so there is never more than one.
    hideActivity();
    activity_ = std::make_shared<platform::ActivityIndicator>(
        platform::ActivityIndicator::Style::WhiteLarge);
    addSubview(activity_);
    activity_->startAnimating();
    setNeedsLayout();
}

void ZVAvatarView::hideActivity() {
    if (activity_) {
        activity_->stopAnimating();
        activity_->removeFromSuperview();
        activity_.reset();
    }
}

std::shared_ptr<ZVAvatarView> ZVAvatarView::Answer::arrived() const {
    // The answer holds only a weak pointer, so it does not keep the view alive; a destroyed view
    // yields null.
    auto shown = std::dynamic_pointer_cast<ZVAvatarView>(view.lock());
    if (!shown) {
        return nullptr;
    }
    // Only the spinner this request put up is removed; one from a later request stays.
    if (shown->activity_ && shown->activity_ == activity.lock()) {
        shown->hideActivity();
    }
    // The view is returned only while it shows the same Contact object.
    return shown->contact_ == contact ? shown : nullptr;
}

void ZVAvatarView::deleteAvatar() {
    // A local copy keeps the contact for the answer even if the view is given another one
    // meanwhile.
    const std::shared_ptr<Contact> contact = contact_;
    const auto session = contact ? contact->session() : nullptr;
    if (!session) {
        return;
    }
    image_->setImage(QImage());
    image_->setHidden(true);
    nameLabel_->setHidden(false);
    showActivity();
    const Answer answer{weak_from_this(), contact, activity_};
    session->deleteMyAvatarOnSuccess(
        [answer] {
            if (const auto view = answer.arrived()) {
                // Clearing first is needed because setContact returns early on the same pointer;
                // this makes it ask the manager for the avatar again.
                view->setContact(nullptr);
                view->setContact(answer.contact);
            }
        },
        [answer](const ZVErrorPtr&) {
            if (const auto view = answer.arrived()) {
                // The picture was hidden without touching avatar_, so updateImage brings back the
                // avatar shown before.
                view->updateImage();
            }
        });
}

void ZVAvatarView::setContactAvatar(const QUrl& fileUrl) {
    const std::shared_ptr<Contact> contact = contact_;
    const auto session = contact ? contact->session() : nullptr;
    const auto manager = ZVAvatarManager::instance();
    if (!session || !manager) {
        return;
    }
    // The preview is put straight into the image view and avatar_ is left unchanged.
    image_->setImage(manager->prepareImage(QImage(fileUrl.toLocalFile()), size_));
    image_->setHidden(image_->image().isNull());
    // The initials show only if the file gave no usable image.
    nameLabel_->setHidden(!image_->isHidden());
    showActivity();
    const Answer answer{weak_from_this(), contact, activity_};
    // The contact's change, announced by the service, brings the stored picture.
    session->setMyAvatar(
        fileUrl, [answer] { (void)answer.arrived(); }, [](float) {},
        [answer](const ZVErrorPtr&) {
            if (const auto view = answer.arrived()) {
                // On failure updateImage replaces the preview with the avatar_'s picture.
                view->updateImage();
            }
        });
}

// Only removal from a superview is handled here; the view is unregistered and reset to a
// placeholder so it drops its owner.
void ZVAvatarView::willMoveToSuperview(View* newSuperview) {
    if (newSuperview) {
        return;
    }
    const auto manager = ZVAvatarManager::instance();
    // Not while it is being destroyed: then nothing shares it any more.
    if (const auto self = std::static_pointer_cast<ZVAvatarView>(weak_from_this().lock());
        manager && self) {
        manager->removeAvatarView(self);
    }
    setType(kPlaceholder);
}

// Registers only once the view has a superview and a shared owner.
void ZVAvatarView::didMoveToSuperview() {
    const auto manager = ZVAvatarManager::instance();
    if (const auto self = std::static_pointer_cast<ZVAvatarView>(weak_from_this().lock());
        superview() && manager && self) {
        manager->addAvatarView(self);
    }
}
