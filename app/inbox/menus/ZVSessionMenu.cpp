/*
 * Left slide-in menu with a logo, one row for each running repository session, and two fixed rows,
 * for adding an account and for settings, pinned to the bottom. Starting a session adds its row,
 * and ending one releases and removes that row. Rows whose session has gone away are swept out on
 * each start, end and showing. When the menu shows, the row of the globals' current session is
 * marked active and the selection is cleared.
 */
#include "app/inbox/menus/ZVSessionMenu.h"

#include "ZelvoKit/model/ZVRepositorySession.h"
#include "app/inbox/menus/ZVSessionMenuItem.h"
#include "app/shell/ZVGlobals.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/resources/Images.h"
#include "toolkit/widgets/ZVBranding.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Both fixed rows share kFixedRowScheme, an icon and a bold title.
std::shared_ptr<ZVVerticalMenuItem> fixedRow(const QString& title, const QString& icon) {
    auto row = platform::View::make<ZVVerticalMenuItem>();
    row->setColor(ZVSessionMenu::kFixedRowScheme);
    row->setIconId(icon);
    row->setTitle(title);
    row->setTitleIsBold(true);
    return row;
}

}  // namespace

ZVSessionMenu::ZVSessionMenu() : ZVSlideInMenu(ZVMenuSide::Left) {
    setItemHeight(kItemHeight);
    setFrame(QRectF(0, 0, kWidth, kHeight));
    // The fixed rows are added under kFirstTopOffset; afterwards the offset becomes kTopOffset.
    setTopOffset(kFirstTopOffset);
    // The menu is dark: the logo is drawn in white.
    logo_ = ZVBranding::templateImageView(u"icon-logo-login"_s, Qt::white);
    const QSizeF size = logo_->bounds().size();
    // Centring by half the size puts the logo's top-left corner on kLogoOrigin. For example, a 40
    // by 20 logo at origin (10, 8) gets the centre (30, 18).
    logo_->setCenter({size.width() / 2 + kLogoOrigin.x(), size.height() / 2 + kLogoOrigin.y()});
    addSubview(logo_);
    addNewButton_ = fixedRow(u"Sign in to another account"_s, u"account-add-new"_s);
    settingsButton_ = fixedRow(u"Settings"_s, u"tab-settings"_s);
    addItem(addNewButton_);
    addItem(settingsButton_);
    setTopOffset(kTopOffset);
}

ZVSessionMenu::~ZVSessionMenu() = default;

std::shared_ptr<ZVSlideInMenu> ZVSessionMenu::slideInMenu() {
    return std::static_pointer_cast<ZVSlideInMenu>(shared_from_this());
}

void ZVSessionMenu::notifySessionStart(const std::shared_ptr<ZVRepositorySession>& session) {
    dropEndedRows();
    // A null session, or one that already has a row, adds nothing, so no session is listed twice.
    if (!session || itemBySession(session)) {
        return;
    }
    addItem(platform::View::make<ZVSessionMenuItem>(session));
}

void ZVSessionMenu::notifySessionEnd(const std::shared_ptr<ZVRepositorySession>& session) {
    if (const auto row = itemBySession(session)) {
        // The row lets go of its session before it is removed.
        row->releaseSession();
        removeItem(row);
    }
    dropEndedRows();
}

void ZVSessionMenu::dropEndedRows() {
    // The loop runs over a copy, since removeItem changes the menu's list.
    const Items rows = items();
    for (const auto& item : rows) {
        const auto row = std::dynamic_pointer_cast<ZVSessionMenuItem>(item);
        // A row whose session() comes back null has lost its session and is dropped.
        if (row && !row->session()) {
            row->releaseSession();
            removeItem(row);
        }
    }
}

std::shared_ptr<ZVSessionMenuItem> ZVSessionMenu::itemBySession(
    const std::shared_ptr<ZVRepositorySession>& session) const {
    if (!session) {
        return nullptr;
    }
    for (const auto& item : items()) {
        auto row = std::dynamic_pointer_cast<ZVSessionMenuItem>(item);
        if (row && row->session() == session) {
            return row;
        }
    }
    return nullptr;
}

std::shared_ptr<ZVRepositorySession> ZVSessionMenu::selectedSession() const {
    const auto row = std::dynamic_pointer_cast<ZVSessionMenuItem>(selectedItem());
    return row ? row->session() : nullptr;
}

void ZVSessionMenu::menuWillShow() {
    ZVSlideInMenu::menuWillShow();
    dropEndedRows();
    const ZVGlobals* globals = ZVGlobals::globals();
    const auto active = globals ? globals->session() : nullptr;
    for (const auto& item : items()) {
        if (const auto row = std::dynamic_pointer_cast<ZVSessionMenuItem>(item)) {
            row->setActive(active && row->session() == active);
        }
    }
    // Nothing is selected each time the menu shows.
    setSelectedItemIndex(kNotFound);
}

void ZVSessionMenu::layoutSubviews() {
    ZVSlideInMenu::layoutSubviews();
    // The base lays out while the menu is being built, before the fixed rows exist.
    if (!settingsButton_ || !addNewButton_) {
        return;
    }
    const QRectF b = bounds();
    // Settings takes the bottom kItemHeight of the menu, with Add account directly above it. With
    // a height of 600 and items 50 tall, Settings spans 550 to 600 and Add account spans 500 to
    // 550.
    settingsButton_->setFrame(QRectF(0, b.bottom() - kItemHeight, b.width(), kItemHeight));
    addNewButton_->setFrame(QRectF(0, b.bottom() - 2 * kItemHeight, b.width(), kItemHeight));
}
