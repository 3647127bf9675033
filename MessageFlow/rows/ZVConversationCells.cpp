/*
 * Builds the row model for tables that list messages. For each message in a weakly held array it
 * picks a view class, a cell class and top and bottom strips, then answers the table's data-source
 * calls with reused or newly made cells. Row heights come from those classes without making cells.
 * Each height is kept per message together with the states it was worked out from, so a reload
 * measures again only the rows whose message, display model, neighbours or shared settings
 * changed. Relations between neighbouring rows are kept the same way, by the later row's index.
 * reloadData moves the new-messages marker before the table reloads, then updates the empty-list
 * background.
 */
#include "MessageFlow/rows/ZVConversationCells.h"

#include "ZelvoKit/support/text/DeviceLocale.h"

#include "MessageFlow/rows/ZVMessageMenuHandler.h"
#include "MessageFlow/rows/accessories/ZVMessageNewIndicatorView.h"
#include "MessageFlow/rows/cells/ZVMessageCell.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVMessageArray.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/text/DeviceLocale.h"
#include "platform/foundation/Format.h"
#include "toolkit/richtext/ZVRichText.h"
#include "toolkit/richtext/message/ZVRichMessageRepresentation.h"
#include "toolkit/tables/ZVTableView.h"
#include "toolkit/widgets/ZVBackgroundView.h"

#include <algorithm>
#include <array>

namespace {

// Null when the message's model is not a rich representation. The const_cast lets const callers
// such as viewClassForMessage reach the non-const accessor.
std::shared_ptr<ZVRichMessageRepresentation> rowsModelOf(const Message& message) {
    // Reading the display model makes it on first use, which the message owns.
    return std::dynamic_pointer_cast<ZVRichMessageRepresentation>(
        const_cast<Message&>(message).representation());
}

// When the message holds no conversation, it is looked up by id through the session. The result is
// null when the session is missing or is not a repository session.
std::shared_ptr<Conversation> rowsConversationOf(const Message& message) {
    if (auto conversation = message.conversation()) {
        return conversation;
    }
    const auto session = std::dynamic_pointer_cast<ZVRepositorySession>(message.session());
    return session ? session->conversationFromId(message.conversationId()) : nullptr;
}

// A gap before the row wins over a day change.
ZVMessageAccessoryClass rowsTopAccessory(int backward) {
    // `backward` is the relation across this row and the one above. Any relation other than a gap
    // or a new day gets no top strip.
    switch (backward) {
        case ZVMessageArray::RelationGap:
            return ZVMessageAccessoryClass::LoadMoreTop;
        case ZVMessageArray::RelationNewDay:
            return ZVMessageAccessoryClass::Date;
        default:
            return ZVMessageAccessoryClass::None;
    }
}

// The failed-send controls under the last row, or under a row whose edit failed, win over a gap
// after it.
ZVMessageAccessoryClass rowsBottomAccessory(const ZVMessageArray& list, qsizetype index,
                                            int forward) {
    // Resend controls go under the last row only when its message failed, but under any row whose
    // edit failed. Example: a failed send at index 3 of 5, with no failed edit, falls through to
    // the gap check.
    if ((index == list.count() - 1 && list[index]->isFailed()) ||
        list[index]->editState() == Message::EditState::Failed) {
        return ZVMessageAccessoryClass::ResendControls;
    }
    return forward == ZVMessageArray::RelationGap ? ZVMessageAccessoryClass::LoadMoreBottom
                                                  : ZVMessageAccessoryClass::None;
}

// The classes' counts, for the table of reuse identifiers.
constexpr std::size_t kCellClasses = std::size_t(ZVMessageCellClass::AccessorizedWithNew) + 1;
// Each count treats the named enumerator as the highest value. A class above it is spelled outside
// the table in reuseIdentifier.
constexpr std::size_t kViewClasses = std::size_t(ZVMessageViewClass::Separator) + 1;
constexpr std::size_t kAccessoryClasses = std::size_t(ZVMessageAccessoryClass::ResendControls) + 1;

}  // namespace

QString ZVConversationCells::RowClasses::reuseIdentifier() const {
    const auto spell = [this] {
        return platform::format(QStringLiteral("%@-%@-%@-%@"), ZVMessageCellClassName(cell),
                                ZVMessageViewClassName(view), ZVMessageAccessoryClassName(top),
                                ZVMessageAccessoryClassName(bottom));
    };
    // Asked for every row a table shows, and only a few of the combinations ever occur: each is
    // spelled once (main thread only, as the tables are).
    static std::array<QString, kCellClasses * kViewClasses * kAccessoryClasses * kAccessoryClasses>
        spelled;
    // A class past its count would index beyond the array, so such a row is spelled afresh on
    // every call.
    if (std::size_t(cell) >= kCellClasses || std::size_t(view) >= kViewClasses ||
        std::size_t(top) >= kAccessoryClasses || std::size_t(bottom) >= kAccessoryClasses) {
        return spell();
    }
    // A mixed-radix index with the cell class most significant. Example, if there were 3 view
    // classes and 4 accessory classes: cell 1, view 2, top 0, bottom 3 gives ((1*3+2)*4+0)*4+3 =
    // 83.
    const std::size_t at =
        ((std::size_t(cell) * kViewClasses + std::size_t(view)) * kAccessoryClasses +
         std::size_t(top)) *
            kAccessoryClasses +
        std::size_t(bottom);
    QString& identifier = spelled[at];
    // A default-constructed QString is null, which marks a slot not yet spelled.
    if (identifier.isNull()) {
        identifier = spell();
    }
    return identifier;
}

// Built through make_shared so that weak_from_this, which is handed to every new cell, has an
// owner. The data source is set only when a table is given.
std::shared_ptr<ZVConversationCells> ZVConversationCells::make(
    const std::shared_ptr<ZVTableView>& table, std::shared_ptr<ZVMessageArray> messages, int page) {
    auto cells = std::make_shared<ZVConversationCells>(table, std::move(messages), page);
    if (table) {
        table->setDataSource(cells);
    }
    return cells;
}

// Nothing is computed here: newMessageIndex_ stays -1 and no background is set until reloadData or
// a setter runs.
ZVConversationCells::ZVConversationCells(const std::shared_ptr<ZVTableView>& table,
                                         std::shared_ptr<ZVMessageArray> messages, int page)
    : messages_(messages), table_(table), page_(page) {}

ZVConversationCells::~ZVConversationCells() = default;

// --- settings ---

void ZVConversationCells::setMessages(const std::shared_ptr<ZVMessageArray>& messages) {
    // The reload works out the marker index and the empty background for the new list.
    messages_ = messages;
    reloadData();
}

void ZVConversationCells::setAvatarSize(int size) {
    // The same size does nothing, so the table is not reloaded needlessly.
    if (size == avatarSize_) {
        return;
    }
    avatarSize_ = size;
    // A table that has not asked for its rows yet asks with the new size when it first does.
    if (const auto table = tableView(); table && table->hasLoaded()) {
        table->reloadData();
    }
}

void ZVConversationCells::setShowFilePreviews(bool show) {
    if (show == showFilePreviews_) {
        return;
    }
    // Every message's display model is rebuilt before the flag changes and before the table
    // reloads.
    if (const auto list = messages()) {
        for (const auto& message : *list) {
            message->updateRepresentation();
        }
    }
    showFilePreviews_ = show;
    // The next height query sees filePreviews differ from keptRowSettings_ and drops every kept
    // height.
    if (const auto table = tableView(); table && table->hasLoaded()) {
        table->reloadData();
    }
}

void ZVConversationCells::setEmptyText(const QString& text) {
    emptyText_ = text;
    if (const auto table = tableView()) {
        // The background is cleared first because updateEmptyText acts only when emptiness and the
        // background's presence disagree. Clearing it lets an empty list get a new background
        // carrying the new text.
        table->setBackgroundView(nullptr);
    }
    updateEmptyText();
}

void ZVConversationCells::setCreateNewText(const QString& text) {
    createNewText_ = text;
    if (const auto table = tableView()) {
        // Cleared for the same reason as in setEmptyText, so the link text is rebuilt into a new
        // background.
        table->setBackgroundView(nullptr);
    }
    updateEmptyText();
}

void ZVConversationCells::setBackgroundTextDelegate(std::weak_ptr<ZVRichTextDelegate> delegate) {
    backgroundTextDelegate_ = delegate;
    const auto table = tableView();
    // Only an existing background that is a ZVBackgroundView gets the delegate now. Backgrounds
    // made later by updateEmptyText take it from backgroundTextDelegate_.
    if (auto background = table
                              ? std::dynamic_pointer_cast<ZVBackgroundView>(table->backgroundView())
                              : nullptr) {
        background->setDelegate(std::move(delegate));
    }
}

void ZVConversationCells::addMessageMenuHandler(const std::shared_ptr<ZVTableView>& table) {
    // Replaces any handler installed before.
    messageMenu_ = ZVMessageMenuFactory::make(table, page_);
}

bool ZVConversationCells::menuShowing() const {
    // False when no handler has been installed.
    return messageMenu_ && messageMenu_->menuShowing();
}

// --- derived values ---

qreal ZVConversationCells::avatarSpacing() const {
    // Only the size kSmallAvatarSize gets the small spacing. Any other size, 0 included, gets the
    // regular spacing.
    return avatarSize_ == kSmallAvatarSize ? kSmallAvatarSpacing : kAvatarSpacing;
}

qreal ZVConversationCells::screenEdgeSpacing() const {
    return avatarSize_ == kSmallAvatarSize ? kSmallScreenEdgeSpacing : kScreenEdgeSpacing;
}

qreal ZVConversationCells::textWidth() const {
    return ZVMessageCell::contentWidth(*this, Message::TypeText);
}

qreal ZVConversationCells::width() const {
    const auto table = tableView();
    // Zero without a table. RowHeightSettings starts its width at -1, so the first height query
    // always resets the kept heights.
    return table ? table->frame().width() : 0;
}

int ZVConversationCells::avatarSizeForMessageType(int messageType) const {
    return messageType == Message::TypeHtmlEmail ? 0 : avatarSize_;
}

// --- rows ---

void ZVConversationCells::reloadData() {
    // The marker index must be set before the table reloads, because the reload asks every row's
    // classes and height, and both read newMessageIndex_.
    computeNewMessageIndex();
    if (const auto table = tableView()) {
        table->reloadData();
    }
    updateEmptyText();
}

void ZVConversationCells::computeNewMessageIndex() {
    newMessageIndex_ = -1;
    const auto list = messages();
    // A read number of 0 means no position is known, so there is no marker.
    if (readMessageNr_ == 0 || !list) {
        return;
    }
    // The first row past the read message: the read message itself may not be loaded, and then
    // the row at the insertion point is already unread.
    const auto& rows = list->messages();
    // lower_bound needs the rows in ascending messageNr order. Example with rows 10, 12, 15:
    // reading 12 lands on index 1, which is bumped to 2 (message 15); reading 13 lands on 2
    // directly; reading 15 gives 3, which equals the count, so there is no marker.
    const auto at = std::lower_bound(rows.begin(), rows.end(), readMessageNr_,
                                     [](const std::shared_ptr<Message>& message, std::int64_t nr) {
                                         return message->messageNr() < nr;
                                     });
    qsizetype index = at - rows.begin();
    if (at != rows.end() && (*at)->messageNr() == readMessageNr_) {
        ++index;
    }
    if (index < list->count()) {
        newMessageIndex_ = index;
    }
}

void ZVConversationCells::updateEmptyText() {
    const auto table = tableView();
    if (!table) {
        return;
    }
    const auto list = messages();
    // A list holding only the "conversation created" message counts as empty.
    const bool empty = !list || list->isEmpty() ||
                       (list->count() == 1 && (*list)[0]->isOfType(kCreatedMessageType));
    // Nothing is done when the background already matches, that is, present for an empty list and
    // absent otherwise. A background set while empty therefore keeps its old text, which is why
    // the text setters clear it first.
    if (empty == (table->backgroundView() != nullptr)) {
        return;
    }
    // An empty list with no empty text gets no background.
    if (empty && !emptyText_.isEmpty()) {
        auto background = std::make_shared<ZVBackgroundView>();
        background->setDelegate(backgroundTextDelegate_);
        background->setText(emptyText_);
        background->setLinkText(createNewText_);
        table->setBackgroundView(background);
    } else {
        table->setBackgroundView(nullptr);
    }
}

std::optional<platform::IndexPath> ZVConversationCells::indexPathForMessage(
    std::int64_t messageNr) const {
    const auto list = messages();
    // Everything sits in section 0, and the array index becomes the row.
    const qsizetype index = list ? list->indexOfMessageNr(messageNr) : ZVMessageArray::kNotFound;
    if (index == ZVMessageArray::kNotFound) {
        return std::nullopt;
    }
    return platform::IndexPath{0, static_cast<int>(index)};
}

std::shared_ptr<Message> ZVConversationCells::messageByIndexPath(platform::IndexPath path) const {
    const auto list = messages();
    // The section is ignored, and a row out of range gives null.
    if (!list || path.row < 0 || path.row >= list->count()) {
        return nullptr;
    }
    return (*list)[path.row];
}

ZVMessageViewClass ZVConversationCells::viewClassForMessage(
    const std::shared_ptr<Message>& message) const {
    // The checks run in priority order and the first match wins. For example, a hidden pinned
    // message is Plain, and a pinned task is Pinned.
    if (message->isOfType(kCreatedMessageType)) {
        return ZVMessageViewClass::Plain;
    }
    if (message->isOfType(Message::TypeAdd)) {
        const auto conversation = rowsConversationOf(*message);
        // Only the Add message that is the conversation's own join message shows plain. Other Add
        // messages continue down the checks.
        if (conversation && conversation->joinMessageNr() == message->messageNr()) {
            return ZVMessageViewClass::Plain;
        }
    }
    if (message->isHidden()) {
        return ZVMessageViewClass::Plain;
    }
    if (message->isOfType(Message::TypeSeparator)) {
        // Separators show as separators only in list style.
        return listStyle_ ? ZVMessageViewClass::Separator : ZVMessageViewClass::Plain;
    }
    if (message->hasTag(ZVRichMessageRepresentation::kSpamTag)) {
        const auto model = rowsModelOf(*message);
        // Spam stays a System row until its display model is expanded. A missing model counts as
        // collapsed.
        if (!model || !model->expanded()) {
            return ZVMessageViewClass::System;
        }
    }
    if (message->isPinned()) {
        return ZVMessageViewClass::Pinned;
    }
    // Deleted messages show as Text, even before the text-message check.
    if (message->isDeletedMessage()) {
        return ZVMessageViewClass::Text;
    }
    if (message->isTask()) {
        return ZVMessageViewClass::Task;
    }
    if (!message->isTextMessage()) {
        return ZVMessageViewClass::System;
    }
    if (message->isOfType(Message::TypeHtmlEmail)) {
        return ZVMessageViewClass::Html;
    }
    if (showSubjectForMessage(*message)) {
        return ZVMessageViewClass::Email;
    }
    return ZVMessageViewClass::Text;
}

bool ZVConversationCells::showSubjectForMessage(const Message& message) const {
    const QString subject = message.subject();
    if (subject.isEmpty()) {
        return false;
    }
    const auto model = rowsModelOf(message);
    if (!model || !model->hasDistinctSubject()) {
        return false;
    }
    const auto list = messages();
    const qsizetype index =
        list ? list->indexOfMessageNr(message.messageNr()) : ZVMessageArray::kNotFound;
    // A message not in the list, or first in it, shows its subject.
    if (index == ZVMessageArray::kNotFound || index == 0) {
        return true;
    }
    // A run of replies under one subject shows it once.
    for (qsizetype i = index - 1; i >= 0; --i) {
        const Message& earlier = *(*list)[i];
        if (earlier.isOfType(Message::TypeEmail) || earlier.isOfType(Message::TypeHtmlEmail) ||
            earlier.isOfType(Message::TypeText)) {
            return earlier.subject() != subject;
        }
    }
    // No such message before it, so the subject shows.
    return true;
}

ZVMessageArray::Relations ZVConversationCells::relationsAtIndex(const ZVMessageArray& list,
                                                                qsizetype index) const {
    ZVMessageArray::Relations row;
    if (index > 0) {
        // A row's backward relation comes from the pair (i-1, i) and its forward relation from (i,
        // i+1). Both are kept in the slot of the pair's later row, so rows next to each other
        // share one slot.
        row.backward = relationsBefore(list, index).backward;
    }
    if (index + 1 < list.count()) {
        row.forward = relationsBefore(list, index + 1).forward;
    }
    return row;
}

ZVMessageArray::Relations ZVConversationCells::relationsBefore(const ZVMessageArray& list,
                                                               qsizetype index) const {
    // Needs 0 < index < count: index - 1 is read without a check.
    const Message& earlier = *list[index - 1];
    const Message& later = *list[index];
    const std::uint64_t generation = DeviceLocale::generation();
    if (keptRelations_.size() != static_cast<std::size_t>(list.count())) {
        // Slots of rows that moved hold other messages, and are worked out again when asked.
        keptRelations_.resize(static_cast<std::size_t>(list.count()));
    }
    KeptRelations& kept = keptRelations_[static_cast<std::size_t>(index)];
    // The slot is worked out again when either message object, either change stamp or the locale
    // generation differs. Slots left by moved rows simply miss.
    if (kept.earlier != &earlier || kept.earlierStamp != earlier.changeStamp() ||
        kept.later != &later || kept.laterStamp != later.changeStamp() ||
        kept.localeGeneration != generation) {
        kept = {&earlier,   earlier.changeStamp(),
                &later,     later.changeStamp(),
                generation, ZVMessageArray::relationsAcross(earlier, later)};
    }
    return kept.relations;
}

ZVMessageAccessoryClass ZVConversationCells::topAccessoryForMessageAtIndex(qsizetype index) const {
    const auto list = messages();
    // With accessories off, every row has no strips.
    if (!list || !enableAccessories_ || index < 0 || index >= list->count()) {
        return ZVMessageAccessoryClass::None;
    }
    return rowsTopAccessory(relationsAtIndex(*list, index).backward);
}

ZVMessageAccessoryClass ZVConversationCells::bottomAccessoryForMessageAtIndex(
    qsizetype index) const {
    const auto list = messages();
    if (!list || !enableAccessories_ || index < 0 || index >= list->count()) {
        return ZVMessageAccessoryClass::None;
    }
    return rowsBottomAccessory(*list, index, relationsAtIndex(*list, index).forward);
}

ZVConversationCells::RowClasses ZVConversationCells::rowClassesAtIndex(qsizetype index,
                                                                       bool withMarker) const {
    // A row out of range keeps the defaults: a Plain view, a Plain cell and no strips.
    RowClasses row;
    const auto list = messages();
    if (!list || index < 0 || index >= list->count()) {
        return row;
    }
    const auto& message = (*list)[index];
    const auto [backward, forward] = relationsAtIndex(*list, index);
    row.view = viewClassForMessage(message);
    row.groupedWithNext = forward == ZVMessageArray::RelationGrouped;
    // Rows with a Plain view always count as grouped with the row above.
    row.groupedWithPrevious =
        backward == ZVMessageArray::RelationGrouped || row.view == ZVMessageViewClass::Plain;
    // With accessories off, the cell stays Plain and there are no strips and no marker.
    if (!enableAccessories_) {
        return row;
    }
    row.top = rowsTopAccessory(backward);
    row.bottom = rowsBottomAccessory(*list, index, forward);
    // The marker takes precedence over any strip.
    if (withMarker && index == newMessageIndex_) {
        row.cell = ZVMessageCellClass::AccessorizedWithNew;
    } else if (row.top == ZVMessageAccessoryClass::None &&
               row.bottom == ZVMessageAccessoryClass::None) {
        // A row without strips gets the Avatar cell only when its relation to the row above is
        // RelationNone. Any other relation gets Plain.
        row.cell = backward == ZVMessageArray::RelationNone ? ZVMessageCellClass::Avatar
                                                            : ZVMessageCellClass::Plain;
    } else {
        row.cell = ZVMessageCellClass::Accessorized;
    }
    return row;
}

qreal ZVConversationCells::heightForRowAtIndex(qsizetype index) const {
    const auto list = messages();
    if (!list || index < 0 || index >= list->count()) {
        return 0;
    }
    // A snapshot of everything that sets the height of every row at once.
    const RowHeightSettings settings{width(),    avatarSize_,       enableAccessories_,
                                     listStyle_, showFilePreviews_, DeviceLocale::generation()};
    // Any change in settings drops every kept height. RowHeightSettings defines only ==, hence the
    // negation.
    if (!(settings == keptRowSettings_)) {
        keptRowHeights_.clear();
        keptRowSettings_ = settings;
    }
    const auto& rows = list->messages();
    const auto at = static_cast<std::size_t>(index);
    const Message* message = rows[at].get();
    const Message* previous = at > 0 ? rows[at - 1].get() : nullptr;
    const Message* next = at + 1 < rows.size() ? rows[at + 1].get() : nullptr;
    // Matches measureRowAtIndex, which adds the marker's height only when accessories are on.
    const bool marker = enableAccessories_ && index == newMessageIndex_;
    const auto stampOf = [](const Message* neighbour) {
        // A missing neighbour's stamp counts as 0.
        return neighbour ? neighbour->changeStamp() : 0;
    };
    const auto found = keptRowHeights_.find(message);
    if (found != keptRowHeights_.end()) {
        const KeptRowHeight& kept = found->second;
        const ZVMessageRepresentation* model = message->madeRepresentation();
        // A kept height is used only when every recorded state still matches. A message with no
        // model made yet never matches.
        if (kept.messageStamp == message->changeStamp() && kept.model == model && model &&
            kept.modelRevision == model->revision() && kept.previous == previous &&
            kept.previousStamp == stampOf(previous) && kept.next == next &&
            kept.nextStamp == stampOf(next) && kept.marker == marker) {
            return kept.height;
        }
    }
    bool keep = false;
    const qreal height = measureRowAtIndex(*list, index, &keep);
    // A row that may not be kept also loses any stale entry, so the next query measures it again.
    if (!keep) {
        if (found != keptRowHeights_.end()) {
            keptRowHeights_.erase(found);
        }
        return height;
    }
    // Rows that left the list are dropped now and then, all at once.
    if (keptRowHeights_.size() > 2 * rows.size() + 64) {
        keptRowHeights_.clear();
    }
    // This is not null here, because `keep` is true only when the same model cast as rich was
    // found built.
    const ZVMessageRepresentation* model = message->madeRepresentation();
    keptRowHeights_[message] = KeptRowHeight{message->changeStamp(),
                                             model,
                                             model->revision(),
                                             previous,
                                             stampOf(previous),
                                             next,
                                             stampOf(next),
                                             marker,
                                             height};
    return height;
}

qreal ZVConversationCells::measureRowAtIndex(const ZVMessageArray& list, qsizetype index,
                                             bool* keep) const {
    const auto& message = list[index];
    // Classed without the marker, whose height is added separately below.
    const RowClasses row = rowClassesAtIndex(index, false);
    // A message with no type counts as type 0.
    const int type = message->messageType().value_or(0);
    qreal height = ZVMessageViewHeight(
        row.view, message,
        ZVMessageCell::messageViewWidth(*this, *message, row.view, row.groupedWithPrevious), *this);
    // Each strip's height is added for its class at the table's width.
    height += ZVMessageAccessoryHeight(row.top, message.get(), width()) +
              ZVMessageAccessoryHeight(row.bottom, message.get(), width());
    if (enableAccessories_ && index == newMessageIndex_) {
        height += ZVMessageNewIndicatorView::height();
    }
    // Adds the cell's own height for its class and grouping.
    height +=
        ZVMessageCellHeight(row.cell, message, *this, row.groupedWithNext, row.groupedWithPrevious);
    // Kept only where the height follows from the message, its display model and its neighbours
    // alone. Not: the last row (the send queue's state puts the resend strip under it), files and
    // link previews (their own state sets their heights), a join message (the conversation names
    // it), HTML e-mail (read state), subjects (the rows above decide), pins, tasks and separators
    // (the boards' own state).
    const auto* model =
        dynamic_cast<const ZVRichMessageRepresentation*>(message->madeRepresentation());
    *keep = index + 1 < list.count() && model && model->isBuilt() && !model->hasFilesOrPreviews() &&
            type != Message::TypeAdd && type != Message::TypeHtmlEmail &&
            (row.view == ZVMessageViewClass::Plain || row.view == ZVMessageViewClass::Text ||
             row.view == ZVMessageViewClass::System) &&
            message->subject().isEmpty();
    return height;
}

// --- data source ---

int ZVConversationCells::tableViewNumberOfRowsInSection(platform::TableView& /*table*/,
                                                        int /*section*/) {
    const auto list = messages();
    // Zero rows while the array is gone.
    return list ? static_cast<int>(list->count()) : 0;
}

std::shared_ptr<platform::TableViewCell> ZVConversationCells::tableViewCellForRowAtIndexPath(
    platform::TableView& table, platform::IndexPath path) {
    const auto list = messages();
    const auto message = messageByIndexPath(path);
    if (!message) {
        // A row with no message still gets a blank cell, so the table is always given one.
        return std::make_shared<platform::TableViewCell>();
    }
    const RowClasses row = rowClassesAtIndex(path.row, true);
    const QString identifier = row.reuseIdentifier();
    // A dequeued cell that is not a ZVMessageCell is dropped by the cast, and a new cell is made
    // in its place.
    auto cell = std::dynamic_pointer_cast<ZVMessageCell>(table.dequeueReusableCell(identifier));
    if (!cell) {
        // The cell gets a weak reference back, so it does not keep this object alive.
        cell = ZVMakeMessageCell(row.cell, weak_from_this(), row.view, identifier, row.top,
                                 row.bottom);
    }
    // Plain cells take no avatar size.
    if (row.cell != ZVMessageCellClass::Plain) {
        cell->setAvatarSize(avatarSizeForMessageType(message->messageType().value_or(0)));
    }
    cell->setGroupedWithNext(row.groupedWithNext);
    cell->setGroupedWithPrevious(row.groupedWithPrevious);
    cell->setMessage(message);
    // A row with a load-more strip above it gets the gap to the row above in seconds. Example:
    // posts 90000 ms apart give 90.0.
    if (row.top == ZVMessageAccessoryClass::LoadMoreTop && path.row > 0) {
        const auto& previous = (*list)[path.row - 1];
        cell->setMessageInterval(double(previous->postedTime().msecsTo(message->postedTime())) /
                                 1000.0);
    }
    return cell;
}

bool ZVConversationCells::tableViewCanMoveRowAtIndexPath(platform::TableView& /*table*/,
                                                         platform::IndexPath path) {
    const auto message = messageByIndexPath(path);
    // Separators cannot be dragged, and rows out of range cannot be moved.
    return message && !message->isOfType(Message::TypeSeparator);
}

std::optional<qreal> ZVConversationCells::tableViewHeightForRowAtIndexPath(
    platform::TableView& /*table*/, platform::IndexPath path) {
    // Always gives a height, never nullopt. A row out of range gets 0.
    return heightForRowAtIndex(path.row);
}
