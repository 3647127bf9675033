#pragma once

#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/gesture/GestureArena.h"
#include "platform/ui/view/DeviceProfile.h"
#include "platform/ui/view/View.h"

#include <QtGui/QImage>
#include <QtGui/QRegion>

#include <functional>
#include <map>
#include <vector>

namespace platform {

class ViewController;

// Adds `area` to the areas to repaint, keeping at most `most` of them: an area inside another adds
// nothing, one holding others takes their place, and past `most` the two whose bounding rectangle
// repaints least beyond them are joined. Returns the area that now holds `area`.
QRect addDirtyRect(std::vector<QRect>& rects, const QRect& area, int most);

// Whether the areas to repaint together cover the whole of `whole`.
bool coversWhole(const std::vector<QRect>& rects, const QRect& whole);

// What the status bar shows, as the window last read it from its controllers.
struct StatusBarAppearance {
    bool hidden = false;
    int style = 0;
    int animation = 1;
};

// The root of a view tree: what a host shows on screen or a test renders into an image. It turns
// touches, keys and text into calls on views, keeps the first responder, and coalesces layout and
// redraw requests into one update on the next turn of the run loop.
class Window : public View {
public:
    explicit Window(DeviceProfile profile = DeviceProfile::phone());
    ~Window() override;

    static std::shared_ptr<Window> make(DeviceProfile profile = DeviceProfile::phone()) {
        return std::make_shared<Window>(profile);
    }

    const DeviceProfile& profile() const { return profile_; }
    void setProfile(const DeviceProfile& profile);
    qreal scale() const { return profile_.scale; }

    // The view that fills the window (a screen's view).
    std::shared_ptr<View> rootView() const { return rootView_; }
    void setRootView(const std::shared_ptr<View>& view);
    void layoutSubviews() override;
    // The controller whose view fills the window. A change runs both controllers' appearance
    // calls: the old one's will-disappear, the new one's will-appear, then the did-calls.
    std::shared_ptr<ViewController> rootViewController() const { return rootViewController_; }
    void setRootViewController(const std::shared_ptr<ViewController>& controller);
    const StatusBarAppearance& statusBarAppearance() const { return statusBar_; }
    void setStatusBarAppearance(const StatusBarAppearance& appearance) { statusBar_ = appearance; }
    // The orientation the interface was last turned to (as an InterfaceOrientation number).
    int interfaceOrientation() const { return interfaceOrientation_; }
    void setInterfaceOrientation(int orientation) { interfaceOrientation_ = orientation; }

    Responder* firstResponder() const { return firstResponder_; }
    // Makes `responder` (null: nobody) the first responder; false when the current one refuses,
    // unless `force` (the current one is told it resigned all the same).
    bool makeFirstResponder(Responder* responder, bool force = false);

    // --- display ---
    void setNeedsUpdate();
    // Marks where `view` paints now (with its subviews' areas when asked) to be repainted.
    void setNeedsDisplay(const View& view, bool withSubviews);
    // The same in the window that `view` is in, if any: called before and after a change that
    // moves, hides or reorders a view and its subviews.
    static void viewNeedsDisplay(const View& view, bool withSubviews);
    // Marks `area` (window points) to be repainted.
    void setNeedsDisplayIn(const QRectF& area);
    // Marks the whole window to be repainted.
    void setNeedsDisplayEverywhere();
    // Lays out what was marked and tells the observers to redraw what changed.
    void updateNow();
    // What the observers are told to redraw, in window points: valid while they are called.
    const QRegion& changedRegion() const { return changedRegion_; }
    int addDisplayObserver(std::function<void()> observer);
    void removeDisplayObserver(int id);
    // The window as it shows now, at its scale.
    QImage render();
    // Paints the window into `painter`, whose coordinates are the window's points.
    void render(QPainter& painter);
    // Paints only `region` of the window (window points; black where no view paints), as a host
    // repaints what an observer was told changed.
    void render(QPainter& painter, const QRegion& region);

    // --- input ---
    // One finger's phase at `location` (window points). Fingers are told apart by `identifier`;
    // `origin` (read when it begins) says whether a pointer's button drives it. Only recognizers
    // that take that button watch it, and a button other than the main one never ends a touch
    // in the views: they see it cancelled, so that it highlights but acts on nothing.
    void sendTouch(int identifier, TouchPhase phase, QPointF location, TouchOrigin origin = {});
    // A key for the first responder; what it leaves, the window takes: Tab and Shift+Tab move
    // to the next or previous field, Escape cancels the topmost card, menu or popover, else ends
    // the typing in a field, else goes back as Alt+Left does (goBack).
    bool sendKey(const KeyPress& key);
    // The fields Tab reaches, in reading order: those of the topmost layer that has any (a card
    // or a presented screen over the screens below).
    std::vector<View*> focusableViews();
    bool sendTextInput(const TextInput& input);
    bool hasActiveTouches() const { return !activeTouches_.empty(); }
    // Whether the touch `identifier`, still down, was taken from the views (a recognizer took
    // it, or its view left the window): they hear no more of it.
    bool isTouchTakenFromViews(int identifier) const;

    GestureArena& gestureArena() { return arena_; }
    Window* asWindow() override { return this; }
    const Window* asWindow() const override { return this; }

    // A view is leaving this window: it stops being first responder and its touches end.
    void viewWillLeave(View& view);

private:
    // Asks for an update on the next turn of the run loop, unless one is coming or running.
    void scheduleUpdate();
    bool moveFocus(bool forward);
    void takeTouchesFromViews(GestureRecognizer& recognizer);
    void deliverToView(const std::shared_ptr<Touch>& touch, TouchPhase phase,
                       const TouchEvent& event);
    std::vector<std::shared_ptr<GestureRecognizer>> recognizersFor(
        const std::shared_ptr<Touch>& touch, View* hit);

    DeviceProfile profile_;
    std::shared_ptr<View> rootView_;
    std::shared_ptr<ViewController> rootViewController_;
    StatusBarAppearance statusBar_;
    int interfaceOrientation_ = 1;
    Responder* firstResponder_ = nullptr;
    bool updateScheduled_ = false;
    // Set while an update lays out, and whether a layout was asked for meanwhile.
    bool layingOut_ = false;
    bool layoutAskedWhileLayingOut_ = false;
    // Marked to be repainted since the observers were last told; collected only while someone
    // observes (an offscreen render draws everything anyway).
    std::vector<QRect> dirtyRects_;
    // What the areas to repaint added up to when last found not to cover the window.
    qint64 coverCheckedAt_ = 0;
    bool dirtyEverywhere_ = false;
    QRegion changedRegion_;
    ScopedTimer updateTimer_;
    std::map<int, std::function<void()>> displayObservers_;
    int nextObserverId_ = 0;
    std::map<int, std::shared_ptr<Touch>> activeTouches_;
    GestureArena arena_;
};

}  // namespace platform
