#include "app/inbox/sections/ZVInboxItem.h"

#include "ZelvoKit/model/Contact.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/Label.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "app/inbox/cells/ZVInboxTableViewCell.h"
#include "app/inbox/sections/ZVInboxDataSource.h"
#include "app/inbox/sections/ZVSectionFooter.h"
#include "app/inbox/sections/ZVSectionHeader.h"
#include "platform/ui/table/TableView.h"
#include "toolkit/widgets/avatars/ZVAvatarView.h"

#include <algorithm>

ZVInboxItem::ZVInboxItem(ZVInboxDataSource* dataSource, const std::shared_ptr<Label>& label,
                         List list)
    : dataSource_(dataSource), label_(label), hasLabel_(label != nullptr), list_(std::move(list)) {}

ZVInboxItem::~ZVInboxItem() = default;

void ZVInboxItem::finishInit() {
    updateShowFooter();
    // The header and the "SHOW MORE" row are made when first shown (see header() and footer()): a
    // hidden or empty label's section shows neither, and a search's lists have none.
    if (const auto label = this->label()) {
        collapsed_ = !label->isExpanded();
        hidden_ = !label->isOnLeftPane();
        footerLoading_ = label->isLoading();
        updateShowFooter();
    }
    // A search's lists are made anew at each keystroke, most of their hits never shown: their
    // rows ask for their pictures as they come into view.
    if (hasLabel_) {
        preloadAvatars();
    }
}

qsizetype ZVInboxItem::elementCount() const {
    if (hasLabel_) {
        const auto label = this->label();
        const auto* conversations = label ? label->conversations() : nullptr;
        return conversations ? conversations->count() : 0;
    }
    return list_.count ? list_.count() : 0;
}

ZVInboxRowItem ZVInboxItem::elementAt(qsizetype index) const {
    if (index < 0 || index >= elementCount()) {
        return {};
    }
    if (hasLabel_) {
        return (*label()->conversations())[index];
    }
    return list_.at(index);
}

qsizetype ZVInboxItem::numberOfRows() const {
    return elementCount() + (shouldShowFooter_ ? 1 : 0);
}

qreal ZVInboxItem::heightForRowAtIndex(qsizetype index) const {
    if (!isFooterRow(index)) {
        return kRowHeight;
    }
    // The table asks every row's height: the row itself is made only when it comes into view.
    return footer_ ? footer_->frame().height() : ZVSectionFooter::kHeight;
}

std::shared_ptr<platform::View> ZVInboxItem::headerView() const {
    if (hidden_ || numberOfRows() == 0 || !hasLabel_) {
        return nullptr;
    }
    return header();
}

const std::shared_ptr<ZVSectionHeader>& ZVInboxItem::header() const {
    if (!header_ && hasLabel_) {
        header_ =
            platform::View::make<ZVSectionHeader>(std::const_pointer_cast<ZVInboxItem>(self()));
        // The count it would have been given, without the change's animation: it was not shown.
        if (headerBadge_) {
            header_->setUnreadCount(headerBadge_->count, headerBadge_->gray, false);
        }
    }
    return header_;
}

std::shared_ptr<platform::TableViewCell> ZVInboxItem::createCellForIndex(platform::TableView& table,
                                                                         qsizetype index) const {
    if (isFooterRow(index)) {
        return footer();
    }
    auto cell =
        std::dynamic_pointer_cast<ZVInboxTableViewCell>(table.dequeueReusableCell(kCellIdentifier));
    if (!cell) {
        cell = platform::View::make<ZVInboxTableViewCell>(platform::TableViewCell::Style::Subtitle,
                                                          kCellIdentifier);
    }
    cell->setAvatarSize(dataSource_ ? dataSource_->avatarSize() : 0);
    cell->setItem(elementAt(index));
    cell->setSeparator(separatorAtIndex(index));
    return cell;
}

void ZVInboxItem::updateSeparators(platform::TableView& table, int section) const {
    for (const auto& shown : table.visibleCells()) {
        const auto path = table.indexPathForCell(*shown);
        auto* cell = dynamic_cast<ZVInboxTableViewCell*>(shown.get());
        if (cell && path && path->section == section) {
            cell->setSeparator(separatorAtIndex(path->row));
        }
    }
}

bool ZVInboxItem::updateShowFooter() {
    bool show = false;
    if (!hidden_ && !collapsed_) {
        const auto label = this->label();
        show = label && label->canLoadMore();
    }
    const bool changed = show != shouldShowFooter_;
    shouldShowFooter_ = show;
    return changed;
}

void ZVInboxItem::updateBadge() {
    const auto label = this->label();
    if (!label) {
        return;
    }
    const std::int64_t unread = label->unreadCount();
    const std::int64_t count = !collapsed_ ? 0 : (unread >= 1 ? unread : label->mutedUnreadCount());
    headerBadge_ = HeaderBadge{static_cast<long>(count), unread == 0};
    if (header_) {
        header_->setUnreadCount(headerBadge_->count, headerBadge_->gray, true);
    }
    footerUnreadCount_ = std::max<std::int64_t>(0, unread - label->visibleUnreadCount());
    footerLoading_ = label->isLoading();
    if (footer_) {
        footer_->setUnreadCount(footerUnreadCount_);
        footer_->setLoading(footerLoading_);
    }
}

const std::shared_ptr<ZVSectionFooter>& ZVInboxItem::footer() const {
    // Most sections never have more to show: their row (a button, its measured title, a line) is
    // made for the first one that does, with the count and spinner it would have been given.
    if (!footer_ && hasLabel_) {
        footer_ =
            platform::View::make<ZVSectionFooter>(std::const_pointer_cast<ZVInboxItem>(self()));
        footer_->setUnreadCount(footerUnreadCount_);
        footer_->setLoading(footerLoading_);
    }
    return footer_;
}

void ZVInboxItem::preloadAvatars() {
    const int size = dataSource_ ? dataSource_->avatarSize() : 0;
    const auto session = dataSource_ ? dataSource_->session() : nullptr;
    if (size == 0 || !session) {
        return;
    }
    for (qsizetype index = 0; index < elementCount(); ++index) {
        const auto conversation = conversationOfRowItem(elementAt(index));
        if (!conversation || std::holds_alternative<std::shared_ptr<Message>>(elementAt(index))) {
            continue;
        }
        const QString partner = conversation->dialogPartner();
        if (partner.isEmpty()) {
            continue;
        }
        if (const auto contact = session->contactFromId(partner)) {
            ZVAvatarView::preloadAvatarForContact(*contact, size);
        }
    }
}

void ZVInboxItem::setCollapsed(bool collapsed) {
    if (collapsed == collapsed_) {
        return;
    }
    collapsed_ = collapsed;
    if (const auto label = this->label()) {
        label->setIsExpanded(!collapsed);
    }
}
