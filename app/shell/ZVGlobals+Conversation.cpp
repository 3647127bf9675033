#include "app/shell/ZVGlobals.h"

#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/media/ZVURLLoader.h"
#include "platform/foundation/SystemLog.h"
#include "platform/ui/animation/ViewAnimation.h"
#include "platform/ui/controllers/SplitViewController.h"
#include "platform/ui/controllers/navigation/EdgePanGestureRecognizer.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controllers/navigation/NavigationItem.h"
#include "toolkit/screens/ZVNavigationController.h"
#include "toolkit/screens/ZVViewController.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

QString ZVGlobals::conversationId() const {
    return pages_ ? pages_->conversationId() : QString();
}

QString ZVGlobals::nextConversationId() const {
    const auto& change = pendingChange_ ? pendingChange_ : deferredChange_;
    if (!change) {
        return conversationId();
    }
    return change->has_value() ? (*change)->conversationId : QString();
}

void ZVGlobals::setConversationId(const QString& conversationId) {
    if (conversationId.isEmpty()) {
        setConversationId(std::nullopt, true);
    } else {
        setConversationId(ZVOpenRequest{conversationId, {}, {}}, true);
    }
}

void ZVGlobals::showConversationAsync(const QString& conversationId) {
    timers_.after(kDeferredChangeDelay,
                  [this, conversationId] { setConversationId(conversationId); });
}

void ZVGlobals::setConversationId(const std::optional<ZVOpenRequest>& request, bool animated) {
    const QString requested = request ? request->conversationId : QString();
    // A deferred change still to run is what shows next: compared with it, and replaced by the
    // request. Otherwise a conversation asked for just after going back would be taken for the
    // one on screen and then closed, and another one opened would be closed at once.
    const QString current = !deferredChange_               ? conversationId()
                            : deferredChange_->has_value() ? (*deferredChange_)->conversationId
                                                           : QString();
    // The same conversation again changes nothing, unless the request asks for more than the id:
    // the open one asked for (its row tapped) comes to the front.
    if (requested == current && (!request || (!request->page && !request->messageNr))) {
        if (request && !deferredChange_ && !pageIsAppearing_) {
            showOpenConversation();
        }
        return;
    }
    deferredChange_.reset();
    if (pageIsAppearing_) {
        pendingChange_ = request;
        pendingCloseFromPop_ = false;
        return;
    }
    if (request && !request->conversationId.isEmpty()) {
        openConversation(*request);
    } else if (pages_) {
        closeConversation(animated);
    }
}

void ZVGlobals::openConversation(const ZVOpenRequest& request) {
    if (!session_ || !right_) {
        return;
    }
    const std::shared_ptr<Conversation> conversation =
        session_->conversationFromId(request.conversationId);
    if (!conversation) {
        return;
    }
    const bool wasChanging = std::exchange(changingConversation_, true);
    changeValueForKey(QString(kConversationIdKey), [&] {
        if (right_->viewControllers().size() >= 2) {
            right_->popToRootViewControllerAnimated(false);
        }
        resetPages();
        pages_ = ZVAppServices::shared().conversationPages(conversation, request, right_);
        if (!pages_) {
            platform::systemLog(u"Failed to initialize pages"_s);
        }
    });
    changingConversation_ = wasChanging;
    timers_.after(kSplitViewDelay, [this] { updateSplitView(); });
}

void ZVGlobals::closeConversation(bool animated) {
    const bool wasChanging = std::exchange(changingConversation_, true);
    changeValueForKey(QString(kConversationIdKey), [&] {
        if (right_ && right_->viewControllers().size() > 1) {
            if (split_) {
                // The tablet's conversation side fades back to its empty background.
                if (const auto view = right_->viewIfLoaded()) {
                    platform::ViewAnimation::transition(
                        *view, kCloseCrossDissolve,
                        platform::ViewAnimation::TransitionCrossDissolve,
                        [this] { right_->popToRootViewControllerAnimated(false); });
                } else {
                    right_->popToRootViewControllerAnimated(false);
                }
            } else {
                right_->popToRootViewControllerAnimated(animated);
            }
        }
        resetPages();
    });
    changingConversation_ = wasChanging;
    ZVURLLoader::loader().resetCache();
    ZVAppServices::shared().clearFileViews();
    timers_.after(kSplitViewDelay, [this] { updateSplitView(); });
}

void ZVGlobals::showOpenConversation() {
    if (!split_ || !pages_ || !right_) {
        return;
    }
    // Back to the conversation's own screen, the last that carries the display-mode button.
    const auto& stack = right_->viewControllers();
    const auto own = std::find_if(stack.rbegin(), stack.rend(), [](const auto& screen) {
        return ZVViewController::carriesDisplayModeButton(*screen);
    });
    if (own != stack.rend() && own != stack.rbegin()) {
        right_->popToViewController(own->get(), true);
    }
    // An inbox laid over the conversation slides away.
    updateSplitView();
}

void ZVGlobals::resetPages() {
    if (auto pages = std::move(pages_)) {
        pages->reset();
    }
}

void ZVGlobals::navigateToInbox() {
    // Nothing put off brings a conversation back over the inbox.
    pendingChange_.reset();
    pendingCloseFromPop_ = false;
    deferredChange_.reset();
    if (pages_) {
        // Closed as every other way closes it, said so: the inbox's row opens it again.
        closeConversation(false);
    } else if (right_) {
        right_->popToRootViewControllerAnimated(false);
    }
}

void ZVGlobals::navigateBack() {
    if (right_) {
        right_->popViewControllerAnimated(true);
    }
}

void ZVGlobals::willShowViewController(platform::NavigationController& navigation,
                                       platform::ViewController& shown, bool animated) {
    pageIsAppearing_ = animated;
    ZVAppServices::shared().cancelModalDownloads();
    if (pages_) {
        pages_->hideSideMenus();
        pages_->notifyViewControllerChange(shown);
    }
    if (split_) {
        if (auto* screen = dynamic_cast<ZVViewController*>(&shown)) {
            screen->updateBackButton();
        } else if (ZVViewController::carriesDisplayModeButton(shown)) {
            shown.navigationItem().setLeftBarButtonItem(split_->displayModeButtonItem());
        }
    }
    // Back at the first screen: the conversation closes once the animation has ended. Put back
    // there at once by another way than the coordinator's own, it closes now: the record of the
    // open conversation follows what the stack shows.
    if (!navigation.viewControllers().empty() &&
        navigation.viewControllers().front().get() == &shown) {
        if (animated) {
            setConversationId(std::nullopt, false);
            pendingCloseFromPop_ = pendingChange_.has_value();
        } else if (pages_ && !changingConversation_) {
            setConversationId(std::nullopt, false);
        }
    }
    updateUnreadCount();
}

void ZVGlobals::didShowViewController(platform::NavigationController& navigation,
                                      platform::ViewController&, bool) {
    if (right_) {
        right_->notifyAnimationEnded();
    }
    pageIsAppearing_ = false;
    runPendingChange();
    if (const auto& pop = navigation.interactivePopGestureRecognizer()) {
        pop->setEnabled(navigation.viewControllers().size() > 1);
    }
    updateUnreadCount();
}

void ZVGlobals::didCancelShowViewController(platform::NavigationController&) {
    // The screen that was on top stays, and with it its conversation; anything else asked for
    // during the gesture still runs.
    pageIsAppearing_ = false;
    if (pendingCloseFromPop_) {
        pendingChange_.reset();
        pendingCloseFromPop_ = false;
    }
    runPendingChange();
}

void ZVGlobals::runPendingChange() {
    if (!pendingChange_) {
        return;
    }
    const std::optional<ZVOpenRequest> request = *pendingChange_;
    pendingChange_.reset();
    pendingCloseFromPop_ = false;
    deferredChange_ = request;
    timers_.after(kDeferredChangeDelay, [this] {
        if (auto change = std::exchange(deferredChange_, std::nullopt)) {
            setConversationId(*change, true);
        }
    });
}
