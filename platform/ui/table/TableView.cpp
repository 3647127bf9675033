#include "platform/ui/table/TableView.h"

#include "platform/foundation/SystemLog.h"
#include "platform/ui/animation/ViewAnimation.h"

#include <algorithm>
#include <set>
#include <utility>

namespace platform {

namespace {

// Where a row or section view that an animated update brings starts, or one it takes away ends:
// a slot of no height at `closing`, the point of the other layout where its place opens or
// closes, that widens or narrows as the rows around it move. So at every frame it lies between
// its neighbours, never over them. What it shows is cut to the slot: a row entering from the top
// shows its bottom first, as if sliding down into place; one leaving to the bottom shows its top
// last, as if sliding down out of it.
void applyClosedSlot(View& view, const QRectF& place, TableRowAnimation animation, qreal closing) {
    qreal left = place.left();
    qreal shown = 0;  // the top of what the slot shows first, in the view's own coordinates
    switch (animation) {
        case TableRowAnimation::Right:
            left += place.width();
            break;
        case TableRowAnimation::Left:
            left -= place.width();
            break;
        case TableRowAnimation::Top:
            shown = place.height();
            break;
        case TableRowAnimation::Middle:
            shown = place.height() / 2;
            break;
        default:
            break;
    }
    view.layer().setPositionAndBounds(QPointF(left + place.width() / 2, closing),
                                      QRectF(0, shown, place.width(), 0));
    view.setAlpha(0);
}

// Puts a view at its place showing all of itself (animated inside an animation block).
void settleAt(View& view, const QRectF& place) {
    view.layer().setPositionAndBounds(place.center(), QRectF(QPointF(), place.size()));
}

// A view that closed its slot shows all of itself again, for its next use.
void showWhole(View& view) {
    ViewAnimation::performWithoutAnimation([&] {
        view.setAlpha(1);
        view.setBounds(QRectF(QPointF(), view.bounds().size()));
    });
}

}  // namespace

const QColor TableView::kDefaultSeparatorColor = QColor(200, 199, 204);

TableView::TableView(const QRectF& frame, Style style) : ScrollView(frame), style_(style) {
    // A table draws only its background: its rows and section views mark where they change.
    setRepaintsOnLayout(false);
    setAlwaysBounceVertical(true);
    setBackgroundColor(Qt::white);
}

TableView::~TableView() = default;

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
    ScrollView::setDelegate(delegate);
    tableDelegate_ = std::move(delegate);
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setSeparatorColor(const QColor& color) {
    separatorColor_ = color;
    for (const auto& [path, cell] : visible_) {
        cell->setSeparatorColor(color);
    }
}

void TableView::setRowHeight(qreal height) {
    rowHeight_ = height;
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setSectionHeaderHeight(qreal height) {
    sectionHeaderHeight_ = height;
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setSectionFooterHeight(qreal height) {
    sectionFooterHeight_ = height;
    loaded_ = false;
    setNeedsLayout();
}

// --- data ---

void TableView::ensureLoaded() {
    if (!loaded_) {
        reloadData();
    }
}

void TableView::reloadData() {
    cancelTap();
    reorder_.reset();
    // A reload before the rows were made again keeps what the last one noted of the cells still
    // lying in place: their rows take them back as well, rather than have every row repainted.
    std::set<const TableViewCell*> lying;
    for (const auto& weak : parked_) {
        if (const auto cell = weak.lock(); cell && cell->superview() == this) {
            lying.insert(cell.get());
        }
    }
    std::erase_if(reloadedRows_, [&](const auto& noted) { return lying.count(noted.first) == 0; });
    for (auto& [path, cell] : std::map(visible_)) {
        park(cell);
        reloadedRows_[cell.get()] = path;
    }
    visible_.clear();
    dropSectionViews();
    selected_.reset();
    pendingUpdate_.reset();
    rebuildLayout();
    loaded_ = true;
    // The rows are made at the next layout, where the table shows by then: a reload is often
    // followed by a scroll, and rows made here would be made again there.
    setNeedsLayout();
}

void TableView::setDefersRows(bool defers) {
    defersRows_ = defers;
    setNeedsLayout();
}

void TableView::rebuildLayout() {
    const auto source = dataSource();
    const auto delegate = tableDelegate();
    TableLayout::Heights heights;
    heights.sections = [&] { return source ? source->numberOfSectionsInTableView(*this) : 0; };
    heights.rows = [&](int s) { return source->tableViewNumberOfRowsInSection(*this, s); };
    heights.row = [&](IndexPath p) {
        const auto h =
            delegate ? delegate->tableViewHeightForRowAtIndexPath(*this, p) : std::nullopt;
        return h.value_or(rowHeight_);
    };
    heights.uniformRow = [&](int s) {
        return delegate ? delegate->tableViewUniformRowHeightInSection(*this, s) : std::nullopt;
    };
    heights.header = [&](int s) {
        const auto h =
            delegate ? delegate->tableViewHeightForHeaderInSection(*this, s) : std::nullopt;
        return h.value_or(sectionHeaderHeight_);
    };
    heights.footer = [&](int s) {
        const auto h =
            delegate ? delegate->tableViewHeightForFooterInSection(*this, s) : std::nullopt;
        return h.value_or(sectionFooterHeight_);
    };
    layout_.rebuild(heights);
    updateContentSize();
}

std::vector<int> TableView::rowCounts() const {
    std::vector<int> counts;
    for (int s = 0; s < layout_.sectionCount(); ++s) {
        counts.push_back(layout_.rowCount(s));
    }
    return counts;
}

int TableView::numberOfSections() {
    ensureLoaded();
    return layout_.sectionCount();
}

int TableView::numberOfRowsInSection(int section) {
    ensureLoaded();
    return layout_.rowCount(section);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const QString& identifier) {
    auto it = reusable_.find(identifier);
    if (it == reusable_.end() || it->second.empty()) {
        return nullptr;
    }
    auto& waiting = it->second;
    if (makingRow_ && !reloadedRows_.empty()) {
        const auto same = std::find_if(waiting.begin(), waiting.end(), [&](const auto& candidate) {
            const auto row = reloadedRows_.find(candidate.get());
            return row != reloadedRows_.end() && row->second == *makingRow_;
        });
        if (same != waiting.end()) {
            std::iter_swap(same, waiting.end() - 1);
        }
    }
    auto cell = std::move(waiting.back());
    waiting.pop_back();
    const auto reloaded = reloadedRows_.find(cell.get());
    const bool sameRow =
        makingRow_ && reloaded != reloadedRows_.end() && reloaded->second == *makingRow_;
    if (reloaded != reloadedRows_.end()) {
        reloadedRows_.erase(reloaded);
    }
    // A cell left in place by a reload leaves it unless its own row takes it back.
    if (!sameRow && cell->superview() == this) {
        cell->removeFromSuperview();
    }
    cell->prepareForReuse();
    return cell;
}

void TableView::recycle(const std::shared_ptr<TableViewCell>& cell) {
    cell->removeFromSuperview();
    pool(cell);
}

void TableView::pool(const std::shared_ptr<TableViewCell>& cell) {
    // Cells without an identifier are the data source's own, never handed to another row.
    if (!cell->reuseIdentifier().isEmpty()) {
        reusable_[cell->reuseIdentifier()].push_back(cell);
    }
}

void TableView::park(const std::shared_ptr<TableViewCell>& cell) {
    pool(cell);
    if (cell->superview() == this) {
        parked_.push_back(cell);
    }
}

void TableView::takeOutParked() {
    for (const auto& weak : std::exchange(parked_, {})) {
        const auto cell = weak.lock();
        if (cell && cell->superview() == this && !indexPathForCell(*cell)) {
            cell->removeFromSuperview();
        }
    }
}

void TableView::updateContentSize() {
    setContentSize({bounds().width(), layout_.contentHeight()});
}

// --- geometry ---

QRectF TableView::rectForRowAtIndexPath(IndexPath path) {
    ensureLoaded();
    return layout_.rectForRow(path, bounds().width());
}

QRectF TableView::rectForSection(int section) {
    ensureLoaded();
    return layout_.rectForSection(section, bounds().width());
}

QRectF TableView::rectForHeaderInSection(int section) {
    ensureLoaded();
    return layout_.rectForHeader(section, bounds().width());
}

QRectF TableView::rectForFooterInSection(int section) {
    ensureLoaded();
    return layout_.rectForFooter(section, bounds().width());
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(QPointF point) {
    ensureLoaded();
    if (point.x() < 0 || point.x() >= bounds().width()) {
        return std::nullopt;
    }
    return layout_.rowAt(point.y());
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    for (const auto& [path, shown] : visible_) {
        if (shown.get() == &cell) {
            return path;
        }
    }
    return std::nullopt;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    layoutIfNeeded();
    std::vector<IndexPath> paths;
    paths.reserve(visible_.size());
    for (const auto& [path, cell] : visible_) {
        paths.push_back(path);
    }
    return paths;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
    layoutIfNeeded();
    std::vector<std::shared_ptr<TableViewCell>> cells;
    cells.reserve(visible_.size());
    for (const auto& [path, cell] : visible_) {
        cells.push_back(cell);
    }
    return cells;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(IndexPath path) {
    layoutIfNeeded();
    const auto it = visible_.find(path);
    return it == visible_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::headerViewForSection(int section) {
    layoutIfNeeded();
    const auto it = headers_.find(section);
    return it == headers_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerViewForSection(int section) {
    layoutIfNeeded();
    const auto it = footers_.find(section);
    return it == footers_.end() ? nullptr : it->second;
}

void TableView::scrollToRowAtIndexPath(IndexPath path, ScrollPosition position, bool animated) {
    ensureLoaded();
    if (!layout_.contains(path)) {
        return;
    }
    const QRectF rect = layout_.rectForRow(path, bounds().width());
    const EdgeInsets inset = contentInset();
    const qreal visibleHeight = bounds().height() - inset.top - inset.bottom;
    qreal y = contentOffset().y();
    switch (position) {
        case ScrollPosition::None:
            scrollRectToVisible(rect, animated);
            return;
        case ScrollPosition::Top:
            y = rect.top() - inset.top;
            break;
        case ScrollPosition::Middle:
            y = rect.center().y() - inset.top - visibleHeight / 2;
            break;
        case ScrollPosition::Bottom:
            y = rect.bottom() - inset.top - visibleHeight;
            break;
    }
    y = std::clamp(y, minimumContentOffset().y(), maximumContentOffset().y());
    setContentOffset({contentOffset().x(), y}, animated);
}

// --- layout ---

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    ensureLoaded();
    layoutRows();
}

std::size_t TableView::cellInsertionIndex() const {
    // Cells lie above the background view and below everything else.
    return backgroundView_ && backgroundView_->superview() == this ? 1 : 0;
}

QRectF TableView::displayRect(IndexPath path) const {
    QRectF rect = layout_.rectForRow(path, bounds().width());
    if (!reorder_ || path.section != reorder_->from.section || path == reorder_->from) {
        return rect;
    }
    // While a row is dragged the rows between its old and new place make room for it.
    const qreal gap = layout_.rectForRow(reorder_->from, 0).height();
    const int from = reorder_->from.row;
    const int to = reorder_->to.row;
    if (from < to && path.row > from && path.row <= to) {
        rect.translate(0, -gap);
    } else if (to < from && path.row >= to && path.row < from) {
        rect.translate(0, gap);
    }
    return rect;
}

void TableView::layoutRows() {
    const QRectF b = bounds();
    if (contentSize().width() != b.width()) {
        updateContentSize();
    }
    if (defersRows_) {
        takeOutParked();
        return;
    }
    const std::vector<IndexPath> rows = layout_.rowsBetween(b.top(), b.bottom());
    // Rows that left go back to reuse first, so that the rows coming in can have their cells.
    const std::set<IndexPath> wanted(rows.begin(), rows.end());
    for (auto it = visible_.begin(); it != visible_.end();) {
        const bool dragged = reorder_ && reorder_->cell == it->second;
        if (wanted.count(it->first) == 0 && !dragged) {
            recycle(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    for (const IndexPath& path : rows) {
        auto it = visible_.find(path);
        if (it != visible_.end()) {
            if (!reorder_ || reorder_->cell != it->second) {
                const QRectF place = displayRect(path);
                if (it->second->frame() != place) {
                    it->second->setFrame(place);
                }
            }
            continue;
        }
        visible_[path] = makeCell(path);
    }
    takeOutParked();
    layoutSectionViews(b.top(), b.bottom());
    if (backgroundView_) {
        backgroundView_->setFrame(b);
    }
    if (tableHeaderView_) {
        tableHeaderView_->setFrame(QRectF(0, 0, b.width(), tableHeaderView_->bounds().height()));
    }
    if (tableFooterView_) {
        tableFooterView_->setFrame(
            QRectF(0, layout_.tableFooterTop(), b.width(), tableFooterView_->bounds().height()));
    }
}

qreal TableView::slotPoint(const QRectF& place, bool leaving) const {
    // The first that stays below it, else the last above it, in the layout `place` belongs to:
    // its edge in the other layout is where the slot opens or closes.
    const auto here = [&](const SlotAnchor& a) { return leaving ? a.before : a.now; };
    const auto there = [&](const SlotAnchor& a) { return leaving ? a.now : a.before; };
    const SlotAnchor* below = nullptr;
    const SlotAnchor* above = nullptr;
    for (const SlotAnchor& a : slotAnchors_) {
        const qreal top = here(a).top();
        if (top >= place.top()) {
            if (!below || top < here(*below).top()) {
                below = &a;
            }
        } else if (!above || top > here(*above).top()) {
            above = &a;
        }
    }
    if (below) {
        return there(*below).top();
    }
    return above ? there(*above).bottom() : slotOrigin_;
}

std::shared_ptr<TableViewCell> TableView::makeCell(IndexPath path) {
    const auto source = dataSource();
    makingRow_ = path;
    std::shared_ptr<TableViewCell> cell;
    // Made and filled outside any animated update: what a new cell's maker sets (its colours, its
    // subviews' frames) would otherwise grow from nothing while the rows move.
    ViewAnimation::performWithoutAnimation(
        [&] { cell = source ? source->tableViewCellForRowAtIndexPath(*this, path) : nullptr; });
    makingRow_.reset();
    if (!cell) {
        // A data source that answers no cell is at fault; an empty row keeps the table whole.
        systemLogFormat(u"Table view: the data source gave no cell for row %@ of section %@",
                        path.row, path.section);
        cell = View::make<TableViewCell>();
    }
    const QRectF place = displayRect(path);
    const auto appearing = appearing_.find(path);
    const bool enters =
        appearing != appearing_.end() && appearing->second != TableRowAnimation::None;
    // A row that stays but was out of sight comes from where it lay, as the others move.
    const auto moving = enters ? movingRows_.end() : movingRows_.find(path);
    const bool moves = moving != movingRows_.end();
    ViewAnimation::performWithoutAnimation([&] {
        cell->setAlpha(1);
        cell->setFrame(place);
        configure(*cell, path, false);
        // A row given back the cell it had before a reload keeps it where it lies: taken out and
        // put back, the whole row would be repainted, where only what changed in it needs to be.
        if (cell->superview() != this) {
            insertSubview(cell, cellInsertionIndex());
        }
        // The data source may have changed what the cell holds without changing its size.
        cell->setNeedsLayout();
        cell->layoutIfNeeded();
        // Laid out at its full size first: it is only shown cut while it enters.
        if (enters) {
            applyClosedSlot(*cell, place, appearing->second, slotPoint(place, false));
        } else if (moves) {
            cell->setFrame(moving->second);
        }
    });
    if (enters) {
        settleAt(*cell, place);
        cell->setAlpha(1);
    } else if (moves) {
        cell->setFrame(place);
    }
    if (const auto delegate = tableDelegate()) {
        delegate->tableViewWillDisplayCell(*this, *cell, path);
        // What the delegate changed is laid out before the row shows, not animated into place.
        ViewAnimation::performWithoutAnimation([&] { cell->layoutIfNeeded(); });
    }
    return cell;
}

void TableView::configure(TableViewCell& cell, IndexPath path, bool animated) {
    const auto source = dataSource();
    const auto delegate = tableDelegate();
    const bool editable = source && source->tableViewCanEditRowAtIndexPath(*this, path);
    cell.setEditingStyle(editable && delegate
                             ? delegate->tableViewEditingStyleForRowAtIndexPath(*this, path)
                         : editable ? TableViewCell::EditingStyle::Delete
                                    : TableViewCell::EditingStyle::None);
    cell.setShowsReorderControl(source && source->tableViewCanMoveRowAtIndexPath(*this, path));
    cell.setSeparatorColor(separatorColor_);
    cell.setEditing(editing_, animated);
    cell.setSelected(selected_ == path, false);
    cell.setHighlighted(highlighted_ == path, false);
}

void TableView::layoutSectionViews(qreal top, qreal bottom) {
    const qreal width = bounds().width();
    const std::vector<int> sections = layout_.sectionsBetween(top, bottom);
    const std::set<int> showing(sections.begin(), sections.end());
    for (auto* views : {&headers_, &footers_}) {
        for (auto it = views->begin(); it != views->end();) {
            if (showing.count(it->first) == 0) {
                it->second->removeFromSuperview();
                it = views->erase(it);
            } else {
                ++it;
            }
        }
    }
    const auto delegate = tableDelegate();
    if (!delegate) {
        return;
    }
    // A section view new to the table takes its place and lays out at once, even during an
    // animated update: growing from an empty frame it would float over the rows meanwhile.
    // One of a section that rows enter opens with them, as they do.
    const auto place = [this](const std::shared_ptr<View>& view, const QRectF& frame, int section,
                              bool isHeader) {
        if (closingSectionViews_.count(view.get()) > 0) {
            // Given again while it closed: it comes as a new one.
            endClosing(*view);
        }
        if (view->superview() == this) {
            view->setFrame(frame);
            return;
        }
        const auto entering = enteringSections_.find(section);
        const bool enters = entering != enteringSections_.end();
        const bool clipped = view->clipsToBounds();
        const auto moving = movingSectionViews_.find(section);
        std::optional<QRectF> from;
        if (moving != movingSectionViews_.end()) {
            const QRectF was = isHeader ? moving->second.first : moving->second.second;
            if (was.height() > 0) {
                from = was;
            }
        }
        ViewAnimation::performWithoutAnimation([&] {
            view->setFrame(frame);
            addSubview(view);
            view->layoutIfNeeded();
            if (enters) {
                applyClosedSlot(*view, frame, entering->second, slotPoint(frame, false));
                view->setClipsToBounds(true);
            } else if (from) {
                view->setFrame(*from);
            }
        });
        if (from && !enters) {
            view->setFrame(frame);
        }
        if (!enters) {
            return;
        }
        settleAt(*view, frame);
        view->setAlpha(1);
        if (!clipped) {
            // Cut to its slot only while it opens: a section view may draw past its bounds.
            const std::weak_ptr<View> weak = view;
            Scheduler::main().after(kUpdateAnimationDuration, [weak] {
                if (const auto opened = weak.lock()) {
                    opened->setClipsToBounds(false);
                }
            });
        }
    };
    const qreal pinTop = contentOffset().y() + contentInset().top;
    for (const int s : sections) {
        QRectF header = layout_.rectForHeader(s, width);
        if (header.height() > 0) {
            auto& view = headers_[s];
            if (!view) {
                ViewAnimation::performWithoutAnimation(
                    [&] { view = delegate->tableViewViewForHeaderInSection(*this, s); });
            }
            if (view) {
                if (style_ == Style::Plain) {
                    // A plain table's header stays at the top while its section scrolls under it.
                    const qreal sectionBottom = layout_.rectForSection(s, width).bottom();
                    header.moveTop(
                        std::max(header.top(), std::min(pinTop, sectionBottom - header.height())));
                }
                place(view, header, s, true);
            } else {
                headers_.erase(s);
            }
        } else if (const auto kept = headers_.find(s); kept != headers_.end()) {
            kept->second->removeFromSuperview();
            headers_.erase(kept);
        }
        const QRectF footer = layout_.rectForFooter(s, width);
        if (footer.height() > 0) {
            auto& view = footers_[s];
            if (!view) {
                ViewAnimation::performWithoutAnimation(
                    [&] { view = delegate->tableViewViewForFooterInSection(*this, s); });
            }
            if (view) {
                place(view, footer, s, false);
            } else {
                footers_.erase(s);
            }
        } else if (const auto kept = footers_.find(s); kept != footers_.end()) {
            kept->second->removeFromSuperview();
            footers_.erase(kept);
        }
    }
}

std::vector<TableView::SectionView> TableView::keepSectionViews(
    const std::map<int, int>& keptSections) {
    const auto delegate = tableDelegate();
    std::vector<SectionView> dropped;
    const auto keep = [&](std::map<int, std::shared_ptr<View>>& views, bool headers) {
        std::map<int, std::shared_ptr<View>> moved;
        for (auto& [section, view] : views) {
            const auto to = keptSections.find(section);
            std::shared_ptr<View> now;
            if (to != keptSections.end() && delegate) {
                ViewAnimation::performWithoutAnimation([&] {
                    now = headers ? delegate->tableViewViewForHeaderInSection(*this, to->second)
                                  : delegate->tableViewViewForFooterInSection(*this, to->second);
                });
            }
            if (now == view) {
                moved[to->second] = view;
            } else {
                dropped.push_back({section, headers, view});
            }
        }
        views = std::move(moved);
    };
    keep(headers_, true);
    keep(footers_, false);
    return dropped;
}

void TableView::endClosing(View& view) {
    const auto closing = closingSectionViews_.find(&view);
    if (closing == closingSectionViews_.end()) {
        return;
    }
    const bool clipped = closing->second;
    closingSectionViews_.erase(closing);
    if (view.superview() == this) {
        view.removeFromSuperview();
    }
    showWhole(view);
    view.setClipsToBounds(clipped);
}

void TableView::dropSectionViews() {
    for (auto* views : {&headers_, &footers_}) {
        for (auto& [section, view] : *views) {
            view->removeFromSuperview();
        }
        views->clear();
    }
}

// --- accessory views ---

void TableView::setTableHeaderView(const std::shared_ptr<View>& view) {
    if (tableHeaderView_) {
        tableHeaderView_->removeFromSuperview();
    }
    tableHeaderView_ = view;
    layout_.setTableHeaderHeight(view ? view->bounds().height() : 0);
    if (view) {
        addSubview(view);
    }
    updateContentSize();
    setNeedsLayout();
}

void TableView::setTableFooterView(const std::shared_ptr<View>& view) {
    if (tableFooterView_) {
        tableFooterView_->removeFromSuperview();
    }
    tableFooterView_ = view;
    layout_.setTableFooterHeight(view ? view->bounds().height() : 0);
    if (view) {
        addSubview(view);
    }
    updateContentSize();
    setNeedsLayout();
}

void TableView::setBackgroundView(const std::shared_ptr<View>& view) {
    if (backgroundView_) {
        backgroundView_->removeFromSuperview();
    }
    backgroundView_ = view;
    if (view) {
        view->setFrame(bounds());
        insertSubview(view, 0);
    }
}

// --- updates ---

void TableView::beginUpdates() {
    if (updateDepth_++ == 0) {
        pendingUpdate_.emplace();
    }
}

void TableView::endUpdates() {
    if (updateDepth_ == 0 || --updateDepth_ > 0) {
        return;
    }
    const TableUpdate update = pendingUpdate_.value_or(TableUpdate{});
    pendingUpdate_.reset();
    apply(update);
}

void TableView::update(const std::function<void(TableUpdate&)>& change) {
    beginUpdates();
    if (pendingUpdate_) {
        change(*pendingUpdate_);
    }
    endUpdates();
}

void TableView::insertRows(const std::vector<IndexPath>& paths, TableRowAnimation animation) {
    update([&](TableUpdate& u) { u.insertRows(paths, animation); });
}

void TableView::deleteRows(const std::vector<IndexPath>& paths, TableRowAnimation animation) {
    update([&](TableUpdate& u) { u.deleteRows(paths, animation); });
}

void TableView::reloadRows(const std::vector<IndexPath>& paths, TableRowAnimation animation) {
    update([&](TableUpdate& u) { u.reloadRows(paths, animation); });
}

void TableView::moveRow(IndexPath from, IndexPath to) {
    update([&](TableUpdate& u) { u.moveRow(from, to); });
}

void TableView::insertSections(const std::set<int>& sections, TableRowAnimation animation) {
    update([&](TableUpdate& u) { u.insertSections(sections, animation); });
}

void TableView::deleteSections(const std::set<int>& sections, TableRowAnimation animation) {
    update([&](TableUpdate& u) { u.deleteSections(sections, animation); });
}

void TableView::reloadSections(const std::set<int>& sections, TableRowAnimation animation) {
    update([&](TableUpdate& u) { u.reloadSections(sections, animation); });
}

void TableView::moveSection(int from, int to) {
    update([&](TableUpdate& u) { u.moveSection(from, to); });
}

void TableView::apply(const TableUpdate& update) {
    if (!loaded_) {
        // Nothing was shown yet: the data source's rows as they are now are all there is.
        reloadData();
        return;
    }
    const std::vector<int> before = rowCounts();
    std::vector<int> after;
    if (const auto source = dataSource()) {
        const int sections = std::max(0, source->numberOfSectionsInTableView(*this));
        for (int s = 0; s < sections; ++s) {
            after.push_back(std::max(0, source->tableViewNumberOfRowsInSection(*this, s)));
        }
    }
    std::set<IndexPath> shown;
    for (const auto& [path, cell] : visible_) {
        shown.insert(path);
    }
    if (selected_) {
        shown.insert(*selected_);
    }
    // Rows within a screen of those shown may come into sight as the others move: they come from
    // where they lay.
    const bool animated = !ViewAnimation::isInstant();
    std::set<IndexPath> near;
    if (animated) {
        const QRectF b = bounds();
        for (const IndexPath& path :
             layout_.rowsBetween(b.top() - b.height(), b.bottom() + b.height())) {
            if (shown.count(path) == 0) {
                near.insert(path);
            }
        }
        shown.insert(near.begin(), near.end());
    }
    const TableUpdate::Resolution resolution = update.resolve(before, after, &shown);
    if (!resolution.result) {
        systemLogFormat(u"Table view: invalid update (%@); reloading the whole table",
                        resolution.error);
        reloadData();
        return;
    }
    const TableUpdate::Result& result = *resolution.result;
    cancelTap();
    reorder_.reset();

    // Cells of rows that stay follow their rows; the others leave.
    const qreal width = bounds().width();
    std::map<IndexPath, std::shared_ptr<TableViewCell>> kept;
    std::map<IndexPath, QRectF> oldRowRects;  // by new place
    std::vector<std::pair<std::shared_ptr<TableViewCell>, TableRowAnimation>> leaving;
    for (auto& [path, cell] : visible_) {
        if (const auto to = result.kept.find(path); to != result.kept.end()) {
            kept[to->second] = cell;
            oldRowRects[to->second] = layout_.rectForRow(path, width);
        } else {
            const auto how = result.removed.find(path);
            leaving.emplace_back(
                cell, how != result.removed.end() ? how->second : TableRowAnimation::None);
        }
    }
    movingRows_.clear();
    for (const IndexPath& path : near) {
        if (const auto to = result.kept.find(path); to != result.kept.end()) {
            movingRows_[to->second] = layout_.rectForRow(path, width);
        }
    }
    visible_ = std::move(kept);
    if (selected_) {
        const auto to = result.kept.find(*selected_);
        selected_ = to != result.kept.end() ? std::optional(to->second) : std::nullopt;
    }
    // Where the rows and section views that stay lie before and after: what enters opens
    // between them, from the old layout's point where it goes, and what leaves closes there.
    std::vector<std::pair<QRectF, int>> keptHeaders;
    for (const auto& [section, view] : headers_) {
        if (const auto to = result.keptSections.find(section); to != result.keptSections.end()) {
            keptHeaders.emplace_back(layout_.rectForHeader(section, width), to->second);
        }
    }
    // A section that had a header keeps it, even when its view is made again: the new one
    // moves from where the old one lay, as the rows do.
    std::set<int> headed;
    movingSectionViews_.clear();
    std::map<int, int> oldSections;  // by new section
    for (const auto& [from, to] : result.keptSections) {
        const QRectF header = layout_.rectForHeader(from, width);
        if (header.height() > 0) {
            headed.insert(to);
        }
        movingSectionViews_[to] = {header, layout_.rectForFooter(from, width)};
        oldSections[to] = from;
    }
    auto droppedSectionViews = keepSectionViews(result.keptSections);
    rebuildLayout();
    const auto rectIn = [&](int section, bool header) {
        return header ? layout_.rectForHeader(section, width)
                      : layout_.rectForFooter(section, width);
    };
    // Section views that stay with a section left without them go as those of sections that go.
    for (auto* views : {&headers_, &footers_}) {
        for (auto it = views->begin(); it != views->end();) {
            if (rectIn(it->first, views == &headers_).height() > 0) {
                ++it;
                continue;
            }
            droppedSectionViews.push_back({oldSections[it->first], views == &headers_, it->second});
            it = views->erase(it);
        }
    }
    // A section view that is not made again leaves as its section's rows do: closing with them,
    // or at once.
    std::vector<std::pair<std::shared_ptr<View>, TableRowAnimation>> closing;
    for (const auto& [section, header, view] : droppedSectionViews) {
        const auto to = result.keptSections.find(section);
        const bool remade =
            to != result.keptSections.end() && rectIn(to->second, header).height() > 0;
        const auto removal = std::find_if(
            result.removed.begin(), result.removed.end(), [&, section = section](const auto& row) {
                return row.first.section == section && row.second != TableRowAnimation::None;
            });
        if (animated && !remade && removal != result.removed.end() && view->superview() == this) {
            closingSectionViews_.emplace(view.get(), view->clipsToBounds());
            view->setClipsToBounds(true);
            closing.emplace_back(view, removal->second);
        } else {
            endClosing(*view);
            view->removeFromSuperview();
        }
    }
    appearing_ = result.added;
    slotAnchors_.clear();
    for (const auto& [to, before] : oldRowRects) {
        slotAnchors_.push_back({before, layout_.rectForRow(to, width)});
    }
    for (const auto& [before, to] : keptHeaders) {
        slotAnchors_.push_back({before, layout_.rectForHeader(to, width)});
    }
    slotOrigin_ = layout_.sectionCount() > 0 ? layout_.rectForSection(0, width).top() : 0;
    enteringSections_.clear();
    for (const auto& [path, animation] : result.added) {
        if (animated && animation != TableRowAnimation::None && headed.count(path.section) == 0) {
            enteringSections_.emplace(path.section, animation);
        }
    }

    // Cells that leave without animation are reusable at once, by the rows coming in; the
    // others once they are gone from sight.
    std::vector<std::shared_ptr<TableViewCell>> animatingOut;
    const auto close = [&](View& view, TableRowAnimation animation) {
        const QRectF place = view.frame();
        applyClosedSlot(view, place, animation, slotPoint(place, true));
    };
    auto moveRows = [&] {
        for (auto& [cell, animation] : leaving) {
            if (animated && animation != TableRowAnimation::None) {
                close(*cell, animation);
                animatingOut.push_back(cell);
            }
        }
        for (auto& [view, animation] : closing) {
            close(*view, animation);
        }
        layoutRows();
    };
    for (auto& [cell, animation] : leaving) {
        if (!animated || animation == TableRowAnimation::None) {
            recycle(cell);
        }
    }
    if (animated) {
        ViewAnimation::animate(kUpdateAnimationDuration, moveRows);
    } else {
        moveRows();
    }
    appearing_.clear();
    movingRows_.clear();
    enteringSections_.clear();
    movingSectionViews_.clear();
    slotAnchors_.clear();
    if (!animatingOut.empty() || !closing.empty()) {
        const std::weak_ptr<View> alive = weak_from_this();
        Scheduler::main().after(kUpdateAnimationDuration, [this, alive, animatingOut, closing] {
            if (alive.expired()) {
                return;
            }
            for (const auto& [view, animation] : closing) {
                endClosing(*view);
            }
            for (const auto& cell : animatingOut) {
                if (cell->superview() == this && !indexPathForCell(*cell)) {
                    showWhole(*cell);
                    recycle(cell);
                }
            }
        });
    }
}

}  // namespace platform
