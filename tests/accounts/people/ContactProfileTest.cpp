/*
 * Tests the contact profile screen, its avatar header and header cell, and how the profile is
 * shown and closed. SetUp delivers one organisation header and three contacts to the session
 * before every test: one with a username, phone and organisation, one plain, and one e-mail-only.
 * The profile's entries are read as a list of header and label rows, and the presentation test
 * builds a fresh coordinator for each case. That test switches the shared application idiom, which
 * TearDown sets back to Phone.
 */
#include "tests/accounts/people/PeopleTestSupport.h"
#include "tests/platform/ui/HostKeys.h"
#include "tests/toolkit/screens/FakeCoordinator.h"

#include "ZelvoKit/model/Contact.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "accounts/people/ZVContactAvatarView.h"
#include "accounts/people/ZVContactProfileViewController.h"
#include "accounts/people/ZVMyAvatarCell.h"
#include "platform/foundation/Application.h"
#include "platform/ui/controllers/PopoverPresentation.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/host/WindowHost.h"
#include "toolkit/dialogs/ZVHeaderCell.h"
#include "toolkit/dialogs/ZVLabelCell.h"
#include "toolkit/widgets/avatars/ZVAvatarView.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class ContactProfile : public peopletest::PeopleTest {
protected:
    void SetUp() override {
        PeopleTest::SetUp();
        // Fran's "org-7" matches the org_header record, which gives the "Acme" expected under
        // ORGANIZATION. Contact 3's "email" account status makes it the e-mail-only person in the
        // header test. ASSERT_TRUE stops the test here if the session refuses the records.
        ASSERT_TRUE(deliver(session_, {modeltest::streamRecord(
                                           u"org_header"_s, {{u"organisation_id"_s, u"org-7"_s},
                                                             {u"organisation_name"_s, u"Acme"_s}}),
                                       contact(1, u"Full Fran"_s, u"fran@example.com"_s,
                                               {{u"zelvo_address"_s, u"fran"_s},
                                                {u"phone_nr"_s, u"+1 555 0100"_s},
                                                {u"organisation_id"_s, u"org-7"_s}}),
                                       contact(2, u"Plain Pat"_s, u"pat@example.com"_s),
                                       contact(3, u"Mail Only"_s, u"mail@outside.example"_s,
                                               {{u"mk_account_status"_s, u"email"_s}})}));
    }
    void TearDown() override {
        // The idiom is global application state. Without this reset, a tablet case would carry the
        // Pad idiom into later tests.
        platform::Application::shared().setUserInterfaceIdiom(platform::UserInterfaceIdiom::Phone);
        PeopleTest::TearDown();
    }
    // The profile's rows: headers as "# title", label rows by their text.
    static QStringList rows(const ZVContactProfileViewController& profile) {
        QStringList shown;
        // Starts at 1 because entry 0 is the avatar header, so the list begins with the first
        // section header.
        for (int i = 1; i < profile.count(); ++i) {
            // std::get throws if an entry holds the other alternative. Dialog cells that are
            // neither header nor label cells add nothing to the list.
            const auto cell = std::get<std::shared_ptr<ZVDialogCell>>(profile[i]);
            if (const auto* header = dynamic_cast<ZVHeaderCell*>(cell.get())) {
                shown << u"# "_s + const_cast<ZVHeaderCell*>(header)->textLabel()->text();
            } else if (const auto* label = dynamic_cast<ZVLabelCell*>(cell.get())) {
                shown << label->labelText();
            }
        }
        return shown;
    }
};

// Fields show only when the contact has them, in order, after the header.
TEST_F(ContactProfile, ListsTheFieldsTheContactHas) {
    const auto full = ZVContactProfileViewController::make(session_->contactFromId(personId(1)));
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<ZVDialogCell>>((*full)[0]));
    // Fran's list begins "# USERNAME" and then the username value at index 1, which mid(2) skips
    // before the remaining sections are compared in order.
    EXPECT_EQ(rows(*full).mid(0, 1), QStringList{u"# USERNAME"_s});
    EXPECT_EQ(rows(*full).mid(2),
              (QStringList{u"# EMAIL"_s, u"fran@example.com"_s, u"# PHONE NUMBER"_s,
                           u"+1 555 0100"_s, u"# ORGANIZATION"_s, u"Acme"_s}));
    const auto plain = ZVContactProfileViewController::make(session_->contactFromId(personId(2)));
    // Pat has no address, phone or organisation, so only the EMAIL section remains and the list
    // starts there.
    EXPECT_EQ(rows(*plain), (QStringList{u"# EMAIL"_s, u"pat@example.com"_s}));
}

// Headers: a service user's shows when last seen; the user's own and an e-mail-only person's have
// no second line. The menu header is 250 x 240 in the person's colour, with a 100-point avatar.
TEST_F(ContactProfile, HeadersShowLastSeenForOtherServiceUsersOnly) {
    struct Case {
        std::shared_ptr<Contact> contact;
        bool lastSeen;
    };
    // The three cases are another service user (Pat), the local user, and the e-mail-only contact
    // 3. Only the first should show when last seen.
    const Case cases[] = {{session_->contactFromId(personId(2)), true},
                          {session_->localContact(), false},
                          {session_->contactFromId(personId(3)), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contact->displayName().toStdString());
        const auto header = platform::View::make<ZVContactAvatarView>(c.contact);
        header->layoutIfNeeded();
        EXPECT_EQ(header->frame().size(), QSizeF(250, 240));
        EXPECT_EQ(header->avatar()->frame().size(), QSizeF(100, 100));
        // A top of 50 leaves 50 points above the 100-point avatar within the 240-point header.
        EXPECT_DOUBLE_EQ(header->avatar()->frame().top(), 50);
        EXPECT_EQ(header->name()->text(), c.contact->displayName());
        EXPECT_EQ(!header->lastSeen()->isHidden(), c.lastSeen);
        EXPECT_FALSE(header->requiresInset());
        const auto cell = std::make_shared<ZVMyAvatarCell>(c.contact);
        EXPECT_DOUBLE_EQ(cell->height(), 240);
        // The cell's detail line is visible exactly when the contact is a service user. For the
        // local user, that line carries the address checked below.
        EXPECT_EQ(cell->detailTextLabel()->isHidden(), !c.contact->isZelvoContact());
    }
    // The user's own header cell shows the address, not when last seen.
    const auto own = std::make_shared<ZVMyAvatarCell>(session_->localContact());
    EXPECT_EQ(own->detailTextLabel()->text(), session_->localContact()->friendlyEmail());
}

// A phone covers the screen with the profile and its back arrow closes it; a tablet shows a
// popover pointing at the row. The back keys, through the window's host, close either as the
// arrow does (a popover closes by Escape as by a touch beside it).
TEST_F(ContactProfile, PresentedModallyOnAPhoneAsAPopoverOnATablet) {
    struct Case {
        bool tablet;
        // The back key pressed, or none for the screen's own way out.
        std::optional<hostkeys::BackKey> key;
    };
    // kBackKeys unpacks into two keys: Escape and the Alt+Left combination.
    const auto& [escape, altLeft] = hostkeys::kBackKeys;
    // The cases cover the screen's own way out on a phone and on a tablet, Escape on a phone, and
    // Alt+Left on both.
    const Case cases[] = {
        {false, std::nullopt}, {true, std::nullopt}, {false, escape},
        {false, altLeft},      {true, altLeft},
    };
    for (const Case& c : cases) {
        const bool tablet = c.tablet;
        SCOPED_TRACE(std::string(tablet ? "tablet, " : "phone, ") +
                     (c.key ? c.key->name : "its own way"));
        platform::Application::shared().setUserInterfaceIdiom(
            tablet ? platform::UserInterfaceIdiom::Pad : platform::UserInterfaceIdiom::Phone);
        // Each case installs its own coordinator, so nothing presented in one case remains in the
        // next.
        const auto coordinator = FakeCoordinator::install();
        coordinator->shownWindow->updateNow();
        // The anchor's frame, (10, 20) sized 100 x 60 in its superview, is what the tablet
        // popover's sourceRect must equal.
        auto anchor = platform::View::make<platform::View>(QRectF(10, 20, 100, 60));
        coordinator->left->topViewController()->view()->addSubview(anchor);
        const auto profile = ZVContactProfileViewController::showForContact(
            session_->contactFromId(personId(2)), anchor.get());
        // Gives the presentation a second to finish before the presented controller is checked.
        wait(1);
        ASSERT_EQ(coordinator->left->presentedViewController(), profile);
        EXPECT_EQ(profile->modalPresentationStyle(),
                  tablet ? platform::ViewController::ModalPresentationStyle::Popover
                         : platform::ViewController::ModalPresentationStyle::FullScreen);
        if (tablet) {
            EXPECT_EQ(profile->popoverPresentationController().sourceRect(), anchor->frame());
        }
        if (c.key) {
            platform::WindowHost host(coordinator->shownWindow);
            hostkeys::press(host, c.key->key, c.key->modifiers);
        } else if (!tablet) {
            // The arrow is drawn (white on the contact's colour) and a tap on it closes the
            // profile.
            const auto& window = coordinator->shownWindow;
            window->updateNow();
            const auto header = std::get<std::shared_ptr<ZVDialogCell>>((*profile)[0]);
            // A null target converts the point (20, 40) in the header cell to window coordinates,
            // where the arrow is expected.
            const QPointF arrow = header->convertPointTo(QPointF(20, 40), nullptr);
            const QImage shot = window->render();
            // Converts points to pixels of the rendered image. For example, a 2x render has a
            // scale of 2, so point (20, 40) samples pixel (40, 80).
            const qreal scale = shot.width() / window->bounds().width();
            int white = 0;
            // Samples a 21 x 21 box (441 pixels) around the arrow. More than 5 pixels with every
            // channel above 230 counts as the white arrow being drawn.
            for (int dy = -10; dy <= 10; ++dy) {
                for (int dx = -10; dx <= 10; ++dx) {
                    const QColor pixel = shot.pixelColor(int((arrow.x() + dx) * scale),
                                                         int((arrow.y() + dy) * scale));
                    white += pixel.red() > 230 && pixel.green() > 230 && pixel.blue() > 230;
                }
            }
            EXPECT_GT(white, 5);
            // A touch that begins and ends at the same point is a tap on the arrow.
            window->sendTouch(1, platform::TouchPhase::Began, arrow);
            window->sendTouch(1, platform::TouchPhase::Ended, arrow);
        } else {
            // A tablet case with no key closes the popover through navigateBack.
            profile->navigateBack();
        }
        wait(1);
        // An empty presentedViewController means the profile was dismissed, whichever way the case
        // closed it.
        EXPECT_FALSE(coordinator->left->presentedViewController());
    }
}

}  // namespace
