#pragma once

#include "platform/ui/host/WindowHost.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>

#include <array>

namespace hostkeys {

// A key as the window system hands it to the window's host: pressed, then released.
inline void press(platform::WindowHost& host, int key, Qt::KeyboardModifiers modifiers = {}) {
    for (const auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, modifiers);
        QCoreApplication::sendEvent(&host, &event);
    }
}

// The keys a desktop goes back with.
struct BackKey {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
};
inline const std::array<BackKey, 2> kBackKeys{{
    {"Escape", Qt::Key_Escape, Qt::NoModifier},
    {"Alt+Left", Qt::Key_Left, Qt::AltModifier},
}};

}  // namespace hostkeys
