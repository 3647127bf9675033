#pragma once

#include <QtCore/QSizeF>

#include <optional>

namespace platform {

// The device a window pretends to be: its idiom, screen size in points, pixels per point, the
// height of the status bar at the top.
struct DeviceProfile {
    enum class Idiom { Phone = 0, Tablet = 1 };

    Idiom idiom = Idiom::Phone;
    QSizeF size;
    qreal scale = 2;
    qreal statusBarHeight = 20;

    static DeviceProfile phone() { return {Idiom::Phone, {375, 667}, 2, 20}; }
    static DeviceProfile tablet() { return {Idiom::Tablet, {768, 1024}, 2, 20}; }

    // The device a desktop window opens as, on a screen with `available` room (points): the idiom
    // asked for, or a tablet where a tablet's screen fits in either orientation and a phone
    // elsewhere; at the device's size, never larger than the room. A tablet turns to landscape
    // where only that fits, or where neither does and the room is wide.
    static DeviceProfile forScreen(QSizeF available, std::optional<Idiom> asked) {
        const auto fits = [&](QSizeF size) {
            return size.width() <= available.width() && size.height() <= available.height();
        };
        const QSizeF portrait = tablet().size;
        const bool tabletFits = fits(portrait) || fits(portrait.transposed());
        DeviceProfile profile =
            asked.value_or(tabletFits ? Idiom::Tablet : Idiom::Phone) == Idiom::Tablet ? tablet()
                                                                                       : phone();
        if (available.isEmpty()) {
            return profile;
        }
        if (profile.idiom == Idiom::Tablet && !fits(portrait) &&
            (fits(portrait.transposed()) || available.width() > available.height())) {
            profile.size.transpose();
        }
        profile.size = profile.size.boundedTo(available);
        return profile;
    }
};

}  // namespace platform
