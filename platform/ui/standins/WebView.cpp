#include "platform/ui/standins/WebView.h"

#include "platform/ui/host/WindowHost.h"
#include "platform/ui/view/Window.h"

#include <QtCore/QChildEvent>
#include <QtGui/QPainter>
#include <QtQuick/QQuickWindow>
#include <QtQuickWidgets/QQuickWidget>
#include <QtWidgets/QApplication>

namespace platform {

// Passes the page's events on as the view's.
class WebView::PageDelegate : public WebPageDelegate {
public:
    explicit PageDelegate(WebView& view) : view_(view) {}

    bool shouldStartLoad(WebPage&, const QUrl& url, WebNavigationType type) override {
        const auto delegate = view_.delegate();
        return !delegate || delegate->shouldStartLoad(view_, url, type);
    }
    void didStartLoad(WebPage&) override {
        if (const auto delegate = view_.delegate()) {
            delegate->didStartLoad(view_);
        }
    }
    void didFinishLoad(WebPage&) override {
        view_.loaded_ = true;
        view_.measure();
        if (const auto delegate = view_.delegate()) {
            delegate->didFinishLoad(view_);
        }
    }
    void didFailLoad(WebPage&, const UrlError& error) override {
        if (const auto delegate = view_.delegate()) {
            delegate->didFailLoad(view_, error);
        }
    }

private:
    WebView& view_;
};

WebView::WebView() : WebView(QRectF()) {}

WebView::WebView(const QRectF& frame)
    : View(frame), page_(WebPage::create()), pageDelegate_(std::make_shared<PageDelegate>(*this)) {
    page_->setDelegate(pageDelegate_);
}

WebView::~WebView() {
    detachFromHost();
    stopObservingWindow();
}

void WebView::stopObservingWindow() {
    if (const auto observed = observedWindow_.lock()) {
        observed->asWindow()->removeDisplayObserver(displayObserver_);
    }
    observedWindow_.reset();
}

void WebView::loadHtmlString(const QString& html, const QUrl& baseUrl) {
    loaded_ = false;
    page_->loadHtmlString(html, baseUrl);
}

void WebView::loadRequest(const UrlRequest& request, WebCachePolicy cachePolicy) {
    loaded_ = false;
    page_->loadRequest(request, cachePolicy);
}

void WebView::evaluateScript(const QString& script, WebPage::ScriptResult result) {
    page_->evaluateScript(script, std::move(result));
}

void WebView::elementValue(const QString& elementId, WebPage::StringResult result) {
    page_->elementValue(elementId, std::move(result));
}

void WebView::layoutSubviews() {
    View::layoutSubviews();
    if (loaded_ && bounds().width() != measuredWidth_) {
        measure();
    }
}

void WebView::measure() {
    measuredWidth_ = bounds().width();
    const int measurement = ++measurement_;
    page_->measureContentHeight(
        measuredWidth_, [this, measurement, alive = std::weak_ptr<int>(lifetime_)](double height) {
            if (alive.expired() || measurement != measurement_) {
                return;
            }
            const bool changed = height != contentHeight_;
            contentHeight_ = height;
            if (const auto delegate = this->delegate(); delegate && changed) {
                delegate->contentHeightDidChange(*this, height);
            }
        });
}

void WebView::drawRect(QPainter& painter, const QRectF& rect) {
    View::drawRect(painter, rect);
    if (!picture_.isNull()) {
        painter.drawImage(bounds(), picture_);
    }
}

void WebView::setPicture(const QImage& picture) {
    picture_ = picture;
    setNeedsDisplay();
}

void WebView::prepareHost(QWidget& host) {
    // A texture-drawn child, as the engine's own widget is, known before the window is made:
    // the window is then made with the surface such children need, not remade for the first.
    auto* surface = new QQuickWidget(&host);
    surface->hide();
}

bool WebView::isShowingNativeWidget() const {
    return !widget_.isNull() && !host_.isNull() && host_->isShowingNativeChild(widget_);
}

// Tells the host of each frame the page's widget draws: the engine draws through texture-drawn
// widgets inside it, which it may make anew (a page's renderer changing), so those that come
// later are followed too.
class WebView::FrameWatcher : public QObject {
public:
    explicit FrameWatcher(QWidget& widget) : QObject(&widget), widget_(&widget) {
        widget.installEventFilter(this);
        for (QQuickWidget* surface : widget.findChildren<QQuickWidget*>()) {
            follow(*surface);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded) {
            // Made by the engine after the page's widget: watched once it is whole.
            QPointer<QObject> child = static_cast<QChildEvent*>(event)->child();
            QMetaObject::invokeMethod(
                this,
                [this, child] {
                    if (auto* surface = qobject_cast<QQuickWidget*>(child.data())) {
                        follow(*surface);
                    }
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void follow(QQuickWidget& surface) {
        if (QQuickWindow* drawn = surface.quickWindow(); drawn != nullptr) {
            connect(
                drawn, &QQuickWindow::afterRendering, this,
                [this] {
                    if (widget_.isNull()) {
                        return;
                    }
                    if (auto* host = dynamic_cast<WindowHost*>(widget_->parentWidget())) {
                        host->nativeChildDrew(widget_);
                    }
                },
                Qt::DirectConnection);
        }
    }

    QPointer<QWidget> widget_;
};

void WebView::willMoveToWindow(Window* newWindow) {
    if (newWindow == window()) {
        return;
    }
    detachFromHost();
    stopObservingWindow();
}

void WebView::didMoveToWindow() {
    Window* current = window();
    if (current == nullptr || current == observedWindow_.lock().get() ||
        qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    observedWindow_ = current->weak_from_this();
    // A window's host may come after its views: look again on each of its updates.
    displayObserver_ = current->addDisplayObserver([this] { attachToHost(); });
    attachToHost();
}

void WebView::attachToHost() {
    if (!host_.isNull() && !widget_.isNull()) {
        return;
    }
    Window* current = window();
    if (current == nullptr) {
        return;
    }
    WindowHost* found = nullptr;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* host = dynamic_cast<WindowHost*>(widget);
        if (host != nullptr && host->window().get() == current) {
            found = host;
            break;
        }
    }
    QWidget* widget = found != nullptr ? page_->hostWidget() : nullptr;
    // A widget shown in another window stays there while that window lives (see detachFromHost).
    if (widget == nullptr ||
        (widget->parentWidget() != nullptr && widget->parentWidget() != found)) {
        return;
    }
    host_ = found;
    widget_ = widget;
    const auto self = std::static_pointer_cast<WebView>(shared_from_this());
    found->attachNativeChild(
        self, widget,
        [weak = std::weak_ptr<WebView>(self)](const QImage& picture) {
            if (const auto view = weak.lock()) {
                view->setPicture(picture);
            }
        },
        inContent_ ? WindowHost::NativeInput::InContent : WindowHost::NativeInput::Own,
        WindowHost::NativeDrawing::Frames);
    if (frames_.isNull() || frames_->parent() != widget) {
        frames_ = new FrameWatcher(*widget);
    }
}

void WebView::detachFromHost() {
    if (!widget_.isNull()) {
        // Hidden, never taken out of its window: a native widget that leaves a window frees the
        // texture the window's compositor still draws from on its next frames. It stays the
        // window's child until the window or the page goes, and shows again when the view is back.
        widget_->hide();
        if (!host_.isNull()) {
            host_->detachNativeChild(widget_);
        }
    }
    host_.clear();
    widget_.clear();
    if (!picture_.isNull()) {
        setPicture(QImage());
    }
}

}  // namespace platform
