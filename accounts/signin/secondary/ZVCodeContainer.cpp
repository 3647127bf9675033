/*
 * Builds the page where a new account's mailed code is typed, and sends that code with the address
 * to the service. make constructs and builds the page in one step, so the address the message
 * shows and the one submitted are the same stored value. On success the owning screen swaps in the
 * profile page, passing on the notification id and username suggestion the service returned. On
 * failure the page is enabled again and an alert shows the error.
 */
#include "accounts/signin/secondary/ZVCodeContainer.h"

#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "accounts/pages/ZVBorderedTextField.h"
#include "accounts/signin/ZVLoginSecondaryViewController.h"
#include "accounts/signin/ZVSignInParts.h"
#include "accounts/signin/secondary/ZVProfileContainer.h"
#include "platform/ui/controls/TextField.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/style/ZVTextStyles.h"

using namespace Qt::StringLiterals;

std::shared_ptr<ZVCodeContainer> ZVCodeContainer::make(
    std::weak_ptr<platform::ViewController> owner, const QString& email) {
    auto page = std::make_shared<ZVCodeContainer>(std::move(owner));
    page->build(email);
    return page;
}

// The address alone takes style 1's font; the sentences around it keep style 0's attributes, and
// the copy leaves the shared style as it was.
platform::AttributedString ZVCodeContainer::formatMessageEmail(const QString& email) {
    const platform::TextAttributes& style = ZVTextStyles::attributesForStyle(0);
    platform::TextAttributes emphasis = style;
    emphasis.insert(platform::TextAttribute::Font,
                    QVariant::fromValue(ZVTextStyles::fontForStyle(1)));
    platform::AttributedString message(u"We sent the code to \n"_s, style);
    message.append(email, emphasis);
    message.append(u". Can't find it? Try the promotions or spam folders."_s, style);
    return message;
}

void ZVCodeContainer::build(const QString& email) {
    email_ = email;
    setTitle(u"Confirm your email address"_s);
    pushTextView(formatMessageEmail(email), 0);
    code_ = ZVSignInParts::pushCodeField(*this, kCodeFieldHeight);
    // The action is handed the page as its base class and cast back to this class to submit.
    pushAction(u"CONTINUE"_s, 0,
               [](ZVSecondaryPage& page) { static_cast<ZVCodeContainer&>(page).signUp(); });
    updateActionButton();
}

void ZVCodeContainer::signUp() {
    // Disabled while its code is out, so that a second tap sends nothing. A refusal enables the
    // page again as its card comes up, and a card fading in lets touches through to the page.
    if (!isEnabled() || ZVAlertView::alertViewShowing()) {
        return;
    }
    setEnabled(false);
    // The callbacks hold the screen and the page weakly: one released before the answer comes is
    // skipped rather than kept alive.
    const std::weak_ptr<platform::ViewController> weakOwner = viewController();
    const std::weak_ptr<platform::View> weakPage = weak_from_this();
    // A copy of the address goes into the success callback, so it does not read the page.
    const QString email = email_;
    // The code goes out as typed, the dash included: the service reads its digits.
    ZVApi::api().submitRegistrationCode(
        code_->textField()->text(), email,
        [weakOwner, email](const QString& notificationId, const QString& suggestion) {
            // Only a ZVLoginSecondaryViewController can take the next page; any other owner, or
            // one already released, leaves the answer unused.
            if (const auto screen =
                    std::dynamic_pointer_cast<ZVLoginSecondaryViewController>(weakOwner.lock())) {
                screen->setSecondaryPage(
                    ZVProfileContainer::make(screen, email, notificationId, suggestion));
            }
        },
        [weakPage](const ZVErrorPtr& error) {
            // The alert shows even when the page is gone; only re-enabling needs the page.
            if (const auto page = std::static_pointer_cast<ZVCodeContainer>(weakPage.lock())) {
                page->setEnabled(true);
            }
            ZVAlertView::showMessage(ZVSignInParts::errorText(error),
                                     ZVSignInParts::kAccountCreationFailedTitle);
        });
}
