/*
 * A conversation's messages screen. It builds a table of message rows with a header row, a writers
 * line, a composer used as the bottom view, horizon markers and a floating scroll-to-bottom
 * button. make constructs the screen and then calls build, which needs shared ownership for its
 * weak self-references. The screen observes a fixed list of conversation keys and the profile's
 * client flags through one handler, and observeChange dispatches each key to the updates it needs.
 * The per-message operations and the edit, inset and keyboard hooks run the base class first
 * (commitEdit excepted), then any action registered in ZVConversationScreenActions. Every deferred
 * call holds the screen weakly and is cancelled in releaseObservers.
 */
#include "MessageFlow/screen/ZVConversationViewController.h"

#include "MessageFlow/markers/ZVHorizonIndicators.h"
#include "MessageFlow/pages/ZVConversationPageSet.h"
#include "MessageFlow/pages/ZVWritersView.h"
#include "MessageFlow/rows/ZVConversationCells.h"
#include "MessageFlow/screen/ZVConversationComposer.h"
#include "MessageFlow/screen/ZVConversationScreenActions.h"
#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/model/Contact.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/ConversationWriters.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVConversationMembers.h"
#include "ZelvoKit/model/ZVMessageArray.h"
#include "ZelvoKit/model/ZVMessageRepresentation.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/text/ZVLocalization.h"
#include "files/views/ZVFileView.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Format.h"
#include "platform/ui/animation/ViewAnimation.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/resources/Images.h"
#include "toolkit/tables/ZVTableMessage.h"
#include "toolkit/tables/ZVTableView.h"
#include "toolkit/widgets/avatars/ZVAvatarView.h"

#include <QtCore/QSet>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

const QStringList& ZVConversationViewController::observedKeys() {
    // Built once. observeConversation registers the keys in this order, one at a time.
    static const QStringList keys{
        u"messages"_s,          u"isLoading"_s,        u"can_post"_s,
        u"writers"_s,           u"memberHorizons"_s,   u"members"_s,
        u"loadState"_s,         u"forwardedMessage"_s, u"is_url_preview_disabled"_s,
        u"has_email_subject"_s, u"subject"_s};
    return keys;
}

std::shared_ptr<ZVConversationViewController> ZVConversationViewController::make(
    const std::shared_ptr<Conversation>& conversation, int page) {
    // build runs after the constructor because it calls shared_from_this, which works only once a
    // shared_ptr owns the object.
    auto screen = std::make_shared<ZVConversationViewController>(conversation, page);
    screen->build(page);
    return screen;
}

ZVConversationViewController::ZVConversationViewController(
    const std::shared_ptr<Conversation>& conversation, int /*page*/)
    : conversation_(conversation) {
    // Without a session, userProfile_ stays null; the checks below then treat every profile
    // setting as its default.
    if (const auto session = conversation_ ? conversation_->repositorySession() : nullptr) {
        userProfile_ = session->profile();
    }
    setTrackingCategory(kTrackingCategory);
    if (conversation_) {
        setTitle(conversation_->topicText());
    }
}

ZVConversationViewController::~ZVConversationViewController() {
    // releaseObservers also sets this flag, so observers are released only once.
    if (!observersReleased_) {
        releaseObservers();
    }
    requestedHeightObservation_ = {};
    if (messageEditor_) {
        // The composer's callback is cleared before the composer is removed, so nothing reaches
        // this half-destroyed screen.
        messageEditor_->setOnEditMessage({});
        messageEditor_->removeFromSuperview();
        messageEditor_.reset();
    }
}

std::weak_ptr<ZVConversationViewController> ZVConversationViewController::weakPage() {
    // Valid only on a screen owned by a shared_ptr, as make guarantees.
    return std::static_pointer_cast<ZVConversationViewController>(shared_from_this());
}

void ZVConversationViewController::build(int page) {
    // With no conversation, no table or row model is made; the other methods check for this and
    // return.
    if (!conversation_) {
        return;
    }
    const auto root = view();
    auto table = platform::View::make<ZVTableView>(root->bounds());
    setTable(table);
    // Loading starts before the row model takes the conversation's message list.
    conversation_->loadMessages();

    cells_ = ZVConversationCells::make(table, conversation_->messages(), page);
    cells_->setTableAndBottomViewController(
        std::static_pointer_cast<ZVTableAndBottomViewController>(shared_from_this()));
    updateAvatars();
    cells_->setShowFilePreviews(
        !(userProfile_ && userProfile_->isClientFlagSet(kNoInlineImagesFlag)));
    cells_->setEnableAccessories(true);
    cells_->setEmptyText(kEmptyText);
    table->setDataSource(cells_);
    cells_->addMessageMenuHandler(table);

    startMessage_ = platform::View::make<ZVTableMessage>();
    startMessage_->setSeparatorBelow(true);
    startMessage_->setMarginWidth(cells_->screenEdgeSpacing());
    setBottomSpacing(kBottomSpacing);
    updateWriters();

    observeConversation();
    // The base made this screen the table's delegate with setTable.
    table->setSeparatorColor(Qt::transparent);

    messageEditor_ = ZVConversationComposer::make(conversation_, cells_);
    if (messageEditor_) {
        // The composer is first laid out at its initial height, then at the height it asks for.
        // Later requests arrive through observeChange under kRequestedHeightKey.
        layoutComposer(ZVConversationComposer::kInitialHeight);
        layoutComposer(messageEditor_->requestedHeight());
        const auto weak = weakPage();
        requestedHeightObservation_ = messageEditor_->observe(
            ZVConversationComposer::kRequestedHeightKey, [weak](const QString& key) {
                if (const auto screen = weak.lock()) {
                    screen->observeChange(key);
                }
            });
        // The composer's up-arrow request leads to editLastMessage, which runs the registered
        // action, if any.
        messageEditor_->setOnEditMessage([weak] {
            if (const auto screen = weak.lock()) {
                screen->editLastMessage();
            }
        });
    }

    horizonIndicators_ = std::make_shared<ZVHorizonIndicators>(conversation_, cells_);
    preloadImages();
    updateStartMessage();
    // The header gets the full width before it is installed, because the table measures it on
    // installation.
    startMessage_->setFrame(QRectF(0, 0, root->bounds().width(), kHeaderHeight));
    table->setTableHeaderView(startMessage_);

    const QImage image = platform::Images::named(kButtonImage);
    scrollToBottomButton_ = platform::Button::make(platform::Button::Type::Custom);
    scrollToBottomButton_->setImage(image, platform::Button::Normal);
    scrollToBottomButton_->sizeToFit();
    // Grows the tap area by kButtonPadding on every side and keeps the centre. For example, a
    // 30×30 image with a padding of 8 becomes 46×46.
    scrollToBottomButton_->setFrame(scrollToBottomButton_->frame().adjusted(
        -kButtonPadding, -kButtonPadding, kButtonPadding, kButtonPadding));
    {
        const auto weak = weakPage();
        scrollToBottomButton_->addTarget(platform::Control::TouchUpInside,
                                         [weak](platform::Control&) {
                                             if (const auto screen = weak.lock()) {
                                                 screen->scrollToBottom();
                                             }
                                         });
    }

    // Success or failure, the markers show.
    const std::weak_ptr<ZVHorizonIndicators> markers = horizonIndicators_;
    // The markers are held weakly, so the report's completion does not keep them alive after the
    // screen is gone.
    const auto showMarkers = [markers] {
        if (const auto indicators = markers.lock()) {
            indicators->appear();
        }
    };
    conversation_->reportConversationOpened(showMarkers,
                                            [showMarkers](const ZVErrorPtr&) { showMarkers(); });
}

void ZVConversationViewController::observeConversation() {
    const auto weak = weakPage();
    // One handler serves every conversation key and the client-flags key. observeChange tells them
    // apart by name.
    const auto handler = [weak](const QString& key) {
        if (const auto screen = weak.lock()) {
            screen->observeChange(key);
        }
    };
    // One registration per key, so that the order of registration is the order of the keys.
    for (const QString& key : observedKeys()) {
        conversationObservations_.push_back(conversation_->observe(key, handler));
    }
    if (userProfile_) {
        clientFlagsObservation_ =
            userProfile_->observe(QString(ZVUserProfile::ClientFlagsKey), handler);
    }
}

void ZVConversationViewController::observeChange(const QString& key) {
    if (!conversation_ || !cells_) {
        return;
    }
    // New messages affect the header, the rows, the read timer, the preloaded images and the
    // markers.
    if (key == u"messages"_s) {
        updateStartMessage();
        reinstallStartMessage();
        reloadTableData();
        resetConsumeMessagesTimer();
        preloadImages();
        horizonIndicators_->updatePositions();
        horizonIndicators_->refresh();
    } else if (key == u"writers"_s) {
        if (updateWriters()) {
            reloadTableData();
        }
    } else if (key == u"isLoading"_s) {
        // While a gap is being filled, its message is saved as the anchor, so the rows around the
        // gap stay where the user sees them.
        const auto& request = conversation_->loadRequest();
        if (request && (request->type() == ZVConversationLoadRequest::GapAfter ||
                        request->type() == ZVConversationLoadRequest::GapBefore)) {
            cells_->saveAnchorMessageNr(request->messageNr());
        }
        updateStartMessage();
    } else if (key == ZVConversationComposer::kRequestedHeightKey) {
        // Requested heights are applied only while the composer is the bottom view.
        if (messageEditor_ && bottomView() == messageEditor_) {
            setBottomViewHeight(messageEditor_->requestedHeight());
        }
    } else if (key == u"can_post"_s) {
        setEditorVisible(conversation_->canPost());
    } else if (key == u"has_email_subject"_s || key == u"subject"_s) {
        if (messageEditor_) {
            messageEditor_->updateSubject();
        }
    } else if (key == u"members"_s) {
        horizonIndicators_->refreshNames();
        horizonIndicators_->refresh();
        updateAvatars();
    } else if (key == u"memberHorizons"_s) {
        horizonIndicators_->refresh();
    } else if (key == ZVUserProfile::ClientFlagsKey) {
        updateAvatars();
        cells_->setShowFilePreviews(
            !(userProfile_ && userProfile_->isClientFlagSet(kNoInlineImagesFlag)));
        horizonIndicators_->updatePositions();
    } else if (key == u"loadState"_s) {
        updateStartMessage();
    } else if (key == u"forwardedMessage"_s) {
        forwardMessage();
    } else if (key == u"is_url_preview_disabled"_s) {
        // Each message rebuilds its representation under the changed setting before the rows are
        // reloaded.
        if (const auto& list = conversation_->messages()) {
            for (const auto& message : list->messages()) {
                message->updateRepresentation();
            }
        }
        reloadTableData();
    }
}

void ZVConversationViewController::forwardMessage() {
    // Nothing to paste without a forwarded message.
    if (!conversation_ || !conversation_->forwardedMessage()) {
        return;
    }
    // Kept for the composer that comes later when there is none now.
    if (!messageEditor_) {
        return;
    }
    // Cleared after pasting, so the same message is pasted only once, whether the call comes from
    // the observer or from viewWillAppear.
    messageEditor_->pasteMessage(conversation_->forwardedMessage(), true);
    conversation_->setForwardedMessage(nullptr);
}

void ZVConversationViewController::layoutComposer(qreal height) {
    if (!messageEditor_) {
        return;
    }
    const QRectF frame = messageEditor_->frame();
    // Keeps the composer's origin and only sets its width and height.
    messageEditor_->setFrame(QRectF(frame.x(), frame.y(), view()->bounds().width(), height));
    messageEditor_->layoutIfNeeded();
}

qreal ZVConversationViewController::composerHeight() const {
    // Zero whenever the composer is not the bottom view, for example when posting is not allowed.
    // The scroll logic then measures from the table's own bottom.
    return messageEditor_ && bottomView() == messageEditor_ ? messageEditor_->frame().height() : 0;
}

void ZVConversationViewController::setEditorVisible(bool visible) {
    // Does nothing when the composer's presence already matches visible.
    if (!messageEditor_ || (bottomView() == messageEditor_) == visible) {
        return;
    }
    if (visible) {
        setBottomView(messageEditor_);
        // The composer is laid out at its current height, then the bottom view takes the height
        // the composer asks for.
        layoutComposer(messageEditor_->frame().height());
        setBottomViewHeight(messageEditor_->requestedHeight());
    } else {
        setBottomView(nullptr);
    }
}

QString ZVConversationViewController::description() const {
    return platform::format(u"CVC: <%@>"_s,
                            conversation_ ? conversation_->conversationId() : QString());
}

// --- appearance ---

void ZVConversationViewController::viewWillAppear(bool animated) {
    ZVTableAndBottomViewController::viewWillAppear(animated);
    if (!conversation_ || !cells_) {
        return;
    }
    // The horizon is renewed on every appearance, subject to kHorizonHold.
    updateOwnHorizon();
    // The first appearance builds the views and, for a new conversation, creates it after a
    // deferral. Later appearances only reload the rows.
    if (!viewHasAppeared_) {
        initViews();
        if (conversation_->isNewConversation()) {
            const auto weak = weakPage();
            createConversationTimer_ = platform::Scheduler::main().after(kDeferral, [weak] {
                if (const auto screen = weak.lock()) {
                    screen->createConversation();
                }
            });
        }
    } else {
        cells_->reloadData();
    }
    resetConsumeMessagesTimer();
    horizonIndicators_->updatePositions();
    // Pastes a forwarded message that was set while this screen was away.
    forwardMessage();
}

void ZVConversationViewController::initViews() {
    // A navigation controller gives its screen its frame only after telling it that it will
    // appear. The rows are measured for the width and made for the height they will have, not
    // for the frame this view was made with, which would measure every row again and make
    // cells for rows that end up out of sight.
    const auto* navigation = navigationController();
    // The frame comes from the navigation controller only when this screen is its direct child and
    // its view is loaded.
    if (navigation && parentViewController() == navigation && navigation->isViewLoaded()) {
        const QRectF frame = navigation->contentFrameFor(*this);
        platform::ViewAnimation::performWithoutAnimation([&] { view()->setFrame(frame); });
    }
    setEditorVisible(conversation_->canPost());
    // The rows are filled where the first unread puts them, not at the top first.
    table()->setDefersRows(true);
    view()->layoutIfNeeded();
    cells_->reloadData();
    scrollToUnreadAnimated(false);
    table()->setDefersRows(false);
    platform::EdgeInsets inset;
    inset.bottom = table()->contentInset().bottom;
    table()->doSetContentInset(inset);
    // Runs before viewHasAppeared_ is set, so reloadTableData still returns early during this
    // setup.
    viewWasScrolled();
    viewHasAppeared_ = true;
}

void ZVConversationViewController::viewDidAppear(bool animated) {
    ZVTableAndBottomViewController::viewDidAppear(animated);
    // Skipped when viewWillAppear bailed out before initViews.
    if (viewHasAppeared_) {
        viewWasScrolled();
    }
}

void ZVConversationViewController::viewWillDisappear(bool animated) {
    ZVTableAndBottomViewController::viewWillDisappear(animated);
    // The read timer stops when the screen leaves; viewWillAppear starts it again.
    consumeMessagesTimer_.cancel();
}

void ZVConversationViewController::viewWillLayoutSubviews() {
    ZVTableAndBottomViewController::viewWillLayoutSubviews();
    if (horizonIndicators_) {
        // Keeps the markers above any view that the base layout may have put over them.
        horizonIndicators_->bringToTop();
    }
    placeScrollToBottomButton();
}

void ZVConversationViewController::bottomViewPlaced() {
    placeScrollToBottomButton();
}

void ZVConversationViewController::placeScrollToBottomButton() {
    if (!scrollToBottomButton_ || !table()) {
        return;
    }
    // On the composer's top wherever it stands: grown by its files or its subject, or riding on
    // the keyboard. Left where it was, it would lie over Send and take its taps.
    const QRectF tableFrame = table()->frame();
    // With the composer shown, the button sits on the composer's top; otherwise it sits on the
    // table's bottom. Either way it is kButtonInset in from the right edge and up from that base.
    const qreal base = composerHeight() > 0 ? bottomView()->frame().top() : tableFrame.bottom();
    scrollToBottomButton_->setCenter(
        QPointF(tableFrame.right() - kButtonInset, base - kButtonInset));
}

void ZVConversationViewController::viewDidLayoutSubviews() {
    ZVTableAndBottomViewController::viewDidLayoutSubviews();
    if (horizonIndicators_) {
        horizonIndicators_->updatePositions();
    }
}

void ZVConversationViewController::createConversation() {
    if (!conversation_ || !conversation_->isNewConversation()) {
        return;
    }
    const auto session = conversation_->repositorySession();
    // Any pending create request for this conversation's session stops a second one.
    for (const auto& request : ZVApi::api().pendingRequests()) {
        if (request->tag() == ZVApiRequest::TagConversationCreate &&
            request->session() == session) {
            return;
        }
    }
    // Commits with no members added.
    conversation_->sortedMembers()->commitAdds({}, {});
}

// --- header row, writers, avatars ---

void ZVConversationViewController::updateStartMessage() {
    if (!conversation_ || !startMessage_) {
        return;
    }
    // Start types not listed below leave the header's text as it was.
    const int type = conversation_->startType();
    startMessage_->setActivity(type == Conversation::StartLoading);
    // Gives nullopt when there is no number, no list, or the message is not loaded. In those cases
    // the text is left unchanged.
    const auto textOf = [this](std::optional<std::int64_t> nr) -> std::optional<QString> {
        const auto& list = conversation_->messages();
        if (!nr || !list) {
            return std::nullopt;
        }
        if (const auto message = list->messageByNr(*nr)) {
            return message->localizedMessage();
        }
        return std::nullopt;
    };
    std::optional<QString> text;
    switch (type) {
        case Conversation::StartMoreAbove:
            text = kMoreAboveText;
            break;
        case Conversation::StartLoading:
            text = kLoadingText;
            break;
        case Conversation::StartBeginning:
        case Conversation::StartJoined:
            text = textOf(conversation_->joinMessageNr());
            break;
        case Conversation::StartDisclosed:
            text = textOf(conversation_->discloseMessageNr());
            break;
        case Conversation::StartDeleted:
            text = kDeletedText;
            break;
        default:
            break;
    }
    if (text) {
        startMessage_->setText(*text);
    }
    const qreal before = startMessage_->frame().height();
    startMessage_->setFrame(startMessage_->frame());
    startMessage_->setNeedsLayout();
    // The header is reinstalled only if its height changed by more than a float epsilon and it is
    // still the table's header.
    if (std::abs(startMessage_->frame().height() - before) >
            std::numeric_limits<float>::epsilon() &&
        table() && table()->tableHeaderView() == startMessage_) {
        reinstallStartMessage();
    }
}

void ZVConversationViewController::reinstallStartMessage() {
    if (!table() || !startMessage_) {
        return;
    }
    const auto& table = this->table();
    const qreal before = table->contentSize().height();
    // The table measures its header only when it is installed.
    table->setTableHeaderView(nullptr);
    table->setTableHeaderView(startMessage_);
    // Every row lies below the header: by what it grew or shrank the offset moves too, so that
    // the rows stay where the user sees them (and the bottom stays the bottom).
    const qreal delta = table->contentSize().height() - before;
    // Moves the offset by the change in content height, never below 0. For example, a header that
    // grows by 20 moves an offset of 500 to 520. This is skipped before the first appearance and
    // during an animated scroll.
    if (viewHasAppeared_ && delta != 0 && !animatingScroll()) {
        table->setContentOffset(QPointF(0, std::max<qreal>(0, table->contentOffset().y() + delta)));
    }
}

bool ZVConversationViewController::updateWriters() {
    if (!conversation_ || !table()) {
        return false;
    }
    const auto& writers = conversation_->hasWriters() ? conversation_->writers() : nullptr;
    // No writers, or an empty writers list, both count as nobody writing.
    const bool writing = writers && writers->count() > 0;
    bool changed = false;
    // The writers view is made or dropped only when the writing state flips. The return value lets
    // observeChange reload the rows only then.
    if (writing != (writersView_ != nullptr)) {
        changed = true;
        if (writing) {
            writersView_ = platform::View::make<ZVWritersView>(cells_);
            table()->setBottomView(writersView_);
            setBottomSpacing(kWritersBottomSpacing);
        } else {
            table()->setBottomView(nullptr);
            writersView_.reset();
            setBottomSpacing(kBottomSpacing);
        }
    }
    if (writersView_) {
        // For example, one writer gets kIsWriting after the name list, and two or more get
        // kAreWriting.
        writersView_->setLabel(
            platform::format(u"%@ %@"_s, ZVLocalization::nameListAsString(writers->nameList()),
                             writers->count() < 2 ? kIsWriting : kAreWriting));
    }
    return changed;
}

void ZVConversationViewController::updateAvatars() {
    if (!cells_) {
        return;
    }
    // With avatars turned off the size is 0. Otherwise it depends on whether the view is wider
    // than kLargeAvatarWidth.
    if (userProfile_ && !userProfile_->avatarsEnabled()) {
        cells_->setAvatarSize(0);
    } else {
        cells_->setAvatarSize(view()->bounds().width() > kLargeAvatarWidth ? kLargeAvatars
                                                                           : kSmallAvatars);
    }
}

void ZVConversationViewController::preloadImages() {
    if (!conversation_ || !conversation_->messages()) {
        return;
    }
    // With no profile, both previews and avatars count as on.
    const bool previews = !userProfile_ || userProfile_->filePreviewsEnabled();
    const bool avatars = !userProfile_ || userProfile_->avatarsEnabled();
    const auto session = conversation_->repositorySession();
    // An avatar is the poster's: one preload for each poster, however many messages they wrote.
    QSet<QString> posters;
    for (const auto& message : conversation_->messages()->messages()) {
        if (const auto representation = message->representation()) {
            if (const auto files = representation->files()) {
                for (const auto& file : *files) {
                    ZVFileView::viewForFile(file, previews ? kPreviewFileKind : kPlainFileKind);
                }
            }
        }
        // Posters are collected only when there is a session, so the loop below always has one.
        if (avatars && session) {
            posters.insert(message->accountId());
        }
    }
    for (const QString& poster : std::as_const(posters)) {
        if (const auto contact = session->contactFromId(poster)) {
            ZVAvatarView::preloadAvatarForContact(*contact, cells_->avatarSize());
        }
    }
}

// --- the page's operations on messages ---

void ZVConversationViewController::focusMessage(std::int64_t messageNr) {
    // This method and those that follow forward to the shared actions; an action that is not
    // registered makes the call do nothing.
    if (const auto& action = ZVConversationScreenActions::shared().focusMessage) {
        action(*this, messageNr);
    }
}

void ZVConversationViewController::editMessage(const std::shared_ptr<Message>& message) {
    if (const auto& action = ZVConversationScreenActions::shared().editMessage) {
        action(*this, message);
    }
}

void ZVConversationViewController::quoteMessage(const std::shared_ptr<Message>& message) {
    if (const auto& action = ZVConversationScreenActions::shared().quoteMessage) {
        action(*this, message);
    }
}

void ZVConversationViewController::quoteMessage(const std::shared_ptr<Message>& message,
                                                const QString& text) {
    if (const auto& action = ZVConversationScreenActions::shared().quoteMessageText) {
        action(*this, message, text);
    }
}

void ZVConversationViewController::selectMessage(const std::shared_ptr<Message>& message) {
    if (const auto& action = ZVConversationScreenActions::shared().selectMessage) {
        action(*this, message);
    }
}

void ZVConversationViewController::editLastMessage() {
    if (const auto& action = ZVConversationScreenActions::shared().editLastMessage) {
        action(*this);
    }
}

void ZVConversationViewController::setTopInset(qreal inset) {
    ZVTableAndBottomViewController::setTopInset(inset);
    if (const auto& action = ZVConversationScreenActions::shared().setTopInset) {
        action(*this, inset);
    }
}

void ZVConversationViewController::setEditing(bool editing, bool animated) {
    ZVTableAndBottomViewController::setEditing(editing, animated);
    if (const auto& action = ZVConversationScreenActions::shared().setEditing) {
        action(*this, editing, animated);
    }
}

void ZVConversationViewController::commitEdit() {
    // A refused edit keeps its editor open, with everything in it.
    if (const auto& action = ZVConversationScreenActions::shared().commitEdit;
        action && !action(*this)) {
        return;
    }
    ZVTableAndBottomViewController::commitEdit();
}

void ZVConversationViewController::keyboardWillShow(const platform::Notification& notification) {
    ZVTableAndBottomViewController::keyboardWillShow(notification);
    if (const auto& action = ZVConversationScreenActions::shared().keyboardWillShow) {
        action(*this, notification);
    }
}

void ZVConversationViewController::keyboardWillChangeFrame(
    const platform::Notification& notification) {
    ZVTableAndBottomViewController::keyboardWillChangeFrame(notification);
    if (const auto& action = ZVConversationScreenActions::shared().keyboardWillChangeFrame) {
        action(*this, notification);
    }
}

void ZVConversationViewController::keyboardWillHide(const platform::Notification& notification) {
    ZVTableAndBottomViewController::keyboardWillHide(notification);
    if (const auto& action = ZVConversationScreenActions::shared().keyboardWillHide) {
        action(*this, notification);
    }
}

void ZVConversationViewController::closeSidecar() {
    // Brings the page set back to the messages page.
    if (auto* pages = ZVConversationPageSet::conversationPages()) {
        pages->setActivePageIndex(ZVConversationPageSet::MessagesPage);
    }
}

// --- rows ---

std::optional<qreal> ZVConversationViewController::tableViewHeightForRowAtIndexPath(
    platform::TableView& table, platform::IndexPath path) {
    return cells_ ? cells_->tableViewHeightForRowAtIndexPath(table, path) : std::nullopt;
}

void ZVConversationViewController::tableViewWillDisplayCell(platform::TableView& table,
                                                            platform::TableViewCell& cell,
                                                            platform::IndexPath path) {
    if (cells_) {
        cells_->tableViewWillDisplayCell(table, cell, path);
    }
}

void ZVConversationViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                    platform::IndexPath path) {
    if (cells_) {
        cells_->tableViewDidSelectRowAtIndexPath(table, path);
    }
}

void ZVConversationViewController::tableViewDidUnhighlightRowAtIndexPath(platform::TableView& table,
                                                                         platform::IndexPath path) {
    if (cells_) {
        cells_->tableViewDidUnhighlightRowAtIndexPath(table, path);
    }
}

void ZVConversationViewController::tableViewDidHighlightRowAtIndexPath(platform::TableView& table,
                                                                       platform::IndexPath path) {
    if (cells_) {
        cells_->tableViewDidHighlightRowAtIndexPath(table, path);
    }
    const auto* pages = ZVConversationPageSet::conversationPages();
    // On a tablet, highlighting a row while a side page is active closes that page after a
    // deferral.
    if (platform::Application::shared().userInterfaceIdiom() == platform::UserInterfaceIdiom::Pad &&
        pages && pages->activePageIndex() != ZVConversationPageSet::MessagesPage) {
        const auto weak = weakPage();
        closeSidecarTimer_ = platform::Scheduler::main().after(kDeferral, [weak] {
            if (const auto screen = weak.lock()) {
                screen->closeSidecar();
            }
        });
    }
}

std::optional<platform::IndexPath> ZVConversationViewController::tableViewWillSelectRowAtIndexPath(
    platform::TableView& table, platform::IndexPath path) {
    const auto weak = weakPage();
    // The composer gives up the keyboard after a deferral. The path is returned unchanged, so the
    // selection goes ahead.
    endEditingTimer_ = platform::Scheduler::main().after(kDeferral, [weak] {
        if (const auto screen = weak.lock(); screen && screen->messageEditor_) {
            screen->messageEditor_->resignComposer();
        }
    });
    if (cells_) {
        cells_->tableViewWillSelectRowAtIndexPath(table, path);
    }
    return path;
}

void ZVConversationViewController::tableViewContentHeightWillChange(ZVTableView& tableView,
                                                                    qreal delta) {
    ZVTableAndBottomViewController::tableViewContentHeightWillChange(tableView, delta);
    // The markers follow the content as its height changes.
    if (horizonIndicators_) {
        horizonIndicators_->updatePositions();
    }
}

// --- size changes ---

// Whatever changed the table's width (the window, the split view's columns, the page menu's strip),
// no row keeps a height measured for the old one: its text would be cut, or a line left blank.
void ZVConversationViewController::tableWidthWillChange() {
    // The anchor saved here is scrolled back to by remeasureRows once the width has changed.
    if (viewHasAppeared_ && cells_) {
        cells_->saveAnchorMessage();
    }
}

void ZVConversationViewController::tableWidthDidChange() {
    if (viewHasAppeared_) {
        remeasureRows();
    }
}

void ZVConversationViewController::remeasureRows() {
    // Does nothing once observers are released, so a width change during teardown does not rebuild
    // the rows.
    if (!cells_ || observersReleased_) {
        return;
    }
    // The header is measured and installed again at the new width before the rows are reloaded and
    // scrolled back to the anchor.
    updateStartMessage();
    reinstallStartMessage();
    cells_->reloadData();
    cells_->scrollToAnchorMessage();
    horizonIndicators_->updatePositions();
    updateBottomView();
}

// --- lifecycle ---

void ZVConversationViewController::releaseObservers() {
    // Cancels the read timer and every deferred call aimed at the screen, so none of them runs on
    // a released screen.
    consumeMessagesTimer_.cancel();
    // Every delayed call aimed at the screen.
    scrollEvaluationTimer_.cancel();
    loadMoreTimer_.cancel();
    createConversationTimer_.cancel();
    closeSidecarTimer_.cancel();
    endEditingTimer_.cancel();
    if (conversation_) {
        // Reports that the user is no longer writing in this conversation.
        conversation_->setWritingStatus(false, 0);
    }
    conversationObservations_.clear();
    clientFlagsObservation_ = {};
    // Set before the base releases its own observers. The destructor checks it, and remeasureRows
    // stops on it.
    observersReleased_ = true;
    ZVTableAndBottomViewController::releaseObservers();
}
