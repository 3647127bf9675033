#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <memory>

class Message;
class ZVMessageAccessoryView;
class ZVMessageCell;

// The strips a message row may carry above or below its message, as the row model picks them:
// each has a height known from its message and the row's width, so rows are measured without
// making one.
enum class ZVMessageAccessoryClass {
    None,
    Date,
    LoadMoreTop,
    LoadMoreBottom,
    ResendControls,
};

// The class's name in a reuse identifier; an absent class spells as the platform's null.
QString ZVMessageAccessoryClassName(ZVMessageAccessoryClass accessoryClass);
// The strip's height under `message` in a row `width` wide; 0 for none.
qreal ZVMessageAccessoryHeight(ZVMessageAccessoryClass accessoryClass, const Message* message,
                               qreal width);
// Null for none.
std::shared_ptr<ZVMessageAccessoryView> ZVMakeMessageAccessory(
    ZVMessageAccessoryClass accessoryClass, std::weak_ptr<ZVMessageCell> cell);
