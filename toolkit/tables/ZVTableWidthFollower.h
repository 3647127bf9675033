#pragma once

#include "platform/ui/view/View.h"

// A screen whose table rows are measured for the table's width. It gives the table its frame
// through placeTable(), which tells it before the table takes another width (the window, a column
// or a strip beside the table changed), while the rows still stand where the old width put them,
// and again once the table has taken it. Rows measured for one width are wrong at another: text
// cut short, or lines left blank.
class ZVTableWidthFollower {
public:
    virtual ~ZVTableWidthFollower() = default;
    virtual void tableWidthWillChange() {}
    virtual void tableWidthDidChange() {}

protected:
    void placeTable(platform::View& table, const QRectF& frame) {
        const bool widthChanges = table.frame().width() != frame.width();
        if (widthChanges) {
            tableWidthWillChange();
        }
        table.setFrame(frame);
        if (widthChanges) {
            tableWidthDidChange();
        }
    }
};
