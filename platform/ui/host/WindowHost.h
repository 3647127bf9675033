#pragma once

#include "platform/ui/view/Window.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtGui/QRegion>
#include <QtGui/QTouchEvent>
#include <QtWidgets/QWidget>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

// Shows a window's view tree in a real top-level window: paints it with QPainter (raster, at the
// screen's pixel ratio), turns mouse and touch input into touches, and passes keys and input-method
// text (composition and commit) to the window. The widget opens at the window's size and may be
// resized freely down to a minimum; its size is the window's. Native widgets (a web page) can be
// shown over a view, following the view's frame on every update and showing only where the view
// itself would: inside its clipping superviews and under whatever the window paints above it.
class WindowHost : public QWidget {
public:
    // The touch that a mouse button drives; real touch points keep their own ids above it.
    static constexpr int kMouseTouch = 0;
    // Points the content moves for one notch of a mouse wheel (an angle of 15 degrees, 120 in
    // Qt's units); a touchpad's pixel deltas move it by their own amount.
    static constexpr qreal kWheelNotchDistance = 40;
    static constexpr qreal kWheelNotchAngle = 120;
    // The smallest phone's screen: below it the screens were never laid out.
    static constexpr QSize kMinimumSize{320, 480};

    explicit WindowHost(std::shared_ptr<Window> window, QWidget* parent = nullptr);
    ~WindowHost() override;

    const std::shared_ptr<Window>& window() const { return window_; }

    // Given a still picture of a native child to draw in its view's place, or a null image when
    // the child shows again.
    using PictureSink = std::function<void(const QImage&)>;

    // How a native child shares the pointer with the window's views.
    enum class NativeInput {
        // The child takes the pointer wherever it shows (a page that is a screen of its own).
        Own,
        // The child lies whole in the window's scrolling content (a mail inside a message): the
        // wheel scrolls the views that hold it, the secondary button and a press held still are
        // the window's (its long press), and the child's own menu never shows. Its clicks and
        // drags stay its own. A finger is the window's throughout (a drag scrolls, a hold is the
        // long press); only a tap, once the finger lifts, goes to the child, as a click. A press
        // or a tap the window takes from its views (one beside an open menu) is the window's
        // alone.
        InContent,
    };

    // How a native child draws, which decides how its picture is kept under a card.
    enum class NativeDrawing {
        // Only when shown or asked: hidden under a card, it is pictured once.
        Still,
        // Frames of its own, at any time (a web page): under a card it keeps drawing out of the
        // window's sight, and its picture is taken again after each frame it draws
        // (`nativeChildDrew`). A page's first frames after its first load include a blank one;
        // a picture taken once could keep that blank for as long as the card stays.
        Frames,
    };

    // Shows `widget` as a child at `view`'s frame, for as long as the view lives and is shown,
    // masked to what of the view shows: its clipping superviews and the views of its screen
    // painted above it (bars, a composer) cut it. A widget cannot blend under what the window
    // lays over its screens (a card, a menu, their dimming) nor under a tint over the whole of
    // it: while such a view paints over it, the widget leaves the window's sight and
    // `showPicture` gets its picture, drawn by the widget itself, to draw in the painted layers.
    void attachNativeChild(const std::shared_ptr<View>& view, QWidget* widget,
                           PictureSink showPicture = {}, NativeInput input = NativeInput::Own,
                           NativeDrawing drawing = NativeDrawing::Still);
    // Forgets `widget`; its view drops any picture of it itself.
    void detachNativeChild(QWidget* widget);
    // Moves the native children to their views' frames now (done on every update).
    void placeNativeChildren();
    // `widget` (a child that draws frames) drew one: a picture of it in its view is taken again.
    void nativeChildDrew(const QWidget* widget);
    // The window shows `widget` itself in its view's place, neither hidden nor pictured.
    bool isShowingNativeChild(const QWidget* widget) const;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Scrolls the innermost scroll view under the pointer that can still move that way.
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    // The pointer over a native child in the content (see NativeInput::InContent).
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Tab and Shift+Tab belong to the window's fields, not to Qt's focus chain.
    bool focusNextPrevChild(bool next) override;

private:
    struct NativeChild {
        std::weak_ptr<View> view;
        QPointer<QWidget> widget;
        PictureSink showPicture;
        NativeInput input = NativeInput::Own;
        NativeDrawing drawing = NativeDrawing::Still;
        // The view draws the widget's picture in its place.
        bool pictured = false;
        // Out of the window's sight while pictured, drawing on (NativeDrawing::Frames).
        bool parked = false;
        // The widget drew a frame since its picture was taken.
        bool drewSincePicture = false;
    };
    // What of a view's frame shows, in window points, and whether a view laid over the screens
    // paints over that part without hiding it whole.
    struct Showing {
        QRegion region;
        bool overlaid = false;
    };
    bool isShowing(const View& view) const;
    Showing showingPart(const View& view) const;
    void place(NativeChild& child);
    // Shows the child at `view`'s frame, masked to `region` (window points).
    void showChild(NativeChild& child, const View& view, const QRegion& region);
    // Takes the child's picture and hands it to its view.
    void takePicture(NativeChild& child);
    // The picture of `widget` to draw in its place under what the window lays over it.
    QImage pictureFor(QWidget& widget);
    void hideChild(QWidget& widget);
    // Keeps the child shown, at its view's size, out of the window's sight.
    void parkChild(NativeChild& child, const View& view);
    // Keys typed while a card covers the child are the card's (Escape closes it).
    void takeKeysFrom(const QWidget& widget);
    void touchEvent(QTouchEvent* event);
    void beginMouseTouch(QMouseEvent* event, int tapCount);
    // Watches the input of `object` and of the widgets it holds or comes to hold.
    void watchInput(QObject* object);
    bool isInContent(const QWidget* widget) const;
    // False lets the child have the event too.
    bool contentPointer(QWidget& widget, QEvent& event);
    void contentTouch(QWidget& widget, QTouchEvent& event);
    // Clicks `widget` at `at` (its own coordinates), past the content's handling.
    void clickChild(QWidget& widget, QPointF at);
    // Lets go of `button` on `widget` outside it, so that its press ends in no click.
    void releaseChild(QWidget& widget, Qt::MouseButton button);

    // The button that drives the mouse's touch while one is down.
    Qt::MouseButton mouseButton_ = Qt::NoButton;
    // The main button's press on a child in the content, which the window holds as its touch
    // too for as long as it stays still, so that a hold is the window's long press.
    bool heldInContent_ = false;
    // The main button's press on a child in the content that the window took from its views as
    // it began: its moves and release are the window's too, never the child's.
    bool pressTakenFromContent_ = false;
    QPointF heldAt_;
    double heldSince_ = 0;
    // A finger down on a child in the content, by its window touch id, while it may still be a
    // tap: where and when it landed.
    struct ContentTap {
        QPointF at;
        double since = 0;
    };
    std::map<int, ContentTap> contentTaps_;
    // A click or a release handed to a child is on its way: its mouse events are the child's
    // alone.
    bool clickingChild_ = false;

    std::shared_ptr<Window> window_;
    int observer_ = 0;
    std::vector<NativeChild> children_;
    // A picture is being taken: the frame the child draws for it is not a new one.
    bool takingPicture_ = false;
    // The last picture taken of each native child while it showed: a hidden widget draws none of
    // its page, and a view that takes the widget over under a card (a row made again) shows that
    // until the widget draws again.
    std::vector<std::pair<QPointer<QWidget>, QImage>> shownPictures_;
};

}  // namespace platform
