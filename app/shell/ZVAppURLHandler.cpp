/*
 * Specialises the base URL handler's hooks for the application. Profile and conversation actions
 * go to the shared services and globals, a handed file becomes the inbox's pending file, and phone
 * links ask for confirmation first. Web, mail and other system links go to a replaceable opener
 * that defaults to the desktop. A failure to open and a refused scheme each show an alert. The
 * globals and active session are read afresh in every handler and in every async callback, since
 * they may have changed before an answer arrives.
 */
#include "app/shell/ZVAppURLHandler.h"

#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/base/ZVError.h"
#include "app/shell/ZVGlobals.h"
#include "app/shell/ZVHandedFile.h"
#include "files/pickers/ZVFileNotAttachedAlert.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/standins/DesktopOpener.h"
#include "platform/ui/standins/ShareSheet.h"
#include "platform/ui/view/View.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/alerts/ZVConfirmationAlertView.h"

using namespace Qt::StringLiterals;

namespace {

ZVAppURLHandler::SystemOpener& systemOpener() {
    // A function-local static created on first use. It stays empty until setSystemOpener stores
    // one, and an empty opener means the desktop is used.
    static ZVAppURLHandler::SystemOpener opener;
    return opener;
}

// The user learns of a link the desktop has no program for; Qt only warns in the log.
bool openWithSystem(const QString& url) {
    const auto& opener = systemOpener();
    // An installed opener replaces the desktop entirely. If either returns false, the alert is
    // shown and false is reported.
    if (opener ? opener(url) : platform::openWithDesktop(QUrl(url))) {
        return true;
    }
    ZVAlertView::showMessage(ZVAppURLHandler::kNotOpenedText.toString(),
                             ZVURLHandler::kRefusedTitle.toString());
    return false;
}

std::shared_ptr<ZVRepositorySession> activeSession() {
    ZVGlobals* globals = ZVGlobals::globals();
    return globals ? globals->session() : nullptr;
}

}  // namespace

void ZVAppURLHandler::setSystemOpener(SystemOpener opener) {
    systemOpener() = std::move(opener);
}

bool ZVAppURLHandler::handleZelvoAction(const QString& action, const QString& conversationId,
                                        const Parameters& parameters, const QRectF& rect,
                                        platform::View* view) {
    ZVGlobals* globals = ZVGlobals::globals();
    // A profile action needs an account id parameter. Any other action goes on to the conversation
    // handling and then to the base class.
    if (action == kProfileAction) {
        const QString accountId = parameters.value(kAccountIdKey.toString());
        const auto session = activeSession();
        // Signed out there is nobody to look the contact up for.
        if (accountId.isEmpty() || !session) {
            return false;
        }
        ZVAppServices::shared().contactProfile(session->contactFromId(accountId), view);
        return true;
    }
    // With a conversation id, a signed-in state, a session and globals are all needed; lacking any
    // one, false is returned before the base class sees the link.
    if (!conversationId.isEmpty()) {
        const auto session = activeSession();
        if (ZVApi::api().loginStatus() != ZVApi::LoginStatusSignedIn || !session || !globals) {
            return false;
        }
        // A null result means the id did not decode, and the link goes straight to joining.
        const QString uuid = urlDecodeUUID(conversationId);
        if (!uuid.isNull()) {
            if (const auto conversation = session->conversationFromId(uuid)) {
                // A known conversation opens even when the user is no longer a member, and the
                // join below then runs. For a member, true is returned with no join.
                globals->setConversationId(uuid);
                if (conversation->localUserIsMember()) {
                    return true;
                }
            }
        }
        // Unknown here, or left: the link's key (as written) asks the service to let us in.
        session->joinConversationByUrl(
            conversationId,
            [](const QString& joinedId) {
                // The globals are read again at answer time; if they are gone, the joined
                // conversation is not shown.
                if (ZVGlobals* current = ZVGlobals::globals()) {
                    current->setConversationId(joinedId);
                }
            },
            [](const ZVErrorPtr& error) {
                if (error) {
                    ZVAlertView::showError(*error, kJoinErrorTitle.toString());
                }
            });
    }
    // Reached after a join was started, and for actions without a conversation id; the base
    // class's answer is returned.
    return ZVURLHandler::handleZelvoAction(action, conversationId, parameters, rect, view);
}

bool ZVAppURLHandler::handleFileUrl(const QUrl& url) {
    ZVGlobals* globals = ZVGlobals::globals();
    const auto session = activeSession();
    // Without globals or an active session the file is refused with false, and nothing is read.
    if (!globals || !session) {
        return false;
    }
    if (ZVInboxScreen* inbox = globals->inboxViewController()) {
        // The inbox learns which conversation is closing before navigateToInbox clears pending
        // changes and closes it. When a change is still pending, that is the one coming next
        // rather than the one on screen.
        inbox->setClosedForHandOff(globals->nextConversationId());
    }
    globals->navigateToInbox();
    // Read, hashed and copied now; sent only once the user has picked its conversation.
    session->fileWithLocalUrl(
        url,
        [](std::shared_ptr<File> file) {
            // If no inbox exists by the time the file is ready, the file is discarded rather than
            // kept.
            ZVGlobals* current = ZVGlobals::globals();
            if (current && current->inboxViewController()) {
                current->inboxViewController()->setPendingFile(file);
            } else {
                discardHandedFile(file);
            }
        },
        [url](const ZVErrorPtr& error) { ZVFileNotAttachedAlert::show(url, error); },
        ZVRepositorySession::Upload::Later);
    // True as soon as the read has started; a read error shows its own alert later.
    return true;
}

bool ZVAppURLHandler::handlePhoneUrl(const QString& url) {
    // The card's text is markup: the number, whatever a link put in it, shows as written.
    ZVAlertView::showConfirmationWithTitle(kCallTitle.toString(),
                                           phoneNumberOf(url).toHtmlEscaped(),
                                           kCallTitle.toString(), [url] { openWithSystem(url); });
    return true;
}

bool ZVAppURLHandler::handleSystemUrl(const QString& url) {
    return openWithSystem(url);
}

void ZVAppURLHandler::refuseUrl(const QString& url, const QString& scheme) {
    ZVURLHandler::refuseUrl(url, scheme);
    ZVAlertView::showMessage(refusedText(scheme), kRefusedTitle.toString());
}

void ZVAppURLHandler::showShareMenuForUrl(const QString& url, const QRectF& rect,
                                          platform::View* view, std::function<void()> completion) {
    ZVGlobals* globals = ZVGlobals::globals();
    platform::View* from = view;
    // With no view given, the conversation-side navigation's view anchors the sheet.
    if (!from && globals && globals->rightNavigationController()) {
        from = globals->rightNavigationController()->view().get();
    }
    // Only schemes starting with "http", in any case, get the platform sheet. Other schemes, or no
    // anchor at all, go to the base class with the caller's own view.
    if (!schemeOf(url).startsWith(u"http"_s, Qt::CaseInsensitive) || !from) {
        ZVURLHandler::showShareMenuForUrl(url, rect, view, std::move(completion));
        return;
    }
    auto sheet = platform::ShareSheet::make({QVariant::fromValue(QUrl(url))});
    sheet->setSourceRect(rect);
    // The sheet keeps itself until the user is done with it.
    auto keep = std::make_shared<std::shared_ptr<platform::ShareSheet>>(sheet);
    auto finish = std::make_shared<std::function<void()>>(std::move(completion));
    sheet->setCompletion([keep, finish](const QString&, bool) {
        keep->reset();
        if (auto done = std::exchange(*finish, nullptr)) {
            done();
        }
    });
    // A failed presentation releases the sheet and answers the caller here. The exchange keeps it
    // to one answer should the sheet also call back.
    if (!sheet->present(*from, true)) {
        keep->reset();
        if (auto done = std::exchange(*finish, nullptr)) {
            done();
        }
    }
}
