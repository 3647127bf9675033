/*
 * Builds the long-press menu of a message row. menuWillAppear clears the state left from the last
 * showing, takes the pressed row's message and picks one of three menus. A highlighted
 * link-preview card gets only "Remove link preview", and a highlighted contact avatar gets the
 * profile and direct-conversation options. Otherwise populateActionsEditAllowed adds options by
 * the message's type, state and page. Every option's action is wrapped by asOption, which holds
 * the menu weakly and sets optionChosen_ before running, so menuShowing() turns false at once. The
 * helpers in the anonymous namespace test files, text, assignees, the own account id and later
 * joiners.
 */
#include "MessageFlow/menus/ZVMessageMenu.h"

#include "MessageFlow/rows/cells/ZVAvatarMessageCell.h"
#include "MessageFlow/rows/cells/ZVMessageCell.h"
#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/markup/XMLEncoding.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVConversationMembers.h"
#include "ZelvoKit/model/ZVMember.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/text/StringUtils.h"
#include "app/shell/ZVAppServices.h"
#include "files/views/ZVFileView.h"
#include "platform/foundation/Format.h"
#include "toolkit/alerts/ZVActionMenu.h"
#include "toolkit/richtext/message/ZVRichMessageRepresentation.h"
#include "toolkit/tables/ZVTableView.h"
#include "toolkit/widgets/avatars/ZVAvatarView.h"

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kMessageMenuEllipsis = u"..."_s;

// A message with no file list counts as ready. A null file, or any file whose status is not
// OnService, makes it not ready, and that hides Copy and Forward.
bool messageMenuFilesReady(Message& message) {
    const auto files = message.representation()->files();
    if (!files) {
        return true;
    }
    for (const auto& file : *files) {
        if (!file || file->status() != File::Status::OnService) {
            return false;
        }
    }
    return true;
}

// True only when a rich representation exists and its attributed text is not empty.
bool messageMenuHasText(const std::shared_ptr<Message>& message) {
    const auto model = ZVRichMessageRepresentation::of(message);
    return model && !model->attributedText().isEmpty();
}

// A message with no assignee set counts as assigned to nobody.
bool messageMenuAssignedTo(const Message& message, const QString& accountId) {
    const auto& assignees = message.assignees();
    return assignees && assignees->contains(accountId);
}

// Gives an empty id when the message has no session or the session has no profile.
QString messageMenuSelfId(const Message& message) {
    const auto session = message.session();
    const auto profile = session ? session->profile() : nullptr;
    return profile ? profile->contactId() : QString();
}

// Someone of the conversation who cannot see the message: they joined after it.
bool messageMenuHasLaterJoiner(const Message& message, Conversation& conversation) {
    // A conversation without a sorted member list has no later joiner. Example: for message number
    // 100, a member whose joinMessageNr is 120 makes this true, and one at 90 does not.
    const auto& roster = conversation.sortedMembers();
    if (!roster) {
        return false;
    }
    for (const auto& member : *roster) {
        if (member && member->joinMessageNr() > message.messageNr()) {
            return true;
        }
    }
    return false;
}

}  // namespace

ZVMessageMenu::ZVMessageMenu(const std::shared_ptr<platform::TableView>& tableView, int page)
    : ZVActionMenuHost(tableView), page_(page) {}

ZVMessageMenu::~ZVMessageMenu() = default;

void ZVMessageMenu::registerFactory() {
    // Every table from now on gets a ZVMessageMenu attached for the given page, handed back as its
    // handler interface.
    ZVMessageMenuFactory::setFactory([](const std::shared_ptr<ZVTableView>& table, int page) {
        return std::static_pointer_cast<ZVMessageMenuHandler>(
            ZVActionMenuHost::attach<ZVMessageMenu>(table, page));
    });
}

std::weak_ptr<ZVMessageMenu> ZVMessageMenu::weakMenu() {
    // shared_from_this comes from ZVActionMenuHost, so the menu must already be owned by a
    // shared_ptr. The cast only narrows that pointer to this class.
    return std::static_pointer_cast<ZVMessageMenu>(ZVActionMenuHost::shared_from_this());
}

// Example: a 30-unit text is cut to at most 20 units, backing off to a grapheme boundary, and
// "..." is appended. A text of 20 units or fewer is quoted whole.
QString ZVMessageMenu::deleteConfirmation(Message& message) {
    QString text = message.localizedMessage();
    // Text longer than kConfirmTextLength UTF-16 units is the only case that is cut.
    if (text.size() > kConfirmTextLength) {
        text = leftAtGraphemeBoundary(text, kConfirmTextLength).toString() + kMessageMenuEllipsis;
    }
    // The card reads its message as markup: the user's text must show as typed.
    return platform::format(u"Are you sure you want to delete the message \"%@\"?",
                            xmlEncoded(text));
}

// --- choosing ---

void ZVMessageMenu::menuWillAppear() {
    // Cleared first, so that a press on something other than a message row leaves no old message
    // and no chosen option behind.
    message_.reset();
    optionChosen_ = false;
    const auto row = std::dynamic_pointer_cast<ZVMessageCell>(cell());
    const auto pressed = row ? row->message() : nullptr;
    if (!pressed) {
        return;
    }
    message_ = pressed;
    // A highlighted link-preview card returns with its one option and skips the base
    // menuWillAppear. Any other highlighted file is unlit and the row's overlay redrawn before the
    // normal menu is built.
    if (const auto fileView = row->highlightedFile()) {
        if (fileView->file() && fileView->file()->isUrlPreview()) {
            // The card alone is meant: the row is not kept lit.
            addOption(QString(), u"Remove link preview"_s, asOption(&ZVMessageMenu::removePreview));
            return;
        }
        fileView->setHighlighted(false);
        row->updateOverlay();
    }
    const auto conversation = pressed->conversation();
    const auto avatarRow = std::dynamic_pointer_cast<ZVAvatarMessageCell>(row);
    const auto& avatar = avatarRow ? avatarRow->avatar() : nullptr;
    // Only a highlighted avatar of contact type takes this branch. The menu points at the avatar,
    // and the contact's header is added when one can be made.
    if (avatar && avatar->isHighlighted() && avatar->type() == ZVAvatarView::kContact) {
        if (const auto header = ZVAppServices::shared().contactHeader(avatar->contact())) {
            menu()->addView(header);
        }
        menu()->setPointAtView(avatar);
        addOption(u"profile"_s, u"Show profile"_s, asOption(&ZVMessageMenu::profile));
        const auto& roster = conversation ? conversation->sortedMembers() : nullptr;
        // Example: a conversation with 2 members gets no "Send message", and one with 3 or more
        // does.
        if (roster && roster->count() >= kDialogMemberCount) {
            addOption(u"chat"_s, u"Send message"_s, asOption(&ZVMessageMenu::dialog));
        }
        ZVActionMenuHost::menuWillAppear();
        return;
    }
    // Edit rights mean the conversation allows posting. When there is no conversation, there are
    // no edit rights.
    populateActionsEditAllowed(conversation && conversation->canPost());
    ZVActionMenuHost::menuWillAppear();
}

// The same test as in menuWillAppear: the card points at a highlighted link preview, and otherwise
// wherever the host points it.
std::shared_ptr<platform::View> ZVMessageMenu::pointAtView() {
    const auto row = std::dynamic_pointer_cast<ZVMessageCell>(cell());
    if (const auto fileView = row ? row->highlightedFile() : nullptr;
        fileView && fileView->file() && fileView->file()->isUrlPreview()) {
        return fileView;
    }
    return ZVActionMenuHost::pointAtView();
}

void ZVMessageMenu::menuWillDisappear() {
    ZVActionMenuHost::menuWillDisappear();
    // Cleared after the base has run, so the next showing starts with no message and no chosen
    // option.
    message_.reset();
    optionChosen_ = false;
}

std::function<void()> ZVMessageMenu::asOption(void (ZVMessageMenu::*operation)()) {
    // Holds the menu weakly, so an option fired after the menu is destroyed does nothing.
    // optionChosen_ is set before the operation, so menuShowing() is already false while it runs.
    return [weak = weakMenu(), operation] {
        if (const auto menu = weak.lock()) {
            menu->optionChosen_ = true;
            (menu.get()->*operation)();
        }
    };
}

// File messages always get "Mark unread". "Delete file" is offered only with edit rights and uses
// the fixed confirmation "Delete file?".
void ZVMessageMenu::populateFileMessage(bool editAllowed) {
    addOption(u"markunread"_s, u"Mark unread"_s, asOption(&ZVMessageMenu::markUnread));
    if (editAllowed) {
        addOption(u"delete"_s, u"Delete file"_s, asOption(&ZVMessageMenu::deleteMessage), false,
                  u"Delete file?"_s);
    }
}

void ZVMessageMenu::populateActionsEditAllowed(bool editAllowed) {
    const auto shown = message();
    const auto conversation = shown ? shown->conversation() : nullptr;
    // A message that has gone since the press leaves the menu with no options.
    if (!shown) {
        return;
    }
    Message& m = *shown;
    if (m.isOfType(Message::TypeFile)) {
        populateFileMessage(editAllowed);
        return;
    }
    const bool text = m.isTextMessage();
    const bool deleted = m.isDeletedMessage();
    const bool html = m.isOfType(Message::TypeHtmlEmail);
    const bool task = m.isTask();
    const bool pinned = m.isPinned();
    const bool stillSending = m.isSending() || m.isFailed();
    const bool tasksPage = page_ == kTasksPage;
    // The same as edit rights plus either an editable message or a non-editable e-mail.
    const bool deleteRight = (m.canEdit() && editAllowed) ||
                             (!m.canEdit() && m.isOfType(Message::TypeEmail) && editAllowed);
    const bool readable = text && !deleted;
    // File readiness is checked only for a text message that is not deleted, so any other message
    // gets neither Copy nor Forward.
    const bool filesReady = readable && messageMenuFilesReady(m);

    if (m.canEdit()) {
        addOption(u"edit"_s, u"Edit message"_s, asOption(&ZVMessageMenu::edit));
    }
    if (readable && !tasksPage && !html && messageMenuHasText(shown)) {
        addOption(u"quote"_s, u"Quote"_s, asOption(&ZVMessageMenu::quote));
        // Selection mode, from which a part of the text is copied or quoted.
        addOption(u"select"_s, u"Select"_s, asOption(&ZVMessageMenu::selectMessage));
    }
    if (filesReady && !tasksPage && !html) {
        addOption(u"copy"_s, u"Copy"_s, asOption(&ZVMessageMenu::copyMessage));
    }
    if (filesReady) {
        addOption(u"forward"_s, u"Forward"_s, asOption(&ZVMessageMenu::forwardMessage));
    }
    // A conversation without a bwMessageNr, or no conversation at all, counts it as 0.
    const std::int64_t bwMessageNr =
        conversation ? conversation->bwMessageNr().value_or(0) : std::int64_t(0);
    // Example: with bwMessageNr 500, a pinned message numbered 480 is an old pin and gets no "Mark
    // unread", while one numbered 520 does.
    const bool oldPin = pinned && m.messageNr() < bwMessageNr;
    // "Mark unread" is offered for text messages only on the messages page, and never while the
    // message is still sending or has failed.
    if (!oldPin && !stillSending && text && page_ == kMessagesPage) {
        addOption(u"markunread"_s, u"Mark unread"_s, asOption(&ZVMessageMenu::markUnread));
    }
    if (html) {
        addOption(u"zoom"_s, u"Show email"_s, asOption(&ZVMessageMenu::showEmail));
    }
    if (editAllowed && !html && text && !stillSending && !task) {
        // A pinned message that is archived falls to the next branch and is offered "Pin" again
        // when its text is not empty.
        if (pinned && !m.isArchived()) {
            addOption(u"pin"_s, u"Unpin message"_s, asOption(&ZVMessageMenu::unpin), true);
        } else if (!m.message().isEmpty()) {
            addOption(u"pin"_s, u"Pin message"_s, asOption(&ZVMessageMenu::pin), true);
        }
    }
    if (text && !html && !task && editAllowed && !deleted) {
        addOption(u"task"_s, u"Create task"_s, asOption(&ZVMessageMenu::task), true);
    }
    // Shown only when nobody else has edited the task, which the TagEditedByOthers tag marks.
    if (deleteRight && task && !m.hasTag(Message::TagEditedByOthers)) {
        addOption(u"task"_s, u"Untask"_s, asOption(&ZVMessageMenu::untask), true);
    }
    if (task) {
        addOption(u"assign"_s, u"Assign"_s, asOption(&ZVMessageMenu::assign), !tasksPage);
        // "Assign to me" is hidden when the own account id is already among the assignees.
        if (!messageMenuAssignedTo(m, messageMenuSelfId(m))) {
            addOption(u"assigntome"_s, u"Assign to me"_s, asOption(&ZVMessageMenu::assignToMe),
                      !tasksPage);
        }
        if (tasksPage) {
            addOption(u"archive"_s, u"Archive"_s, asOption(&ZVMessageMenu::archive), true);
        }
    }
    // Disclosing history is offered only for messages that are not pinned, and only when some
    // member joined after the message.
    if (conversation && !pinned && messageMenuHasLaterJoiner(m, *conversation)) {
        addOption(u"disclose"_s, u"Disclose history"_s, asOption(&ZVMessageMenu::disclose), true);
    }
    // Anyone with the delete right gets a confirmation that quotes the message text.
    if (deleteRight) {
        addOption(u"delete"_s, u"Delete message"_s, asOption(&ZVMessageMenu::deleteMessage), true,
                  deleteConfirmation(m));
    } else if (html && m.isPending()) {
        // An e-mail that never left can go at once; one with the delete right is asked above.
        addOption(u"delete"_s, u"Delete message"_s, asOption(&ZVMessageMenu::deleteMessage));
    }
}
