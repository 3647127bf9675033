#include "MessageEditor/ZVAutoCompletePickerCell.h"

#include "platform/foundation/AttributedString.h"
#include "platform/ui/controls/Label.h"
#include "toolkit/style/ViewLayout.h"
#include "toolkit/style/ZVTextStyles.h"

namespace {

constexpr int kLayoutFlags = kAlignSizeLabelsToFit | kAlignLeft | kAlignCenterY;

}  // namespace

ZVAutoCompletePickerCell::ZVAutoCompletePickerCell(Style style, QString reuseIdentifier)
    : ZVDialogCell(style, std::move(reuseIdentifier)) {
    ZVTextStyles::styleLabel(*textLabel(), kTextStyle);
    textLabel()->setKeptLayouts(kKeptTextLayouts);
    if (const auto& detail = detailTextLabel()) {
        ZVTextStyles::styleLabel(*detail, kDetailStyle);
    }
    setIndents(false);
}

void ZVAutoCompletePickerCell::setItem(const QVariant& item) {
    const QVariantList pair =
        item.typeId() == QMetaType::QVariantList ? item.toList() : QVariantList();
    setMainItem(pair.size() == 2 ? pair.at(0) : item);
    if (const auto& detail = detailTextLabel()) {
        const QString hint = pair.size() == 2 ? pair.at(1).toString() : QString();
        // The label only ever takes plain text here: the same text again (no hint, row after
        // row) leaves it as it is, without restyling it to compare.
        const QString shown = detail->text();
        if (hint != shown || hint.isNull() != shown.isNull()) {
            detail->setText(hint);
        }
        // A row without a hint (a member's) does not draw an empty label at every key.
        detail->setHidden(hint.isEmpty());
    }
    setNeedsLayout();
}

void ZVAutoCompletePickerCell::setMainItem(const QVariant& item) {
    if (item.metaType() == QMetaType::fromType<platform::AttributedString>()) {
        // Read in place: the label takes its own copy.
        textLabel()->setAttributedText(
            *static_cast<const platform::AttributedString*>(item.constData()));
    } else {
        textLabel()->setText(item.toString());
    }
}

QString ZVAutoCompletePickerCell::text() const {
    QString main = const_cast<ZVAutoCompletePickerCell*>(this)->textLabel()->text();
    if (main.startsWith(u'/')) {
        main.remove(0, 1);
    }
    return main + u' ';
}

void ZVAutoCompletePickerCell::layoutSubviews() {
    ZVDialogCell::layoutSubviews();
    ViewList views{textLabel()};
    if (const auto& detail = detailTextLabel()) {
        views.push_back(detail);
    }
    alignViews(
        views,
        contentView()->bounds().adjusted(kLayoutInset, kLayoutInset, -kLayoutInset, -kLayoutInset),
        kLayoutFlags);
}
