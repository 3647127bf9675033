#pragma once

#include <memory>

class File;

// A file handed to the application from outside (an open-URL event, the share hand-off) waits as
// the inbox's pending file until the user picks its conversation; nothing is sent before that.

// The user picked `file`'s destination: its upload starts.
void startHandedFileUpload(const std::shared_ptr<File>& file);
// No destination was picked (the banner closed, the application resigned active, the account
// signed out): its upload, record and local copy all go.
void discardHandedFile(const std::shared_ptr<File>& file);
