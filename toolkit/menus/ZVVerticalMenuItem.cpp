/*
 * Shows one row of a vertical menu: an optional icon and title, centred inside the content insets,
 * over a background, with separator lines drawn along its edges. The row takes one of three fixed
 * colour schemes, numbered from 1, and picks the plain or selected colours from it. setColor and
 * setSelected both lead to applySelectionColors. A title label or icon made later takes the
 * current scheme's colour when it is made, so the order of these calls does not change the result.
 * Each change to the title or icon rebuilds or removes that subview and asks for a new layout.
 */
#include "toolkit/menus/ZVVerticalMenuItem.h"

#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/resources/Images.h"
#include "platform/ui/text/AttributedText.h"
#include "toolkit/menus/ZVVerticalMenu.h"
#include "toolkit/style/ColorUtils.h"
#include "toolkit/style/ViewLayout.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/style/ZVTextStyles.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <array>

using platform::resolveColor;

namespace {

constexpr int kSchemeCount = 3;
constexpr double kSchemeOneSelection = 0.871;
constexpr double kSchemeTwoBackground = 0.75;
constexpr double kSchemeTwoSelection = 0.85;
constexpr double kLightSeparator = 0.965;
// The platform's dark text colour.
constexpr platform::Color kDarkText{0, 0, 0, 255};
constexpr platform::Color kWhite{255, 255, 255, 255};
constexpr int kLayoutFlags = kAlignCenterX | kAlignCenterY;

// Each scheme lists its background, selected background, title, selected title and separator
// colours in that order; the third scheme takes named colours, which are looked up when the table
// is first built.
std::array<ZVVerticalMenuItem::Colors, kSchemeCount> makeSchemes() {
    return {{
        {ZVColors::background(), colorWithWhite(kSchemeOneSelection), kDarkText, kDarkText,
         colorWithWhite(kLightSeparator)},
        {colorWithWhite(kSchemeTwoBackground), colorWithWhite(kSchemeTwoSelection), kDarkText,
         kDarkText, colorWithWhite(kLightSeparator)},
        {colorWithName(QStringLiteral("menuBackground")),
         colorWithName(QStringLiteral("slideInMenuSelection")), kWhite, kWhite,
         colorWithName(QStringLiteral("menuSeparator"))},
    }};
}

}  // namespace

ZVVerticalMenuItem::ZVVerticalMenuItem() {
    setColor(kDefaultScheme);
}

ZVVerticalMenuItem::~ZVVerticalMenuItem() = default;

// Scheme numbers start at 1. For example, scheme 2 reads schemes[1], while 0 or 4 get the
// default-constructed set.
const ZVVerticalMenuItem::Colors& ZVVerticalMenuItem::colors(int scheme) {
    static const auto schemes = makeSchemes();
    static const Colors none;
    if (scheme < 1 || scheme > kSchemeCount) {
        return none;
    }
    return schemes[static_cast<std::size_t>(scheme - 1)];
}

void ZVVerticalMenuItem::setColor(int scheme) {
    color_ = scheme;
    colors_ = colors(scheme);
    // The title too: an item titled before it joins a menu of another scheme would otherwise keep
    // the old scheme's text colour on the new background.
    applySelectionColors();
}

void ZVVerticalMenuItem::applySelectionColors() {
    setBackgroundColor(schemeColor(selected_ ? kSelectedBackground : kBackground));
    // A bold title keeps the colour its text style gives it, so only a plain title follows the
    // selection.
    if (titleLabel_ && !titleIsBold_) {
        titleLabel_->setTextColor(schemeColor(selected_ ? kSelectedTitle : kTitle));
    }
    if (icon_) {
        icon_->setTintColor(schemeColor(selected_ ? kSelectedTitle : kTitle));
    }
}

// Returns an invalid QColor for an index outside the current set, and callers such as
// drawSeparatorAtPos skip drawing on that.
QColor ZVVerticalMenuItem::schemeColor(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= colors_.size()) {
        return {};
    }
    return resolveColor(colors_[static_cast<std::size_t>(index)]);
}

void ZVVerticalMenuItem::setSelected(bool selected) {
    selected_ = selected;
    applySelectionColors();
    // The icon is rebuilt so that its tint matches the new selection state.
    updateIcon();
}

void ZVVerticalMenuItem::setBackgroundColor(const QColor& color) {
    View::setBackgroundColor(color);
    if (titleLabel_) {
        // The label gets the row's background so that the label shows no other colour while the
        // row is selected.
        titleLabel_->setBackgroundColor(color);
    }
    setNeedsDisplay();
}

QString ZVVerticalMenuItem::title() const {
    return titleLabel_ ? titleLabel_->text() : QString();
}

void ZVVerticalMenuItem::setTitle(const QString& title) {
    // An empty title removes the label instead of keeping an empty one, so layout centres the icon
    // alone.
    if (title.isEmpty()) {
        if (titleLabel_) {
            titleLabel_->removeFromSuperview();
            titleLabel_.reset();
        }
    } else {
        if (!titleLabel_) {
            titleLabel_ = std::make_shared<platform::Label>();
            titleLabel_->setUserInteractionEnabled(false);
            // The label is styled before its text is set, so sizeToFit measures it in the title
            // font.
            styleTitle();
            addSubview(titleLabel_);
        }
        titleLabel_->setText(title);
        titleLabel_->sizeToFit();
    }
    setNeedsLayout();
}

void ZVVerticalMenuItem::setTitleIsBold(bool bold) {
    titleIsBold_ = bold;
    if (titleLabel_) {
        styleTitle();
        titleLabel_->sizeToFit();
        setNeedsLayout();
    }
}

void ZVVerticalMenuItem::styleTitle() {
    ZVTextStyles::styleLabel(*titleLabel_, titleIsBold_ ? kBoldTitleStyle : kTitleStyle);
    if (!titleIsBold_) {
        titleLabel_->setTextColor(schemeColor(selected_ ? kSelectedTitle : kTitle));
    }
    // Copies the row's current background, because setBackgroundColor only reaches a label that
    // already exists.
    titleLabel_->setBackgroundColor(backgroundColor());
}

void ZVVerticalMenuItem::setIconId(const QString& iconId) {
    iconId_ = iconId;
    updateIcon();
}

void ZVVerticalMenuItem::updateIcon() {
    // The old image view is always dropped; an empty icon id leaves the row with no icon.
    if (icon_) {
        icon_->removeFromSuperview();
        icon_.reset();
    }
    if (!iconId_.isEmpty()) {
        icon_ = std::make_shared<platform::ImageView>(
            platform::Images::named(QStringLiteral("icon-%1").arg(iconId_)));
        icon_->setUserInteractionEnabled(false);
        // A shape in the title's colour, light on a dark menu and dark on a light one.
        icon_->setRenderingMode(platform::ImageRenderingMode::AlwaysTemplate);
        icon_->setTintColor(schemeColor(selected_ ? kSelectedTitle : kTitle));
        icon_->sizeToFit();
        addSubview(icon_);
    }
    setNeedsLayout();
}

void ZVVerticalMenuItem::drawSeparatorAtPos(QPainter& painter, qreal y, qreal calloutX,
                                            int colorIndex) const {
    const QColor color = schemeColor(colorIndex);
    if (!color.isValid()) {
        return;
    }
    const qreal width = bounds().width();
    QPainterPath path(QPointF(0, y));
    // With a callout the line rises into a notch. For calloutX 50 and a callout size of 8, it runs
    // to x 42, up to (50, y-8), then down to (58, y) and on to the full width.
    if (calloutX > kNoCallout) {
        path.lineTo(calloutX - kCalloutSize, y);
        path.lineTo(calloutX, y - kCalloutSize);
        path.lineTo(calloutX + kCalloutSize, y);
    }
    path.lineTo(width, y);
    painter.save();
    painter.setPen(QPen(color, kSeparatorWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

void ZVVerticalMenuItem::drawSeparatorAtPos(QPainter& painter, qreal y, qreal calloutX) const {
    // Moves the line up by its own width so a line asked for at the bottom edge stays inside the
    // row.
    drawSeparatorAtPos(painter, y - kSeparatorWidth, calloutX, kSeparator);
}

void ZVVerticalMenuItem::drawSeparator(QPainter& painter) const {
    // A selected row leaves out its top line so the selected background is not split by a
    // separator.
    if (!selected_) {
        drawSeparatorAtPos(painter, 0, 0, kSeparator);
    }
    drawSeparatorAtPos(painter, bounds().height(), 0, kSeparator);
}

void ZVVerticalMenuItem::drawRect(QPainter& painter, const QRectF& rect) {
    painter.save();
    // Clipping to the bounds keeps the separators from drawing into neighbouring rows; the bottom
    // line drawn at the height is partly cut by it.
    painter.setClipRect(bounds());
    drawSeparator(painter);
    View::drawRect(painter, rect);
    // The line at the left edge is drawn only while the row sits directly in a menu that has a
    // vertical separator colour set.
    const auto* menu = dynamic_cast<const ZVVerticalMenu*>(superview());
    if (menu != nullptr && menu->verticalSeparatorColor()) {
        painter.setPen(QPen(resolveColor(*menu->verticalSeparatorColor()), kSeparatorWidth));
        painter.drawLine(QPointF(0, 0), QPointF(0, bounds().height()));
    }
    painter.restore();
}

void ZVVerticalMenuItem::layoutSubviews() {
    ViewList views;
    if (icon_) {
        views.push_back(icon_);
    }
    if (titleLabel_) {
        views.push_back(titleLabel_);
    }
    // The icon comes first, then the title, both centred on both axes inside the bounds after the
    // insets are taken off each side.
    alignViews(views,
               bounds().adjusted(kContentInsetX, kContentInsetY, -kContentInsetX, -kContentInsetY),
               kLayoutFlags, titleLabel_);
}
