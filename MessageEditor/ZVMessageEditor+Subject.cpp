/*
 * Manages the optional e-mail subject row: a label and a text field created when it is shown and
 * destroyed when it is hidden. While the row is absent, subject_ holds its text, and a null
 * subject_ means the conversation has no subject row at all. updateSubject follows the
 * conversation's subject unless the user has typed their own, which is told apart by comparing
 * with originalSubject_. Hiding is deferred through a timer and only happens when neither the text
 * view nor the field has focus, so moving focus between the two keeps the row.
 */
#include "MessageEditor/ZVMessageEditor.h"

#include "MessageEditor/ZVAutoCompletePicker.h"
#include "ZelvoKit/model/Conversation.h"
#include "platform/foundation/Scheduler.h"
#include "platform/ui/controls/Label.h"
#include "toolkit/tables/ZVTextView.h"

using namespace Qt::Literals::StringLiterals;

// --- subject ---

QString ZVMessageEditor::subject() const {
    // An empty field reports kNoSubject. Without the field, subject_ is returned as it is, which
    // may be null.
    if (subjectField_) {
        const QString typed = subjectField_->text();
        return typed.isEmpty() ? kNoSubject : typed;
    }
    return subject_;
}

bool ZVMessageEditor::conversationHasUserDefinedSubject() const {
    const auto conversation = conversation_.lock();
    if (!conversation) {
        return false;
    }
    const QString current = conversation->subject();
    // A subject equal to kNoSubject counts as none, the same as an empty one.
    return !current.isEmpty() && current != kNoSubject;
}

void ZVMessageEditor::setSubjectVisible(bool visible) {
    // A call that changes nothing returns at once, so the field is not rebuilt and typed text is
    // not lost.
    if (visible == isSubjectVisible()) {
        return;
    }
    if (visible) {
        subjectLabel_ = makeLabel(kSubjectLabelText, kSubjectStyle);
        subjectField_ = View::make<platform::TextField>();
        subjectField_->setFont(subjectLabel_->font());
        subjectField_->setText(subject_);
        subjectField_->setPlaceholder(kNoSubject);
        // Aliasing pointer: the field's delegate shares ownership of the editor.
        subjectField_->setDelegate(std::shared_ptr<platform::TextFieldDelegate>(
            std::static_pointer_cast<ZVMessageEditor>(shared_from_this()), this));
        addSubview(subjectLabel_);
        addSubview(subjectField_);
    } else {
        // The typed text is kept in subject_ before the field goes, because subject() reads
        // subject_ once the field is gone.
        subject_ = subjectField_->text();
        // Taken out of the view tree first: losing the focus there ends its editing.
        auto field = std::move(subjectField_);
        auto label = std::move(subjectLabel_);
        // With the delegate cleared, ending the edit during removal does not reach
        // textFieldDidEndEditing.
        field->setDelegate({});
        field->removeFromSuperview();
        label->removeFromSuperview();
    }
    setNeedsLayout();
    setNeedsDisplay();
    updateHeight();
}

void ZVMessageEditor::hideSubject() {
    // Focus that has moved between the field and the text view keeps the row.
    if (!composerHasFocus()) {
        setSubjectVisible(false);
    }
}

void ZVMessageEditor::scheduleHideSubject() {
    const std::weak_ptr<ZVMessageEditor> weak =
        std::static_pointer_cast<ZVMessageEditor>(shared_from_this());
    hideSubjectTimer_ = platform::Scheduler::main().after(kDeferDelay, [weak] {
        if (const auto editor = weak.lock()) {
            editor->hideSubject();
        }
    });
}

void ZVMessageEditor::updateSubject() {
    const auto conversation = conversation_.lock();
    if (!conversation) {
        return;
    }
    if (conversation->hasEmailSubject()) {
        // While the row shows, what the user types is in the field, not yet in subject_; a
        // subject they typed stays until they send it or clear it.
        const QString kept = subjectField_ ? subjectField_->text() : subject_;
        // For example, with the conversation's subject "A" left untouched, kept equals
        // originalSubject_ "A", so a new subject "B" replaces it. A typed "C" stays.
        if (kept.isEmpty() || kept == originalSubject_) {
            const QString current = conversation->subject();
            // A null subject becomes empty, so subject_ stays non-null and the row is still
            // offered.
            subject_ = current.isNull() ? u""_s : current;
            originalSubject_ = subject_;
            if (subjectField_) {
                subjectField_->setText(subject_);
            }
        }
    } else {
        // Null marks "no subject row"; the visibility check below then hides the row.
        subject_ = QString();
    }
    // The row changes only while the user is editing or while it is already shown. A subject
    // arriving for an idle editor does not pop the row up.
    if (editor_->isFirstResponder() || isSubjectVisible()) {
        setSubjectVisible(!subject_.isNull());
    }
}

void ZVMessageEditor::textFieldDidEndEditing(platform::TextField& /*field*/) {
    scheduleHideSubject();
    // Suggestions are refreshed only when a list is showing.
    if (autoCompletePicker_->tableView()) {
        scheduleSuggestions();
    }
    updateSendButton();
}
