/*
 * Shows one background transfer as a cell: the masked request URL as its label and the task's
 * error code, or "?", as its detail. The task is held weakly, so `refresh` leaves the cell
 * unchanged once the task is gone.
 */
#include "accounts/settings/ZVFileTransferCell.h"

#include "ZelvoKit/support/log/ZVLogSanitization.h"
#include "platform/foundation/Format.h"
#include "platform/net/BackgroundUrlSessionTask.h"

ZVFileTransferCell::ZVFileTransferCell(
    const std::shared_ptr<platform::BackgroundUrlSessionTask>& task)
    : task_(task) {
    // Upload URLs carry the account's ticket: shown masked, as the log writes them.
    setLabelText(ZVLogSanitization::sanitizeUrl(task->originalRequest().url));
    refresh();
}

ZVFileTransferCell::~ZVFileTransferCell() = default;

void ZVFileTransferCell::refresh() {
    const auto task = task_.lock();
    if (!task) {
        return;
    }
    const auto& error = task->error();
    // A task without an error shows "?", and one with an error shows, for example, "Error 5".
    setDetailText(error ? platform::format(u"Error %ld", static_cast<long>(error->code()))
                        : QStringLiteral("?"));
}
