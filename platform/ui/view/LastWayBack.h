#pragma once

namespace platform {

// A view that the back keys tap only when no control of its layer answers them (see goBack): a
// selected toggle whose second tap closes what it opened beside it, nearer ways out (a Cancel in
// what it opened) coming first.
class LastWayBack {
public:
    virtual ~LastWayBack() = default;
    // True while it has something open to close.
    virtual bool closesByBackKeys() const = 0;
    // Does what the second tap does.
    virtual void closeByBackKeys() = 0;

protected:
    LastWayBack() = default;
    LastWayBack(const LastWayBack&) = default;
    LastWayBack& operator=(const LastWayBack&) = default;
};

}  // namespace platform
