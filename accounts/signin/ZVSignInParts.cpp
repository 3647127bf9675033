/*
 * Shared pieces for the sign-in and sign-up pages: the fixed alert titles and messages, builders
 * that push the code and username fields onto a given page, and the conversion of API errors into
 * alert text. The helpers keep no state; each builder returns the pushed field so the caller can
 * store it and read it later.
 */
#include "accounts/signin/ZVSignInParts.h"

#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "accounts/pages/ZVBorderedTextField.h"
#include "accounts/pages/ZVContainerView.h"
#include "platform/foundation/Format.h"
#include "platform/ui/controls/TextField.h"
#include "toolkit/style/ZVTextStyles.h"

using namespace Qt::StringLiterals;

const QString ZVSignInParts::kAccountCreationFailedTitle = u"Account creation failed"_s;
const QString ZVSignInParts::kPasswordResetFailedTitle = u"Password reset failed"_s;
const QString ZVSignInParts::kLoginFailedTitle = u"Login failed"_s;
const QString ZVSignInParts::kBlankEndsMessage = u"A password cannot begin or end with a blank."_s;

std::shared_ptr<ZVBorderedTextField> ZVSignInParts::pushCodeField(ZVContainerView& page,
                                                                  qreal height) {
    auto field = page.pushTextFieldWithPlaceholder(u"Enter code"_s);
    const auto& text = field->textField();
    text->setKeyboardType(platform::KeyboardType::NumberPad);
    text->setTextAlignment(platform::TextAlignment::Center);
    text->setFont(ZVTextStyles::fontForStyle(kCodeFontStyle));
    // The height is changed after the push, so the field keeps its width and position; the caller
    // passes the height (80 on the login screen).
    QRectF frame = field->frame();
    frame.setHeight(height);
    field->setFrame(frame);
    return field;
}

std::shared_ptr<ZVBorderedTextField> ZVSignInParts::pushUsernameField(ZVContainerView& page,
                                                                      const QString& suggestion) {
    auto field = page.pushTextFieldWithPlaceholder(u"username"_s);
    field->textField()->setText(suggestion);
    // The info text shows "@" and the host of the API's base URL.
    field->setInfoText(platform::format(u"@%@", ZVApi::api().baseURL().host()));
    field->setHintText(u"Choose your username"_s);
    return field;
}

QString ZVSignInParts::invalidEmailMessage(const QString& email) {
    return platform::format(u"\"%@\" is not a valid email address.", email);
}

QString ZVSignInParts::resetFailureMessage(const ZVErrorPtr& error) {
    // A null error counts as code 0. Codes from kFirstRefusal to kLastRefusal, both ends included,
    // get the fixed text; the rest fall back to errorText.
    const int code = error ? error->code() : 0;
    if (code >= kFirstRefusal && code <= kLastRefusal) {
        return u"This account is not activated or the entered email is invalid"_s;
    }
    return errorText(error);
}

QString ZVSignInParts::errorText(const ZVErrorPtr& error) {
    // A null error gives an empty string.
    return error ? error->localizedDescription() : QString();
}

bool ZVSignInParts::hasBlankEnds(const QString& password) {
    // An empty password passes. " abc" and "abc\t" fail, because isSpace also matches tabs and
    // line breaks.
    return !password.isEmpty() && (password.front().isSpace() || password.back().isSpace());
}
