/*
 * Maps each accessory class to its reuse-identifier name, its height and a newly made view. Each
 * mapping is a switch over the same five cases, so the row model can name, measure and build a
 * strip from the class alone. None falls out of each switch to a fallback: the text "(null)", a
 * height of 0, or no view. Only ResendControls uses the message and width; the other heights come
 * from their view types with no arguments.
 */
#include "MessageFlow/rows/accessories/ZVMessageAccessoryClass.h"

#include "MessageFlow/rows/accessories/ZVMessageDateView.h"
#include "MessageFlow/rows/accessories/ZVMessageLoadMoreViewTop.h"
#include "MessageFlow/rows/accessories/ZVMessageResendControlsView.h"

QString ZVMessageAccessoryClassName(ZVMessageAccessoryClass accessoryClass) {
    switch (accessoryClass) {
        case ZVMessageAccessoryClass::None:
            break;
        case ZVMessageAccessoryClass::Date:
            return QStringLiteral("ZVMessageDateView");
        case ZVMessageAccessoryClass::LoadMoreTop:
            return QStringLiteral("ZVMessageLoadMoreViewTop");
        case ZVMessageAccessoryClass::LoadMoreBottom:
            return QStringLiteral("ZVMessageLoadMoreViewBottom");
        case ZVMessageAccessoryClass::ResendControls:
            return QStringLiteral("ZVMessageResendControlsView");
    }
    // Reached for None, and for any value outside the enumerators, since no case returns it.
    return QStringLiteral("(null)");
}

qreal ZVMessageAccessoryHeight(ZVMessageAccessoryClass accessoryClass, const Message* message,
                               qreal width) {
    switch (accessoryClass) {
        case ZVMessageAccessoryClass::None:
            break;
        case ZVMessageAccessoryClass::Date:
            return ZVMessageDateView::height();
        case ZVMessageAccessoryClass::LoadMoreTop:
            return ZVMessageLoadMoreViewTop::height();
        case ZVMessageAccessoryClass::LoadMoreBottom:
            return ZVMessageLoadMoreViewBottom::height();
        case ZVMessageAccessoryClass::ResendControls:
            // The only case that reads the message and width, because the resend strip grows when
            // its text wraps.
            return ZVMessageResendControlsView::heightForMessage(message, width);
    }
    return 0;
}

std::shared_ptr<ZVMessageAccessoryView> ZVMakeMessageAccessory(
    ZVMessageAccessoryClass accessoryClass, std::weak_ptr<ZVMessageCell> cell) {
    switch (accessoryClass) {
        case ZVMessageAccessoryClass::None:
            break;
        case ZVMessageAccessoryClass::Date:
            // Each view receives the cell as a weak_ptr, so the accessory does not own its row
            // through this reference.
            return std::make_shared<ZVMessageDateView>(std::move(cell));
        case ZVMessageAccessoryClass::LoadMoreTop:
            return std::make_shared<ZVMessageLoadMoreViewTop>(std::move(cell));
        case ZVMessageAccessoryClass::LoadMoreBottom:
            return std::make_shared<ZVMessageLoadMoreViewBottom>(std::move(cell));
        case ZVMessageAccessoryClass::ResendControls:
            return std::make_shared<ZVMessageResendControlsView>(std::move(cell));
    }
    return nullptr;
}
