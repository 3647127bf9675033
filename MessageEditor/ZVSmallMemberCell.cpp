/*
 * A row of the member auto-complete picker, showing an avatar, the member's highlighted name and a
 * detail line of "@" followed by the member's id or short name, laid out left to right. setItem
 * fills the views from the item it is given and keeps the member weakly. layoutSubviews places the
 * views, and text() gives what choosing the row inserts.
 */
#include "MessageEditor/ZVSmallMemberCell.h"

#include "ZelvoKit/model/ZVMember.h"
#include "platform/ui/controls/Label.h"
#include "toolkit/style/ViewLayout.h"
#include "toolkit/widgets/avatars/ZVAvatarView.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kMemberRowFlags = kAlignSizeLabelsToFit | kAlignLeft | kAlignCenterY;
constexpr qreal kMemberRowInset = 5;

}  // namespace

// The style argument is ignored: the base is always built as Subtitle. The detail label is still
// checked for null wherever it is used.
ZVSmallMemberCell::ZVSmallMemberCell(Style, QString reuseIdentifier)
    : ZVAutoCompletePickerCell(Style::Subtitle, std::move(reuseIdentifier)),
      avatar_(platform::View::make<ZVAvatarView>()) {
    avatar_->setSize(kAvatarSize);
    // Like the name, the handle's marks and the initials come back as a typed word is taken back
    // letter by letter and the row shows again the members it showed a few keys before.
    avatar_->nameLabel()->setKeptLayouts(kKeptTextLayouts);
    contentView()->addSubview(avatar_);
    if (const auto& detail = detailTextLabel()) {
        detail->setTextAlignment(platform::TextAlignment::Left);
        detail->setKeptLayouts(kKeptTextLayouts);
    }
}

// An item that holds no member clears the name, the avatar and the detail, and still stores the
// empty pointer, so text() gives a lone space.
void ZVSmallMemberCell::setItem(const QVariant& item) {
    const auto member = item.value<std::shared_ptr<ZVMember>>();
    // Only a weak reference is kept: text() locks it and falls back to an empty name once the
    // member is gone.
    member_ = member;
    if (!member) {
        textLabel()->setText(QString());
        avatar_->setContact(nullptr);
        if (const auto& detail = detailTextLabel()) {
            detail->setText(QString());
        }
        return;
    }
    textLabel()->setAttributedText(member->highlightedName());
    avatar_->setContact(member->contact());
    if (const auto& detail = detailTextLabel()) {
        platform::AttributedString handle(u"@"_s);
        // With an id, the detail shows it with its highlighting. Without one, it shows "@" and the
        // unique short name with no attributes, so nothing in it is highlighted.
        if (!member->zelvoId().isEmpty()) {
            handle.append(member->highlightedZelvoId());
        } else {
            handle.append(member->uniqueShortName(), {});
        }
        detail->setAttributedText(handle);
    }
    // The label texts have changed, and alignViews sizes labels to fit, so the row has to be laid
    // out again.
    setNeedsLayout();
}

QString ZVSmallMemberCell::text() const {
    const auto member = member_.lock();
    // A space always follows the name. A member that has gone gives just " ".
    return (member ? member->uniqueShortName() : QString()) + u' ';
}

void ZVSmallMemberCell::layoutSubviews() {
    ZVAutoCompletePickerCell::layoutSubviews();
    ViewList views{avatar_, textLabel()};
    if (const auto& detail = detailTextLabel()) {
        views.push_back(detail);
    }
    // Labels are sized to fit and placed from the left, centred vertically, in the content bounds
    // inset by 5 on every side. For example, a 44-pt-high row leaves 34 pt of height.
    alignViews(views,
               contentView()->bounds().adjusted(kMemberRowInset, kMemberRowInset, -kMemberRowInset,
                                                -kMemberRowInset),
               kMemberRowFlags);
}
