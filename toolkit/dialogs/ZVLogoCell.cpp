/*
 * A table row that shows only a tinted branding logo, centered in its content view, with the text
 * label hidden and no highlight on touch.
 */
#include "toolkit/dialogs/ZVLogoCell.h"

#include "platform/ui/controls/ImageView.h"
#include "platform/ui/resources/Images.h"
#include "platform/ui/text/AttributedText.h"
#include "toolkit/style/Geometry.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/widgets/ZVBranding.h"

ZVLogoCell::ZVLogoCell() {
    textLabel()->setHidden(true);
    setHighlightable(false);
    logo_ = ZVBranding::templateImageView(kImageName, platform::resolveColor(ZVColors::logo()));
    contentView()->addSubview(logo_);
    // The row's height is set once here, from the logo's size plus the margin.
    setHeight(logo_->bounds().height() + kMargin);
}

ZVLogoCell::~ZVLogoCell() = default;

void ZVLogoCell::layoutSubviews() {
    ZVDialogCell::layoutSubviews();
    logo_->setCenter(CGRectGetCenter(contentView()->bounds()));
}
