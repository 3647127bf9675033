#include "platform/ui/host/WindowHost.h"

#include "platform/foundation/Application.h"
#include "platform/foundation/Scheduler.h"
#include "platform/ui/controllers/WindowControllers.h"
#include "platform/ui/gesture/LongPressGestureRecognizer.h"
#include "platform/ui/scroll/ScrollView.h"
#include "platform/ui/view/ViewRenderer.h"

#include <QtCore/QChildEvent>
#include <QtCore/QCoreApplication>
#include <QtCore/QLineF>
#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethod>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtGui/QTouchEvent>
#include <QtGui/QWheelEvent>

#include <algorithm>
#include <typeinfo>

namespace platform {

namespace {

// How far outside a child a press on it is let go of when the press was not the child's.
constexpr int kAway = 100;

// Touch points get ids above the mouse's so that both can be down at once.
constexpr int kFirstTouchPointId = WindowHost::kMouseTouch + 1;

TouchPhase phaseOf(QEventPoint::State state) {
    switch (state) {
        case QEventPoint::State::Pressed:
            return TouchPhase::Began;
        case QEventPoint::State::Released:
            return TouchPhase::Ended;
        case QEventPoint::State::Stationary:
            return TouchPhase::Stationary;
        default:
            return TouchPhase::Moved;
    }
}

// Where a view tree paints anything, in window points (rounded out to whole points): a view paints
// by its background, border or shadow, and a view of its own kind that holds no subviews draws its
// content (a label, a picture); a plain container paints nothing of itself.
void addPaintedArea(const View& view, QRegion& area) {
    const Layer& layer = view.layer();
    if (layer.isHidden() || layer.presentationOpacity() <= 0) {
        return;
    }
    const QColor background = layer.presentationBackgroundColor();
    const bool paints = (background.isValid() && background.alpha() > 0) ||
                        (layer.borderWidth() > 0 && layer.borderColor().alpha() > 0) ||
                        (layer.shadowOpacity() > 0 && layer.shadowColor().alpha() > 0) ||
                        (view.subviews().empty() && typeid(view) != typeid(View));
    if (paints) {
        area += ViewRenderer::shownRect(view, false).toAlignedRect();
    }
    QRegion inside;
    for (const auto& subview : view.subviews()) {
        addPaintedArea(*subview, inside);
    }
    area += layer.masksToBounds()
                ? inside.intersected(ViewRenderer::shownRect(view, false).toAlignedRect())
                : inside;
}

// The subviews of `superview` painted after `view`, one of them: above it in depth, or at its
// depth and later in the list.
std::vector<const View*> paintedAbove(const View& superview, const View& view) {
    std::vector<const View*> above;
    const qreal depth = view.layer().zPosition();
    bool later = false;
    for (const auto& subview : superview.subviews()) {
        if (subview.get() == &view) {
            later = true;
            continue;
        }
        const qreal z = subview->layer().zPosition();
        if (z > depth || (z == depth && later)) {
            above.push_back(subview.get());
        }
    }
    return above;
}

}  // namespace

WindowHost::WindowHost(std::shared_ptr<Window> window, QWidget* parent)
    : QWidget(parent), window_(std::move(window)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    setMinimumSize(kMinimumSize);
    resize(window_->profile().size.toSize());
    observer_ = window_->addDisplayObserver([this] {
        placeNativeChildren();
        // Only what the views marked as changed: the rest of the window is still on screen.
        update(window_->changedRegion());
        // The cursor may have moved or another input taken over: the input method asks again.
        if (hasFocus()) {
            QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
        }
    });
}

WindowHost::~WindowHost() {
    window_->removeDisplayObserver(observer_);
    // Where this host holds the window last, its views go now, and a view with a native widget
    // detaches it from this host: that must happen while the host is still whole.
    window_.reset();
}

void WindowHost::attachNativeChild(const std::shared_ptr<View>& view, QWidget* widget,
                                   PictureSink showPicture, NativeInput input,
                                   NativeDrawing drawing) {
    if (widget->parentWidget() != this) {
        widget->setParent(this);
    }
    children_.push_back({view, widget, std::move(showPicture), input, drawing});
    if (input == NativeInput::InContent) {
        // A page's own menu (back, reload, the page's source) has no place in the content.
        widget->setContextMenuPolicy(Qt::NoContextMenu);
        watchInput(widget);
    }
    placeNativeChildren();
}

void WindowHost::watchInput(QObject* object) {
    // Installed again, a filter still runs once.
    object->installEventFilter(this);
    for (QObject* child : object->children()) {
        watchInput(child);
    }
}

bool WindowHost::isInContent(const QWidget* widget) const {
    return std::any_of(children_.begin(), children_.end(), [widget](const NativeChild& child) {
        return child.input == NativeInput::InContent && !child.widget.isNull() &&
               (child.widget == widget || child.widget->isAncestorOf(widget));
    });
}

bool WindowHost::eventFilter(QObject* watched, QEvent* event) {
    if (clickingChild_) {
        return false;
    }
    switch (event->type()) {
        case QEvent::ChildAdded:
            // A page makes the widget that takes its input when it first loads.
            watchInput(static_cast<QChildEvent*>(event)->child());
            return false;
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            auto* widget = qobject_cast<QWidget*>(watched);
            return widget != nullptr && isInContent(widget) && contentPointer(*widget, *event);
        }
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel: {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget == nullptr || !isInContent(widget)) {
                return false;
            }
            contentTouch(*widget, static_cast<QTouchEvent&>(*event));
            return true;
        }
        default:
            return false;
    }
}

void WindowHost::contentTouch(QWidget& widget, QTouchEvent& event) {
    // The child never sees the finger: a drag over it scrolls what holds it, a hold opens the
    // window's long press, as beside it. A finger that lifts soon where it landed was a tap: the
    // window lets go of it, and the child gets it as a click (a link).
    const double now = Scheduler::main().now();
    for (const QEventPoint& point : event.points()) {
        const int id = kFirstTouchPointId + point.id();
        const QPointF at = widget.mapTo(this, point.position());
        TouchPhase phase =
            event.type() == QEvent::TouchCancel ? TouchPhase::Cancelled : phaseOf(point.state());
        switch (phase) {
            case TouchPhase::Stationary:
                continue;
            case TouchPhase::Began:
                contentTaps_[id] = {at, now};
                break;
            case TouchPhase::Moved:
                if (const auto tap = contentTaps_.find(id);
                    tap != contentTaps_.end() &&
                    QLineF(tap->second.at, at).length() >
                        LongPressGestureRecognizer::kDefaultAllowableMovement) {
                    contentTaps_.erase(tap);
                }
                break;
            case TouchPhase::Ended:
                if (const auto tap = contentTaps_.find(id); tap != contentTaps_.end()) {
                    const bool held = now - tap->second.since >=
                                      LongPressGestureRecognizer::kDefaultMinimumPressDuration;
                    contentTaps_.erase(tap);
                    // A tap the window has taken from its views (beside an open menu) is the
                    // window's alone, as the press below.
                    if (!held && event.points().size() == 1 &&
                        !window_->isTouchTakenFromViews(id)) {
                        window_->sendTouch(id, TouchPhase::Cancelled, at);
                        clickChild(widget, point.position());
                        continue;
                    }
                }
                break;
            case TouchPhase::Cancelled:
                contentTaps_.erase(id);
                break;
        }
        window_->sendTouch(id, phase, at);
    }
    event.accept();
}

void WindowHost::releaseChild(QWidget& widget, Qt::MouseButton button) {
    const QPointF away(-widget.width() - kAway, -widget.height() - kAway);
    QMouseEvent release(QEvent::MouseButtonRelease, away, widget.mapToGlobal(away), button,
                        Qt::NoButton, Qt::NoModifier);
    clickingChild_ = true;
    QCoreApplication::sendEvent(&widget, &release);
    clickingChild_ = false;
}

void WindowHost::clickChild(QWidget& widget, QPointF at) {
    const QPointer<QWidget> target(&widget);
    const QPointF global = widget.mapToGlobal(at);
    clickingChild_ = true;
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    if (!target.isNull()) {
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
    }
    clickingChild_ = false;
}

bool WindowHost::contentPointer(QWidget& widget, QEvent& event) {
    if (event.type() == QEvent::ContextMenu) {
        return true;
    }
    if (event.type() == QEvent::Wheel) {
        const auto& wheel = static_cast<const QWheelEvent&>(event);
        QWheelEvent mapped(widget.mapTo(this, wheel.position()), wheel.globalPosition(),
                           wheel.pixelDelta(), wheel.angleDelta(), wheel.buttons(),
                           wheel.modifiers(), wheel.phase(), wheel.inverted(), wheel.source());
        wheelEvent(&mapped);
        // The child shows whole: it has nothing of its own to scroll.
        return true;
    }
    const auto& mouse = static_cast<const QMouseEvent&>(event);
    const QPointF at = widget.mapTo(this, mouse.position());
    QMouseEvent mapped(mouse.type(), at, mouse.globalPosition(), mouse.button(), mouse.buttons(),
                       mouse.modifiers());
    // Lets go of the held press without a tap: a click (a link) or a drag (selecting) is the
    // child's alone.
    const auto releaseHeld = [this, at] {
        heldInContent_ = false;
        mouseButton_ = Qt::NoButton;
        window_->sendTouch(kMouseTouch, TouchPhase::Cancelled, at);
    };
    switch (mouse.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (mouse.button() != Qt::LeftButton) {
                // The window takes the click, and with it the keys the child took on the press.
                setFocus(Qt::MouseFocusReason);
                if (mouse.type() == QEvent::MouseButtonDblClick) {
                    mouseDoubleClickEvent(&mapped);
                } else {
                    mousePressEvent(&mapped);
                }
                return true;
            }
            if (mouseButton_ == Qt::NoButton) {
                beginMouseTouch(&mapped, 1);
                if (window_->isTouchTakenFromViews(kMouseTouch)) {
                    // Taken at once from the views by what watches the whole window (a click
                    // beside an open menu closes it and does nothing else): the child, shown for
                    // one of them, hears none of it.
                    pressTakenFromContent_ = true;
                    setFocus(Qt::MouseFocusReason);
                    return true;
                }
                heldInContent_ = true;
                heldAt_ = at;
                heldSince_ = Scheduler::main().now();
            }
            return false;
        case QEvent::MouseMove:
            if (heldInContent_) {
                if (QLineF(heldAt_, at).length() >
                    LongPressGestureRecognizer::kDefaultAllowableMovement) {
                    releaseHeld();
                }
                return false;
            }
            if (mouseButton_ != Qt::NoButton &&
                (mouseButton_ != Qt::LeftButton || pressTakenFromContent_)) {
                mouseMoveEvent(&mapped);
                return true;
            }
            return false;
        case QEvent::MouseButtonRelease:
            if (mouse.button() != Qt::LeftButton || pressTakenFromContent_) {
                mouseReleaseEvent(&mapped);
                return true;
            }
            if (heldInContent_ && Scheduler::main().now() - heldSince_ >=
                                      LongPressGestureRecognizer::kDefaultMinimumPressDuration) {
                // The hold was the window's long press (the message's menu): it ends there, and
                // the child's press ends away from where it began, so that it clicks nothing.
                heldInContent_ = false;
                mouseButton_ = Qt::NoButton;
                window_->sendTouch(kMouseTouch, TouchPhase::Ended, at);
                releaseChild(widget, mouse.button());
                return true;
            }
            if (heldInContent_) {
                releaseHeld();
            }
            return false;
        default:
            return false;
    }
}

void WindowHost::detachNativeChild(QWidget* widget) {
    children_.erase(std::remove_if(children_.begin(), children_.end(),
                                   [&](const NativeChild& c) { return c.widget == widget; }),
                    children_.end());
}

bool WindowHost::isShowing(const View& view) const {
    if (view.window() != window_.get()) {
        return false;
    }
    for (const View* v = &view; v != nullptr; v = v->superview()) {
        if (v->isHidden() || v->alpha() <= 0) {
            return false;
        }
    }
    return true;
}

WindowHost::Showing WindowHost::showingPart(const View& view) const {
    QRectF visible = view.convertRectTo(view.bounds(), nullptr) & window_->bounds();
    for (const View* v = view.superview(); v != nullptr; v = v->superview()) {
        if (v->clipsToBounds()) {
            visible &= v->convertRectTo(v->bounds(), nullptr);
        }
    }
    Showing showing{QRegion(visible.toAlignedRect())};
    QRegion overlaid;
    for (const View* v = &view; v->superview() != nullptr && !showing.region.isEmpty();
         v = v->superview()) {
        const View& superview = *v->superview();
        // What the window itself holds above the screen: cards, menus, their dimming, presented
        // screens coming and going.
        const bool overScreens = &superview == window_.get();
        const QPoint origin = superview.convertPointTo(QPointF(0, 0), nullptr).toPoint();
        for (const View* above : paintedAbove(superview, *v)) {
            if (!showing.region.intersects(ViewRenderer::shownRect(*above, true).toAlignedRect())) {
                continue;
            }
            QRegion painted;
            addPaintedArea(*above, painted);
            const QRegion opaque = ViewRenderer::opaquePixels(*above, 1).translated(origin);
            const QRegion seeThrough = painted - opaque;
            // A tint over the whole of it (a held row's highlight) is blended as the cards are;
            // a bar or a button over a part of it is cut out.
            const bool tints = !seeThrough.isEmpty() && (showing.region - seeThrough).isEmpty();
            if (overScreens || tints) {
                showing.region -= opaque;
                overlaid += seeThrough;
            } else {
                showing.region -= painted + opaque;
            }
        }
    }
    showing.overlaid = overlaid.intersects(showing.region);
    return showing;
}

void WindowHost::placeNativeChildren() {
    children_.erase(std::remove_if(children_.begin(), children_.end(),
                                   [](const NativeChild& c) { return c.widget.isNull(); }),
                    children_.end());
    std::erase_if(shownPictures_, [](const auto& kept) { return kept.first.isNull(); });
    for (NativeChild& child : children_) {
        place(child);
    }
}

void WindowHost::nativeChildDrew(const QWidget* widget) {
    if (takingPicture_) {
        return;
    }
    for (NativeChild& child : children_) {
        if (child.widget == widget && child.pictured && !child.drewSincePicture) {
            child.drewSincePicture = true;
            // Taken again on the window's next update, not in the middle of the child's drawing.
            window_->setNeedsUpdate();
        }
    }
}

bool WindowHost::isShowingNativeChild(const QWidget* widget) const {
    return std::any_of(children_.begin(), children_.end(), [widget](const NativeChild& child) {
        return child.widget == widget && widget->isVisible() && !child.parked;
    });
}

void WindowHost::takeKeysFrom(const QWidget& widget) {
    // The window's own choice, whether or not it is active now.
    const QWidget* focus = focusWidget();
    if (focus != nullptr && (focus == &widget || widget.isAncestorOf(focus))) {
        setFocus(Qt::OtherFocusReason);
    }
}

void WindowHost::hideChild(QWidget& widget) {
    takeKeysFrom(widget);
    widget.hide();
}

void WindowHost::parkChild(NativeChild& child, const View& view) {
    takeKeysFrom(*child.widget);
    const QSize size = view.convertRectTo(view.bounds(), nullptr).toAlignedRect().size();
    child.widget->setGeometry(QRect(QPoint(-size.width(), -size.height()), size));
    child.widget->clearMask();
    child.widget->show();
    child.parked = true;
}

QImage WindowHost::pictureFor(QWidget& widget) {
    const auto kept = std::find_if(shownPictures_.begin(), shownPictures_.end(),
                                   [&widget](const auto& entry) { return entry.first == &widget; });
    // A hidden widget draws nothing of a page: the picture last taken of it stands until it
    // draws again.
    if (!widget.isVisible() && kept != shownPictures_.end()) {
        return kept->second;
    }
    takingPicture_ = true;
    QImage picture = widget.grab().toImage();
    takingPicture_ = false;
    if (kept != shownPictures_.end()) {
        kept->second = picture;
    } else {
        shownPictures_.emplace_back(&widget, picture);
    }
    return picture;
}

void WindowHost::takePicture(NativeChild& child) {
    child.pictured = true;
    child.drewSincePicture = false;
    child.showPicture(pictureFor(*child.widget));
}

void WindowHost::place(NativeChild& child) {
    const auto view = child.view.lock();
    if (!view || !isShowing(*view)) {
        child.parked = false;
        hideChild(*child.widget);
        return;
    }
    const Showing showing = showingPart(*view);
    if (showing.overlaid && child.showPicture) {
        if (!child.pictured || child.drewSincePicture) {
            takePicture(child);
        }
        if (child.drawing == NativeDrawing::Frames) {
            parkChild(child, *view);
        } else {
            hideChild(*child.widget);
        }
        return;
    }
    child.parked = false;
    if (child.pictured) {
        child.pictured = false;
        child.showPicture(QImage());
    }
    if (showing.region.isEmpty() || showing.overlaid) {
        hideChild(*child.widget);
        return;
    }
    showChild(child, *view, showing.region);
}

void WindowHost::showChild(NativeChild& child, const View& view, const QRegion& region) {
    const QRect frame = view.convertRectTo(view.bounds(), nullptr).toAlignedRect();
    child.widget->setGeometry(frame);
    if (region == QRegion(frame)) {
        child.widget->clearMask();
    } else {
        child.widget->setMask(region.translated(-frame.topLeft()));
    }
    child.widget->show();
}

void WindowHost::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    window_->render(painter, event->region());
}

void WindowHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The window is the screen the layer reports.
    Application::shared().setScreenSize(QSizeF(event->size()));
    resizeWindow(*window_, QSizeF(event->size()));
    placeNativeChildren();
}

bool WindowHost::focusNextPrevChild(bool /*next*/) {
    return false;
}

void WindowHost::beginMouseTouch(QMouseEvent* event, int tapCount) {
    heldInContent_ = false;
    pressTakenFromContent_ = false;
    mouseButton_ = event->button();
    window_->sendTouch(kMouseTouch, TouchPhase::Began, event->position(),
                       {event->button(), event->modifiers(), tapCount});
}

void WindowHost::mousePressEvent(QMouseEvent* event) {
    // One button drives the touch; others pressed while it is down are not a second finger.
    if (mouseButton_ == Qt::NoButton) {
        beginMouseTouch(event, 1);
    }
}

void WindowHost::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click, counted by the window system: it begins again as the
    // touch it is, whether or not its plain press came first.
    if (mouseButton_ == event->button()) {
        window_->sendTouch(kMouseTouch, TouchPhase::Cancelled, event->position());
    } else if (mouseButton_ != Qt::NoButton) {
        return;
    }
    beginMouseTouch(event, 2);
}

void WindowHost::mouseMoveEvent(QMouseEvent* event) {
    if (mouseButton_ != Qt::NoButton && (event->buttons() & mouseButton_) != 0) {
        window_->sendTouch(kMouseTouch, TouchPhase::Moved, event->position());
    }
}

void WindowHost::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == mouseButton_) {
        // A press held on a child in the content, released here once a card laid over the
        // child hid it: the window's long press has it.
        heldInContent_ = false;
        pressTakenFromContent_ = false;
        mouseButton_ = Qt::NoButton;
        window_->sendTouch(kMouseTouch, TouchPhase::Ended, event->position());
    }
}

void WindowHost::wheelEvent(QWheelEvent* event) {
    QPointF delta = event->pixelDelta();
    if (delta.isNull()) {
        delta = QPointF(event->angleDelta()) * (kWheelNotchDistance / kWheelNotchAngle);
    }
    // The wheel turned away from the user shows what lies above: the content moves down.
    delta = -delta;
    if (delta.isNull()) {
        return;
    }
    for (View* view = window_->hitTest(event->position(), nullptr); view;
         view = view->superview()) {
        if (auto* scroll = dynamic_cast<ScrollView*>(view);
            scroll && scroll->scrollByWheel(delta)) {
            event->accept();
            return;
        }
    }
    event->ignore();
}

bool WindowHost::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            touchEvent(static_cast<QTouchEvent*>(event));
            return true;
        case QEvent::TouchCancel:
            for (const QEventPoint& point : static_cast<QTouchEvent*>(event)->points()) {
                window_->sendTouch(kFirstTouchPointId + point.id(), TouchPhase::Cancelled,
                                   point.position());
            }
            return true;
        default:
            return QWidget::event(event);
    }
}

void WindowHost::touchEvent(QTouchEvent* event) {
    for (const QEventPoint& point : event->points()) {
        const TouchPhase phase = phaseOf(point.state());
        if (phase != TouchPhase::Stationary) {
            window_->sendTouch(kFirstTouchPointId + point.id(), phase, point.position());
        }
    }
    event->accept();
}

void WindowHost::keyPressEvent(QKeyEvent* event) {
    if (!window_->sendKey({event->key(), event->modifiers(), event->text()})) {
        QWidget::keyPressEvent(event);
    }
}

void WindowHost::inputMethodEvent(QInputMethodEvent* event) {
    window_->sendTextInput({event->preeditString(), event->commitString(),
                            event->replacementStart(), event->replacementLength()});
    event->accept();
}

QVariant WindowHost::inputMethodQuery(Qt::InputMethodQuery query) const {
    const Responder* responder = window_->firstResponder();
    if (query == Qt::ImEnabled) {
        return responder != nullptr;
    }
    if (responder != nullptr) {
        if (QVariant answer = responder->inputMethodQuery(query); answer.isValid()) {
            return answer;
        }
    }
    return QWidget::inputMethodQuery(query);
}

}  // namespace platform
