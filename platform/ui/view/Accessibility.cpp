#include "platform/ui/view/Accessibility.h"

#include <QtGui/QAccessible>

namespace platform {

bool isScreenReaderRunning() {
    return QAccessible::isActive();
}

}  // namespace platform
