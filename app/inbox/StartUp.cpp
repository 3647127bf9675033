/*
 * Registers the inbox library's factories with the shared app services: one for the session menu
 * view and one for the inbox screen. The coordinator reaches the inbox through the ZVInboxScreen
 * interface, which InboxScreen meets by forwarding each call to its own ZVInboxViewController.
 */
#include "app/inbox/StartUp.h"

#include "app/inbox/menus/ZVSessionMenu.h"
#include "app/inbox/screen/ZVInboxViewController.h"
#include "app/shell/ZVAppServices.h"

namespace {

// The inbox screen as the coordinator holds it.
class InboxScreen : public ZVInboxScreen {
public:
    std::shared_ptr<platform::ViewController> viewController() override { return screen_; }
    void setSession(const std::shared_ptr<ZVRepositorySession>& session) override {
        screen_->setSession(session);
    }
    void setPendingFile(const std::shared_ptr<File>& file) override {
        screen_->setPendingFile(file);
    }
    void setClosedForHandOff(const QString& conversationId) override {
        screen_->setClosedForHandOff(conversationId);
    }
    void updateUnreadCount() override { screen_->updateUnreadCount(); }
    void releaseObservers() override { screen_->releaseObservers(); }

private:
    // Each InboxScreen creates its controller when built, so every makeInbox call yields a new
    // screen.
    std::shared_ptr<ZVInboxViewController> screen_ = ZVInboxViewController::create();
};

}  // namespace

void ZVStartUpInbox() {
    ZVAppServices& services = ZVAppServices::shared();
    services.makeSessionMenu = [] { return platform::View::make<ZVSessionMenu>(); };
    services.makeInbox = [] { return std::make_unique<InboxScreen>(); };
}
