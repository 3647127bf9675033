/*
 * Shows a conversation's roster: members in no team as one group, then each team row followed by
 * the roster members whose account ids are in that team. Observing the sorted members and the
 * `can_post` key rebuilds the rows and shows or hides the add row and the Add button. Editing,
 * which is refused for managed conversations, stacks a member-list view, a search bar and a
 * contact picker, slides the picker in, and turns the picker's checks into roster add and revoke
 * calls. Commit sends the pending adds to the service and cancel drops them. Pages must come from
 * `make`, because wiring needs `shared_from_this`.
 */
#include "accounts/people/ZVMembersViewController.h"

#include "MessageFlow/members/ZVMemberListView.h"
#include "MessageFlow/pages/ZVConversationPageSet.h"
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/Team.h"
#include "ZelvoKit/model/ZVConversationMembers.h"
#include "ZelvoKit/model/ZVMember.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "accounts/people/ZVContact.h"
#include "accounts/people/ZVContactListViewController.h"
#include "accounts/people/ZVMemberCell.h"
#include "accounts/people/ZVMemberMenu.h"
#include "accounts/people/ZVTeamCell.h"
#include "platform/ui/animation/ViewAnimation.h"
#include "platform/ui/controllers/navigation/BarButtonItem.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/text/AttributedText.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/dialogs/ZVArrayCellGroup.h"
#include "toolkit/dialogs/ZVDialogCells.h"
#include "toolkit/dialogs/ZVLabelCell.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/style/ZVTextStyles.h"
#include "toolkit/tables/ZVTableView.h"
#include "toolkit/widgets/ZVBackgroundView.h"
#include "toolkit/widgets/ZVInformationBanner.h"
#include "toolkit/widgets/ZVSearchBar.h"

#include <algorithm>

namespace {

const QString kSortedMembersKey = QString::fromLatin1(ZVConversationMembers::kSortedMembersKey);
const QString kCanPostKey = QStringLiteral("can_post");

// A group of member rows over `members`, each row the page's own height.
std::shared_ptr<ZVArrayCellGroup> memberRowsGroup(
    const std::vector<std::shared_ptr<ZVMember>>& members) {
    // Rows are keyed by position 0…n-1. The configuring lambda holds its own copy of the member
    // vector, so rows keep showing those members until the groups are rebuilt.
    QVariantList indexes;
    for (int i = 0; i < static_cast<int>(members.size()); ++i) {
        indexes << i;
    }
    auto group = std::make_shared<ZVArrayCellGroup>(
        indexes, ZVArrayCellGroup::CellClass::of<ZVMemberCell>(QStringLiteral("ZVMemberCell")),
        [members](ZVDialogCell& cell, const QVariant& index) {
            if (auto* row = dynamic_cast<ZVMemberCell*>(&cell)) {
                row->setMember(members.at(static_cast<std::size_t>(index.toInt())));
            }
        });
    // The form adds its group spacing to a group's rows.
    group->setRowHeight(static_cast<int>(ZVMembersViewController::kMemberRowHeight -
                                         ZVDialogCells::kGroupRowSpacing));
    return group;
}

}  // namespace

std::shared_ptr<ZVMembersViewController> ZVMembersViewController::make(
    const std::shared_ptr<Conversation>& conversation, int /*page*/) {
    auto page = std::make_shared<ZVMembersViewController>(conversation);
    // Wiring needs `shared_from_this`, which cannot work inside the constructor; a page
    // constructed any other way has no delegate, observation, menu or Add button.
    page->wire();
    return page;
}

ZVMembersViewController::ZVMembersViewController(const std::shared_ptr<Conversation>& conversation)
    : conversation_(conversation) {
    setTrackingCategory(kTrackingCategory);
    membersTable_ = platform::ViewController::make<ZVDialogCells>();
    membersTable_->tableView()->setBackgroundView(platform::View::make<ZVBackgroundView>());

    addParticipantsRow_ = std::make_shared<ZVLabelCell>();
    ZVTextStyles::styleLabel(*addParticipantsRow_->textLabel(), kAddRowStyle);
    addParticipantsRow_->textLabel()->setTextColor(platform::resolveColor(ZVColors::logo()));
    addParticipantsRow_->textLabel()->setTextAlignment(platform::TextAlignment::Center);
    addParticipantsRow_->setLabelText(kAddRowText);
    addParticipantsRow_->setEndsGroup(true);
    addParticipantsRow_->setHeight(kAddRowHeight);
    // The add row starts hidden when the user cannot post; `canPostChanged` keeps it in step
    // afterwards.
    addParticipantsRow_->setHidden(!conversation->canPost());

    // Managed conversations get a banner naming the organisation. The name is empty when the
    // session is not a repository session.
    if (conversation->isManaged()) {
        auto banner = platform::View::make<ZVInformationBanner>();
        const auto session =
            std::dynamic_pointer_cast<ZVRepositorySession>(conversation->session());
        const QString organisation =
            session ? session->organisationName(conversation->organisationId()) : QString();
        banner->setMessage(platform::AttributedString(kManagedFormat.arg(organisation),
                                                      ZVTextStyles::attributesForStyle(0)));
        membersTable_->tableView()->setTableHeaderView(banner);
    }
}

ZVMembersViewController::~ZVMembersViewController() = default;

std::weak_ptr<ZVMembersViewController> ZVMembersViewController::weakPage() {
    return std::static_pointer_cast<ZVMembersViewController>(weakSelf().lock());
}

void ZVMembersViewController::wire() {
    const auto self = std::static_pointer_cast<ZVMembersViewController>(shared_from_this());
    membersTable_->setDelegate(std::static_pointer_cast<ZVDialogCellsDelegate>(self));
    const auto conversation = conversation_.lock();
    // Captures `this` raw; the observation lives in `conversationObservation_`, which
    // `releaseObservers` clears.
    conversationObservation_ = conversation->observe(
        QStringList{kSortedMembersKey, kCanPostKey}, [this](const QString& key) {
            // A posting-rights change only toggles the add row and button; it does not rebuild the
            // member rows.
            if (key == kCanPostKey) {
                canPostChanged();
                return;
            }
            // A roster change rebuilds the rows and, while the picker exists, resets its checks to
            // match the new roster.
            populateMembers();
            const auto conversation = conversation_.lock();
            if (contactsTable_ && conversation) {
                contactsTable_->setFromMembers(*conversation->sortedMembers());
            }
        });
    populateMembers();
    menu_ = ZVActionMenuHost::attach<ZVMemberMenu>(membersTable_->tableView(), conversation);
    const std::weak_ptr<ZVMembersViewController> weak = self;
    addButton_ = platform::BarButtonItem::withTitle(
        kAddTitle, platform::BarButtonItem::Style::Plain, [weak](platform::BarButtonItem&) {
            if (const auto page = weak.lock()) {
                page->addMembers();
            }
        });
    // Sets the initial state of the Add button from the conversation's posting rights.
    updateRightButton();
}

void ZVMembersViewController::viewDidLoad() {
    ZVViewController::viewDidLoad();
    membersTable_->tableView()->setFrame(view()->bounds());
    view()->addSubview(membersTable_->tableView());
}

void ZVMembersViewController::releaseObservers() {
    // Drops both observations and any pending delayed add before the base class releases its own
    // observers.
    conversationObservation_ = {};
    requestedHeightObservation_ = {};
    timers_.cancelAll();
    ZVViewController::releaseObservers();
}

// --- rows ---

void ZVMembersViewController::populateMembers() {
    const auto conversation = conversation_.lock();
    if (!conversation) {
        return;
    }
    // Clears every cell first, so repeated rebuilds never stack groups.
    membersTable_->resetCells();
    const auto& roster = conversation->sortedMembers();
    std::vector<std::shared_ptr<ZVMember>> own;
    std::copy_if(roster->begin(), roster->end(), std::back_inserter(own),
                 [](const auto& member) { return !member->isTeamMember(); });
    membersTable_->addCell(memberRowsGroup(own));
    // A roster without teams yields only the group of members who are in no team.
    if (const auto* teams = roster->teams()) {
        for (const auto& team : *teams) {
            auto row = std::make_shared<ZVTeamCell>();
            row->setTeam(team);
            membersTable_->addCell(row);
            std::vector<std::shared_ptr<ZVMember>> inTeam;
            std::copy_if(roster->begin(), roster->end(), std::back_inserter(inTeam),
                         [&](const auto& member) {
                             return !member->accountId().isEmpty() &&
                                    team->membersSet().contains(member->accountId());
                         });
            membersTable_->addCell(memberRowsGroup(inTeam));
        }
    }
    membersTable_->tableView()->reloadData();
}

void ZVMembersViewController::canPostChanged() {
    const auto conversation = conversation_.lock();
    if (!conversation) {
        return;
    }
    addParticipantsRow_->setHidden(!conversation->canPost());
    updateRightButton();
    membersTable_->tableView()->reloadData();
}

void ZVMembersViewController::updateRightButton() {
    const auto conversation = conversation_.lock();
    // While editing, the right button is left as the editing mode set it.
    if (isEditing()) {
        return;
    }
    // Add is offered only while the conversation is still alive and the user can post to it.
    navigationItem().setRightBarButtonItem(conversation && conversation->canPost() ? addButton_
                                                                                   : nullptr);
}

void ZVMembersViewController::cellTapped(ZVDialogCell& cell) {
    // Tapping the add row starts editing after `kAddDelay`. The weak pointer makes this a no-op if
    // the page is gone, and `releaseObservers` cancels the timer.
    if (&cell == addParticipantsRow_.get()) {
        const auto weak = weakPage();
        timers_.after(kAddDelay, [weak] {
            if (const auto page = weak.lock()) {
                page->addMembers();
            }
        });
        return;
    }
    // Any other tapped cell opens the member menu for that cell.
    if (menu_) {
        menu_->showWithCell(
            std::static_pointer_cast<platform::TableViewCell>(cell.shared_from_this()));
    }
}

// --- editing ---

void ZVMembersViewController::addMembers() {
    const auto conversation = conversation_.lock();
    if (!conversation) {
        return;
    }
    // A managed conversation gets an alert instead of entering edit mode.
    if (conversation->isManaged()) {
        ZVAlertView::showMessage(kCannotAddMessage, kCannotAddTitle);
        return;
    }
    setEditing(true, true);
}

void ZVMembersViewController::setEditing(bool editing, bool animated) {
    const auto conversation = conversation_.lock();
    // Read before the base call changes the editing state.
    const bool wasEditing = isEditing();
    ZVViewController::setEditing(editing, animated);
    // When nothing changes, only the button is refreshed, so a second `setEditing(true)` does not
    // build a second set of views.
    if (!conversation || editing == wasEditing) {
        updateRightButton();
        return;
    }
    const auto root = view();
    const QRectF bounds = root->bounds();
    const double duration = animated ? kAnimationDuration : 0.0;
    if (editing) {
        // The member list starts with zero height and transparent; its real frame is set once its
        // requested height is known.
        memberListView_ = platform::View::make<ZVMemberListView>(conversation);
        memberListView_->setFrame(QRectF(0, 0, bounds.width(), 0));
        memberListView_->setAlpha(0);
        root->addSubview(memberListView_);
        memberListView_->setDelegate(
            std::static_pointer_cast<ZVMemberListViewDelegate>(weakPage().lock()));
        // Made before the pills' room is set: that room leaves the search field its height.
        searchBar_ = platform::View::make<ZVSearchBar>();
        searchBar_->setShowIcons(false);
        searchBar_->sizeToFit();
        searchBar_->setPlaceholder(kSearchPlaceholder);
        searchBar_->setAlpha(0);
        searchBar_->setDelegate(std::static_pointer_cast<ZVSearchBarDelegate>(weakPage().lock()));
        root->addSubview(searchBar_);

        // Caps the list height with no keyboard and no request before the list prepares to appear.
        updateMemberListMaxHeight(0, 0, false);
        memberListView_->prepareForAppear();
        // Captures `this` raw; this observation is cleared by `releaseObservers` and when the
        // edit's views are dropped.
        requestedHeightObservation_ = memberListView_->observe(
            ZVMemberListView::kRequestedHeightKey, [this](const QString&) { updateLayout(); });

        const auto session =
            std::dynamic_pointer_cast<ZVRepositorySession>(conversation->session());
        // Seeded with the current roster, so existing members and teams show as checked.
        contactsTable_ = platform::ViewController::make<ZVContactListViewController>(
            *conversation->sortedMembers(), session);
        contactsTable_->setDelegate(
            std::static_pointer_cast<ZVContactListDelegate>(weakPage().lock()));
        addChildViewController(contactsTable_);
        const qreal searchHeight = searchBar_->frame().height();
        const auto table = contactsTable_->view();
        // The picker starts just below the bottom edge. For example, with bounds 600 high, a list
        // requesting 100 and a search bar 44 high, the frame is (0, 600, w, 456), and the
        // animation moves its top to 144.
        table->setFrame(
            QRectF(0, bounds.height(), bounds.width(),
                   bounds.height() - memberListView_->requestedHeight() - searchHeight));
        // The appearance transition begins before the view is added and ends in the animation's
        // completion.
        contactsTable_->beginAppearanceTransition(true, animated);
        root->addSubview(table);
        contactsTable_->didMoveToParentViewController(this);
        const qreal listHeight = memberListView_->requestedHeight();
        // The list and search bar get their final frames at once; only their alpha and the
        // picker's slide are animated.
        memberListView_->setFrame(QRectF(0, 0, bounds.width(), listHeight));
        searchBar_->setFrame(QRectF(0, listHeight, bounds.width(), searchHeight));
        const auto list = memberListView_;
        const auto search = searchBar_;
        const auto picker = contactsTable_;
        platform::ViewAnimation::animate(
            duration,
            [list, search, table] {
                list->setAlpha(1);
                search->setAlpha(1);
                list->layoutIfNeeded();
                QRectF frame = table->frame();
                frame.moveTop(list->requestedHeight() + search->frame().height());
                table->setFrame(frame);
            },
            // Weak: an animation that never ends must not keep the picker.
            [weak = std::weak_ptr<ZVContactListViewController>(picker)](bool) {
                if (const auto shown = weak.lock()) {
                    shown->endAppearanceTransition();
                }
            });
        return;
    }

    updateRightButton();
    // `cancelling_` is true only while `cancelEdit` runs the base cancel, so a committed edit
    // reports an address still typed in the search field, while a cancelled one drops it.
    if (!cancelling_ && contactsTable_) {
        contactsTable_->addEmailContactIfApplicable();
    }
    const auto list = memberListView_;
    const auto search = searchBar_;
    const auto picker = contactsTable_;
    // If no edit views were built, there is nothing to animate away.
    if (!list || !picker) {
        return;
    }
    const auto weak = weakPage();
    // The picker slides down to the bottom edge as the list and search bar fade out. The
    // completion detaches the picker as a child controller and removes all three views.
    picker->beginAppearanceTransition(false, animated);
    platform::ViewAnimation::animate(
        duration,
        [list, search, picker, bounds] {
            list->setAlpha(0);
            search->setAlpha(0);
            QRectF frame = picker->view()->frame();
            frame.moveTop(bounds.height());
            picker->view()->setFrame(frame);
        },
        // Weak, all of them: the page's view holds the views and the page the picker until the
        // animation ends; an animation that never ends must not keep them.
        [weak, weakList = std::weak_ptr<ZVMemberListView>(list),
         weakSearch = std::weak_ptr<ZVSearchBar>(search),
         weakPicker = std::weak_ptr<ZVContactListViewController>(picker)](bool) {
            if (const auto picker = weakPicker.lock()) {
                picker->endAppearanceTransition();
                picker->willMoveToParentViewController(nullptr);
                picker->view()->removeFromSuperview();
                picker->removeFromParentViewController();
            }
            const auto list = weakList.lock();
            if (list) {
                list->removeFromSuperview();
            }
            if (const auto search = weakSearch.lock()) {
                search->removeFromSuperview();
            }
            const auto page = weak.lock();
            // A new edit may have begun meanwhile; only this one's views are dropped.
            if (page && list && page->memberListView_ == list) {
                page->requestedHeightObservation_ = {};
                page->memberListView_.reset();
                page->searchBar_.reset();
                page->contactsTable_.reset();
            }
        });
}

void ZVMembersViewController::commitEdit() {
    const auto conversation = conversation_.lock();
    if (!conversation) {
        return;
    }
    // The address left typed in the search field goes with the others.
    if (contactsTable_) {
        contactsTable_->addEmailContactIfApplicable();
    }
    // A second "Done" while the first is with the service would send the additions (or create
    // the dialog's conversation) twice. Every end of the call lets "Done" work again.
    if (committing_) {
        return;
    }
    committing_ = true;
    // Whether the conversation has a dialog partner decides, on success, whether the pages jump to
    // the first one.
    const bool dialog = !conversation->dialogPartner().isEmpty();
    const auto weak = weakPage();
    // The page may be gone by the time the service answers.
    conversation->sortedMembers()->commitAdds(
        [weak, dialog] {
            if (const auto page = weak.lock()) {
                page->committing_ = false;
                page->addsCommitted(dialog);
            }
        },
        [weak](const ZVErrorPtr& error) {
            if (const auto page = weak.lock()) {
                page->committing_ = false;
                page->addsFailed();
            }
            // The page stays as it was; the user is told why.
            ZVApi::api().reportError(error);
        },
        [weak] {
            if (const auto page = weak.lock()) {
                page->committing_ = false;
            }
        });
}

void ZVMembersViewController::addsCommitted(bool dialog) {
    // The base commit, which ends the edit, runs only after the service accepts the adds; on
    // failure the page stays in edit mode.
    ZVViewController::commitEdit();
    if (dialog) {
        if (auto* pages = ZVConversationPageSet::conversationPages()) {
            // For a dialog, the page set switches to its first page.
            pages->setActivePageIndex(0);
        }
    }
}

void ZVMembersViewController::cancelEdit() {
    if (memberListView_) {
        // The member list is told it is disappearing before the edit ends.
        memberListView_->prepareForDisappear();
    }
    if (const auto conversation = conversation_.lock()) {
        // Pending additions are dropped from the roster before the editing views go.
        conversation->sortedMembers()->cancelAdds();
    }
    // Set only around the base cancel, so `setEditing(false)` reached from it skips reporting a
    // typed address.
    cancelling_ = true;
    ZVViewController::cancelEdit();
    cancelling_ = false;
}

// --- layout ---

void ZVMembersViewController::viewDidLayoutSubviews() {
    ZVViewController::viewDidLayoutSubviews();
    // The member table always fills the page; while editing, the stacked edit views are laid out
    // again as well.
    membersTable_->tableView()->setFrame(view()->bounds());
    if (isEditing()) {
        updateLayout();
    }
}

void ZVMembersViewController::updateLayout() {
    // Does nothing until all three edit views exist.
    if (!memberListView_ || !searchBar_ || !contactsTable_) {
        return;
    }
    // Stacks the views from the top: the list at its requested height, the search bar at its own
    // height, and the picker in the rest. For example, bounds of 320×600 with a list of 120 and a
    // search bar of 44 give the picker y 164 and height 436.
    QRectF rect = view()->bounds();
    const qreal listHeight = memberListView_->requestedHeight();
    memberListView_->setFrame(QRectF(rect.left(), rect.top(), rect.width(), listHeight));
    rect.setTop(rect.top() + listHeight);
    const qreal searchHeight = searchBar_->frame().height();
    searchBar_->setFrame(QRectF(rect.left(), rect.top(), rect.width(), searchHeight));
    rect.setTop(rect.top() + searchHeight);
    contactsTable_->view()->setFrame(rect);
}

void ZVMembersViewController::updateMemberListMaxHeight(qreal keyboardHeight, qreal requestHeight,
                                                        bool animated) {
    if (!memberListView_ || !searchBar_) {
        return;
    }
    const qreal viewHeight = view()->bounds().height();
    // The cap is half the height above the keyboard, less the search bar, but never below a
    // requested height. For example, a view of 600, a keyboard of 260 and a search bar of 44 give
    // 300 − 260/2 − 44 = 126; a request of 200 raises the cap to 200.
    const qreal maximum =
        std::max((viewHeight - keyboardHeight) / 2 - searchBar_->frame().height(), requestHeight);
    const auto list = memberListView_;
    const auto apply = [this, list, maximum] {
        list->setMaximumHeight(maximum);
        updateLayout();
    };
    // Without animation, the cap and layout apply at once and the list's own animations are
    // finished immediately.
    if (!animated) {
        apply();
        list->finishAnimations();
        return;
    }
    // Starts from the current state, so a cap change during a keyboard animation does not jump.
    // The completion holds the list weakly.
    platform::ViewAnimation::animate(kAnimationDuration, 0,
                                     platform::ViewAnimation::BeginFromCurrentState, apply,
                                     [weak = std::weak_ptr<ZVMemberListView>(list)](bool) {
                                         if (const auto shown = weak.lock()) {
                                             shown->finishAnimations();
                                         }
                                     });
}

void ZVMembersViewController::requestedExpansionToHeight(qreal height) {
    // An expansion request dismisses the keyboard and lets the list grow to at least the requested
    // height.
    view()->endEditing(true);
    updateMemberListMaxHeight(0, height, true);
}

void ZVMembersViewController::keyboardWillShow(const platform::Notification& notification) {
    ZVViewController::keyboardWillShow(notification);
    if (!isEditing() || !contactsTable_) {
        return;
    }
    const auto table = contactsTable_->tableView();
    // A bottom inset equal to the keyboard height keeps the picker's last rows reachable above the
    // keyboard; the list cap then shrinks to fit the smaller space.
    const qreal keyboard = keyboardHeight();
    startKeyboardAnimation(notification, [table, keyboard] {
        auto insets = table->contentInset();
        insets.bottom = keyboard;
        table->setContentInset(insets);
    });
    updateMemberListMaxHeight(keyboard, 0, true);
}

void ZVMembersViewController::keyboardWillHide(const platform::Notification& notification) {
    ZVViewController::keyboardWillHide(notification);
    if (!isEditing() || !contactsTable_) {
        return;
    }
    // Restores the keyboard-free cap, then clears the inset in step with the keyboard animation.
    updateMemberListMaxHeight(0, 0, true);
    const auto table = contactsTable_->tableView();
    startKeyboardAnimation(notification, [table] {
        auto insets = table->contentInset();
        insets.bottom = 0;
        table->setContentInset(insets);
    });
}

// --- the picker ---

void ZVMembersViewController::contactListAddedContact(ZVContactListViewController& list,
                                                      const std::shared_ptr<ZVContact>& added) {
    // Held here: emptying the search below drops the list's typed entry, which may be `added`.
    const std::shared_ptr<ZVContact> contact = added;
    const auto conversation = conversation_.lock();
    if (!conversation || !contact) {
        return;
    }
    // Clears the search in both the bar and the list before changing the roster, which drops any
    // typed-address row.
    if (searchBar_) {
        searchBar_->setText(QString());
    }
    list.setSearchText(QString());
    const auto& roster = conversation->sortedMembers();
    // Teams are added by id, known contacts by object id, and a typed address, which has no object
    // id, by its e-mail and name.
    if (contact->isTeam()) {
        roster->addTeam(contact->objectId());
    } else if (!contact->objectId().isEmpty()) {
        roster->addContact(contact->objectId());
    } else {
        roster->addEmail(contact->email(), contact->name());
    }
}

void ZVMembersViewController::contactListDeletedContact(ZVContactListViewController&,
                                                        const std::shared_ptr<ZVContact>& contact) {
    const auto conversation = conversation_.lock();
    if (!conversation || !contact) {
        return;
    }
    const auto& roster = conversation->sortedMembers();
    // Unchecking a team revokes its pending add. Other entries are found by e-mail when they have
    // no object id, otherwise by account id; an entry matching no member changes nothing.
    if (contact->isTeam()) {
        roster->revokeAddTeam(contact->objectId());
        return;
    }
    const auto member = contact->objectId().isEmpty()
                            ? roster->memberByEmail(contact->email())
                            : roster->memberByAccountId(contact->objectId());
    if (member) {
        roster->revokeAdd(member);
    }
}

void ZVMembersViewController::searchBarTextDidChange(platform::View&, const QString& text) {
    if (contactsTable_) {
        // Search text is forwarded only while the picker exists, that is, during an edit.
        contactsTable_->setSearchText(text);
    }
}
