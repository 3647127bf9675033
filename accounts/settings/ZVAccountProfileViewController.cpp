/*
 * Builds the account profile form from the session's local contact and profile: an avatar header,
 * the name, the username (tapping it starts a claim when none is set), the primary email,
 * alternate addresses, the phone number and a privacy option. Observers on profile keys, the
 * privacy cell and the contact keep the rows current. ContactWatch forwards session contact
 * changes only between viewWillAppear and viewWillDisappear. Commit writes a changed name or phone
 * to both the session and the contact. Changing the avatar runs the file picker, the URL loader, a
 * background JPEG encode, an upload file and then the avatar view, with every step holding the
 * screen weakly.
 */
#include "accounts/settings/ZVAccountProfileViewController.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/ZelvoApi/session/ZVContactChangeObserver.h"
#include "ZelvoKit/ZelvoApi/transfers/ZVFileTransfers.h"
#include "ZelvoKit/model/Contact.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "ZelvoKit/support/media/ZVURLLoader.h"
#include "ZelvoKit/support/media/ZVURLRepresentation.h"
#include "accounts/people/ZVMyAvatarCell.h"
#include "accounts/signin/claim/ZVClaimIdViewController.h"
#include "files/pickers/ZVFilePicker.h"
#include "platform/foundation/Scheduler.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/text/AttributedText.h"
#include "toolkit/alerts/ZVActionMenu.h"
#include "toolkit/alerts/ZVActionMenuButton.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/dialogs/ZVHeaderCell.h"
#include "toolkit/dialogs/ZVLabelCell.h"
#include "toolkit/dialogs/ZVOptionCell.h"
#include "toolkit/dialogs/ZVTextFieldCell.h"
#include "toolkit/style/ZVColorTable.h"
#include "toolkit/tables/ZVTableView.h"
#include "toolkit/widgets/avatars/ZVAvatarView.h"

#include <QtCore/QBuffer>
#include <QtCore/QSet>
#include <QtCore/QThreadPool>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kProfileAddressColor = u"darkGray"_s;
// The avatar goes up as a JPEG whatever the picked file was.
constexpr int kProfileAvatarQuality = 90;
// The largest avatar the service keeps ("size_700"), in pixels: more is sent for nothing.
constexpr int kProfileAvatarPixels = 700;

// Created once on first use and kept for the rest of the process. One thread means encodes run one
// at a time, in the order they were started.
QThreadPool& avatarQueue() {
    static QThreadPool* queue = [] {
        auto* made = new QThreadPool();
        made->setObjectName(u"ProfileAvatarQueue"_s);
        made->setMaxThreadCount(1);
        return made;
    }();
    return *queue;
}

// The picture as the JPEG the service is sent, no larger than it keeps; empty when the data is
// not a picture. Any thread.
QByteArray profileAvatarJpeg(const QByteArray& data) {
    // Reads from an in-memory buffer. Auto-transform applies the picture's stored orientation, so
    // the encoded copy is upright.
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The format is taken before read, from the data's own header rather than from a file name.
    const QByteArray format = reader.format();
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    const bool large =
        image.width() > kProfileAvatarPixels || image.height() > kProfileAvatarPixels;
    // A JPEG already within the limit goes up byte for byte, without a second encode and its loss
    // of quality.
    if (format == "jpeg" && !large) {
        return data;
    }
    if (large) {
        // Scales to fit inside the square while keeping the aspect ratio. For example, 4000×3000
        // becomes 700×525.
        image = image.scaled(kProfileAvatarPixels, kProfileAvatarPixels, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    }
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    // A failed encode also returns empty, which the caller treats the same as data that is not a
    // picture.
    if (!image.save(&out, "JPEG", kProfileAvatarQuality)) {
        return {};
    }
    return jpeg;
}

std::shared_ptr<ZVLabelCell> profileAddressRow(const QString& address, const QString& kind) {
    auto row = std::make_shared<ZVLabelCell>();
    row->setLabelText(address);
    row->textLabel()->setTextColor(
        platform::resolveColor(ZVColorTable::colorWithName(kProfileAddressColor)));
    row->setDetailText(kind);
    return row;
}

std::shared_ptr<ZVTextFieldCell> profileField(const QString& text) {
    auto field = std::make_shared<ZVTextFieldCell>();
    field->textField()->setText(text);
    // Begins and ends its own group, so each field stands alone.
    field->setBeginsGroup(true);
    field->setEndsGroup(true);
    return field;
}

}  // namespace

// The session's contact changes reach the screen while it is on screen.
class ZVAccountProfileViewController::ContactWatch : public ZVContactChangeObserver {
public:
    explicit ContactWatch(ZVAccountProfileViewController& screen) : screen_(&screen) {}
    void sessionContactsChanged(const std::shared_ptr<ZVApiSession>&,
                                const QSet<QString>& contactIds) override {
        // screen_ is cleared by forget in the screen's destructor, so a notification that arrives
        // after the screen is gone does nothing.
        if (screen_) {
            screen_->contactsChanged(contactIds);
        }
    }
    void forget() { screen_ = nullptr; }

private:
    ZVAccountProfileViewController* screen_;
};

ZVAccountProfileViewController::ZVAccountProfileViewController(
    const std::shared_ptr<ZVRepositorySession>& session)
    : session_(session), profile_(session->profile()) {
    setTitle(kTitle);
    setTrackingCategory(kTrackingCategory);
    // The form is built from the local contact, which must exist at this point: it is dereferenced
    // below without a check.
    const auto contact = localContact();

    avatar_ = std::make_shared<ZVMyAvatarCell>(contact);
    avatar_->setCanChange(true);
    // The callback captures this without ownership. avatar_ belongs to this screen.
    avatar_->setOnAvatarTap([this](ZVMyAvatarCell&) { changeAvatar(); });
    addCell(avatar_);

    addHeader(u"Name"_s);
    name_ = profileField(contact->displayName());
    addCell(name_);

    addHeader(u"Username"_s);
    zelvoId_ = std::make_shared<ZVLabelCell>();
    zelvoId_->textLabel()->setTextColor(
        platform::resolveColor(ZVColorTable::colorWithName(kProfileAddressColor)));
    zelvoId_->setBeginsGroup(true);
    zelvoId_->setEndsGroup(true);
    addCell(zelvoId_);
    // Sets the username row's first text: the ID if one is claimed, otherwise the claim prompt.
    updateZelvoId();

    // With no email, email_ stays null, and updateAliases then treats the username row as the one
    // above the aliases.
    if (!contact->email().isEmpty()) {
        addHeader(u"Email addresses"_s);
        email_ = profileAddressRow(contact->email(), u"Primary"_s);
        email_->setBeginsGroup(true);
        email_->setEndsGroup(true);
        addCell(email_);
    }

    // The alias rows start at this index, just after the email or username rows. updateAliases
    // removes and inserts rows at this point on every change.
    aliasCellIndex_ = count();
    updateAliases();

    addHeader(u"Phone"_s);
    phone_ = profileField(contact->phoneNr());
    phone_->textField()->setPlaceholder(u"Mobile phone"_s);
    addCell(phone_);

    addHeader(u"Privacy"_s);
    privacy_ = std::make_shared<ZVOptionCell>();
    privacy_->setTitle(kPrivacyTitle);
    // Inverted: checked means the profile is not in full privacy.
    privacy_->setChecked(!profile_->isFullPrivacy());
    privacy_->setBeginsGroup(true);
    privacy_->setEndsGroup(true);
    addCell(privacy_);

    contactWatch_ = std::make_shared<ContactWatch>(*this);
    // Observers are set up only after privacy_ exists, because one of them watches it.
    observe();
}

ZVAccountProfileViewController::~ZVAccountProfileViewController() {
    // Clears the pointer before removing the watch, so nothing that arrives during removal reaches
    // this half-destroyed screen.
    contactWatch_->forget();
    if (const auto session = session_.lock()) {
        session->removeContactChangeObserver(contactWatch_);
    }
}

std::shared_ptr<Contact> ZVAccountProfileViewController::localContact() const {
    const auto session = session_.lock();
    return session ? session->localContact() : nullptr;
}

void ZVAccountProfileViewController::observe() {
    observations_.add(
        profile_->observe(QString(ZVUserProfile::IsFullPrivacyKey), [this](const QString&) {
            following_ = true;
            privacy_->setChecked(!profile_->isFullPrivacy());
            following_ = false;
        }));
    observations_.add(profile_->observe(QString(ZVUserProfile::AliasesKey), [this](const QString&) {
        updateAliases();
        // The cell list changed under the table, so it is reloaded in full.
        tableView()->reloadData();
    }));
    observations_.add(profile_->observe(QString(ZVUserProfile::ZelvoIdKey),
                                        [this](const QString&) { updateZelvoId(); }));
    observations_.add(privacy_->observe(ZVOptionCell::kCheckedKey, [this](const QString&) {
        if (!following_) {
            profile_->setIsFullPrivacy(!privacy_->checked());
        }
    }));
    // The contact is observed only if it exists now. A contact that appears later is not watched.
    if (const auto contact = localContact()) {
        observations_.add(
            contact->observe(QStringList{u"display_name"_s, u"phone_nr"_s}, [this](const QString&) {
                refreshProps();
                avatar_->refresh();
            }));
    }
}

// --- rows ---

void ZVAccountProfileViewController::updateZelvoId() {
    const auto contact = localContact();
    // The username counts as claimed when the contact has a Zelvo address. Otherwise the row shows
    // the claim text.
    const bool claimed = contact && !contact->zelvoAddress().isEmpty();
    zelvoId_->setLabelText(claimed ? contact->friendlyZelvoId() : kClaimText);
}

void ZVAccountProfileViewController::updateAliases() {
    // Removes as many rows as the old alias list had, always at the same index, because each
    // removal moves the next row up. For example, two old aliases mean two removals at
    // aliasCellIndex_.
    for (qsizetype i = 0; i < aliases_.size(); ++i) {
        removeCellAtIndex(aliasCellIndex_);
    }
    aliases_ = profile_->aliases().value_or(QStringList());
    // The row above the aliases closes the group only when there are none. Otherwise the last
    // alias closes it.
    const auto& before = email_ ? email_ : zelvoId_;
    before->setEndsGroup(aliases_.isEmpty());
    const auto session = session_.lock();
    for (qsizetype i = 0; i < aliases_.size(); ++i) {
        const auto contact = session ? session->contactFromId(aliases_[i]) : nullptr;
        // Each alias ID is looked up as a contact. An unknown ID, or no session, still gets a row,
        // with an empty address.
        auto row = profileAddressRow(contact ? contact->email() : QString(), u"Alternate"_s);
        row->setEndsGroup(i == aliases_.size() - 1);
        // For example, three aliases go to aliasCellIndex_, +1 and +2, and only the third ends the
        // group.
        insertCell(row, aliasCellIndex_ + static_cast<int>(i));
    }
}

void ZVAccountProfileViewController::refreshProps() {
    if (const auto contact = localContact()) {
        name_->textField()->setText(contact->displayName());
        phone_->textField()->setText(contact->phoneNr());
    }
}

void ZVAccountProfileViewController::contactsChanged(const QSet<QString>& contactIds) {
    // Only changes to this profile's own contact matter here.
    if (!contactIds.contains(profile_->contactId())) {
        return;
    }
    avatar_->refresh();
    updateZelvoId();
}

// --- editing ---

void ZVAccountProfileViewController::commitEdit() {
    const auto session = session_.lock();
    const auto contact = localContact();
    if (session && contact) {
        const QString name = name_->textField()->text();
        // Each value is written only when it differs from the contact's. The change goes to both
        // the session and the local contact, and is reported once.
        if (name != contact->displayName()) {
            session->setMyDisplayName(name);
            contact->setName(name);
            avatar_->refresh();
            reportAction(u"Change name"_s, QString());
        }
        const QString phone = phone_->textField()->text();
        if (phone != contact->phoneNr()) {
            contact->setPhoneNr(phone);
            session->setMyPhoneNumber(phone);
            reportAction(u"Change phone number"_s, QString());
        }
    }
    // The base commit runs after the values are written, and runs even when there is no session or
    // contact.
    ZVDialogCells::commitEdit();
}

void ZVAccountProfileViewController::cancelEdit() {
    // Typed changes are dropped by reloading the fields from the contact before the base cancel.
    refreshProps();
    ZVDialogCells::cancelEdit();
}

// --- the username ---

void ZVAccountProfileViewController::didSelectRow(int row) {
    // The base selection runs for every row. The claim goes on only for the username row of a
    // contact without a Zelvo address.
    ZVDialogCells::didSelectRow(row);
    const auto contact = localContact();
    if (cellForRow(row) != zelvoId_ || !contact || !contact->zelvoAddress().isEmpty()) {
        return;
    }
    // The claim screen is pushed after kClaimDelay rather than from inside the selection.
    timers_.after(kClaimDelay, [this] { claimZelvoId(); });
}

void ZVAccountProfileViewController::claimZelvoId() {
    platform::NavigationController* navigation = navigationController();
    const auto session = session_.lock();
    // The claim screen is pushed only when this screen sits in a navigation controller and the
    // session is alive.
    if (navigation && session) {
        navigation->pushViewController(ZVClaimIdViewController::create(session), true);
    }
}

// --- the avatar ---

void ZVAccountProfileViewController::changeAvatar() {
    const auto self = std::static_pointer_cast<ZVAccountProfileViewController>(weakSelf().lock());
    const std::weak_ptr<ZVAccountProfileViewController> weak = self;
    const auto menu = ZVFilePicker::menuOnFilePicked(
        [weak](const QUrl& url) {
            if (const auto screen = weak.lock()) {
                screen->avatarPicked(url);
            }
        },
        true);
    const auto contact = avatar_->contact();
    // The delete option appears only when the contact has a small avatar URL.
    if (contact && !contact->smallAvatarURL().isEmpty()) {
        const std::weak_ptr<ZVAvatarView> avatarView = avatar_->avatar();
        // Holds the avatar view weakly. The view deletes its avatar only after the confirmation is
        // accepted and only if the view is still alive.
        menu->addOption(kDeleteOption, kDeleteTitle)->setAction([avatarView] {
            ZVAlertView::showConfirmationWithTitle(kDeleteConfirmTitle, kDeleteConfirmMessage,
                                                   kDeleteTitle, [avatarView] {
                                                       if (const auto view = avatarView.lock()) {
                                                           view->deleteAvatar();
                                                       }
                                                   });
        });
    }
    // The avatar as drawn, not the tall header row around it: a card below the row would point
    // far below the avatar.
    menu->setPointAtView(avatar_->avatar());
    // The menu is kept on the screen until the next change replaces it.
    avatarMenu_ = menu;
    menu->show();
}

void ZVAccountProfileViewController::avatarPicked(const QUrl& url) {
    const std::weak_ptr<ZVAccountProfileViewController> weak =
        std::static_pointer_cast<ZVAccountProfileViewController>(weakSelf().lock());
    ZVURLLoader::loader().representationForUrl(
        url,
        [weak](const std::shared_ptr<ZVURLRepresentation>& representation) {
            const auto screen = weak.lock();
            // A large picture is not read whole: its reduced copy is more than an avatar needs.
            const auto& reduced = representation->resized();
            const std::optional<QByteArray>& data =
                representation->data() || !reduced ? representation->data() : reduced->data();
            if (screen && data) {
                screen->avatarDataRead(*data);
            }
        },
        nullptr);
}

void ZVAccountProfileViewController::avatarDataRead(const QByteArray& data) {
    const std::weak_ptr<ZVAccountProfileViewController> weak =
        std::static_pointer_cast<ZVAccountProfileViewController>(weakSelf().lock());
    // A camera's photo takes a good part of a second to decode, scale and encode: not on the main
    // thread, where the screen would stand still.
    avatarQueue().start([weak, data] {
        const QByteArray jpeg = profileAvatarJpeg(data);
        platform::Scheduler::main().post([weak, jpeg] {
            if (const auto screen = weak.lock()) {
                screen->avatarEncoded(jpeg);
            }
        });
    });
}

void ZVAccountProfileViewController::avatarEncoded(const QByteArray& jpeg) {
    const auto session = session_.lock();
    const auto& transfers = ZVApi::api().fileTransfers();
    // With no session or no file transfers, the picked picture is dropped without a message.
    if (!session || !transfers) {
        return;
    }
    // The library hands films over too: only a picture can be the avatar.
    if (jpeg.isEmpty()) {
        ZVAlertView::showMessage(kNotAPictureMessage, kNotAPictureTitle);
        return;
    }
    // An empty URL means the file could not be written: this is logged and the avatar is left
    // unchanged.
    const QUrl file = transfers->createUploadFileWithName(kAvatarFileName, session, jpeg);
    if (file.isEmpty()) {
        ZVLogError(u"ZVAccountProfileViewController: the avatar could not be written");
        return;
    }
    // The avatar view is given the written upload file.
    avatar_->avatar()->setContactAvatar(file);
}

// --- appearing ---

void ZVAccountProfileViewController::viewWillAppear(bool animated) {
    ZVDialogCells::viewWillAppear(animated);
    // The contact may have changed while the screen was away, so the header is refreshed and
    // contact changes are followed again from here on.
    avatar_->refresh();
    if (const auto session = session_.lock()) {
        session->addContactChangeObserver(contactWatch_);
    }
}

void ZVAccountProfileViewController::viewWillDisappear(bool animated) {
    ZVDialogCells::viewWillDisappear(animated);
    if (const auto session = session_.lock()) {
        // Contact changes are not forwarded while the screen is off screen. The destructor removes
        // the watch again.
        session->removeContactChangeObserver(contactWatch_);
    }
}
