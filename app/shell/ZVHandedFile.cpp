/*
 * Starts a handed file's upload or discards it together with its pending upload. Both do nothing
 * for a null file.
 */
#include "app/shell/ZVHandedFile.h"

#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/ZelvoApi/transfers/ZVFileTransfers.h"
#include "ZelvoKit/model/File.h"

void startHandedFileUpload(const std::shared_ptr<File>& file) {
    if (file) {
        file->retryUpload();
    }
}

void discardHandedFile(const std::shared_ptr<File>& file) {
    if (!file) {
        return;
    }
    // Read before deleteFile, so the upload is removed under the URL the file had.
    const QUrl copy(file->fileUrl());
    file->deleteFile();
    if (const auto transfers = ZVApi::api().fileTransfers()) {
        transfers->removeUploadFile(copy);
    }
}
